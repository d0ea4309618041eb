// The park place and an obstacle on the real physics: trigger volumes, a vehicle body with its
// front and back markers, and a solid obstacle with a collision item.
#include "level_fixture.h"

#include "game/level/collision_items.h"
#include "game/level/park_place.h"

namespace {

using game::TriggerType;

struct PhysicsLevel : ::testing::Test, lt::LevelScene {
    PhysicsLevel() {
        physics = world.addService(std::make_unique<eng::PhysicsWorld>());
        // Without gravity the car keeps the height it is placed at and needs no ground.
        physics->gravity = {0, 0, 0};
        // The fixture's bare body stands in for nothing here; this vehicle is the player.
        player->setTag("Untagged");

        eng::GameObject* place = object("ParkPlace");
        place->setTag("ParkPlace");
        // Entry n - 1 belongs to the volume with tNum n, which writes flag t(n-1). The first two
        // lie towards the back end, at negative z.
        const eng::vec3 areas[] = {{-0.6f, 1, -1.2f}, {0.6f, 1, -1.2f}, {-0.6f, 1, 1.2f}, {0.6f, 1, 1.2f}};
        for (int n = 1; n <= 4; ++n) {
            eng::GameObject* a = object("Area" + std::to_string(n), place);
            a->transform().setLocalPosition(areas[n - 1]);
            auto* box = a->addComponent<eng::BoxCollider>();
            box->isTrigger = true;
            box->size = {1, 1.5f, 2};
            auto* t = a->addComponent<game::ParkingTrigger>();
            t->tNum = n;
            t->tManager = manager;
        }
        for (auto [name, type, z] : {std::tuple{"FrontVolume", TriggerType::Front, 2.6f},
                                     std::tuple{"BackVolume", TriggerType::Back, -2.6f}}) {
            eng::GameObject* v = object(name, place);
            v->transform().setLocalPosition({0, 1, z});
            auto* box = v->addComponent<eng::BoxCollider>();
            box->isTrigger = true;
            box->size = {2, 1.5f, 0.8f};
            auto* t = v->addComponent<game::TriggerFrontBack>();
            t->manager = manager;
            t->triggerType = type;
        }

        car = object("Car");
        car->setTag("Player");
        // Far outside the volumes, so a test begins with no flag raised and chooses itself when
        // the car arrives.
        car->transform().setPosition({0, 0, -30});
        carBody = car->addComponent<eng::Rigidbody>();
        carBody->useGravity = false;
        carBody->mass = 1200;
        auto* shell = car->addComponent<eng::BoxCollider>();
        shell->size = {1.8f, 1, 4.4f};
        shell->center = {0, 1, 0};
        // The markers are children with tags of their own, because an end volume goes by the tag
        // of the collider that enters it, and the shell's "Player" does not count there.
        for (auto [name, tag, z] : {std::tuple{"FrontMarker", "Front", 2.4f}, std::tuple{"BackMarker", "Back", -2.4f}}) {
            eng::GameObject* m = object(name, car);
            m->setTag(tag);
            m->transform().setLocalPosition({0, 1, z});
            m->addComponent<eng::BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
        }
    }
    // Moves the body at once instead of driving it. Both velocities are cleared so that the car
    // stays where it was put. The heading is in degrees about the vertical axis.
    void placeCar(const eng::vec3& at, float heading) {
        carBody->setPose(at, eng::eulerToQuat({0, heading, 0}));
        carBody->setVelocity({0, 0, 0});
        carBody->setAngularVelocity({0, 0, 0});
    }
    bool allSix() const {
        return manager->t0 && manager->t1 && manager->t2 && manager->t3 && manager->tFront && manager->tBack;
    }

    eng::PhysicsWorld* physics = nullptr;
    eng::GameObject* car = nullptr;
    eng::Rigidbody* carBody = nullptr;
};

TEST_F(PhysicsLevel, AVehicleStandingInThePlaceCompletesTheLevel) {
    frames(5);
    EXPECT_FALSE(manager->t0 || manager->tFront || manager->tBack);
    placeCar({0, 0, 0}, 0);
    frames(5);
    EXPECT_TRUE(allSix());
    // Just past the confirmation of about 4 s. Finishing also makes the body kinematic, which
    // stops the simulation from moving the car.
    seconds(4.1f);
    EXPECT_TRUE(manager->FinisheD);
    EXPECT_TRUE(carBody->isKinematic());
    EXPECT_TRUE(finish->activeSelf());
}

// Turned by 180 degrees, the symmetrical shell still covers the four areas, but the front marker
// now sits at z = -2.4 in the back volume and the back marker in the front one.
TEST_F(PhysicsLevel, AReversedVehicleCoversTheAreasButIsNotParked) {
    frames(2);
    placeCar({0, 0, 0}, 180);
    frames(5);
    EXPECT_TRUE(manager->t0 && manager->t1 && manager->t2 && manager->t3);
    EXPECT_FALSE(manager->tFront);
    EXPECT_FALSE(manager->tBack);
    seconds(5);
    EXPECT_FALSE(manager->FinisheD);
}

TEST_F(PhysicsLevel, LeavingThePlaceClearsEveryFlag) {
    frames(2);
    placeCar({0, 0, 0}, 0);
    frames(5);
    ASSERT_TRUE(allSix());
    placeCar({0, 0, 30}, 0);
    frames(5);
    EXPECT_FALSE(manager->t0 || manager->t1 || manager->t2 || manager->t3 || manager->tFront || manager->tBack);
    // The flags were all up before, so this also shows that a confirmation already under way is
    // dropped.
    EXPECT_FALSE(manager->completionPending());
}

// The front marker ends at z = -27.45 and the cone's near face is at -20.5, so at 6 units a second
// they meet after about 1.2 s. The remaining time leaves the car against the cone, and the count
// must still be 1.
TEST_F(PhysicsLevel, DrivingIntoAnObstacleCountsOneCollision) {
    eng::GameObject* cone = object("Cone");
    cone->transform().setPosition({0, 0, -20});
    auto* box = cone->addComponent<eng::BoxCollider>();
    box->size = {1, 2, 1};
    box->center = {0, 1, 0};
    cone->addComponent<game::CollisionItem>();
    seconds(0.6f);  // the item has found its manager
    carBody->setVelocity({0, 0, 6});
    seconds(2.5f);
    EXPECT_EQ(manager->CollisionCount, 1);
    EXPECT_EQ(hits->text(), "1");
}

}  // namespace
