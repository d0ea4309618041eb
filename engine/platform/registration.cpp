// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"
#include "engine/platform/desktop.h"

ENG_SETTINGS(platform,
    {"vsync", "choice", 0, 0, {"0", "1"}, "1", "1 waits for the display's refresh; 0 draws as fast as it can"},
    {"quality", "int", 0, 5, {}, "the saved choice, else 1",
     "rendering quality for this run, 0 Fastest to 5 Fantastic (a slow software renderer starts at 0)"});

ENG_MODULE(platform, 30, nullptr, [](eng::World& w, const eng::AppOptions& o) { eng::installPlatform(w, o); });
