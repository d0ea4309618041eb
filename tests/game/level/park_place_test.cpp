/*
 * Checks the rules that decide when a vehicle counts as parked, and the arrow that leads to the
 * park place. The volume tests call the trigger callbacks by hand with tagged colliders and read
 * the manager's six flags, so no physics step is involved. The arrow tests instead step the world
 * frame by frame, because the helper does its work in its own updates. Whether a volume is
 * overlapped in a real simulation is outside these tests.
 */
#include "level_fixture.h"

#include "game/level/park_place.h"

#include <glm/geometric.hpp>

namespace {

using game::TriggerType;
using lt::Bare;
using lt::Level;

/// A collider on an object with this tag (the vehicle's body, its trailer, a marker, a stranger).
eng::BoxCollider* taggedCollider(lt::SceneBase& s, const std::string& tag) {
    // Makes a new object at each call, so two calls with one tag give two separate colliders with
    // that tag, as the two-collider test needs.
    eng::GameObject* go = s.object(tag + "Collider");
    go->setTag(tag);
    return go->addComponent<eng::BoxCollider>();
}

// A copy of the manager's flags, so one comparison covers all six and also catches a volume that
// writes a neighbour's flag. Flags{} is all false.
struct Flags {
    bool t0, t1, t2, t3, tFront, tBack;
    bool operator==(const Flags&) const = default;
};
Flags flagsOf(const game::ParkingManager& m) { return {m.t0, m.t1, m.t2, m.t3, m.tFront, m.tBack}; }

// Volume number n owns flag t(n-1): with n = 2 and "Trailer", t1 becomes true and the other five
// stay false. Numbers 0 and 5 lie just outside the range and must write nothing.
TEST_F(Level, SubAreaVolumesWriteTheFlagOfTheirNumberForTheVehicleOrItsTrailer) {
    auto* volume = object("Area")->addComponent<game::ParkingTrigger>();
    volume->tManager = manager;
    const char* tags[] = {"Player", "Trailer", "Untagged", "Front", "Back"};
    for (int n = 0; n <= 5; ++n) {
        for (const char* tag : tags) {
            SCOPED_TRACE(std::to_string(n) + " " + tag);
            park(false);
            volume->tNum = n;
            eng::BoxCollider* c = taggedCollider(*this, tag);
            volume->onTriggerStay(*c);
            const bool counts = std::string(tag) == "Player" || std::string(tag) == "Trailer";
            Flags want{counts && n == 1, counts && n == 2, counts && n == 3, counts && n == 4, false, false};
            EXPECT_EQ(flagsOf(*manager), want);
            volume->onTriggerExit(*c);
            // Leaving must end with all flags down, also for the tags and numbers that never
            // raised one.
            EXPECT_EQ(flagsOf(*manager), (Flags{}));
        }
    }
}

// An end volume reacts to the marker of its own type. The "Player" row shows that the vehicle's
// body, which does count for the four areas, raises neither end flag.
TEST_F(Level, EndVolumesWatchOnlyTheirOwnMarker) {
    struct Row {
        TriggerType type;
        const char* tag;
        bool front, back;
    } rows[] = {
        {TriggerType::Front, "Front", true, false}, {TriggerType::Front, "Back", false, false},
        {TriggerType::Back, "Back", false, true},   {TriggerType::Back, "Front", false, false},
        {TriggerType::Front, "Player", false, false},
    };
    auto* volume = object("End")->addComponent<game::TriggerFrontBack>();
    volume->manager = manager;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        park(false);
        volume->triggerType = row.type;
        eng::BoxCollider* c = taggedCollider(*this, row.tag);
        volume->onTriggerEnter(*c);
        EXPECT_EQ(manager->tFront, row.front);
        EXPECT_EQ(manager->tBack, row.back);
        volume->onTriggerExit(*c);
        EXPECT_FALSE(manager->tFront);
        EXPECT_FALSE(manager->tBack);
    }
}

TEST_F(Level, AVehicleFacingTheWrongWayIsNotParked) {
    auto* front = object("FrontVolume")->addComponent<game::TriggerFrontBack>();
    front->manager = manager;
    front->triggerType = TriggerType::Front;
    auto* back = object("BackVolume")->addComponent<game::TriggerFrontBack>();
    back->manager = manager;
    back->triggerType = TriggerType::Back;
    frames(1);
    // The four areas are set by hand, so the end flags alone can hold back completion.
    manager->t0 = manager->t1 = manager->t2 = manager->t3 = true;
    // Reversed: the back marker sits in the front volume and the front marker in the back one.
    front->onTriggerEnter(*taggedCollider(*this, "Back"));
    back->onTriggerEnter(*taggedCollider(*this, "Front"));
    // Longer than the confirmation of about 4 s, so a wrongly started one would have finished by
    // now.
    seconds(5);
    EXPECT_FALSE(manager->FinisheD);
    EXPECT_FALSE(confirm->activeSelf());
}

