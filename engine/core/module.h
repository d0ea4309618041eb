// Modules: how each engine layer and game subsystem plugs into the executable without the app
// naming it. A library declares itself once:
//
//   ENG_MODULE(physics, 100,
//       [](eng::TypeRegistry& r) { registerPhysicsTypes(r); },
//       [](eng::World& w, const eng::AppOptions& o) { w.addService(std::make_unique<PhysicsWorld>()); });
//
// The line sits alone in the library's registration.cpp, built as an object library: the app
// links `parking_modules` (every such object), registers all types (in order), then installs all
// modules into its world (in order). Tests call the register / install functions they need.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng {

class TypeRegistry;
class World;

/// What the command line chose; modules read what concerns them.
struct AppOptions {
    bool headless = true;
    float dt = 1.f / 60.f;        ///< headless frame time
    std::string assetsDir = "assets";
    std::string prefsPath;        ///< empty: the default per-user file; ":memory:" in tests
    std::string ads = "house";    ///< house | none | scripted
    std::string scene;            ///< first scene by name; empty: build index 0
    std::string script;           ///< scenario file
    int width = 1280, height = 720;
    bool sizeGiven = false;       ///< --width / --height given: the player chose the window
    bool fullscreen = false;
    std::map<std::string, std::string> extra;  ///< --set KEY=VALUE settings
};

struct Module {
    std::string name;
    int order = 0;  ///< lower first: engine 0-499, game 500+
    std::function<void(TypeRegistry&)> registerTypes;
    std::function<void(World&, const AppOptions&)> install;
};

/// Every module linked into this program, sorted by order.
std::vector<Module> allModules();
void addModule(Module m);
/// Register every module's types into the global registry (once).
void registerAllTypes();
void installAllModules(World& world, const AppOptions& options);

struct ModuleRegistrar {
    explicit ModuleRegistrar(Module m) { addModule(std::move(m)); }
};

/// One `--set KEY=VALUE` setting, declared by the module that reads it (its registration.cpp):
///   ENG_SETTINGS(audio, {"audio", "choice", 0, 0, {"device", "none", "off"}, "device", "..."});
/// The app refuses a key nobody declared, or a value outside its range, before anything starts.
struct Setting {
    std::string key;
    std::string type;                  ///< "int", "float", "choice" or "text" (anything)
    double min = 0, max = 0;           ///< int and float: the inclusive range
    std::vector<std::string> choices;  ///< choice: the values taken
    std::string defaultValue;          ///< as the help shows it
    std::string help;                  ///< one line
};
void declareSettings(const std::vector<Setting>& settings);
/// Every declared setting, sorted by key.
std::vector<Setting> declaredSettings();
/// "" when `value` suits the declared `key`, else one line naming the key and what it takes.
std::string checkSetting(const std::string& key, const std::string& value);
/// The table --help prints: key, what it takes, default, help.
std::string settingsTable();

struct SettingsRegistrar {
    explicit SettingsRegistrar(const std::vector<Setting>& s) { declareSettings(s); }
};

#define ENG_SETTINGS(id, ...) static ::eng::SettingsRegistrar id##_settings_registrar{{__VA_ARGS__}}

#define ENG_MODULE(id, order, registerFn, installFn) \
    static ::eng::ModuleRegistrar id##_module_registrar{::eng::Module{#id, order, registerFn, installFn}}

}  // namespace eng

namespace eng {
/// The scenario runner, set by the automation module: (world, options) -> exit code.
void setScriptRunner(std::function<int(World&, const AppOptions&)> runner);
const std::function<int(World&, const AppOptions&)>& scriptRunner();
}  // namespace eng
