#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

namespace eng {
#ifndef PARKING_HAVE_AUTOMATION
// Built without the scenario runner: there is nothing to register the lines with.
void registerInputCommands() {}
#endif
}  // namespace eng

// Every run has input: windowed runs feed it from SDL, headless ones from scenarios.
ENG_MODULE(input, 40,
    [](eng::TypeRegistry&) { eng::registerInputCommands(); },
    [](eng::World& w, const eng::AppOptions&) { eng::installInput(w); });
