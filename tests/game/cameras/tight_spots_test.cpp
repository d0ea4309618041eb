// Every view keeps the vehicle in sight in the real garage: each class's vehicles stood nose to a
// wall, tail to a wall or a pillar, beside a pillar, under the deck's edge and (a car) in the
// container. For each
// of the five views, in the frame as drawn, nothing of the level stands between the camera and the
// vehicle's roof centre, and the near plane enters no collider. Every module is installed, as in
// the game, and the scenes are the shipped ones.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "game/cameras/camera_clearance.h"
#include "game/cameras/camera_common.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/top_view_clearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1 / 60.f;
// The garage: inner face of the west wall, the first pillar row (0.7 m square), the deck's edge.
constexpr float kWestWall = -32.f;
constexpr float kPillarX = -12.f, kPillarZ = 4.4f, kMidPillarZ = 14.f, kPillarHalf = 0.35f;
constexpr float kDeckEdge = 4.f;
constexpr float kGap = 0.05f;  // between a bumper or a side and the wall or pillar it stands by

// Poses of the enabled camera as the renderer sees them (after lateUpdate, before the frame ends).
// It stands in as the renderer: the views keep clear only for a frame that is drawn.
struct DrawnPose : eng::Renderer {
    void requestScreenshot(const std::string&) override {}
    bool screenshotPending() const override { return false; }
    eng::Camera* camera = nullptr;
    eng::vec3 position{0};
    eng::quat rotation{1, 0, 0, 0};
    void render(eng::World&) override {
        if (!camera) return;
        position = camera->transform().position();
        rotation = camera->transform().rotation();
    }
};

struct Vehicle {
    const char* scene;
    const char* cls;
    int id;
};

enum class Spot { NoseToWall, TailToWall, TailToPillar, BesidePillar, DeckEdge, Container };
const char* spotName(Spot s) {
    switch (s) {
        case Spot::NoseToWall: return "nose to the wall";
        case Spot::TailToWall: return "tail to the wall";
        case Spot::TailToPillar: return "tail to a pillar";
        case Spot::BesidePillar: return "beside a pillar";
        case Spot::DeckEdge: return "under the deck's edge";
        case Spot::Container: return "in the container";
    }
    return "";
}

