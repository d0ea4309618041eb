// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/automation/lines.h"
#include "engine/automation/scenario.h"
#include "engine/core/module.h"

// The lines of the layers below join the runner's own; a script then runs in place of the
// main loop.
ENG_MODULE(automation, 300,
    [](eng::TypeRegistry&) {
        eng::automation::registerInputLines();
        eng::automation::registerRenderLines();
        eng::automation::registerUiLines();
    },
    [](eng::World&, const eng::AppOptions&) {
        eng::setScriptRunner([](eng::World& w, const eng::AppOptions& o) {
            return eng::automation::runScript(w, o, o.script);
        });
    });
