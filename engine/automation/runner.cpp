/*
 * Reads a scenario script into a list of checked lines, then runs them in order against the world
 * and turns the outcome into an exit code. Commands live in one table keyed by name, filled with
 * the built-in ones first and extended through addCommand, so a command must be registered before
 * runScript parses a line that uses it. Parsing finishes for the whole file before the first line
 * runs; a bad line therefore leaves the world untouched. Running stops at the first failure, and
 * the run functions move time through the Runner they are handed.
 */
#include "engine/automation/scenario.h"

#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace eng::automation {

std::map<std::string, Command> builtinCommands();  // builtins.cpp

namespace {

// The table is built on first use, so it is ready whichever caller comes first. The built-in
// commands are in place before any addCommand writes to it, which lets a registration replace one
// of them.
std::map<std::string, Command>& table() {
    static std::map<std::string, Command> t = builtinCommands();
    return t;
}

// One script line that passed its checks. The command is held by value, so running the line needs
// no second lookup and does not depend on later changes to the table.
struct Line {
    int number = 0;
    std::string text;
    Command command;
    std::vector<std::string> args;
};

// Words split on blanks; a word in double quotes keeps its blanks ("Garage Bus").
bool tokenize(const std::string& text, std::vector<std::string>& out, std::string& error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size()) break;
        std::string word;
        // A quote opens a quoted word only at the word's start; inside a bare word, as in a"b, it
        // is ordinary text. There is no escape for a quote within quotes, and "" yields an empty
        // word.
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                error = "unterminated quote";
                return false;
            }
            word = text.substr(i + 1, end - i - 1);
            i = end + 1;
            // Text touching the closing quote, as in "Garage"Bus, is refused rather than split
            // silently into two words.
            if (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
                error = "a closing quote must end the word";
                return false;
            }
        } else {
            size_t start = i;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            word = text.substr(start, i - start);
        }
        out.push_back(std::move(word));
    }
    return true;
}

// Words the allowed count for the error text: 1 and 1 give "1 argument", 1 and 3 give "1 to 3
// arguments", 2 and -1 give "at least 2 arguments".
std::string countText(const Command& c) {
    auto plural = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
    if (c.maxArgs < 0) return "at least " + plural(c.minArgs);
    if (c.minArgs == c.maxArgs) return c.minArgs == 0 ? "no arguments" : plural(c.minArgs);
    return std::to_string(c.minArgs) + " to " + plural(c.maxArgs);
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

}  // namespace

void addCommand(Command c) {
    // The name is copied first because the right side of the assignment is evaluated before the
    // index, and by then c may have been moved from.
    std::string name = c.name;
    table()[name] = std::move(c);
}

// The pointer refers to the table's own entry. Adding other names leaves it valid; registering the
// same name again changes what it points to.
const Command* findCommand(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second;
}

// Both arguments are kept as references, so the world and the options must outlive the Runner.
Runner::Runner(World& world, const AppOptions& options) : world_(world), options_(options) {}

// The fallback keeps the result above zero, which seconds relies on when it divides by it.
float Runner::frameTime() const { return options_.dt > 0 ? options_.dt : 1.f / 60.f; }

bool Runner::windowed() const { return !options_.headless; }

void Runner::frames(int n) {
    // Quit is tested before every step, so a quit partway through ends the wait early. Zero or a
    // negative n steps nothing.
    for (int i = 0; i < n && !world_.quitRequested(); ++i) world_.step(frameTime());
}

void Runner::seconds(float s) {
    // Game time while it runs, real time while it is paused, so a wait always ends.
    double elapsed = 0;
    const double dt = frameTime();
    // Bounds the wait when game time crawls: 2 seconds at 0.5 per frame allow 4 * 1000 + 1000 =
    // 5000 steps. The added 1000 covers waits shorter than a frame, whose quotient truncates to 0.
    const long long cap = (long long)(s / dt) * 1000 + 1000;  // time scales down to 1/1000
    // The small tolerance keeps rounding in the running sum from costing one extra frame.
    for (long long i = 0; elapsed + 1e-4 < s && i < cap && !world_.quitRequested(); ++i) {
        world_.step(frameTime());
        const Time& t = world_.time();
        elapsed += t.timeScale > 0 && t.deltaTime > 0 ? t.deltaTime : t.unscaledDeltaTime;
    }
}

int runScript(World& world, const AppOptions& options, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        logError("script " + path + ": cannot read the file");
        return 2;
    }
    std::vector<Line> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Removed before trimming, or the first line's command or '#' would not be recognised.
        if (number == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // an editor's byte-order mark
        std::string line = trimmed(text);
        // Skipped lines have already been counted, so reported numbers match the file.
        if (line.empty() || line[0] == '#') continue;
        auto bad = [&](const std::string& why) {
            logError("LINE " + std::to_string(number) + ": " + why);
            return 2;
        };
        std::vector<std::string> words;
        std::string error;
        if (!tokenize(line, words, error)) return bad(error);
        // The line is not blank, so tokenize has produced at least one word.
        const Command* c = findCommand(words[0]);
        if (!c) return bad("unknown command \"" + words[0] + "\"");
        std::vector<std::string> args(words.begin() + 1, words.end());
        int n = int(args.size());
        if (n < c->minArgs || (c->maxArgs >= 0 && n > c->maxArgs))
            return bad(c->name + " takes " + countText(*c) + ", found " + std::to_string(n));
        if (c->check)
            if (std::string why = c->check(args); !why.empty()) {
                // Some checks already open with their command's name; say it once.
                bool named = why.rfind(c->name, 0) == 0 && why.size() > c->name.size() &&
                             (why[c->name.size()] == ':' || why[c->name.size()] == ' ');
                return bad(named ? why : c->name + ": " + why);
            }
        lines.push_back(Line{number, line, *c, std::move(args)});
    }
    // getline ends the loop both at the end of the file and on a read error; only the latter must
    // stop the script from running.
    if (in.bad()) {
        logError("script " + path + ": cannot read the file");
        return 2;
    }

    Runner runner(world, options);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        std::string where = "LINE " + std::to_string(l.number) + ": " + l.text;
        std::string failed = l.command.run ? l.command.run(runner, l.args) : "this command cannot run here";
        // A failed line is reported before any quit is looked at, so it gives 1 even if the game
        // also quit during it.
        if (!failed.empty()) {
            logError(where + ": " + failed);
            return 1;
        }
        if (!world.quitRequested()) continue;
        if (world.exitCode() != 0) {
            logError(where + ": the game stopped with exit code " + std::to_string(world.exitCode()));
            return world.exitCode();
        }
        // A quit is accepted from the quit command anywhere, or from any command on the last line.
        if (l.command.name != "quit" && i + 1 < lines.size()) {
            // The lines after it never ran, so their expectations do not hold.
            logError(where + ": the game quit before the script ended");
            return 1;
        }
        break;
    }
    logLine("script " + path + ": passed");
    return 0;
}

}  // namespace eng::automation
