// The driver aids: the beep and bar tables, the speedometer's units and gear letter, the sensors
// against a wall at known distances, and the panel's aids driven on a small fixture vehicle.
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "engine/render/render.h"
#include "game/aids/driver_aids.h"
#include "game/cameras/follow_cameras.h"
#include "game/vehicle/car_input.h"
#include "game/level/parking_manager.h"
#include "game/state/keys.h"
#include "game/vehicle/car_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using game::DriverAids;
namespace aids = game::aids;

constexpr float kDt = 1 / 60.f;

TEST(DriverAidsTables, BeepQuickensFromOnePerSecondToASteadyTone) {
    struct Case { float distance, interval; } cases[] = {
        {-1, -1}, {NAN, -1}, {2.0f, -1}, {1.51f, -1},   // nothing near: silent
        {1.5f, 1.0f}, {0.9f, 0.575f}, {0.3f, 0.15f},    // one a second at the edge, quicker nearer
        {0.299f, 0}, {0, 0},                              // steady under 0.3 m
    };
    for (auto& c : cases) EXPECT_NEAR(aids::beepInterval(c.distance), c.interval, 1e-4f) << c.distance;
    float last = 2;
    for (float d = 1.5f; d >= 0.3f; d -= 0.05f) {
        EXPECT_LT(aids::beepInterval(d), last) << d << ": a nearer obstacle beeps faster";
        last = aids::beepInterval(d);
    }
    struct Bar { float distance; int lit; } bars[] = {{-1, 0}, {1.6f, 0}, {1.5f, 1}, {0.9f, 4}, {0.31f, 7}, {0.3f, 8}, {0, 8}};
    for (auto& b : bars) EXPECT_EQ(aids::litSegments(b.distance, 8), b.lit) << b.distance;
    EXPECT_EQ(aids::litSegments(0.5f, 0), 0);
}

TEST(DriverAidsTables, SpeedInTheVehiclesUnitAndTheGearLetter) {
    struct Case { float mps; bool mph; const char* text; } cases[] = {
        {0, false, "0 km/h"}, {10, false, "36 km/h"}, {-5, false, "18 km/h"}, {10, true, "22 mph"},
        {0.1f, true, "0 mph"}, {NAN, false, "0 km/h"}, {1e6f, true, "999 mph"},
    };
    for (auto& c : cases) EXPECT_EQ(aids::speedText(c.mps, c.mph), c.text) << c.mps;
    EXPECT_STREQ(aids::gearLetter(false, false), "N");
    EXPECT_STREQ(aids::gearLetter(false, true), "N");
    EXPECT_STREQ(aids::gearLetter(true, false), "D");
    EXPECT_STREQ(aids::gearLetter(true, true), "R");
}

/// A boxy vehicle 4 m long on its own body (front bumper at z = 2, back at z = -2), on a floor.
struct Scene {
    eng::World world;
    eng::PhysicsWorld* physics;
    eng::GameObject* car = nullptr;
    eng::Rigidbody* body = nullptr;
    Scene() {
        physics = world.addService(std::make_unique<eng::PhysicsWorld>());
        auto* floor = world.createObject("Floor");
        floor->transform().setPosition({0, -0.5f, 0});
        floor->addComponent<eng::BoxCollider>()->size = {100, 1, 100};
        car = world.createObject("Car");
        car->setTag("Player");
        car->transform().setPosition({0, 0.3f, 0});
        auto* shell = car->addComponent<eng::BoxCollider>();
        shell->size = {1.8f, 1.0f, 3.6f};
        shell->center = {0, 0.5f, 0};
        auto* bumper = world.createObject("Bumper", car);
        bumper->transform().setLocalPosition({0, 0.2f, 1.9f});
        bumper->addComponent<eng::BoxCollider>()->size = {1.8f, 0.3f, 0.2f};
        auto* tail = world.createObject("Tail", car);
        tail->transform().setLocalPosition({0, 0.2f, -1.9f});
        tail->addComponent<eng::BoxCollider>()->size = {1.8f, 0.3f, 0.2f};
        body = car->addComponent<eng::Rigidbody>();
        body->useGravity = false;
        body->interpolate = false;
    }
    /// A 4 m trailer on a body of its own behind the car, hitched to it: its tail at z = -6.3, its
    /// floor `floor` above its origin.
    eng::GameObject* trailer(float floor = 0) {
        auto* t = world.createObject("Trailer", car);
        t->transform().setLocalPosition({0, 0, -4.3f});
        auto* box = t->addComponent<eng::BoxCollider>();
        box->size = {1.8f, 1.0f, 4.0f};
        box->center = {0, floor + 0.5f, 0};
        auto* rb = t->addComponent<eng::Rigidbody>();
        rb->useGravity = false;
        rb->interpolate = false;
        auto* hitch = t->addComponent<eng::Joint>();
        hitch->connectedBody = body;
        hitch->kind = eng::Joint::Kind::Ball;
        hitch->anchor = {0, 0.5f, 2.1f};
        return t;
    }
    eng::GameObject* wall(float z, bool trigger = false, float x = 0) {
        auto* w = world.createObject("Wall");
        w->transform().setPosition({x, 1, z});
        auto* c = w->addComponent<eng::BoxCollider>();
        c->size = {4, 2, 0.2f};
        c->isTrigger = trigger;
        return w;
    }
};

