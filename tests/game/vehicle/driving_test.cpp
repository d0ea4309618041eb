// The shipped vehicle templates driven on the real physics, headless, on flat ground: how each
// one accelerates, brakes, turns, stands and reverses. Every module of the game is installed, as
// in the executable, so the templates load exactly as a level loads them.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"
#include "engine/physics/physics.h"
#include "game/vehicle/car_controller.h"
#include "template_rig.h"
#include "tests/support/full_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr float kDt = 1 / 60.f;
constexpr float k20kmh = 20 / 3.6f;

// The rig's template, named by the parameter, on a flat floor after settling 1.5 s.
class Driving : public ::testing::TestWithParam<const char*>, protected rig::TemplateRig {
protected:
    void SetUp() override {
        ASSERT_TRUE(load(GetParam())) << (eng::Log::get().lines().empty() ? "" : eng::Log::get().lines().back());
    }
};

TEST_P(Driving, StandsStillWithoutJitter) {
    // Setting VEHICLE_TRACE prints 24 quarter-second samples first, so in such a run the
    // measurement below starts after six more seconds of standing.
    if (std::getenv("VEHICLE_TRACE"))
        for (int i = 0; i < 24; ++i) {
            eng::vec3 p0 = root->transform().position();
            drive(0.25f, 0, 0, 0, 0);
            eng::vec3 v = body->velocity();
            std::printf("%s t=%.2f v=(%.3f %.3f %.3f) moved %.4f\n", GetParam(), 1.5f + 0.25f * (i + 1), v.x, v.y, v.z,
                        glm::length(root->transform().position() - p0));
        }
    eng::vec3 start = root->transform().position();
    float worst = 0;
    for (int i = 0; i < 180; ++i) {
        frame(0, 0, 0, 0);
        // Drift compares the two ends, so a shake that returns to its start would not show in it;
        // the peak speed does catch it.
        worst = std::max(worst, speed());
    }
    float drift = glm::length(root->transform().position() - start);
    std::printf("%s still: drift %.4f m, peak speed %.4f m/s\n", GetParam(), drift, worst);
    EXPECT_LT(drift, 0.001f);
    EXPECT_LT(worst, 0.005f);
}

// Reaching 20 km/h is also the set-up for braking, which starts from wherever accelerateTo() ends.
// From 5.56 m/s, stopping within 6 m takes a mean deceleration of at least 5.56 * 5.56 / 12, about
// 2.6 m/s2; 9 m takes about 1.7.
TEST_P(Driving, ReachesTwentyKmhAndBrakesShort) {
    float t = accelerateTo(k20kmh);
    std::printf("%s 0-20 km/h: %.2f s\n", GetParam(), t);
    if (isCar()) EXPECT_LT(t, 4.f);
    else EXPECT_LT(t, 8.f);
    // The brake button: half the handbrake on the rear wheels, throttle released.
    eng::vec3 from = root->transform().position();
    int frames = 0;
    // The cap of 600 frames, 10 s, ends the loop for a vehicle that keeps creeping. A NaN speed
    // ends it too, as comparisons with NaN are false, and the finite() check below reports that.
    while (speed() > 0.05f && frames < 600) {
        frame(0, 0, 0, 0.5f);
        ++frames;
    }
    float distance = glm::length(root->transform().position() - from);
    std::printf("%s brake from 20 km/h: %.2f m in %.2f s\n", GetParam(), distance, frames * kDt);
    EXPECT_TRUE(finite());
    if (isCar()) EXPECT_LT(distance, 6.f);
    else EXPECT_LT(distance, 9.f);
}

TEST_P(Driving, TurningCircle) {
    // Full lock at walking pace for a whole turn; the circle is the widest extent of the path.
    float turned = 0, last = root->transform().eulerAngles().y;
    // These corners bound the path of the root's position, not of the bodywork, so the limits
    // below apply to that point.
    eng::vec3 lo = root->transform().position(), hi = lo;
    for (int i = 0; i < 60 * 60 && std::fabs(turned) < 360; ++i) {
        // Throttle is cut at 2.5 m/s and returns below it, which holds the pace without a separate
        // speed control.
        frame(1, forwardSpeed() < 2.5f ? 1.f : 0.f, 0, 0);
        float h = root->transform().eulerAngles().y;
        // deltaAngle() takes the short way round: from 359 to 1 it gives 2, not -358. Summing
        // those steps lets the total pass 360 although the heading itself wraps.
        turned += eng::mathf::deltaAngle(last, h);
        last = h;
        lo = glm::min(lo, root->transform().position());
        hi = glm::max(hi, root->transform().position());
    }
    ASSERT_GE(std::fabs(turned), 360.f) << "did not complete a turn";
    float circle = std::max(hi.x - lo.x, hi.z - lo.z);
    int marks = 0;
    for (eng::GameObject* r : world.roots()) marks += r->name() == "skid";
    std::printf("%s turning circle: %.2f m (%d skid marks left behind)\n", GetParam(), circle, marks);
    if (isCar()) EXPECT_LT(circle, 12.f);
    else EXPECT_LT(circle, 26.f);
}