// The flag is a plain on/off state, not a count of the colliders inside. When a leaves, t2 drops
// although b is still in the volume, and b's next stay call raises it again.
TEST_F(Level, OneOfTwoBodyCollidersLeavingClearsTheFlagUntilTheNextStay) {
    auto* volume = object("Area3")->addComponent<game::ParkingTrigger>();
    volume->tManager = manager;
    volume->tNum = 3;
    eng::BoxCollider* a = taggedCollider(*this, "Player");
    eng::BoxCollider* b = taggedCollider(*this, "Player");
    volume->onTriggerStay(*a);
    volume->onTriggerStay(*b);
    volume->onTriggerExit(*a);
    EXPECT_FALSE(manager->t2);
    volume->onTriggerStay(*b);
    EXPECT_TRUE(manager->t2);
}

// The arrow starts about 20.2 units from the place, well beyond the hide distance of 6, and tilted
// on all three axes so that a change of any angle shows.
struct Arrow : Bare {
    Arrow() {
        place = object("ParkPlace");
        place->setTag("ParkPlace");
        place->transform().setPosition({0, 0, 20});
        arrowObject = object("Arrow");
        arrowObject->transform().setPosition({0, 3, 0});
        arrowObject->transform().setEulerAngles({30, 45, 10});
        mesh = object("Shape", arrowObject)->addComponent<eng::MeshRenderer>();
        helper = arrowObject->addComponent<game::Helper>();
        helper->DistanceToHide = 6;
    }
    eng::GameObject *place, *arrowObject;
    eng::MeshRenderer* mesh;
    game::Helper* helper;
};

// After one frame the helper is still idle, after three it has its target, and the fourth gives it
// time to turn.
TEST_F(Arrow, WaitsThenPointsAtTheParkPlace) {
    frames(1);
    EXPECT_FALSE(helper->Started);
    EXPECT_FALSE(helper->Target);
    frames(2);
    ASSERT_TRUE(helper->Started);
    EXPECT_EQ(helper->Target.get(), place);
    frames(1);
    // Place minus arrow: (0, 0, 20) - (0, 3, 0). The arrow therefore pitches down towards the
    // place as well as turning to it.
    eng::vec3 want = glm::normalize(eng::vec3(0, -3, 20));
    eng::vec3 forward = arrowObject->transform().forward();
    EXPECT_NEAR(forward.x, want.x, 1e-4f);
    EXPECT_NEAR(forward.y, want.y, 1e-4f);
    EXPECT_NEAR(forward.z, want.z, 1e-4f);
    EXPECT_TRUE(mesh->enabled());
}

TEST_F(Arrow, HidesForGoodOnceClose) {
    frames(3);
    // The offset is now (0, -3, 4), a distance of 5, which is inside 6. Moving back to z = -30
    // makes it about 50, and the mesh must still stay hidden.
    arrowObject->transform().setPosition({0, 3, 16});
    frames(1);
    EXPECT_FALSE(mesh->enabled());
    arrowObject->transform().setPosition({0, 3, -30});
    frames(5);
    EXPECT_FALSE(mesh->enabled());
}

// With no target, (30, 45, 10) must become (0, 45, 0). deltaAngle compares around the circle, so
// an angle read back as just under 360 still counts as 0.
TEST_F(Arrow, WithoutAParkPlaceItOnlyLevelsItself) {
    world.destroy(place);
    frames(4);
    ASSERT_TRUE(helper->Started);
    eng::vec3 e = arrowObject->transform().eulerAngles();
    EXPECT_NEAR(eng::mathf::deltaAngle(e.x, 0), 0, 1e-3f);
    EXPECT_NEAR(eng::mathf::deltaAngle(e.z, 0), 0, 1e-3f);
    EXPECT_NEAR(eng::mathf::deltaAngle(e.y, 45), 0, 1e-3f);
}

TEST_F(Bare, InTheMainMenuTheArrowRemovesItself) {
    world.loadSceneNow("MainMenu");
    eng::GameObject* go = object("Arrow");
    // The Ref turns false once its object is destroyed; the raw pointer could not be tested after
    // that.
    eng::Ref<eng::GameObject> ref(go);
    go->addComponent<game::Helper>();
    frames(1);
    EXPECT_FALSE(ref);
}

}  // namespace