TEST(DriverAidsSensors, DistanceFromEachBumperToAWall) {
    struct Case { float wallZ; bool forward; bool trigger; float x; float expected; } cases[] = {
        {3.1f, true, false, 0, 1.0f},    // front face 1 m past the bumper
        {2.6f, true, false, 0, 0.5f},
        {2.15f, true, false, 0, 0.05f},
        {2.1f, true, false, 0, 0.0f},    // touching
        {3.8f, true, false, 0, -1},      // 1.7 m: out of range
        {3.1f, true, true, 0, -1},       // a trigger is not an obstacle
        {-2.9f, false, false, 0, 0.8f},  // behind, for the rear sensors
        {-2.9f, true, false, 0, -1},     // the front sensors look ahead only
        {3.1f, true, false, 2.5f, 1.0f}, // a wall reaching only the right corner still counts
    };
    for (auto& c : cases) {
        Scene s;
        s.wall(c.wallZ, c.trigger, c.x);
        s.world.step(kDt);
        aids::SensorOutline o = aids::outlineOf(*s.car);
        ASSERT_TRUE(o.valid);
        EXPECT_NEAR(o.front, 2.0f, 1e-4f);
        EXPECT_NEAR(o.back, -2.0f, 1e-4f);
        float d = aids::sensorDistance(*s.physics, s.body, *s.car, o, c.forward);
        if (c.expected < 0) EXPECT_LT(d, 0) << c.wallZ;
        else EXPECT_NEAR(d, c.expected, 0.01f) << c.wallZ;
    }
}

/// The aids as the panel wires them, on the fixture vehicle with a controller and a level manager.
class PanelAids : public ::testing::Test {
protected:
    PanelAids() {
        static bool once = [] {
            auto& r = eng::TypeRegistry::global();
            game::registerDriverAids(r);
            return true;
        }();
        (void)once;
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
        prefs = s.world.addService(std::make_unique<eng::Prefs>(":memory:"));
        car = s.car->addComponent<game::CarController>();
        car->m_SpeedType = game::SpeedType::KPH;
        auto* manager = s.world.createObject("Manager");
        manager->setTag("Manager");
        level = manager->addComponent<game::ParkingManager>();
    }
    DriverAids* makeAids() {
        auto* panel = s.world.createObject("Drive");
        auto text = [&](const char* name) { return s.world.createObject(name, panel)->addComponent<eng::ui::Text>(); };
        auto* a = panel->addComponent<DriverAids>();
        a->speedText = text("Speed");
        a->gearText = text("Gear");
        a->throttle = s.world.createObject("Throttle", panel);
        a->speedo = s.world.createObject("Speedo", panel);
        a->sensorBar = s.world.createObject("Sensors", panel);
        for (int i = 0; i < 8; ++i)
            a->sensorSegments.push_back(s.world.createObject("S" + std::to_string(i), a->sensorBar.get())
                                            ->addComponent<eng::ui::Image>());
        a->sensorLabel = text("Which");
        a->hitFlash = s.world.createObject("HitFlash", panel);
        a->hitEdges.push_back(s.world.createObject("Top", a->hitFlash.get())->addComponent<eng::ui::Image>());
        return a;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) s.world.step(kDt);
    }
    int lit(DriverAids* a) {
        int n = 0;
        for (auto& seg : a->sensorSegments) n += seg->color.r > 0.5f || seg->color.g > 0.5f;
        return n;
    }

    Scene s;
    eng::Prefs* prefs = nullptr;
    game::CarController* car = nullptr;
    game::ParkingManager* level = nullptr;
};

