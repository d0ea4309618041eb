/*
 * Checks which enter, stay and exit events reach each side when colliders meet trigger volumes or
 * touch solidly, and how a pair ends when one side goes away. Components on the objects log the
 * callbacks while the world is stepped, and the tests then read the logs. The step number is a
 * local of the test that the trigger recorders read through a pointer, so it has to be set before
 * the call that may raise events. One test runs the same boxes through a separate Bullet collision
 * world and demands the same answer for each pose.
 */
#include "physics_fixture.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>

using namespace physics_test;

namespace {

// Logs trigger events in the order they arrive. The other side is kept by name, as a copy, so the
// log can still be read after that object is destroyed.
struct Recorder : Component {
    struct Event { char kind; std::string other; int step; };
    std::vector<Event> events;
    // Must be set before the first event, because the callbacks dereference it without a check.
    int* step = nullptr;
    void onTriggerEnter(Collider& c) override { events.push_back({'E', c.gameObject().name(), *step}); }
    void onTriggerStay(Collider& c) override { events.push_back({'S', c.gameObject().name(), *step}); }
    void onTriggerExit(Collider& c) override { events.push_back({'X', c.gameObject().name(), *step}); }
    int count(char kind, const std::string& other) const {
        int n = 0;
        for (auto& e : events) n += e.kind == kind && e.other == other;
        return n;
    }
    // Events are appended in time order, so the first match is the earliest. Without a match it
    // gives -1, which no test uses as a step number.
    int first(char kind, const std::string& other) const {
        for (auto& e : events)
            if (e.kind == kind && e.other == other) return e.step;
        return -1;
    }
};

// Keeps a copy of each Collision, so a test can look at the contact data after the step that
// reported it.
struct Hits : Component {
    std::vector<Collision> enters, exits;
    void onCollisionEnter(const Collision& c) override { enters.push_back(c); }
    void onCollisionExit(const Collision& c) override { exits.push_back(c); }
};

// A trigger volume called "Volume" with a recorder that stamps events with *step.
Recorder* volume(Scene& s, const vec3& size, int* step) {
    // The volume gets no Rigidbody, so whatever it is to report has to bring its own.
    GameObject* vol = s.box("Volume", vec3(0), size);
    vol->getComponent<BoxCollider>()->isTrigger = true;
    auto* seen = vol->addComponent<Recorder>();
    seen->step = step;
    return seen;
}

}  // namespace

// A body with a front and a back collider, 2 m apart, pushed at 2.5 m/s through a 2 m volume.
TEST(Volumes, EnterStayAndExitPerColliderOfABodyPushedThrough) {
    // The dynamic body is carried by its velocity, the kinematic one by setting its transform
    // before each step. Both cover 0.05 m per step, so the same counts hold for both.
    struct Case { const char* body; bool kinematic; } cases[] = {{"dynamic", false}, {"kinematic", true}};
    for (auto c : cases) {
        Scene s;
        int step = 0;
        Recorder* seen = volume(s, vec3(2, 2, 2), &step);

        GameObject* car = s.world.createObject("Body");
        car->transform().setPosition(vec3(0, 0, -5));
        auto* rb = car->addComponent<Rigidbody>();
        // With gravity on, the dynamic body would fall out of the volume's height long before it
        // arrived.
        rb->useGravity = false;
        rb->setKinematic(c.kinematic);
        // This recorder sits on the object with the Rigidbody, which has no collider of its own;
        // it hears the events of both child colliders.
        auto* bodySeen = car->addComponent<Recorder>();
        bodySeen->step = &step;
        for (auto [name, z] : {std::pair{"Front", 1.f}, std::pair{"Back", -1.f}}) {
            GameObject* part = s.world.createObject(name, car);
            part->setTag(name);
            part->transform().setLocalPosition(vec3(0, 0, z));
            part->addComponent<BoxCollider>()->size = vec3(0.5f);
        }
        // Only the front part gets its own recorder, to show that a collider's object hears its
        // own pair and not that of its sibling.
        auto* frontSeen = car->findChild("Front")->addComponent<Recorder>();
        frontSeen->step = &step;

        rb->setVelocity(vec3(0, 0, 2.5f));
        // The recorders point at this loop variable, so each event carries the step that raised
        // it. In 250 steps the body goes from z = -5 to 7.5, which takes the back part, 1 m
        // behind, clear of the volume as well.
        for (step = 1; step <= 250; ++step) {
            // Set before the step so that the step tests the new pose; starting at 1 puts the body
            // where the dynamic one is after as many steps.
            if (c.kinematic) car->transform().setPosition(vec3(0, 0, -5 + 2.5f * kDt * step));
            s.world.step(kDt);
        }
        // Each part overlaps while its centre is within 1.25 m of the volume's: 2.5 m, 50 steps.
        for (const char* part : {"Front", "Back"}) {
            EXPECT_EQ(seen->count('E', part), 1) << c.body << " " << part;
            EXPECT_EQ(seen->count('X', part), 1) << c.body << " " << part;
            // One step of slack, since rounding decides whether a pose right on the 1.25 m limit
            // still counts as overlapping.
            EXPECT_NEAR(seen->count('S', part), 50, 1) << c.body << " " << part;
        }
        // The front part leaves first; for a while only the back one stays.
        EXPECT_LT(seen->first('X', "Front"), seen->first('X', "Back")) << c.body;
        // The parts are 2 m apart and move 0.05 m per step, so the back one enters 40 steps later:
        // about step 95 against 55.
        EXPECT_NEAR(seen->first('E', "Back") - seen->first('E', "Front"), 40, 1) << c.body;
        // The part and its body hear about the volume too.
        EXPECT_EQ(frontSeen->count('E', "Volume"), 1) << c.body;
        EXPECT_EQ(bodySeen->count('E', "Volume"), 2) << c.body;  // once per part
        EXPECT_EQ(bodySeen->count('X', "Volume"), 2) << c.body;
    }
}

