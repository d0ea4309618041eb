/*
 * Drives the input service as a platform layer would and checks what game code reads during the
 * following frame. Events are set or queued between frames, and a world step makes them visible to
 * a reader component, whose callback samples keys, axes, touches or tilt from inside its update.
 * Values are sampled there because edges and phases belong to one frame. Each test therefore
 * alternates between feeding events and calling the frame helper, and that order decides the
 * result.
 */
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Reads the input during the frame's updates, where game code reads it.
struct Reader : eng::Component {
    std::function<void()> onUpdate;
    void update() override {
        if (onUpdate) onUpdate();
    }
};

class InputFrames : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        in = &eng::installInput(world);
        reader = world.createObject("reader")->addComponent<Reader>();
    }
    /// One frame; returns what `read` saw during its updates.
    template <class T>
    T frame(const std::function<T()>& read) {
        T seen{};
        // The callback holds references to this call's locals, so it is cleared after the step; a
        // later step would otherwise write through a dangling reference.
        reader->onUpdate = [&] { seen = read(); };
        // The length of the step matters to the keyboard axes, which move at a rate per second.
        world.step(1 / 60.f);
        reader->onUpdate = nullptr;
        return seen;
    }
    std::vector<eng::Touch> touchFrame() {
        return frame<std::vector<eng::Touch>>([&] { return in->touches(); });
    }

    eng::World world;
    eng::Input* in = nullptr;
    Reader* reader = nullptr;
};

struct KeyState {
    bool held, down, up;
    bool operator==(const KeyState&) const = default;
};

TEST_F(InputFrames, KeyEdgesLastExactlyOneFrameAndNamesIgnoreCase) {
    auto key = [&](const char* name) {
        return frame<KeyState>([&] { return KeyState{in->getKey(name), in->getKeyDown(name), in->getKeyUp(name)}; });
    };
    in->setKey("E", true);
    EXPECT_EQ(key("e"), (KeyState{true, true, false})) << "the frame after the press";
    EXPECT_EQ(key("E"), (KeyState{true, false, false})) << "held: no second edge";
    // A repeated press of a held key must not raise a second down edge, or one long press would
    // count as many.
    in->setKey("E", true);  // key repeat from the platform
    EXPECT_EQ(key("E"), (KeyState{true, false, false}));
    in->setKey("e", false);
    EXPECT_EQ(key("E"), (KeyState{false, false, true}));
    EXPECT_EQ(key("E"), (KeyState{false, false, false}));

    // Pressed and released between two frames: both edges in one frame, not held.
    in->setKey("Escape", true);
    in->setKey("escape", false);
    EXPECT_EQ(key("ESCAPE"), (KeyState{false, true, true}));
    EXPECT_EQ(key("Esc"), (KeyState{false, false, false}));
}

TEST_F(InputFrames, QueuedScenarioKeysApplyAtTheNextFrameStart) {
    in->queueKey("Left Ctrl", true);
    EXPECT_FALSE(in->getKey("left ctrl")) << "queued, not yet applied";
    // Left Ctrl is bound to Fire1, so the button takes its held state and both its edges from the
    // key.
    EXPECT_TRUE(frame<bool>([&] { return in->getButtonDown("Fire1") && in->getButton("Fire1"); }));
    in->queueKey("Left Ctrl", false);
    EXPECT_TRUE(frame<bool>([&] { return in->getButtonUp("Fire1") && !in->getButton("Fire1"); }));
}

TEST_F(InputFrames, MouseAxesAreScaledMovementOfTheFrame) {
    in->setMousePosition({100, 100});
    EXPECT_FLOAT_EQ(frame<float>([&] { return in->getAxis("Mouse X"); }), 0.f) << "the first position is no movement";
    in->setMousePosition({110, 95});
    in->addScroll(2);
    auto axes = frame<eng::vec3>([&] {
        return eng::vec3(in->getAxis("Mouse X"), in->getAxis("Mouse Y"), in->getAxis("Mouse ScrollWheel"));
    });
    // Both pointer movement and scroll are multiplied by 0.1: 110 - 100 = 10 gives 1.0, 95 - 100 =
    // -5 gives -0.5, and a scroll of 2 gives 0.2.
    EXPECT_FLOAT_EQ(axes.x, 1.0f);
    EXPECT_FLOAT_EQ(axes.y, -0.5f);
    EXPECT_FLOAT_EQ(axes.z, 0.2f);
    EXPECT_FLOAT_EQ(frame<float>([&] { return in->getAxis("Mouse X"); }), 0.f) << "no movement, no axis";
}

TEST_F(InputFrames, KeyboardAxesGlideToTheirTargetAndSnapOnReversal) {
    in->setKey("D", true);
    float h = 0;
    for (int i = 0; i < 10; ++i) h = frame<float>([&] { return in->getAxis("Horizontal"); });
    // 3 units a second over 10 frames of 1/60 s is 3 * 10 / 60 = 0.5.
    EXPECT_NEAR(h, 0.5f, 1e-4f) << "3 units a second for 10 frames";
    // The raw axis skips the glide and reads the full target at once.
    EXPECT_FLOAT_EQ(frame<float>([&] { return in->getAxisRaw("Horizontal"); }), 1.f);
    in->setKey("D", false);
    in->setKey("Left", true);
    // The axis stands at 0.55 by now. Reversal drops it to 0 before it moves one frame's 3 / 60 =
    // 0.05 the other way; without the snap it would read about 0.5.
    EXPECT_NEAR(frame<float>([&] { return in->getAxis("Horizontal"); }), -0.05f, 1e-4f);
}

