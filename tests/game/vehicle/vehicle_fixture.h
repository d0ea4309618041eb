// Shared set-up for the vehicle tests: a world with an in-memory store and injected input, the
// vehicle types registered, the log silenced and cleared, a fixed 1/60 s frame.
#pragma once

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "tests/support/small_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace vt {

using support::kDt;

// Each test program defines which vehicle types it registers (the sound tests need no physics).
void registerTypes(eng::TypeRegistry& r);

inline void registerOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    registerTypes(eng::TypeRegistry::global());
}

/// A clip long enough that a source stays "playing" until stopped.
inline eng::AudioClip* longClip() {
    static eng::AudioClip clip = [] {
        eng::AudioClip c;
        c.name = "test_tone";
        c.sampleRate = 1000;
        c.samples.assign(60000, 0);
        return c;
    }();
    return &clip;
}

inline eng::AudioSource* source(eng::GameObject* go) {
    auto* s = go->addComponent<eng::AudioSource>();
    s->playOnAwake = false;
    s->clip = longClip();
    return s;
}

class Fixture : public ::testing::Test, protected support::SmallWorld {
protected:
    Fixture() {
        registerOnce();
        prefs = &store();
        input = world.addService(std::make_unique<eng::Input>());
    }

    eng::Prefs* prefs = nullptr;
    eng::Input* input = nullptr;
};

}  // namespace vt