class TightSpots : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::registerAllTypes();
    }

    void load(const Vehicle& v, int level) {
        world = std::make_unique<eng::World>();
        eng::AppOptions opt;
        opt.headless = true;
        opt.prefsPath = ":memory:";
        opt.ads = "none";
        if (const char* a = std::getenv("PARKING_ASSETS")) opt.assetsDir = a;
        eng::installAllModules(*world, opt);
        drawn = static_cast<DrawnPose*>(world->addService<eng::Renderer>(std::make_unique<DrawnPose>()));
        auto* prefs = world->service<eng::Prefs>();
        prefs->setInt(std::string(v.cls) + "LevelID", level);
        prefs->setInt(std::string(v.cls) + "ID", v.id);
        ASSERT_TRUE(world->loadSceneNow(v.scene));
        run(1.2f);  // the level's reload on entry, and the views gathered
    }
    void run(float seconds) {
        for (int i = 0; i < int(seconds / kDt + 0.5f); ++i) world->step(kDt);
    }
    // The vehicle's extent along itself: nose, and the rear of the body or of what it tows.
    static void extent(eng::GameObject& vehicle, float& front, float& rear, float& width) {
        auto* box = vehicle.getComponent<eng::BoxCollider>();
        front = box->center.z + box->size.z / 2;
        rear = box->center.z - box->size.z / 2;
        width = box->size.x;
        if (eng::GameObject* trailer = vehicle.findChild("Trailer"))
            if (auto* t = trailer->getComponent<eng::BoxCollider>())
                rear = trailer->transform().localPosition().z + t->center.z - t->size.z / 2;
    }
    // Sets the rig down at rest, every body with it, as the scenario line "place" does.
    void stand(eng::GameObject& vehicle, const eng::vec3& at, float heading) {
        vehicle.transform().setPositionAndRotation(at, eng::eulerToQuat({0, heading, 0}));
        for (eng::Rigidbody* rb : vehicle.getComponentsInChildren<eng::Rigidbody>(true)) {
            rb->setPose(rb->transform().position(), rb->transform().rotation());
            rb->setVelocity(eng::vec3(0));
            rb->setAngularVelocity(eng::vec3(0));
        }
    }
    // Where the vehicle's origin stands for a spot, and its heading; false when the class has none.
    bool pose(Spot s, eng::GameObject& vehicle, bool car, eng::vec3& at, float& heading) {
        float front, rear, width;
        extent(vehicle, front, rear, width);
        // A car goes under the deck, to the middle row of pillars; a bus or a truck is too tall for
        // it and stands by the first row, at the deck's edge.
        const float pz = car ? kMidPillarZ : kPillarZ;
        switch (s) {
            case Spot::NoseToWall: at = {kWestWall + kGap + front, 0, -10}, heading = 270; return true;
            case Spot::TailToWall: at = {kWestWall + kGap - rear, 0, -10}, heading = 90; return true;
            case Spot::TailToPillar:
                // A car north of its pillar facing north; a bus or a truck south of it facing south.
                at = {kPillarX, 0, car ? pz + kPillarHalf + kGap - rear : pz - kPillarHalf - kGap + rear};
                heading = car ? 0 : 180;
                return true;
            case Spot::BesidePillar:
                at = {kPillarX + kPillarHalf + kGap + width / 2, 0, car ? pz : kDeckEdge - kGap - front}, heading = 0;
                return true;
            case Spot::DeckEdge:
                // A car half under the slab; a bus or a truck with its nose at the edge.
                at = {kPillarX + 4, 0, car ? kDeckEdge : kDeckEdge - kGap - front}, heading = 0;
                return true;
            case Spot::Container: {
                eng::GameObject* standPoint = world->findWithTag("Stand");
                if (!car || !standPoint) return false;
                at = standPoint->transform().position();
                heading = standPoint->transform().eulerAngles().y;
                return true;
            }
        }
        return false;
    }

    void checkViews(const std::string& what) {
        eng::GameObject* vehicle = game::cam::findVehicle(*world);
        auto* manager = world->findFirst<game::CameraManager>();
        auto* physics = world->service<eng::PhysicsWorld>();
        ASSERT_TRUE(vehicle && manager && physics);
        for (int view = 0; view < game::CameraManager::kSlots; ++view) {
            SCOPED_TRACE(what + ", view " + std::to_string(view));
            eng::Camera* camera = manager->Cams[size_t(view)].get();
            ASSERT_TRUE(camera);
            for (auto& c : manager->Cams)
                if (c) c->setEnabled(c.get() == camera);
            drawn->camera = camera;
            run(1.5f);
            const eng::vec3 roof = game::CameraClearance::roofCentre(*vehicle);
            const eng::GameObject* self = &camera->transform().root().gameObject();
            float d = 0;
            // Out from the roof to the camera: a camera inside a wall is caught on the wall's face.
            EXPECT_FALSE(game::cam::firstObstacle(*physics, roof, drawn->position, vehicle, self, d, camera))
                << "something of the level " << d << " m out from the roof, the camera at "
                << drawn->position.x << " " << drawn->position.y << " " << drawn->position.z;
            // The near plane's corners, each reached from the camera without entering a collider.
            const float n = camera->nearClip;
            const float h = n * std::tan(camera->fieldOfView * 0.5f * eng::kDeg2Rad);
            const float w = h * camera->aspect;
            for (eng::vec2 c : {eng::vec2(-w, -h), eng::vec2(w, -h), eng::vec2(-w, h), eng::vec2(w, h)}) {
                const eng::vec3 corner = drawn->position + drawn->rotation * eng::vec3(c.x, c.y, n);
                EXPECT_FALSE(game::cam::firstObstacle(*physics, drawn->position, corner, vehicle, self, d, camera))
                    << "the near plane enters a collider";
            }
        }
    }

    std::unique_ptr<eng::World> world;
    DrawnPose* drawn = nullptr;
};