TEST_F(PanelAids, SpeedoGearAndFrontSensorFollowTheVehicle) {
    s.wall(2.9f);  // 0.8 m ahead
    DriverAids* a = makeAids();
    a->throttle->setActive(false);
    frames(2);
    EXPECT_EQ(a->gearText->text(), "N");
    EXPECT_FALSE(a->sensorBar->activeSelf()) << "an undrivable vehicle has no sensors";

    a->throttle->setActive(true);
    s.body->setVelocity({0, 0, 0.5f});
    frames(1);
    s.body->setVelocity({0, 0, 0});
    frames(1);
    EXPECT_EQ(a->gearText->text(), "D");
    EXPECT_EQ(a->speedText->text(), "0 km/h");
    EXPECT_NEAR(a->frontDistance, 0.8f - 0.5f * kDt, 0.02f);
    EXPECT_TRUE(a->sensorBar->activeSelf());
    EXPECT_EQ(lit(a), aids::litSegments(a->frontDistance, 8));
    EXPECT_EQ(a->sensorLabel->text(), "FRONT");

    // Faster than 10 km/h forward the front sensors stay quiet.
    s.body->setVelocity({0, 0, 12 / 3.6f});
    car->m_SpeedType = game::SpeedType::KPH;
    frames(1);
    EXPECT_LT(a->sounding, 0);
    EXPECT_FALSE(a->sensorBar->activeSelf());
    EXPECT_EQ(a->speedText->text(), "12 km/h");
}

TEST_F(PanelAids, ACountedHitFlashesTheEdgesForAShortWhileAndTheSwitchesHoldThemOff) {
    DriverAids* a = makeAids();
    frames(2);
    EXPECT_FALSE(a->hitFlash->activeSelf());
    level->CollisionCount = 1;
    frames(1);
    EXPECT_TRUE(a->hitFlash->activeSelf());
    frames(int(0.3f / kDt) + 1);
    EXPECT_FALSE(a->hitFlash->activeSelf()) << "the flash lasts 0.3 s";

    prefs->setInt(aids::kHitFlashOff, game::kYes);
    prefs->setInt(aids::kSpeedoOff, game::kYes);
    prefs->setInt(aids::kSensorsOff, game::kYes);
    s.wall(2.5f);
    DriverAids* off = makeAids();
    frames(2);
    level->CollisionCount = 2;
    frames(1);
    EXPECT_FALSE(off->hitFlash->activeSelf());
    EXPECT_FALSE(off->speedo->activeSelf());
    EXPECT_FALSE(off->sensorBar->activeSelf());
    EXPECT_LT(off->frontDistance, 0);
}

