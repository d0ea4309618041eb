#include "engine/core/module.h"

#include "engine/core/type_registry.h"

#include <algorithm>

namespace eng {

static std::vector<Module>& moduleList() {
    static std::vector<Module> list;
    return list;
}

void addModule(Module m) { moduleList().push_back(std::move(m)); }

std::vector<Module> allModules() {
    auto list = moduleList();
    std::stable_sort(list.begin(), list.end(),
                     [](const Module& a, const Module& b) { return a.order < b.order; });
    return list;
}

void registerAllTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    for (auto& m : allModules())
        if (m.registerTypes) m.registerTypes(TypeRegistry::global());
}

void installAllModules(World& world, const AppOptions& options) {
    for (auto& m : allModules())
        if (m.install) m.install(world, options);
}

static std::function<int(World&, const AppOptions&)>& runnerSlot() {
    static std::function<int(World&, const AppOptions&)> r;
    return r;
}
void setScriptRunner(std::function<int(World&, const AppOptions&)> runner) { runnerSlot() = std::move(runner); }
const std::function<int(World&, const AppOptions&)>& scriptRunner() { return runnerSlot(); }

}  // namespace eng