TEST_P(Driving, Reverses) {
    drive(3, 0, 0, -1, 0);
    std::printf("%s reverse after 3 s: %.2f m/s\n", GetParam(), forwardSpeed());
    EXPECT_LT(forwardSpeed(), -0.5f);
    EXPECT_TRUE(finite());
}

// Four seconds at full handbrake. In the input tests half a handbrake already means half of
// FLT_MAX as brake torque, so the wheel arithmetic works close to overflow; the checks inside the
// loop stop at the first frame with an infinite or NaN value. The rise is measured from the height
// while driving.
TEST_P(Driving, LargestHandbrakeStopsWithoutLaunching) {
    accelerateTo(k20kmh);
    float y0 = root->transform().position().y;
    float peakY = y0, peakSpin = 0;
    for (int i = 0; i < 240; ++i) {
        frame(0, 0, 0, 1);
        ASSERT_TRUE(finite()) << "frame " << i;
        for (int w = 0; w < 4; ++w) ASSERT_TRUE(std::isfinite(cc->Wheel_Colliders[w]->rpm()));
        peakY = std::max(peakY, root->transform().position().y);
        peakSpin = std::max(peakSpin, glm::length(body->angularVelocity()));
    }
    std::printf("%s handbrake: rise %.3f m, peak spin %.2f rad/s, end speed %.3f m/s\n", GetParam(), peakY - y0,
                peakSpin, speed());
    EXPECT_LT(peakY - y0, 0.3f);
    EXPECT_LT(peakSpin, 2.f);
    EXPECT_LT(speed(), 0.005f);
}

// A name added here runs through the Driving tests and must be a template the rig can load;
// isCar() decides which limits it gets. Tests of the derived Hitched are not run by this line.
INSTANTIATE_TEST_SUITE_P(Vehicles, Driving,
                         ::testing::Values("Car0", "Car1", "Car2", "Car3", "Bus0", "Bus1", "Truck0", "Truck1"));

}  // namespace

// ---- the driving panel, worked from the keyboard -------------------------------------------

#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/vehicle/car_input.h"

namespace {

// Loads the real panel and car templates into a small scene and works them by key, so a test
// covers the way from keyboard to panel to CarInput to car.
class Panel : public ::testing::Test, protected support::FullGame {
protected:
    void SetUp() override {
        world.addScene({"PanelTest", [this](eng::World& w) {
                            auto* g = w.createObject("Ground");
                            g->transform().setPosition({0, -0.5f, 0});
                            // One unit thick and centred at -0.5, so the top lies at 0 and the car
                            // starts 0.05 above it.
                            g->addComponent<eng::BoxCollider>()->size = {200, 1, 200};
                            w.createObject("GuideArrow")->setTag("Helper");
                            auto* canvas = w.createObject("Canvas");
                            canvas->addComponent<eng::ui::Canvas>();
                            auto* rt = canvas->addComponent<eng::ui::RectTransform>();
                            rt->anchorMin = {0, 0};
                            rt->anchorMax = {1, 1};
                            rt->sizeDelta = {0, 0};
                            auto* lib = w.service<eng::SceneLibrary>();
                            auto* panelT = lib ? lib->findTemplate("DrivingPanel") : nullptr;
                            auto* carT = lib ? lib->findTemplate("Car0") : nullptr;
                            if (!panelT || !carT) return false;
                            panel = panelT->instantiate(w, {0, 0, 0}, eng::quat(1, 0, 0, 0), canvas);
                            car = carT->instantiate(w, {0, 0.05f, 0}, eng::quat(1, 0, 0, 0));
                            return panel && car;
                        }});
        if (!world.loadSceneNow("PanelTest"))
            for (auto& l : eng::Log::get().lines()) ADD_FAILURE() << l;
        input = world.service<eng::Input>();
        ASSERT_TRUE(input);
        in = panel->getComponent<game::CarInput>();
        ASSERT_TRUE(in);
        // Half a second covers CarInput's start routine of 0.33 s, so the car is linked when a
        // test begins.
        frames(30);
    }
    // The key spends a frame down and a frame up, so the next tap of the same key is a new press.
    void tap(const char* key) {
        input->setKey(key, true);
        frames(1);
        input->setKey(key, false);
        frames(1);
    }
    // An object under a hidden parent counts as hidden, and so does a path that does not exist.
    bool shown(const char* path) const {
        auto* go = panel->findChild(path);
        return go && go->activeInHierarchy();
    }