TEST_F(InputFrames, MouseActsAsTouchZeroThroughEveryPhase) {
    using P = eng::TouchPhase;
    in->setMousePosition({50, 60});
    // Moving the pointer with no button held makes no touch.
    EXPECT_TRUE(touchFrame().empty());
    in->setMouseButton(0, true);
    auto t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].fingerId, 0);
    EXPECT_EQ(t[0].phase, P::Began);
    EXPECT_EQ(t[0].position, eng::vec2(50, 60));
    t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].phase, P::Stationary);
    in->setMousePosition({58, 60});
    t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].phase, P::Moved);
    // The delta is the movement since the previous frame: 58 - 50 = 8.
    EXPECT_EQ(t[0].deltaPosition, eng::vec2(8, 0));
    in->setMouseButton(0, false);
    t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].phase, P::Ended);
    EXPECT_TRUE(touchFrame().empty());

    // A click faster than a frame still begins and ends.
    in->setMouseButton(0, true);
    in->setMouseButton(0, false);
    t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    // One touch has one phase per frame, so a press and release that arrive together are spread
    // over two frames: Began now, Ended in the next.
    EXPECT_EQ(t[0].phase, P::Began);
    t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].phase, P::Ended);
    EXPECT_TRUE(touchFrame().empty());
}

TEST_F(InputFrames, RealFingersHavePhasesAndKeepTheMouseOut) {
    using P = eng::TouchPhase;
    in->fingerDown(7, {10, 10});
    in->setMouseButton(0, true);  // as SDL might report alongside the finger
    auto t = touchFrame();
    ASSERT_EQ(t.size(), 1u) << "no mouse touch while a finger is down";
    EXPECT_EQ(t[0].fingerId, 7);
    EXPECT_EQ(t[0].phase, P::Began);
    in->fingerDown(8, {200, 10});
    in->fingerMove(7, {14, 13});
    t = touchFrame();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].phase, P::Moved);
    EXPECT_EQ(t[0].deltaPosition, eng::vec2(4, 3));
    // Finger 8 comes after finger 7, so the touches are listed in the order the fingers went down.
    EXPECT_EQ(t[1].phase, P::Began);
    in->fingerUp(7, {14, 13});
    t = touchFrame();
    ASSERT_EQ(t.size(), 2u);
    // A lifted finger stays in the list for one frame as Ended, so game code can react, and is
    // gone in the next.
    EXPECT_EQ(t[0].phase, P::Ended);
    EXPECT_EQ(t[1].phase, P::Stationary);
    t = touchFrame();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].fingerId, 8);
}

TEST_F(InputFrames, TiltKeysTiltTheReadingByHalfAGravity) {
    struct Case {
        std::vector<const char*> keys;
        eng::vec2 xy;
    };
    const Case cases[] = {
        {{}, {0, 0}},          {{"J"}, {-0.5f, 0}},      {{"L"}, {0.5f, 0}},
        {{"I"}, {0, 0.5f}},    {{"K"}, {0, -0.5f}},      {{"J", "L"}, {0, 0}},
        {{"L", "I"}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        for (auto* k : c.keys) in->setKey(k, true);
        eng::vec3 a = frame<eng::vec3>([&] { return in->acceleration(); });
        std::string label = std::to_string(c.keys.size()) + " keys, first " + (c.keys.empty() ? "-" : c.keys[0]);
        EXPECT_NEAR(a.x, c.xy.x, 1e-5f) << label;
        EXPECT_NEAR(a.y, c.xy.y, 1e-5f) << label;
        EXPECT_NEAR(glm::length(a), 1.f, 1e-4f) << label << ": still one gravity";
        EXPECT_LT(a.z, 0.f) << label << ": screen still faces up";
        // The releases take effect at the next frame's start, together with the next case's
        // presses, so no tilt carries over.
        for (auto* k : c.keys) in->setKey(k, false);
    }
}

TEST_F(InputFrames, InjectedAndSensorReadingsAreInUnitsOfGravity) {
    in->queueAcceleration({0.1f, 0, -0.99f});
    EXPECT_EQ(in->acceleration(), eng::vec3(0, 0, -1)) << "flat until the frame starts";
    // The comparison is exact: an injected reading is passed on as given and not scaled to length
    // one, though this one is about 0.995 long.
    EXPECT_EQ(frame<eng::vec3>([&] { return in->acceleration(); }), eng::vec3(0.1f, 0, -0.99f));
    in->setKey("L", true);
    // The injected 0.1 persists into this frame without being queued again, and the key adds 0.5
    // to it.
    EXPECT_NEAR(frame<eng::vec3>([&] { return in->acceleration(); }).x, 0.6f, 1e-5f) << "keys tilt on top";
    in->setKey("L", false);
    // SDL reports the reaction to gravity in m/s^2: lying flat reads +9.8 on z.
    in->setSensorAcceleration({0, 0, 9.80665f});
    eng::vec3 a = frame<eng::vec3>([&] { return in->acceleration(); });
    // The sensor value is negated and divided by 9.80665, so +9.80665 becomes -1. It also replaces
    // the injected reading, which is why x returns to 0.
    EXPECT_NEAR(a.z, -1.f, 1e-5f);
    EXPECT_NEAR(a.x, 0.f, 1e-6f);
}

}  // namespace
