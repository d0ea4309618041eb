// The runner's own lines: scenes, time, the store, the log and the player's pose.
#include "engine/automation/scenario.h"

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/parse.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace eng::automation {

namespace {

// Builds the table of built-in scenario commands. Each factory returns a Command holding a name,
// limits on its word count, sometimes a `check` on the words alone, and a `run` that acts on the
// Runner and its world. Both return an empty string for success or the reason for failure. Where
// there is a `check`, `run` relies on it having passed: it parses the same words again without
// testing the result. Values that may contain spaces are put back together by join, with single
// spaces.
std::string join(const std::vector<std::string>& args, size_t from) {
    std::string s;
    for (size_t i = from; i < args.size(); ++i) s += (i > from ? " " : "") + args[i];
    return s;
}

// Digits only, so "-1", "3a" and an empty word are not indexes, and load() treats them as scene
// names.
bool isIndex(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Null when the world has no Prefs service; set-pref and expect-pref then fail with kNoStore.
Prefs* storeOf(Runner& r) { return r.world().service<Prefs>(); }

const char* kNoStore = "this run has no progress store";

// `op` must have passed knownOp, because an unknown operator would fall through to the last line
// and be taken as ">=".
template <class T>
bool compare(const T& a, const std::string& op, const T& b) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;  // ">=", the only one left after the check
}

bool knownOp(const std::string& op) {
    return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

std::string formatFloat(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

Rigidbody* bodyOf(GameObject& go) { return go.getComponent<Rigidbody>(); }

Command load() {
    Command c{"load", 1, -1};
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        World& w = r.world();
        std::string name = join(a, 0);
        // A name made only of digits is read as a build index first, so a scene called "2" cannot
        // be reached by that name unless it also has index 2.
        if (isIndex(name)) {
            long index = std::strtol(name.c_str(), nullptr, 10);
            // strtol clamps a number too big for a long to the largest long, which the range test
            // below then refuses.
            if (index >= long(w.scenes().size()))
                return "no scene with build index " + name + " (the build has " + std::to_string(w.scenes().size()) + ")";
            name = w.scenes()[size_t(index)].name;
        }
        bool known = false;
        for (auto& s : w.scenes()) known |= s.name == name;
        if (!known) return "no scene named \"" + name + "\" in the build";
        // A fault in the scene quits the world; the runner reports that after this line.
        w.loadSceneNow(name);
        return "";
    };
    return c;
}

Command wait() {
    Command c{"wait", 1, 1};
    c.check = [](const std::vector<std::string>& a) -> std::string {
        double s;
        // The order matters: `s` has no value until parseNumber succeeds, and || stops before
        // reading it otherwise.
        if (!parseNumber(a[0], s) || s < 0 || s > 86400) return "SECONDS must be a number from 0 to 86400";
        return "";
    };
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        double s = 0;
        parseNumber(a[0], s);
        r.seconds(float(s));
        return "";
    };
    return c;
}

Command frames() {
    Command c{"frames", 1, 1};
    c.check = [](const std::vector<std::string>& a) -> std::string {
        std::int32_t n;
        if (!parseInt(a[0], n) || n < 0 || n > 10'000'000) return "N must be a whole number from 0 to 10000000";
        return "";
    };
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        std::int32_t n = 0;
        parseInt(a[0], n);
        r.frames(n);
        return "";
    };
    return c;
}

Command setPref() {
    Command c{"set-pref", 2, -1};
    c.check = [](const std::vector<std::string>& a) -> std::string {
        const std::string& type = a[1];
        if (type != "int" && type != "float" && type != "text") return "the type must be int, float or text";
        if (type == "text") return "";
        // The joined words of a text may be many, but a number is exactly one word. This test also
        // makes reading a[2] below valid.
        if (a.size() != 3) return "an " + type + " takes one VALUE";
        std::int32_t i;
        double f;
        if (type == "int" && !parseInt(a[2], i)) return "\"" + a[2] + "\" is not a 32-bit integer";
        if (type == "float" && !parseNumber(a[2], f)) return "\"" + a[2] + "\" is not a number";
        // The store keeps 32-bit floats: a larger number would be saved as an infinity.
        if (type == "float" && !std::isfinite(float(f))) return "\"" + a[2] + "\" is beyond a 32-bit float";
        return "";
    };
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        Prefs* p = storeOf(r);
        if (!p) return kNoStore;
        if (a[1] == "int") {
            std::int32_t v = 0;
            parseInt(a[2], v);
            p->setInt(a[0], v);
        } else if (a[1] == "float") {
            double v = 0;
            parseNumber(a[2], v);
            p->setFloat(a[0], float(v));
        } else {
            p->setString(a[0], join(a, 2));
        }
        return "";
    };
    return c;
}