TEST_F(TightSpots, EveryViewSeesTheVehicleInEverySpot) {
    const Vehicle vehicles[] = {{"MainLevel", "Car", 0}, {"MainLevel", "Car", 3}, {"BusLevel", "Bus", 0},
                                {"BusLevel", "Bus", 1},  {"TruckLevel", "Truck", 0}, {"TruckLevel", "Truck", 1}};
    for (const Vehicle& v : vehicles) {
        for (Spot s : {Spot::NoseToWall, Spot::TailToWall, Spot::TailToPillar, Spot::BesidePillar, Spot::DeckEdge,
                       Spot::Container}) {
            const std::string what = std::string(v.cls) + std::to_string(v.id) + " " + spotName(s);
            SCOPED_TRACE(what);
            // The container stands over the bay of the last car level.
            load(v, s == Spot::Container ? 19 : 0);
            eng::GameObject* vehicle = game::cam::findVehicle(*world);
            ASSERT_TRUE(vehicle);
            eng::vec3 at;
            float heading = 0;
            if (!pose(s, *vehicle, std::string(v.cls) == "Car", at, heading)) continue;
            stand(*vehicle, at, heading);
            run(1.5f);
            checkViews(what);
        }
    }
}

// From the start of every level, the top view shows the vehicle and its place together: the
// roof and the place's painted corners are inside the drawn frame, and nothing it draws stands
// between the camera and the roof or the place. Under the deck it cuts the deck away to do so.
TEST_F(TightSpots, TheTopViewShowsTheVehicleAndItsPlaceFromTheStart) {
    const struct { Vehicle v; int levels; } classes[] = {
        {{"MainLevel", "Car", 0}, 20}, {{"BusLevel", "Bus", 0}, 10}, {{"TruckLevel", "Truck", 0}, 10}};
    for (const auto& c : classes) {
        for (int level = 0; level < c.levels; ++level) {
            const std::string what = std::string(c.v.cls) + " level " + std::to_string(level);
            SCOPED_TRACE(what);
            load(c.v, level);
            eng::GameObject* vehicle = game::cam::findVehicle(*world);
            auto* manager = world->findFirst<game::CameraManager>();
            eng::GameObject* place = world->findWithTag("ParkPlace");
            ASSERT_TRUE(vehicle && manager && place);
            eng::Camera* camera = manager->Cams[2].get();
            ASSERT_TRUE(camera && camera->gameObject().getComponent<game::TopViewClearance>());
            for (auto& cam : manager->Cams)
                if (cam) cam->setEnabled(cam.get() == camera);
            drawn->camera = camera;
            run(0.5f);
            // The frame as drawn: the pose the renderer saw, with the camera's own projection.
            camera->transform().setPositionAndRotation(drawn->position, drawn->rotation);
            const eng::Transform& mark = place->findChild("Mark")->transform();
            const eng::vec3 roof = game::CameraClearance::roofCentre(*vehicle);
            std::vector<eng::vec3> shown{roof};
            for (eng::vec2 k : {eng::vec2(-0.5f, -0.5f), eng::vec2(0.5f, -0.5f), eng::vec2(-0.5f, 0.5f), eng::vec2(0.5f, 0.5f)})
                shown.push_back(mark.transformPoint({k.x, 0, k.y}));
            for (const eng::vec3& p : shown) {
                const eng::vec3 s = camera->worldToScreenPoint(p, 1280, 720);
                EXPECT_TRUE(s.z > camera->nearClip && s.x >= 0 && s.x <= 1280 && s.y >= 0 && s.y <= 720)
                    << "out of the frame: " << p.x << " " << p.y << " " << p.z << " at " << s.x << " " << s.y;
            }
            const auto* physics = world->service<eng::PhysicsWorld>();
            const eng::GameObject* self = &camera->transform().root().gameObject();
            float d = 0;
            for (const eng::vec3& p : {roof, place->transform().position() + eng::vec3(0, 0.1f, 0)})
                EXPECT_FALSE(game::cam::firstObstacle(*physics, drawn->position, p, vehicle, self, d, camera))
                    << "something drawn " << d << " m from the camera on the way to " << p.x << " " << p.y << " " << p.z;
        }
    }
}

}  // namespace
