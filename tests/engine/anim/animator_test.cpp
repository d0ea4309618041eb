/*
 * Steps an Animator frame by frame on one object and compares the pose it writes with values
 * worked out by hand, then fills a second one from JSON through the type registry. The fixture's
 * object rests at scale 2 and x = 1, and expected values are relative to that: scale tracks
 * multiply the resting scale, position tracks are added to the resting position. Colour tracks
 * replace the colour instead. Time moves only when the world is stepped, so a wait in seconds is a
 * fixed number of frames.
 */
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

namespace {

// Builds a track that swings from `from` to `to` and back once per period, or holds `to` if the
// period is 0. All properties use a vec4, whatever number of components they need.
eng::AnimTrack pulse(const char* property, eng::vec4 from, eng::vec4 to, float period) {
    eng::AnimTrack t;
    t.property = property;
    t.from = from;
    t.to = to;
    t.period = period;
    return t;
}

class AnimatorTest : public ::testing::Test {
protected:
    // Runs before each test, so every one starts with a cleared log and a new object. The states
    // come in an order that matters: the first is the one the animator starts in, and "Null" has
    // no tracks, so nothing moves until a test asks for it.
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        go = world.createObject("button");
        go->transform().setLocalScale({2, 2, 2});
        go->transform().setLocalPosition({1, 0, 0});
        anim = go->addComponent<eng::Animator>();
        anim->states = {
            {"Null", {}},
            {"Pulse", {pulse("scale", eng::vec4(1), eng::vec4(1.5f), 1.f)}},
            {"Gear", {pulse("position", eng::vec4(0), eng::vec4(0, 0, 0.2f, 0), 0.f)}},
        };
    }
    // Rounds to whole frames of 1/60 s: 0.25 becomes 15 steps, and 1/60 becomes exactly one.
    void seconds(float s) {
        for (int i = 0, n = int(std::lround(s * 60)); i < n; ++i) world.step(1 / 60.f);
    }
    float scaleX() const { return go->transform().localScale().x; }

    eng::World world;
    eng::GameObject* go = nullptr;
    eng::Animator* anim = nullptr;
};

TEST_F(AnimatorTest, StartsInTheFirstStateAndLeavesUntrackedPropertiesAlone) {
    seconds(0.5f);
    EXPECT_EQ(anim->currentState(), "Null");
    EXPECT_EQ(go->transform().localScale(), eng::vec3(2));
    go->transform().setLocalScale({3, 3, 3});  // others may move what no state animates
    seconds(0.1f);
    EXPECT_EQ(scaleX(), 3.f);
}

TEST_F(AnimatorTest, PulsesRelativeToThePoseAndCrossFadesBackToRest) {
    seconds(0.1f);
    anim->play("Pulse");
    EXPECT_EQ(anim->currentState(), "Pulse");
    seconds(0.5f);
    // The resting scale of 2 times 1.5 is 3. Setting the track's value directly would give 1.5.
    EXPECT_NEAR(scaleX(), 3.f, 1e-3f) << "half a period: `to` times the starting scale";
    seconds(0.5f);
    EXPECT_NEAR(scaleX(), 2.f, 1e-3f) << "a full period: back to `from`";
    // Another half period takes the scale out to 3 again, so the blend starts from the far end of
    // the pulse and has a distance to cover.
    seconds(0.5f);

    // Half a period of Pulse (1 s) = 0.5 s of blend towards rest.
    anim->crossFade("Null", 0.5f);
    EXPECT_TRUE(anim->inTransition());
    // 15 of the blend's 30 frames, so the scale must lie strictly between rest and the peak. The
    // 18 frames after that bring the total to 33, past the end.
    seconds(0.25f);
    EXPECT_GT(scaleX(), 2.05f) << "still blending";
    EXPECT_LT(scaleX(), 3.f);
    seconds(0.3f);
    EXPECT_FALSE(anim->inTransition());
    EXPECT_NEAR(scaleX(), 2.f, 1e-6f) << "rest is the pose it started from";
}

TEST_F(AnimatorTest, BoolParametersDriveTransitions) {
    // Each row gives source state, target state, parameter, the value it must have, and the blend
    // time. The first names no source and fires from "Null". A blend time of 0 makes the new pose
    // complete in the same frame, which is why a single step is enough for the checks below.
    anim->transitions = {{"", "Gear", "Gear", true, 0.f}, {"Gear", "Null", "Gear", false, 0.f}};
    seconds(0.1f);
    EXPECT_FALSE(anim->getBool("Gear")) << "an unset parameter reads false";
    anim->setBool("Gear", true);
    seconds(1 / 60.f);
    EXPECT_EQ(anim->currentState(), "Gear");
    EXPECT_NEAR(go->transform().localPosition().z, 0.2f, 1e-6f) << "period 0 holds `to`";
    EXPECT_NEAR(go->transform().localPosition().x, 1.f, 1e-6f);
    seconds(0.5f);
    EXPECT_EQ(anim->currentState(), "Gear") << "no transition back while the parameter holds";
    anim->setBool("Gear", false);
    seconds(1 / 60.f);
    EXPECT_EQ(anim->currentState(), "Null");
    EXPECT_EQ(go->transform().localPosition(), eng::vec3(1, 0, 0));
}

// A blend time of 0 switches state at once, without a frame. The unknown name that follows must
// leave "Pulse" current, and the log line names both the object and the state.
TEST_F(AnimatorTest, UnknownStatesAreLoggedAndIgnored) {
    seconds(0.1f);
    anim->crossFade("Pulse", 0);
    anim->crossFade("Nope", 0.2f);
    EXPECT_EQ(anim->currentState(), "Pulse");
    EXPECT_TRUE(eng::Log::get().contains("Animator on \"button\" has no state \"Nope\""));
}

