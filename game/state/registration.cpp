// This library's entry in every program that links parking_modules (the game, full-game tests).
#include "engine/core/module.h"

// Nothing to register: the store service comes from the prefs module; this keeps the library
// listed with the others.
ENG_SETTINGS(game_state,
    {"app.id", "text", 0, 0, {}, "com.kerbwell.parking", "the application identifier the store links name"},
    {"store.game", "text", 0, 0, {}, "the game's store page", "address the rate buttons open"},
    {"store.publisher", "text", 0, 0, {}, "the publisher's page", "address MORE GAMES opens"},
    {"store.zorpel", "text", 0, 0, {}, "its store page", "address of the first cross-promoted game"},
    {"store.quintaro", "text", 0, 0, {}, "its store page", "address of the second cross-promoted game"});

ENG_MODULE(game_state, 500, nullptr, nullptr);
