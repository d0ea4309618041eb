// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/automation/scenario.h"
#include "engine/core/module.h"

ENG_MODULE(automation, 300, nullptr, [](eng::World&, const eng::AppOptions&) {
    eng::setScriptRunner([](eng::World& w, const eng::AppOptions& o) {
        return eng::automation::runScript(w, o, o.script);
    });
});