TEST_F(AnimatorTest, DisablingPutsThePoseBackAndAPausedGameFreezesIt) {
    seconds(0.1f);
    anim->play("Pulse");
    seconds(0.25f);
    float mid = scaleX();
    EXPECT_GT(mid, 2.1f);
    world.time().timeScale = 0;
    seconds(0.5f);
    // Exact equality on purpose: with a time scale of 0 the 30 frames must not move the pulse at
    // all.
    EXPECT_EQ(scaleX(), mid);
    world.time().timeScale = 1;
    anim->setEnabled(false);
    // No frame runs between disabling and this check, so the resting pose must be restored by the
    // call itself.
    EXPECT_EQ(scaleX(), 2.f);
    seconds(0.2f);
    EXPECT_EQ(scaleX(), 2.f) << "a disabled animator does not move anything";
    anim->setEnabled(true);
    seconds(0.1f);
    EXPECT_GT(scaleX(), 2.f) << "enabled again, it goes on pulsing";
}

// Half a period reaches `to`, which is pure red. The red channel goes from 0.2 to 1, so the track
// replaces the colour; multiplying would have left it at 0.2. Disabling must return the exact
// colour that was there before.
TEST_F(AnimatorTest, ColourTracksTintTheUiGraphicAndGiveItBack) {
    auto* img = go->addComponent<eng::ui::Graphic>();
    img->color = {0.2f, 0.4f, 0.6f, 1};
    anim->states.push_back({"Blink", {pulse("color", eng::vec4(1), eng::vec4(1, 0, 0, 1), 1.f)}});
    seconds(0.1f);
    EXPECT_EQ(img->color, eng::Color(0.2f, 0.4f, 0.6f, 1)) << "no colour track in play: the colour is the UI's";
    anim->play("Blink");
    seconds(0.5f);
    EXPECT_NEAR(img->color.r, 1.f, 1e-3f);
    EXPECT_NEAR(img->color.g, 0.f, 1e-3f);
    anim->setEnabled(false);
    EXPECT_EQ(img->color, eng::Color(0.2f, 0.4f, 0.6f, 1));
}

// The new object has not been stepped when the fade is requested. Its start must keep that request
// and not fall back to "Null", the first state. The blend is far shorter than a frame, so one step
// is enough.
TEST_F(AnimatorTest, CrossFadeBeforeStartBeginsInThatState) {
    auto* other = world.createObject("lever")->addComponent<eng::Animator>();
    other->states = anim->states;
    other->crossFade("Gear", 0.0003f);
    seconds(1 / 60.f);
    EXPECT_EQ(other->currentState(), "Gear");
}

}  // namespace

#include "engine/core/type_registry.h"

#include <nlohmann/json.hpp>

namespace {

// Setting a field requires a context for looking up objects, assets and templates. The data here
// refers to none of them, so every lookup may return null.
struct NoRefs : eng::LoadContext {
    eng::GameObject* resolveObject(const std::string&) override { return nullptr; }
    eng::Asset* resolveAsset(std::type_index, const std::string&) override { return nullptr; }
    eng::Prefab* resolveTemplate(const std::string&) override { return nullptr; }
};

// Applies each top-level key through the registry's field of that name, as text data would arrive,
// then reads the result from the component. Left-out values matter as much as given ones: the
// colour track has no period and keeps 1, and the transition has no source or value and keeps an
// empty name and true.
TEST(AnimatorFields, SceneDataBuildsStatesTracksAndTransitions) {
    eng::registerAnimTypes(eng::TypeRegistry::global());
    const eng::TypeInfo* info = eng::TypeRegistry::global().find("Animator");
    ASSERT_NE(info, nullptr);
    eng::World world;
    auto* a = world.createObject("seatbelt")->addComponent<eng::Animator>();
    auto data = nlohmann::json::parse(R"({
        "states": [{"name": "Idle"},
                   {"name": "Blink", "tracks": [{"property": "scale", "from": [1, 1, 1], "to": [1.2, 1.2, 1.2], "period": 0.8},
                                                {"property": "color", "from": [1, 1, 1, 1], "to": [1, 0.3, 0.3, 1]}]}],
        "transitions": [{"to": "Blink", "parameter": "On", "duration": 0.2}],
        "speed": 2})");
    NoRefs ctx;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const eng::FieldInfo* f = info->findField(it.key());
        ASSERT_NE(f, nullptr) << it.key();
        f->set(*a, it.value(), ctx);
    }
    ASSERT_EQ(a->states.size(), 2u);
    EXPECT_EQ(a->states[1].name, "Blink");
    ASSERT_EQ(a->states[1].tracks.size(), 2u);
    EXPECT_FLOAT_EQ(a->states[1].tracks[0].to.x, 1.2f);
    EXPECT_FLOAT_EQ(a->states[1].tracks[0].period, 0.8f);
    EXPECT_FLOAT_EQ(a->states[1].tracks[1].period, 1.f) << "an unset field keeps its initial value";
    ASSERT_EQ(a->transitions.size(), 1u);
    EXPECT_EQ(a->transitions[0].from, "");
    EXPECT_TRUE(a->transitions[0].value);
    EXPECT_FLOAT_EQ(a->transitions[0].duration, 0.2f);
    EXPECT_FLOAT_EQ(a->speed, 2.f);
    EXPECT_NE(info->findOp("Play"), nullptr);

    // A misspelt key deep inside a track must throw instead of being skipped, or the track would
    // silently run with its initial values.
    auto bad = nlohmann::json::parse(R"([{"name": "X", "tracks": [{"propertee": "scale"}]}])");
    EXPECT_THROW(info->findField("states")->set(*a, bad, ctx), eng::FieldError);
}

}  // namespace
