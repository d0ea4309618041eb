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

#define ENG_MODULE(id, order, registerFn, installFn) \
    static ::eng::ModuleRegistrar id##_module_registrar{::eng::Module{#id, order, registerFn, installFn}}

}  // namespace eng

namespace eng {
/// The scenario runner, set by the automation module: (world, options) -> exit code.
void setScriptRunner(std::function<int(World&, const AppOptions&)> runner);
const std::function<int(World&, const AppOptions&)>& scriptRunner();
}  // namespace eng
