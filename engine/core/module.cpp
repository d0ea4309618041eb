/*
 * Collects the modules, the --set settings and the scenario runner, and hands them to the
 * application. The registrar objects fill the lists during static construction, whose order across
 * source files is not fixed. Each store is therefore a static inside a function, built on first
 * use, and readers get a sorted copy.
 */
#include "engine/core/module.h"

#include "engine/core/parse.h"
#include "engine/core/type_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eng {

static std::vector<Module>& moduleList() {
    static std::vector<Module> list;
    return list;
}

void addModule(Module m) { moduleList().push_back(std::move(m)); }

std::vector<Module> allModules() {
    auto list = moduleList();
    // The sort is stable, so modules of equal order stay in the sequence they were added.
    std::stable_sort(list.begin(), list.end(),
                     [](const Module& a, const Module& b) { return a.order < b.order; });
    return list;
}

void registerAllTypes() {
    static bool done = false;
    if (done) return;
    // Set before the loop, so a call made from inside a registerTypes callback returns at once.
    // Modules added after this point don't get their types registered.
    done = true;
    for (auto& m : allModules())
        if (m.registerTypes) m.registerTypes(TypeRegistry::global());
}

// Unlike type registration this has no once-only guard: each call installs into the world it is
// given.
void installAllModules(World& world, const AppOptions& options) {
    for (auto& m : allModules())
        if (m.install) m.install(world, options);
}

static std::vector<Setting>& settingList() {
    static std::vector<Setting> list;
    return list;
}

void declareSettings(const std::vector<Setting>& settings) {
    for (const Setting& s : settings) settingList().push_back(s);
}

std::vector<Setting> declaredSettings() {
    auto list = settingList();
    std::stable_sort(list.begin(), list.end(), [](const Setting& a, const Setting& b) { return a.key < b.key; });
    return list;
}

namespace {

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);  // whole ranges in full: 999999999, not 1e+09
    return buf;
}

std::string takes(const Setting& s) {
    if (s.type == "int") return "a whole number from " + number(s.min) + " to " + number(s.max);
    if (s.type == "float") return "a number from " + number(s.min) + " to " + number(s.max);
    if (s.type == "choice") {
        std::string t;
        // Three choices read as "device, none or off": a comma before the middle ones, "or" before
        // the last.
        for (size_t i = 0; i < s.choices.size(); ++i) t += (i ? i + 1 == s.choices.size() ? " or " : ", " : "") + s.choices[i];
        return t;
    }
    return "a text";
}

}  // namespace

std::string checkSetting(const std::string& key, const std::string& value) {
    for (const Setting& s : settingList()) {
        if (s.key != key) continue;
        bool fine = true;
        if (s.type == "int" || s.type == "float") {
            double v = 0;
            // The value is parsed as a double even for "int", so "1e3" passes as 1000 while 3.5
            // fails the floor test. Both ends of the range are accepted.
            fine = parseNumber(value, v) && v >= s.min && v <= s.max && (s.type == "float" || v == std::floor(v));
        } else if (s.type == "choice") {
            fine = std::find(s.choices.begin(), s.choices.end(), value) != s.choices.end();
        }
        return fine ? "" : "--set " + key + " takes " + takes(s) + ", not \"" + value + "\"";
    }
    return "--set " + key + ": no such setting (--help lists them)";
}

std::string settingsTable() {
    std::string out;
    for (const Setting& s : declaredSettings()) {
        char line[512];
        std::snprintf(line, sizeof line, "  %-16s %s (default %s)\n  %-16s   %s\n", s.key.c_str(), takes(s).c_str(),
                      s.defaultValue.c_str(), "", s.help.c_str());
        out += line;
    }
    return out;
}

static std::function<int(World&, const AppOptions&)>& runnerSlot() {
    static std::function<int(World&, const AppOptions&)> r;
    return r;
}
void setScriptRunner(std::function<int(World&, const AppOptions&)> runner) { runnerSlot() = std::move(runner); }
// Holds an empty function until setScriptRunner is called, so test it before calling; invoking an
// empty one throws.
const std::function<int(World&, const AppOptions&)>& scriptRunner() { return runnerSlot(); }

}  // namespace eng