// The inset is drawn only while reversing a drivable vehicle over the chase view, and the rear
// sensors read what is behind then.
TEST_F(PanelAids, RearViewAndRearSensorsOnlyInReverse) {
    s.wall(-2.9f);  // 0.8 m behind the back bumper
    auto* chase = s.world.createObject("MainCamera");
    chase->addComponent<eng::Camera>();
    auto* follow = chase->addComponent<game::SmoothFollow>();
    follow->setEnabled(false);  // only its presence matters here
    game::SmoothFollow::instance = follow;
    auto* input = s.world.createObject("Input")->addComponent<game::CarInput>();
    input->setEnabled(false);
    game::CarInput::instance = input;
    DriverAids* a = makeAids();
    a->rearView = s.world.createObject("RearView", a->speedo->parent());
    frames(2);
    EXPECT_FALSE(a->rearViewShown());
    struct Step { bool reverse, drivable, chaseOn, shown; } steps[] = {
        {true, true, true, true}, {false, true, true, false}, {true, false, true, false},
        {true, true, false, false}, {true, true, true, true},
    };
    for (auto& st : steps) {
        input->ReverseGear = st.reverse;
        a->throttle->setActive(st.drivable);
        chase->getComponent<eng::Camera>()->setEnabled(st.chaseOn);
        frames(1);
        EXPECT_EQ(a->rearViewShown(), st.shown) << st.reverse << st.drivable << st.chaseOn;
        EXPECT_EQ(a->rearView->activeSelf(), st.shown);
        if (st.reverse && st.drivable) EXPECT_NEAR(a->rearDistance, 0.8f, 0.02f);
        else EXPECT_LT(a->rearDistance, 0);
    }
    EXPECT_EQ(a->gearText->text(), "R");

    prefs->setInt(aids::kRearViewOff, game::kYes);
    DriverAids* off = makeAids();
    off->rearView = s.world.createObject("RearView2", off->speedo->parent());
    frames(2);
    EXPECT_FALSE(off->rearView->activeSelf());
    game::SmoothFollow::instance = nullptr;
    game::CarInput::instance = nullptr;
}

// With a trailer hitched, the rear sensors and the inset look from the trailer's tail.
TEST_F(PanelAids, RearSensorsMeasureFromAHitchedTrailersTail) {
    eng::GameObject* trailer = s.trailer();
    s.wall(-7.1f);  // its face 0.7 m behind the trailer, 4.9 m behind the car
    auto* input = s.world.createObject("Input")->addComponent<game::CarInput>();
    input->setEnabled(false);
    input->ReverseGear = true;
    game::CarInput::instance = input;
    DriverAids* a = makeAids();
    frames(2);
    EXPECT_NEAR(a->rearDistance, 0.7f, 0.02f);
    trailer->getComponent<eng::Joint>()->setEnabled(false);  // unhitched: the car's own tail again
    frames(1);
    EXPECT_LT(a->rearDistance, 0);
    game::CarInput::instance = nullptr;
}

// A trailer's box starts at its floor, high over the ground: a wall lower than the floor is still
// heard, from a second, lower row of casts.
TEST(DriverAidsSensors, AHighTrailerSeesAWallBelowItsFloor) {
    Scene s;
    eng::GameObject* trailer = s.trailer(0.9f);
    auto* low = s.world.createObject("LowWall");
    low->transform().setPosition({0, 0.5f, -7.1f});  // 0 to 1 m high: under the trailer's floor at 1.2 m
    low->addComponent<eng::BoxCollider>()->size = {4, 1, 0.2f};
    s.world.step(kDt);
    aids::SensorOutline o = aids::outlineOf(*trailer);
    ASSERT_TRUE(o.valid);
    EXPECT_LT(o.lowHeight, o.height);
    EXPECT_NEAR(aids::sensorDistance(*s.physics, trailer->getComponent<eng::Rigidbody>(), *trailer, o, false), 0.7f, 0.02f);
    o.lowHeight = o.height;  // one row, at the floor, passes over it
    EXPECT_LT(aids::sensorDistance(*s.physics, trailer->getComponent<eng::Rigidbody>(), *trailer, o, false), 0);
    EXPECT_EQ(aids::outlineOf(*s.car).lowHeight, aids::outlineOf(*s.car).height) << "a car casts one row";
}

