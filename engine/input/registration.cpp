// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

// Every run has input: windowed runs feed it from SDL, headless ones from scenarios.
ENG_MODULE(input, 40, nullptr, [](eng::World& w, const eng::AppOptions&) { eng::installInput(w); });