    eng::GameObject* panel = nullptr;
    eng::GameObject* car = nullptr;
    eng::Input* input = nullptr;
    game::CarInput* in = nullptr;
};

// The order matters: the belt does nothing before the engine runs, and the throttle answers its
// key only after both. Space is released and given a frame before S goes down, because the two
// write the same HandBrakeInput, 1 and 0.5.
TEST_F(Panel, KeyboardRunsTheCockpitRitualAndDrives) {
    EXPECT_TRUE(shown("StartEngine"));
    EXPECT_FALSE(shown("Throttle"));
    EXPECT_TRUE(shown("ThrottleOff"));
    tap("B");
    EXPECT_FALSE(shown("Throttle")) << "no belt before the engine runs";
    tap("E");
    EXPECT_FALSE(shown("StartEngine"));
    EXPECT_TRUE(shown("StopEngine"));
    input->setKey("W", true);
    frames(2);
    EXPECT_EQ(in->ThrottleInput, 0.f) << "the throttle is hidden until the belt is on";
    input->setKey("W", false);
    frames(1);
    tap("B");
    EXPECT_TRUE(shown("Throttle"));
    EXPECT_TRUE(shown("Controls"));
    EXPECT_FALSE(shown("ThrottleOff"));
    EXPECT_FALSE(shown("Help"));

    auto* cc = car->getComponent<game::CarController>();
    input->setKey("W", true);
    frames(30);
    EXPECT_EQ(in->ThrottleInput, 1.f);
    EXPECT_EQ(cc->AccelInput, 1.f);
    input->setKey("W", false);
    frames(1);
    EXPECT_EQ(in->ThrottleInput, 0.f);

    input->setKey("Left", true);
    frames(1);
    EXPECT_EQ(in->SteerInput, -1.f);
    input->setKey("Left", false);
    frames(1);
    EXPECT_EQ(in->SteerInput, 0.f);

    input->setKey("Space", true);
    frames(1);
    EXPECT_EQ(in->HandBrakeInput, 1.f);
    input->setKey("Space", false);
    frames(1);
    input->setKey("S", true);
    frames(1);
    EXPECT_EQ(in->HandBrakeInput, 0.5f);
    input->setKey("S", false);
    frames(1);
    EXPECT_EQ(in->HandBrakeInput, 0.f);

    auto* face = panel->findChild("Controls/Reverse/Face")->getComponent<eng::ui::Image>();
    ASSERT_TRUE(face->sprite);
    EXPECT_EQ(face->sprite, in->ReverseSprite_D);
    tap("R");
    EXPECT_TRUE(in->ReverseGear);
    EXPECT_EQ(face->sprite, in->ReverseSprite_R);
    EXPECT_NE(in->ReverseSprite_R, in->ReverseSprite_D);
    input->setKey("Up", true);
    frames(1);
    EXPECT_EQ(in->BrakeInput, -1.f);
    input->setKey("Up", false);
    frames(1);

    tap("Q");
    EXPECT_TRUE(shown("StartEngine"));
    EXPECT_FALSE(shown("Throttle"));
    EXPECT_FALSE(shown("Controls"));
}

// Q hides the throttle while its key is still down, so no ordinary release arrives. Stopping the
// engine must clear the input itself, or the car would drive on. The 2 m/s check makes sure there
// is speed to lose.
TEST_F(Panel, StoppingTheEngineWithTheThrottleHeldCutsTheDrive) {
    tap("E");
    tap("B");
    auto* cc = car->getComponent<game::CarController>();
    auto* body = car->getComponent<eng::Rigidbody>();
    input->setKey("W", true);
    frames(60);
    tap("Q");  // the throttle key stays down
    float atStop = glm::length(body->velocity());
    ASSERT_GT(atStop, 2.f);
    frames(120);
    EXPECT_EQ(in->ThrottleInput, 0.f);
    for (auto& w : cc->Wheel_Colliders) EXPECT_EQ(w->motorTorque, 0.f);
    EXPECT_LT(glm::length(body->velocity()), atStop) << "no drive while the engine is off";
    input->setKey("W", false);
    frames(1);
}

}  // namespace

namespace {

// Separate from Driving so that the trailer test can be instantiated for the trucks alone.
class Hitched : public Driving {};

TEST_P(Hitched, TrailerFollowsOnItsHitch) {
    eng::GameObject* trailer = root->findChild("Trailer");
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->tag(), "Trailer");
    auto* joint = trailer->getComponent<eng::Joint>();
    ASSERT_TRUE(joint);
    // The hitch seen from both bodies: the joint holds the two points together.
    eng::vec3 onTruck = root->transform().inverseTransformPoint(trailer->transform().transformPoint(joint->anchor));
    // onTruck was taken at the start, so the separation begins at about zero and then shows how
    // far the joint gives.
    auto separation = [&] {
        return glm::length(trailer->transform().transformPoint(joint->anchor) - root->transform().transformPoint(onTruck));
    };
    eng::vec3 from = trailer->transform().position();
    float worst = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        // About four seconds straight, then four in a turn at 0.6 steer, with throttle given only
        // below 4 m/s; pulling off and turning load the hitch in different directions.
        frame(i > 240 ? 0.6f : 0.f, forwardSpeed() < 4 ? 1.f : 0.f, 0, 0);
        worst = std::max(worst, separation());
        ASSERT_TRUE(finite());
    }
    float moved = glm::length(trailer->transform().position() - from);
    std::printf("%s trailer: moved %.1f m, hitch separation at most %.3f m\n", GetParam(), moved, worst);
    EXPECT_GT(moved, 10.f);
    EXPECT_LT(worst, 0.1f);
}

}  // namespace

namespace {
INSTANTIATE_TEST_SUITE_P(Trucks, Hitched, ::testing::Values("Truck0", "Truck1"));
}  // namespace