// The inset fills the frame the panel draws at any window shape, and follows a resize; the frame
// shrinks on a narrower screen than the layout's so the controls at the sides stay clear.
TEST_F(PanelAids, RearViewInsetFitsItsFrameAtAnyAspect) {
    auto* platform = s.world.addService(std::make_unique<eng::Platform>());
    s.world.addService(std::make_unique<eng::AssetLibrary>());
    auto* canvas = s.world.createObject("Canvas");
    canvas->addComponent<eng::ui::Canvas>();
    auto* chase = s.world.createObject("MainCamera");
    chase->addComponent<eng::Camera>();
    auto* follow = chase->addComponent<game::SmoothFollow>();
    follow->setEnabled(false);
    game::SmoothFollow::instance = follow;
    auto* input = s.world.createObject("Input")->addComponent<game::CarInput>();
    input->setEnabled(false);
    input->ReverseGear = true;
    game::CarInput::instance = input;
    DriverAids* a = makeAids();
    a->gameObject().setParent(canvas);
    a->rearView = s.world.createObject("RearView", &a->gameObject());
    auto* rect = a->rearView->addComponent<eng::ui::RectTransform>();  // as the panel's generator places it
    rect->anchorMin = rect->anchorMax = {0.5f, 0};
    rect->anchoredPosition = {0, 215};
    rect->sizeDelta = {356, 200};
    struct Screen { int w, h; } screens[] = {{1280, 720}, {1024, 768}, {2340, 1080}, {1080, 2340}, {1920, 1080}};
    for (auto& sc : screens) {
        platform->setResolution(sc.w, sc.h, false);
        frames(1);
        ASSERT_TRUE(a->rearViewShown());
        eng::GameObject* camObj = s.world.find("RearViewCamera");
        ASSERT_NE(camObj, nullptr);
        auto* cam = camObj->getComponent<eng::Camera>();
        const eng::vec4 v = a->rearViewport();
        // The camera draws its picture at a smaller size into a texture the frame shows, a new
        // one every few frames.
        eng::Texture* picture = a->rearTexture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(cam->targetTexture, picture);
        // Put in the frame by the renderer, under the frame's lines.
        ASSERT_NE(a->rearPicture(), nullptr);
        EXPECT_EQ(a->rearPicture()->texture, picture);
        EXPECT_TRUE(a->rearPicture()->enabled());
        // Inside the frame, under its border: as many pixels in from each side.
        const eng::vec4 p = a->rearPicture()->viewport;
        const float in = (p.x - v.x) * float(sc.w);
        EXPECT_GT(in, 0.5f) << sc.w << "x" << sc.h;
        EXPECT_LT(in, 3.f) << sc.w << "x" << sc.h;
        EXPECT_NEAR((v.x + v.z - p.x - p.z) * float(sc.w), in, 1e-2f) << sc.w << "x" << sc.h;
        EXPECT_NEAR((p.y - v.y) * float(sc.h), in, 1e-2f) << sc.w << "x" << sc.h;
        EXPECT_NEAR((v.y + v.w - p.y - p.w) * float(sc.h), in, 1e-2f) << sc.w << "x" << sc.h;
        EXPECT_NEAR(float(picture->width), v.z * float(sc.w) * aids::kRearPictureScale, 1.f) << sc.w << "x" << sc.h;
        EXPECT_NEAR(float(picture->height), v.w * float(sc.h) * aids::kRearPictureScale, 1.f) << sc.w << "x" << sc.h;
        std::string drew;
        for (int i = 0; i < 2 * aids::kRearPictureEvery; ++i) {
            drew += cam->enabled() ? 'x' : '.';
            frames(1);
            ASSERT_TRUE(a->rearViewShown());
        }
        // Drawn once in every run of that many frames: "x..x.." or ".x..x." for three.
        const size_t first = drew.find('x');
        EXPECT_EQ(std::count(drew.begin(), drew.end(), 'x'), 2) << drew;
        EXPECT_EQ(drew.find('x', first + 1) - first, size_t(aids::kRearPictureEvery)) << drew;
        const auto corners = rect->worldCorners();  // bottom-left, ..., top-right
        const eng::vec2 screen(float(sc.w), float(sc.h));
        EXPECT_NEAR(v.x * screen.x, corners[0].x, 0.5f) << sc.w << "x" << sc.h;
        EXPECT_NEAR(v.y * screen.y, corners[0].y, 0.5f) << sc.w << "x" << sc.h;
        EXPECT_NEAR((v.x + v.z) * screen.x, corners[2].x, 0.5f) << sc.w << "x" << sc.h;
        EXPECT_NEAR((v.y + v.w) * screen.y, corners[2].y, 0.5f) << sc.w << "x" << sc.h;
        EXPECT_NEAR(v.x + v.z / 2, 0.5f, 1e-4f) << "bottom centre";
        // Never wider than the layout's; on a narrower screen it keeps its distance to the sides,
        // where the steering and the pedals are.
        const float unit = canvas->getComponent<eng::ui::Canvas>()->scaleFactorFor(screen);
        if (sc.w * 9 >= sc.h * 16) {
            EXPECT_NEAR(v.z * screen.x / unit, 356, 0.5f) << sc.w << "x" << sc.h;
        }
        if (sc.w == 1024) {
            EXPECT_NEAR(corners[0].x / unit, (1280 - 356) / 2.f, 0.5f);
        }
        if (sc.w * 9 == sc.h * 16) {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], aids::kRearViewport[i], 1e-4f);
        }
    }
    input->ReverseGear = false;
    frames(1);
    EXPECT_FALSE(a->rearPicture()->enabled()) << "the picture leaves the screen with its frame";
    game::SmoothFollow::instance = nullptr;
    game::CarInput::instance = nullptr;
}