Command expectPref() {
    Command c{"expect-pref", 3, -1};
    c.check = [](const std::vector<std::string>& a) -> std::string {
        if (!knownOp(a[1])) return "OP must be one of == != < <= > >=, found \"" + a[1] + "\"";
        return "";
    };
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        Prefs* p = storeOf(r);
        if (!p) return kNoStore;
        const std::string& key = a[0];
        const std::string& op = a[1];
        std::string want = join(a, 2);
        double number = 0;
        // Decided by the wanted value alone; the stored type then picks the comparison. Int and
        // float keys refuse a value that is not a number, while a text key compares "5" as text.
        bool numeric = parseNumber(want, number);
        Prefs::Type type = p->typeOf(key);
        std::string shown;
        bool holds = false;
        switch (type) {
            case Prefs::Type::None:
                shown = "absent";
                // A missing key is no failure in itself. Against a number it counts as 0, so
                // "coins == 0" holds before coins was ever saved, and "coins > 0" fails with
                // "absent".
                holds = numeric ? compare(0.0, op, number) : compare(std::string(), op, want);
                break;
            case Prefs::Type::Int:
                if (!numeric) return "\"" + key + "\" is an int and \"" + want + "\" is not a number";
                shown = std::to_string(p->getInt(key)) + " (int)";
                // Each 32-bit int fits a double exactly, so fractions work as limits: a stored 3
                // satisfies "> 2.5".
                holds = compare(double(p->getInt(key)), op, number);
                break;
            case Prefs::Type::Float:
                if (!numeric) return "\"" + key + "\" is a float and \"" + want + "\" is not a number";
                // Compared as stored: a 32-bit float against the value rounded the same way.
                shown = formatFloat(p->getFloat(key)) + " (float)";
                // For example, 0.1 stored as a float is about 0.1000000015; against the double 0.1
                // "==" would fail, but with both sides as floats it holds.
                holds = compare(p->getFloat(key), op, float(number));
                break;
            case Prefs::Type::Text:
                shown = "\"" + p->getString(key) + "\" (text)";
                // Text is ordered character by character, not by amount: "10" < "9" holds.
                holds = compare(p->getString(key), op, want);
                break;
        }
        if (holds) return "";
        return "\"" + key + "\" is " + shown + ", expected " + op + " " + want;
    };
    return c;
}

Command expectLog() {
    Command c{"expect-log", 1, -1};
    c.run = [](Runner&, const std::vector<std::string>& a) -> std::string {
        std::string text = join(a, 0);
        // Looks once, at the moment the line runs, and does not wait for the text to turn up
        // later.
        return Log::get().contains(text) ? "" : "no log line so far contains \"" + text + "\"";
    };
    return c;
}

Command expectScene() {
    Command c{"expect-scene", 1, -1};
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        std::string name = join(a, 0);
        const std::string& active = r.world().activeSceneName();
        // An exact match, including upper and lower case, against the scene active right now.
        return active == name ? "" : "the active scene is \"" + active + "\"";
    };
    return c;
}

Command printPlayer() {
    Command c{"print-player", 0, 0};
    c.run = [](Runner& r, const std::vector<std::string>&) -> std::string {
        GameObject* player = r.world().findWithTag("Player");
        if (!player) return "no active object is tagged \"Player\"";
        vec3 p = player->transform().position();
        vec3 f = player->transform().forward();
        // Compass heading of the forward axis: 0 along +Z, 90 along +X.
        float heading = glm::degrees(std::atan2(f.x, f.z));
        if (heading < 0) heading += 360;
        // With one decimal, anything from 359.95 up would print as 360.0, so the cut is there and
        // not at 360.
        if (heading >= 359.95f) heading = 0;  // -0.001 reads as 0.0, not 360.0
        float speed = 0;
        // A player without a Rigidbody is reported with speed 0, not as an error.
        if (Rigidbody* rb = bodyOf(*player)) speed = glm::length(rb->velocity());
        char buf[160];
        // Millimetres and mm/s: a creep of a few millimetres a second must show.
        std::snprintf(buf, sizeof buf, "player %.3f %.3f %.3f %.1f %.3f", p.x, p.y, p.z, heading, speed);
        logLine(buf);
        return "";
    };
    return c;
}

