#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_NEAR(scaleX(), 3.f, 1e-3f) << "half a period: `to` times the starting scale";
    seconds(0.5f);
    EXPECT_NEAR(scaleX(), 2.f, 1e-3f) << "a full period: back to `from`";
    seconds(0.5f);

    // Half a period of Pulse (1 s) = 0.5 s of blend towards rest.
    anim->crossFade("Null", 0.5f);
    EXPECT_TRUE(anim->inTransition());
    seconds(0.25f);
    EXPECT_GT(scaleX(), 2.05f) << "still blending";
    EXPECT_LT(scaleX(), 3.f);
    seconds(0.3f);
    EXPECT_FALSE(anim->inTransition());
    EXPECT_NEAR(scaleX(), 2.f, 1e-6f) << "rest is the pose it started from";
}

TEST_F(AnimatorTest, BoolParametersDriveTransitions) {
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
    EXPECT_EQ(scaleX(), mid);
    world.time().timeScale = 1;
    anim->setEnabled(false);
    EXPECT_EQ(scaleX(), 2.f);
    seconds(0.2f);
    EXPECT_EQ(scaleX(), 2.f) << "a disabled animator does not move anything";
    anim->setEnabled(true);
    seconds(0.1f);
    EXPECT_GT(scaleX(), 2.f) << "enabled again, it goes on pulsing";
}

TEST_F(AnimatorTest, CrossFadeBeforeStartChoosesTheFirstState) {
    auto* other = world.createObject("lever")->addComponent<eng::Animator>();
    other->states = anim->states;
    other->crossFade("Gear", 0.0003f);
    seconds(1 / 60.f);
    EXPECT_EQ(other->currentState(), "Gear");
}

}  // namespace