// The best completed run of a level comes back as a ghost on the next attempt, on the clock of
// that attempt; a failed run is never kept, and with the switch off nothing is recorded.
TEST_F(PanelAids, TheBestRunIsReplayedOnTheNextAttempt) {
    auto* store = s.world.addService(std::make_unique<aids::GhostStore>());
    prefs->setInt(game::keys::levelId(game::VehicleType::Car), 2);
    prefs->setInt(aids::kGhostOn, game::kYes);
    const eng::vec3 start = s.car->transform().position();
    auto attempt = [&](float speed, int seconds, bool complete) {
        s.car->transform().setPosition(start);
        s.body->setVelocity({0, 0, 0});
        level->Score = false;
        level->setEnabled(true);
        DriverAids* a = makeAids();
        a->throttle->setActive(false);
        frames(5);  // engine and belt: the run's clock has not started
        a->throttle->setActive(true);
        frames(1);  // the run starts here, before the vehicle moves
        s.body->setVelocity({0, 0, speed});
        frames(seconds * 60);
        if (complete) {
            level->Score = true;
            a->gameObject().setActive(false);  // the panel hides at once; the vehicle records on
        } else {
            level->setEnabled(false);  // out of time
        }
        frames(1);
        return a;
    };
    // Each attempt is a fresh scene: its panel and the vehicle's ghost go.
    auto end = [&](DriverAids* a) {
        if (a->runGhost()) s.world.destroy(a->runGhost());
        s.world.destroy(&a->gameObject());
        frames(1);
    };
    DriverAids* first = attempt(1, 2, false);
    ASSERT_NE(first->runGhost(), nullptr);
    EXPECT_EQ(first->runGhost()->ghost(), nullptr);
    EXPECT_EQ(store->best(game::VehicleType::Car, 2), nullptr) << "a failed run is not kept";
    end(first);

    DriverAids* second = attempt(1, 2, true);
    end(second);
    const aids::GhostRun* kept = store->best(game::VehicleType::Car, 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->stars, 3);
    EXPECT_NEAR(kept->seconds, 2.0f, 0.05f);
    EXPECT_NEAR(float(kept->vehicle.size()), 21, 1);

    // The next attempt: the ghost waits at the start until the vehicle can be driven, then
    // drives the kept run at 1 m/s while this one stands still.
    s.car->transform().setPosition(start);
    s.body->setVelocity({0, 0, 0});
    level->Score = false;
    DriverAids* third = makeAids();
    third->throttle->setActive(false);
    frames(3);
    game::RunGhost* replay = third->runGhost();
    ASSERT_TRUE(replay && replay->ghost());
    EXPECT_NEAR(glm::distance(replay->ghost()->transform().position(), start), 0, 1e-3f);
    third->throttle->setActive(true);
    frames(45);
    EXPECT_NEAR(replay->seconds(), 44 * kDt, 1e-3f);
    const eng::vec3 expected = start + eng::vec3(0, 0, 1) * replay->seconds();
    EXPECT_NEAR(glm::distance(replay->ghost()->transform().position(), expected), 0, 0.03f);
    end(third);
    EXPECT_EQ(s.world.find("BestRunGhost"), nullptr) << "the ghost goes with its attempt";

    // Switched off: no ghost, and even a faster completion is not recorded.
    prefs->setInt(aids::kGhostOn, game::kNo);
    DriverAids* off = attempt(3, 1, true);
    EXPECT_EQ(off->runGhost(), nullptr);
    EXPECT_NEAR(store->best(game::VehicleType::Car, 2)->seconds, 2.0f, 0.05f);
}