// Neither object has a Rigidbody. The 1 m wall lies wholly inside the 4 m volume, so the silence
// comes from both being still and not from a missed overlap.
TEST(Volumes, AStillColliderInAStillVolumeIsNotReported) {
    Scene s;
    int step = 0;
    Recorder* seen = volume(s, vec3(4), &step);
    s.box("Wall", vec3(0), vec3(1));
    s.run(0.2f);
    EXPECT_TRUE(seen->events.empty());
}

TEST(Volumes, DisablingAColliderInsideSendsTheExitOnce) {
    Scene s;
    int step = 0;
    Recorder* seen = volume(s, vec3(4), &step);
    GameObject* b = s.box("Crate", vec3(0), vec3(1));
    // The body is what makes the pair reportable; without gravity the crate stays in the middle of
    // the volume.
    b->addComponent<Rigidbody>()->useGravity = false;
    s.run(0.1f);
    b->getComponent<BoxCollider>()->setEnabled(false);
    s.run(0.1f);
    EXPECT_EQ(seen->count('E', "Crate"), 1);
    EXPECT_EQ(seen->count('X', "Crate"), 1);
    // A stay is also sent in the step of the enter, so the 5 steps inside give 5 stays and not 4.
    // None may follow once the collider is disabled.
    EXPECT_EQ(seen->count('S', "Crate"), 5);
}

TEST(Collisions, ImpactReportsTheRelativeSpeedOnBothSidesOnce) {
    for (float height : {1.f, 5.f}) {
        Scene s;
        GameObject* ground = s.ground();
        auto* groundHits = ground->addComponent<Hits>();
        GameObject* ball = s.world.createObject("Ball");
        // The ball starts with its lowest point at the given height, so that is the distance it
        // falls before contact.
        ball->transform().setPosition(vec3(0, height + 0.5f, 0));
        ball->addComponent<SphereCollider>();
        ball->addComponent<Rigidbody>();
        auto* ballHits = ball->addComponent<Hits>();
        // The longer fall, from 5 m, takes about 1 s, which leaves about 2 s of resting contact in
        // which a repeated enter or a false exit would show.
        s.run(3);
        ASSERT_EQ(ballHits->enters.size(), 1u) << height;
        ASSERT_EQ(groundHits->enters.size(), 1u) << height;
        // Speed after a free fall, from v^2 = 2gh: 4.43 m/s for 1 m and 9.90 m/s for 5 m. A step
        // adds about 0.2 m/s, which the 5% tolerance has to cover.
        float expected = std::sqrt(2 * 9.81f * height);
        const Collision& b = ballHits->enters[0];
        EXPECT_NEAR(glm::length(b.relativeVelocity), expected, 0.05f * expected) << height;
        // The velocity is the other side's minus the receiver's own, so the resting ground seen
        // from a falling ball moves up.
        EXPECT_GT(b.relativeVelocity.y, 0);  // the ground comes up at the ball
        EXPECT_EQ(b.gameObject, ground);
        // The ground has a collider but no Rigidbody, so the ball's report carries a null body,
        // while the ground's report names the ball's.
        EXPECT_EQ(b.rigidbody, nullptr);
        EXPECT_NEAR(b.normal.y, 1, 1e-3f);
        const Collision& g = groundHits->enters[0];
        EXPECT_EQ(g.gameObject, ball);
        EXPECT_EQ(g.rigidbody, ball->getComponent<Rigidbody>());
        EXPECT_NEAR(glm::length(g.relativeVelocity), expected, 0.05f * expected);
        EXPECT_TRUE(ballHits->exits.empty());
    }
}

