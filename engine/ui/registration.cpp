// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

// Drawn after the 3D renderer (order 100); routes pointers after input (order 100).
ENG_MODULE(ui, 300,
    [](eng::TypeRegistry& r) { eng::ui::registerUiTypes(r); },
    [](eng::World& w, const eng::AppOptions& o) { eng::ui::installUi(w, o); });