Command place() {
    Command c{"place", 2, 6};
    c.check = [](const std::vector<std::string>& a) -> std::string {
        // An offset is all or nothing: three or four words would leave DY or DZ unsaid, so they
        // are refused.
        if (a.size() != 2 && a.size() != 5 && a.size() != 6)
            return "the words after WHAT AT are DX DY DZ, then optionally YAW";
        for (size_t i = 2; i < a.size(); ++i) {
            double v;
            if (!parseNumber(a[i], v) || std::fabs(v) > 10000)
                return "\"" + a[i] + "\" is not a number from -10000 to 10000";
        }
        return "";
    };
    c.run = [](Runner& r, const std::vector<std::string>& a) -> std::string {
        GameObject* what = r.world().findWithTag(a[0]);
        if (!what) return "no active object is tagged \"" + a[0] + "\"";
        // The pose to take: an object tagged AT, or, when AT holds a "/", the active object at that
        // path (a sensor or a spot that carries no tag of its own).
        bool byPath = a[1].find('/') != std::string::npos;
        GameObject* at = byPath ? r.world().find(a[1]) : r.world().findWithTag(a[1]);
        if (!at) return byPath ? "no active object at \"" + a[1] + "\"" : "no active object is tagged \"" + a[1] + "\"";
        vec3 pos = at->transform().position();
        quat rot = at->transform().rotation();
        // An offset in metres and a turn in degrees, both in the target's own frame: a stand point
        // off centre or askew in a bay.
        double d[4] = {0, 0, 0, 0};
        // a[2] to a[5] land in d[0] to d[3], the last being the yaw. Words left out stay 0, so
        // "place WHAT AT" takes the target's exact pose. The limit of six words keeps the index
        // inside `d`.
        for (size_t i = 2; i < a.size(); ++i) parseNumber(a[i], d[i - 2]);
        // The offset is turned by the target's rotation before the yaw is added, so YAW does not
        // swing the stand point. If the target's own +Z points along world +X, a DZ of 2 moves the
        // position 2 along +X.
        pos += rot * vec3(float(d[0]), float(d[1]), float(d[2]));
        // Multiplying on the right turns about the target's own up axis, which differs from the
        // world's when the target is tilted.
        rot = glm::normalize(rot * eulerToQuat(vec3(0, float(d[3]), 0)));
        what->transform().setPositionAndRotation(pos, rot);
        // Every body of the rig (a truck's trailer too) moves with the root, keeping its place in
        // the hierarchy, and comes to rest.
        for (Rigidbody* rb : what->getComponentsInChildren<Rigidbody>(true)) {
            // Read after the root has moved, so a child's transform already gives its new place.
            // Doing this loop first would set the bodies to their old poses.
            Transform& t = rb->transform();
            rb->setPose(t.position(), t.rotation());
            // Otherwise a body that was moving would carry its old speed and spin into the new
            // place.
            rb->setVelocity(vec3(0));
            rb->setAngularVelocity(vec3(0));
        }
        return "";
    };
    return c;
}

Command quit() {
    Command c{"quit", 0, 0};
    c.run = [](Runner& r, const std::vector<std::string>&) -> std::string {
        r.world().quit(0);
        return "";
    };
    return c;
}

}  // namespace

// Keyed by each command's own name, so a second command with the same name would replace the
// earlier one.
std::map<std::string, Command> builtinCommands() {
    std::map<std::string, Command> t;
    // Elements of an initializer list are const, so each is copied into `c`; that copy is then
    // free to be moved into the table. A new command must be added to this list to be found.
    for (Command c : {load(), wait(), frames(), setPref(), expectPref(), expectLog(), expectScene(), printPlayer(),
                      place(), quit()})
        t[c.name] = std::move(c);
    return t;
}

}  // namespace eng::automation