// The ghost is one mesh of the vehicle's solid parts, each where it sits on the vehicle (a
// mirrored part's faces still outward), the largest first (drawn writing depth, the outer shell
// hides what lies behind it), rounded boxes and cylinders by plainer stand-ins, leaving out
// glass, wheel arches, what lies under a skipped trailer, parts inside another and parts too
// small to read through it.
TEST(DriverAidsGhost, IsOneMeshOfTheSolidPartsInTheVehiclesFrame) {
    eng::World world;
    auto* lib = world.addService(std::make_unique<eng::AssetLibrary>());
    eng::GameObject* car = world.createObject("Car");
    car->transform().setPosition({10, 0, -4});
    car->transform().setRotation(eng::angleAxis(1.2f, {0, 1, 0}));
    auto part = [&](const char* name, eng::GameObject* parent, eng::vec3 at, eng::vec3 scale, eng::Material* m,
                    const char* shape = "Cube") {
        eng::GameObject* go = world.createObject(name, parent);
        go->transform().setLocalPosition(at);
        go->transform().setLocalScale(scale);
        auto* r = go->addComponent<eng::MeshRenderer>();
        r->mesh = lib->mesh(shape);
        r->setMaterial(m);
        return go;
    };
    eng::Material* paint = lib->material("Paint");
    eng::Material* glass = lib->material("Glass");
    glass->transparent = true;
    part("Mirrored", car, {1, 1, 1}, {-1, 1, 1}, paint);
    part("Body", car, {0, 0.5f, 0}, {2, 1, 4}, paint);
    part("Bumper", car, {0, 0.5f, 2.1f}, {2, 0.4f, 0.3f}, paint, "RoundedBox");
    part("Tyre", car, {1.1f, 0.3f, 1.3f}, {0.3f, 0.6f, 0.6f}, paint, "Cylinder");
    part("Arch", car, {0, 0.3f, 1.3f}, {2.4f, 0.7f, 0.7f}, paint, "Arch");  // left out: the tyres mark the wheels
    part("Window", car, {0, 1.2f, 0}, {1, 0.4f, 1}, glass);
    // Left out too: a seat inside the body and a handle too small to read through it.
    part("Seat", car, {0, 0.6f, 0.5f}, {0.8f, 0.7f, 0.8f}, paint);
    part("Handle", car, {1.02f, 0.7f, 0}, {0.04f, 0.05f, 0.2f}, paint);
    eng::GameObject* trailer = part("Trailer", car, {0, 1, -8}, {1, 1, 1}, paint);
    const eng::Mesh& cube = *lib->mesh("Cube");

    eng::Mesh* mesh = game::aids::ghostMesh(world, *car, trailer, "Ghost");
    ASSERT_NE(mesh, nullptr);
    // The body, the bumper as a plain box, the mirrored part, a twelve-sided tyre (48 triangles).
    ASSERT_EQ(mesh->indices.size(), 3 * cube.indices.size() + 48 * 3) << "the body, bumper, mirrored part and tyre";
    // The body's first corner, in the car's frame: the largest part comes first.
    EXPECT_NEAR(glm::distance(mesh->positions[0], eng::vec3(0, 0.5f, 0) + cube.positions[0] * eng::vec3(2, 1, 4)), 0, 1e-4f);
    // Every face still winds as the cube's own (outward): its normal agrees with its vertices'.
    auto facing = [](const eng::Mesh& m, std::size_t tri) {
        const eng::vec3 a = m.positions[m.indices[tri]], b = m.positions[m.indices[tri + 1]], c = m.positions[m.indices[tri + 2]];
        return glm::dot(glm::cross(b - a, c - a), m.normals[m.indices[tri]]);
    };
    const float cubeSign = facing(cube, 0) > 0 ? 1.f : -1.f;
    for (std::size_t tri = 0; tri < mesh->indices.size(); tri += 3)
        EXPECT_GT(facing(*mesh, tri) * cubeSign, 0) << "triangle " << tri / 3;
    EXPECT_EQ(game::aids::ghostMesh(world, *car, trailer, "Ghost"), mesh) << "a retry rewrites the same mesh";
}

}  // namespace