TEST(Collisions, SeparationSendsTheExit) {
    Scene s;
    s.ground();
    GameObject* ball = s.world.createObject("Ball");
    ball->transform().setPosition(vec3(0, 0.5f, 0));
    ball->addComponent<SphereCollider>();
    auto* rb = ball->addComponent<Rigidbody>();
    auto* hits = ball->addComponent<Hits>();
    // Placed already touching, the ball still has to report one enter before the exit can be
    // tested.
    s.run(0.5f);
    ASSERT_EQ(hits->enters.size(), 1u);
    rb->setVelocity(vec3(0, 5, 0));
    // At 5 m/s the ball is about 0.8 m up and still rising after 0.2 s, so it can't land again and
    // add a second enter.
    s.run(0.2f);
    EXPECT_EQ(hits->exits.size(), 1u);
    EXPECT_EQ(hits->exits[0].gameObject->name(), "Ground");
}

// A collider that leaves (object deactivated, collider disabled, object destroyed) ends its pairs
// at once and both sides hear the exit, the leaving side too while its components live: a flag
// kept from the stays must not outlive a volume that was hidden.
TEST(Volumes, ALeavingColliderEndsItsPairsOnBothSides) {
    enum How { Deactivate, Disable, Destroy };
    struct Case { const char* name; bool volumeLeaves; How how; };
    const Case cases[] = {
        {"volume deactivated", true, Deactivate}, {"volume disabled", true, Disable},
        {"volume destroyed", true, Destroy},      {"crate deactivated", false, Deactivate},
        {"crate disabled", false, Disable},       {"crate destroyed", false, Destroy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        int step = 0;
        Recorder* seen = volume(s, vec3(4), &step);
        GameObject* crate = s.box("Crate", vec3(0), vec3(1));
        crate->addComponent<Rigidbody>()->useGravity = false;
        auto* crateSeen = crate->addComponent<Recorder>();
        crateSeen->step = &step;
        s.run(0.1f);
        // Makes sure the pair is live before one side is taken away; otherwise a missing exit
        // would prove nothing.
        ASSERT_EQ(seen->count('S', "Crate"), 5);
        GameObject* leaving = c.volumeLeaves ? &seen->gameObject() : crate;
        // Stays and goes are the recorders on the two sides of the pair. After a destroy, goes may
        // be read no more, since the recorder is destroyed with its object.
        Recorder* stays = c.volumeLeaves ? crateSeen : seen;
        Recorder* goes = c.volumeLeaves ? seen : crateSeen;
        const char* goneName = c.volumeLeaves ? "Volume" : "Crate";
        const char* stayName = c.volumeLeaves ? "Crate" : "Volume";
        // Events so far carry 0, so an exit stamped 100 must come from the change below. It is
        // checked before the world steps again, which proves that the exit did not wait for a
        // step.
        step = 100;
        if (c.how == Deactivate) leaving->setActive(false);
        if (c.how == Disable) leaving->getComponent<BoxCollider>()->setEnabled(false);
        if (c.how == Destroy) s.world.destroy(leaving);
        // destroy only marks the object, so at this point no exit is due yet in that case.
        if (c.how != Destroy) {
            EXPECT_EQ(stays->first('X', goneName), 100) << "at once, not at the next step";
            EXPECT_EQ(goes->count('X', stayName), 1);
        }
        // Five more steps, to show that the exit already sent is not sent a second time by the
        // regular pair update.
        s.run(0.1f);
        EXPECT_EQ(stays->count('X', goneName), 1);
        // Destruction happens at the end of the next frame: one more stay first.
        EXPECT_EQ(stays->count('S', goneName), c.how == Destroy ? 6 : 5);
        if (c.how != Destroy) {
            EXPECT_EQ(goes->count('X', stayName), 1);
        }
    }
}

TEST(Collisions, AGoingColliderEndsTheContactOnBothSides) {
    enum How { Deactivate, Disable, Destroy };
    for (How how : {Deactivate, Disable, Destroy}) {
        for (bool groundGoes : {false, true}) {
            SCOPED_TRACE(testing::Message() << "how " << int(how) << (groundGoes ? " ground" : " ball"));
            Scene s;
            GameObject* ground = s.ground();
            auto* groundHits = ground->addComponent<Hits>();
            GameObject* ball = s.world.createObject("Ball");
            ball->transform().setPosition(vec3(0, 0.5f, 0));
            ball->addComponent<SphereCollider>();
            ball->addComponent<Rigidbody>();
            auto* ballHits = ball->addComponent<Hits>();
            // The ball starts resting on the ground, so after these steps one contact is open and
            // has been reported once.
            s.run(0.5f);
            ASSERT_EQ(ballHits->enters.size(), 1u);
            GameObject* going = groundGoes ? ground : ball;
            Hits* stays = groundGoes ? ballHits : groundHits;
            Hits* goes = groundGoes ? groundHits : ballHits;
            if (how == Deactivate) going->setActive(false);
            // Asked for by the base type, because the ground has a box collider and the ball a
            // sphere.
            if (how == Disable) going->getComponent<Collider>()->setEnabled(false);
            if (how == Destroy) s.world.destroy(going);
            if (how != Destroy) {
                EXPECT_EQ(goes->exits.size(), 1u);
            }
            s.run(0.1f);
            // Counted after five more steps, so it covers the deferred destroy and also catches an
            // exit sent twice.
            ASSERT_EQ(stays->exits.size(), 1u);
            // Compared by address only: after a destroy the object is gone and must not be
            // dereferenced.
            EXPECT_EQ(stays->exits[0].gameObject, going);
            if (how != Destroy) {
                EXPECT_EQ(goes->exits.size(), 1u);
            }
        }
    }
}

// A box volume tells a body's box colliders inside from outside as Bullet's own narrow phase
// does, pose after pose (deep inside, far off, just touching, turned or square to it): the
// body's solid boxes as children of its compound, a volume it carries as a box on its own.
TEST(Volumes, ABoxVolumeMeetsBoxesWhereBulletsNarrowPhaseDoes) {
    Scene s;
    int step = 0;
    GameObject* vol = s.box("Volume", vec3(0.5f, 0, 0), vec3(3, 2, 4), vec3(0, 30, 0));
    vol->getComponent<BoxCollider>()->isTrigger = true;
    Recorder* seen = vol->addComponent<Recorder>();
    seen->step = &step;
    GameObject* car = s.world.createObject("Body");
    // Kinematic, so the step leaves the body exactly at the pose set for it and Bullet can be
    // given the same one.
    car->addComponent<Rigidbody>()->setKinematic(true);
    const char* names[3] = {"Long", "Cube", "Sensor"};
    const vec3 sizes[3] = {{1, 0.5f, 2}, {0.6f, 0.6f, 0.6f}, {0.8f, 0.3f, 0.5f}};
    const vec3 at[3] = {{0, 0, 0}, {0.4f, 0.9f, -0.7f}, {-0.3f, -0.6f, 1.2f}};
    const vec3 turn[3] = {{0, 0, 0}, {10, 0, 25}, {0, 40, 0}};
    GameObject* parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = s.world.createObject(names[i], car);
        parts[i]->transform().setLocalPosition(at[i]);
        parts[i]->transform().setLocalEulerAngles(turn[i]);
        auto* box = parts[i]->addComponent<BoxCollider>();
        box->size = sizes[i];
        // Long and Cube are solid; Sensor is itself a trigger, so the volume must also report
        // another trigger carried by a body.
        box->isTrigger = i == 2;
    }

    // Bullet on its own, the same boxes where the step leaves them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld ref(&dispatcher, &broadphase, &config);
    auto bt = [](const vec3& v) { return btVector3(v.x, v.y, v.z); };
    auto pose = [&](const Transform& t) {
        quat q = t.rotation();
        return btTransform(btQuaternion(q.x, q.y, q.z, q.w), bt(t.position()));
    };
    // btBoxShape takes half extents, hence the halves here and below.
    btBoxShape volShape(bt(vec3(3, 2, 4) * 0.5f));
    btBoxShape shapes[3] = {btBoxShape(bt(sizes[0] * 0.5f)), btBoxShape(bt(sizes[1] * 0.5f)),
                            btBoxShape(bt(sizes[2] * 0.5f))};
    btCollisionObject volRef, solidRef, sensorRef;
    volRef.setCollisionShape(&volShape);
    volRef.setWorldTransform(pose(vol->transform()));
    sensorRef.setCollisionShape(&shapes[2]);
    struct Touch : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* vol = nullptr;
        int as = 0;  // the index for a lone box
        bool touching[3] = {false, false, false};
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper*, int, int i1) override {
            // Bullet may pass the pair in either order, so the index is taken from the side that
            // is not the volume. For a child of the compound it is the child's number; a lone box
            // gives a negative one, replaced by as.
            int i = w0->getCollisionObject() == vol ? i1 : i0;
            // Bullet also reports points that are merely close, with a positive distance; only
            // those at zero or less count as touching.
            if (cp.getDistance() <= 0) touching[i < 0 ? as : i] = true;
            return 0;
        }
    };

    // A fixed seed gives the same poses on each run, so a failing step can be repeated. The
    // unsigned product simply wraps.
    std::uint32_t seed = 777;
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and, divided by 2^24, give a fraction from 0 to
        // just under 1 to scale between lo and hi.
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    int inside = 0, outside = 0;
    for (step = 1; step <= 600; ++step) {
        // One pose in three square to the volume (edges parallel); positions from well inside to
        // well clear; every tenth pose nudged until the long box just touches a face.
        vec3 euler = step % 3 == 0 ? vec3(0, 30, 0) : vec3(rnd(-180, 180), rnd(-180, 180), rnd(-180, 180));
        vec3 where(rnd(-3.5f, 4.5f), rnd(-2.5f, 2.5f), rnd(-3.5f, 3.5f));
        // Half the volume's depth is 2 and half the long box's is 1, so centres 3 m apart along
        // the volume's z make the faces meet. At steps divisible by 30 the box is square to it as
        // well, and the gap or overlap is at most 2 mm.
        if (step % 10 == 0) where = vol->transform().transformPoint(vec3(0, 0, 2 + 1.f + rnd(-0.002f, 0.002f)));
        car->transform().setPosition(where);
        car->transform().setEulerAngles(euler);
        // Stepped before the reference shapes are built, because their poses are read back from
        // the transforms.
        s.world.step(kDt);
        btCompoundShape solid;
        // The children get world poses, so solidRef keeps its identity transform. They are added
        // in the order of names, which makes the child index the index into touching.
        for (int i = 0; i < 2; ++i) solid.addChildShape(pose(parts[i]->transform()), &shapes[i]);
        solidRef.setCollisionShape(&solid);
        sensorRef.setWorldTransform(pose(parts[2]->transform()));
        Touch t;
        t.vol = &volRef;
        // Both tests write into the same result: the compound fills entries 0 and 1, then the lone
        // sensor fills entry 2.
        ref.contactPairTest(&volRef, &solidRef, t);
        t.as = 2;
        ref.contactPairTest(&volRef, &sensorRef, t);
        for (int i = 0; i < 3; ++i) {
            bool now = false;
            // An enter or a stay stamped with this step means inside; an exit alone means outside.
            for (auto& e : seen->events)
                now |= e.step == step && e.other == names[i] && (e.kind == 'E' || e.kind == 'S');
            EXPECT_EQ(now, t.touching[i]) << "step " << step << " " << names[i];
            (t.touching[i] ? inside : outside)++;
        }
    }
    // Of the 1800 comparisons both outcomes must be common, or the agreement could come from boxes
    // that hardly ever meet or hardly ever part.
    EXPECT_GT(inside, 300);
    EXPECT_GT(outside, 300);
}
