/*
 * Builds small scenes, steps them and checks bodies, colliders, casts, joints and the broadphase
 * against hand-worked numbers or against Bullet itself. A test creates objects in a Scene, sets
 * component fields, advances the world and then reads transforms, velocities or cast hits back.
 * New bodies, destroyed objects and moves by game code reach the simulation at a step, so the
 * order of edit, step and query matters. The last three tests go below the public interface, to
 * Bullet's own ray test, the broadphase's proxy lists and casts over gathered leaves.
 */
#include "physics_fixture.h"

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cstdint>

using namespace physics_test;

TEST(Bodies, FallFollowsGravityAndForceModes) {
    struct Case { const char* name; ForceMode mode; vec3 input; vec3 velocityAfterOneSecond; } cases[] = {
        // Gravity off; 2 kg body.
        {"force", ForceMode::Force, vec3(4, 0, 0), vec3(2, 0, 0)},             // held every step
        {"acceleration", ForceMode::Acceleration, vec3(3, 0, 0), vec3(3, 0, 0)},
        {"impulse", ForceMode::Impulse, vec3(4, 0, 0), vec3(2, 0, 0)},          // once
        {"velocity change", ForceMode::VelocityChange, vec3(0, 0, 5), vec3(0, 0, 5)},
    };
    for (auto c : cases) {
        Scene s;
        GameObject* g = s.world.createObject("Crate");
        g->addComponent<BoxCollider>();
        auto* rb = g->addComponent<Rigidbody>();
        rb->mass = 2;
        rb->useGravity = false;
        bool held = c.mode == ForceMode::Force || c.mode == ForceMode::Acceleration;
        // Fifty steps of kDt, 0.02 s each, make the one second. A force of 4 on 2 kg accelerates
        // at 2 and ends at 2 m/s; an impulse of 4 gives 4 / 2 = 2 m/s at once; the other two modes
        // ignore mass.
        for (int i = 0; i < 50; ++i) {
            // A force or acceleration acts for one step only, so it is added again before each;
            // repeating an impulse would add its whole velocity fifty times.
            if (held || i == 0) rb->addForce(c.input, c.mode);
            s.world.step(kDt);
        }
        vec3 v = rb->velocity();
        EXPECT_NEAR(glm::length(v - c.velocityAfterOneSecond), 0, 1e-3f) << c.name;
    }
    Scene s;
    GameObject* g = s.world.createObject("Stone");
    g->addComponent<SphereCollider>();
    auto* rb = g->addComponent<Rigidbody>();
    s.run(1);
    EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
    // Bullet advances velocity before position, so fifty steps fall 9.81 * 0.0004 * 1275 = 5.003 m
    // instead of 4.905 m. The tolerance of 0.1 just covers that difference.
    EXPECT_NEAR(g->transform().position().y, -0.5f * 9.81f, 0.1f);  // within one step's worth
}

TEST(Bodies, RestOnTheGroundAndDragSlowsThem) {
    Scene s;
    s.ground();
    GameObject* g = s.box("Crate", vec3(0, 1, 0), vec3(1));
    auto* rb = g->addComponent<Rigidbody>();
    s.run(2);
    // A box one metre high resting on ground whose top is at 0 has its centre at 0.5.
    EXPECT_NEAR(g->transform().position().y, 0.5f, 0.02f);
    EXPECT_LT(glm::length(rb->velocity()), 0.01f);

    Scene air;
    GameObject* f = air.world.createObject("Feather");
    // No collider is added: a body without a shape still moves and feels drag.
    auto* frb = f->addComponent<Rigidbody>();
    frb->useGravity = false;
    frb->drag = 1;
    frb->setVelocity(vec3(10, 0, 0));
    air.run(1);
    // Drag of 1 decays the speed as e^-t, so 10 falls to 3.68. Taking off 2% in each of fifty
    // steps would give 3.64, which the tolerance also accepts.
    EXPECT_NEAR(frb->velocity().x, 10 * std::exp(-1.f), 0.2f);
}

TEST(Bodies, JoinAtTheNextStepAndLeaveAfterDestruction) {
    Scene s;
    s.ground();
    RaycastHit hit;
    GameObject* wall = s.box("Wall", vec3(0, 1, 5), vec3(4, 2, 1));
    EXPECT_TRUE(s.physics->linecast(vec3(0, 1, 0), vec3(0, 1, 10), hit));  // casts see it at once
    EXPECT_EQ(hit.collider, wall->getComponent<BoxCollider>());
    s.world.destroy(wall);
    EXPECT_TRUE(s.physics->linecast(vec3(0, 1, 0), vec3(0, 1, 10), hit));  // still there this frame
    // The destroyed wall leaves during this step, so a cast made before it still finds the wall
    // and one made after does not.
    s.world.step(kDt);
    EXPECT_FALSE(s.physics->linecast(vec3(0, 1, 0), vec3(0, 1, 10), hit));

    GameObject* g = s.world.createObject("Late");
    g->transform().setPosition(vec3(0, 5, 0));
    g->addComponent<SphereCollider>();
    auto* rb = g->addComponent<Rigidbody>();
    // Without interpolation the transform shows the latest physics pose, so the drop of a single
    // step is visible.
    rb->interpolate = false;
    EXPECT_EQ(g->transform().position().y, 5.f);
    s.world.step(kDt);
    EXPECT_LT(g->transform().position().y, 5.f);
    EXPECT_LT(rb->velocity().y, 0.f);
}

TEST(Bodies, RaycastsReportPointNormalDistanceAndCollider) {
    Scene s;
    GameObject* ground = s.ground();
    GameObject* vol = s.box("Volume", vec3(0, 2, 0), vec3(2, 1, 2));
    vol->getComponent<BoxCollider>()->isTrigger = true;
    GameObject* ball = s.world.createObject("Ball");
    ball->transform().setPosition(vec3(5, 1, 0));
    ball->addComponent<SphereCollider>()->radius = 1;
    // Distances run to the nearest face: the volume's top is at 2.5, so 10 - 2.5 = 7.5, and the
    // ball's near side is at 5 - 1 = 4. The third case has a direction of length 3 but a maximum
    // of 9 metres; scaling the limit by that length would reach 27 and wrongly find the ground.
    struct Case { vec3 from, dir; float max; bool triggers; const GameObject* hitObj; float dist; vec3 normal; } cases[] = {
        {{0, 10, 0}, {0, -1, 0}, 100, false, ground, 10, {0, 1, 0}},
        {{0, 10, 0}, {0, -1, 0}, 100, true, vol, 7.5f, {0, 1, 0}},
        {{0, 10, 0}, {0, -3, 0}, 9, false, nullptr, 0, {0, 0, 0}},  // too short
        {{0, 1, 0}, {1, 0, 0}, 100, false, ball, 4, {-1, 0, 0}},
        {{0, 1, 0}, {0, 1, 0}, 100, false, nullptr, 0, {0, 0, 0}},
        {{0, 1, 0}, {0, 0, 0}, 100, false, nullptr, 0, {0, 0, 0}},  // no direction
    };
    for (auto& c : cases) {
        RaycastHit hit;
        bool got = s.physics->raycast(c.from, c.dir, hit, c.max, c.triggers);
        ASSERT_EQ(got, c.hitObj != nullptr);
        // On a miss the collider may be null, so nothing in the hit is read.
        if (!got) continue;
        EXPECT_EQ(&hit.collider->gameObject(), c.hitObj);
        EXPECT_NEAR(hit.distance, c.dist, 1e-3f);
        EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, 1e-3f);
        EXPECT_NEAR(glm::length(hit.point - (c.from + glm::normalize(c.dir) * c.dist)), 0, 1e-3f);
    }
}

// A sphere swept along +X from the origin meets what a ray along the same line would miss: a post
// 0.4 m beside the line, then a wall; a volume only when asked, nothing past the distance.
TEST(Bodies, SphereCastsReportEveryColliderOnTheWayNearestFirst) {
    Scene s;
    GameObject* post = s.box("Post", vec3(3, 0, 0.9f), vec3(0.2f, 2, 0.2f));  // face 0.8 m off the line
    GameObject* wall = s.box("Wall", vec3(8, 0, 0), vec3(1, 4, 4));
    GameObject* vol = s.box("Volume", vec3(5, 0, 0), vec3(1, 1, 1));
    vol->getComponent<BoxCollider>()->isTrigger = true;
    RaycastHit ray;
    ASSERT_TRUE(s.physics->raycast(vec3(0), vec3(1, 0, 0), ray));
    EXPECT_EQ(&ray.collider->gameObject(), wall);
    struct Case { float radius, max; bool triggers; std::vector<const GameObject*> hits; std::vector<float> dist; };
    // Distances are how far the sphere's centre travels before contact. The wall's face at 7.5
    // gives 7 for radius 0.5 and 6.5 for radius 1, and the volume's at 4.5 gives 3.5. The post's
    // edge is at x = 2.9 and 0.8 to the side, so a sphere of radius 1 touches it sqrt(1 - 0.64) =
    // 0.6 earlier, at 2.3.
    const Case cases[] = {
        {0.5f, 100, false, {wall}, {7}},
        {1.0f, 100, false, {post, wall}, {2.3f, 6.5f}},  // the post's near edge: 0.6 m before it
        {1.0f, 100, true, {post, vol, wall}, {2.3f, 3.5f, 6.5f}},
        {1.0f, 5, false, {post}, {2.3f}},
        {0, 100, false, {}, {}},  // no sphere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " max " << c.max << " triggers " << c.triggers);
        // The direction has length 2 on purpose: the limit and the reported distances must still
        // be in metres.
        auto hits = s.physics->sphereCastAll(vec3(0), c.radius, vec3(2, 0, 0), c.max, c.triggers);
        // This stops the test on a wrong count, since the loop below indexes the expected lists by
        // the hits returned.
        ASSERT_EQ(hits.size(), c.hits.size());
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(&hits[i].collider->gameObject(), c.hits[i]);
            EXPECT_NEAR(hits[i].distance, c.dist[i], 0.03f);
        }
    }
}

// A vehicle's own sensors cast from inside it: every collider of the ignored body, on its object
// or a child, is passed through; other bodies and static colliders still stop the cast.
TEST(Bodies, RaycastsPastABodyIgnoreOnlyThatBodysColliders) {
    Scene s;
    GameObject* wall = s.box("Wall", vec3(0, 1, 6), vec3(4, 2, 0.2f));
    GameObject* car = s.box("Car", vec3(0, 1, 0), vec3(2, 1, 4));
    auto* body = car->addComponent<Rigidbody>();
    body->useGravity = false;
    GameObject* bumper = s.world.createObject("Bumper", car);
    bumper->transform().setLocalPosition(vec3(0, 0, 2.2f));
    bumper->addComponent<BoxCollider>()->size = vec3(2, 0.4f, 0.4f);
    GameObject* other = s.box("Other", vec3(0, 1, -5), vec3(2, 1, 2));
    auto* otherBody = other->addComponent<Rigidbody>();
    otherBody->useGravity = false;
    // Bodies take up their colliders at a step, so one is run before casting; the bumper has no
    // body of its own and belongs to the car's.
    s.world.step(kDt);
    // Near faces give the distances: the wall at 6 - 0.1 = 5.9, the other box at -5 + 1 = -4, the
    // car's back at -2 seen from -3.5, and the bumper's front at 2.2 + 0.2 = 2.4 seen from 3.
    struct Case { const Rigidbody* ignore; vec3 from, dir; const GameObject* hitObj; float dist; } cases[] = {
        {body, {0, 1, 0}, {0, 0, 1}, wall, 5.9f},  // through the shell and the bumper child
        {body, {0, 1, 0}, {0, 0, -1}, other, 4},
        {otherBody, {0, 1, -3.5f}, {0, 0, 1}, car, 1.5f},
        {nullptr, {0, 1, 3}, {0, 0, -1}, bumper, 0.6f},
    };
    for (auto& c : cases) {
        RaycastHit hit;
        ASSERT_TRUE(s.physics->raycastPast(c.ignore, c.from, c.dir, hit, 20));
        EXPECT_EQ(&hit.collider->gameObject(), c.hitObj);
        EXPECT_NEAR(hit.distance, c.dist, 1e-3f);
    }
}

TEST(Bodies, RenderedPoseBlendsBetweenStepsWhileThePhysicsKeepsItsOwn) {
    auto fall = [](bool interpolate, std::vector<float>& shown, std::vector<float>& real) {
        Scene s;
        GameObject* g = s.world.createObject("Stone");
        g->addComponent<SphereCollider>();
        auto* rb = g->addComponent<Rigidbody>();
        rb->interpolate = interpolate;
        for (int i = 0; i < 60; ++i) {
            // A frame of 1/60 s is shorter than the 0.02 s physics step, so frames fall between
            // steps and there is something to blend.
            s.world.step(1.f / 60);
            shown.push_back(g->transform().position().y);
            // The centre of mass comes from the body, not from the drawn transform. With a centred
            // sphere the two coincide unless the pose is blended.
            real.push_back(rb->worldCenterOfMass().y);
        }
    };
    std::vector<float> shownA, realA, shownB, realB;
    fall(true, shownA, realA);
    fall(false, shownB, realB);
    // The comparison is exact because blending is for display only: a blended pose fed back into
    // the simulation would change the fall.
    EXPECT_EQ(realA, realB);
    bool blended = false;
    for (size_t i = 0; i < shownA.size(); ++i) {
        EXPECT_GE(shownA[i], realA[i] - 1e-5f);  // falling: the blend trails the latest step
        EXPECT_EQ(shownB[i], realB[i]);
        // At least one frame has to differ visibly, otherwise interpolation that did nothing would
        // pass the checks above.
        blended |= shownA[i] > realA[i] + 1e-4f;
    }
    EXPECT_TRUE(blended);
}

TEST(Bodies, GameCodeMovesAreTeleportsAndKinematicBodiesFollowTheirObject) {
    Scene s;
    GameObject* g = s.world.createObject("Crate");
    g->addComponent<BoxCollider>();
    auto* rb = g->addComponent<Rigidbody>();
    rb->interpolate = false;
    rb->useGravity = false;
    rb->setVelocity(vec3(1, 0, 0));
    s.run(0.5f);
    // The physics writes the object's transform as the body moves. Those writes must not be
    // mistaken for moves made by game code.
    EXPECT_EQ(rb->teleports(), 0u) << "moving by itself is no teleport";
    g->transform().setPosition(vec3(0, 20, 0));
    s.world.step(kDt);
    EXPECT_NEAR(g->transform().position().y, 20, 1e-4f);
    // The new position has x = 0, and one 0.02 s step at 1 m/s carries the body on to 0.02.
    EXPECT_NEAR(g->transform().position().x, 0.02f, 1e-4f);  // velocity kept
    EXPECT_NEAR(rb->velocity().x, 1, 1e-4f);
    EXPECT_EQ(rb->teleports(), 1u) << "moved by game code";
    rb->setPose(vec3(0, 30, 0), quat(1, 0, 0, 0));
    s.run(0.2f);
    // Ten steps pass after setPose, yet the count rises only from 1 to 2, so one placement is not
    // counted again in later steps.
    EXPECT_EQ(rb->teleports(), 2u) << "set down by setPose, once";

    GameObject* door = s.box("Door", vec3(10, 0, 0), vec3(1));
    auto* krb = door->addComponent<Rigidbody>();
    krb->setKinematic(true);
    s.world.step(kDt);
    door->transform().setPosition(vec3(10, 0, 5));
    s.world.step(kDt);
    EXPECT_EQ(krb->teleports(), 0u) << "a kinematic body follows its object";
    RaycastHit hit;
    // The ray comes down at z = 5, where the door was moved, so a hit shows that the collider
    // followed and not just the transform.
    EXPECT_TRUE(s.physics->raycast(vec3(10, 5, 5), vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.collider, door->getComponent<BoxCollider>());
    EXPECT_NEAR(door->transform().position().z, 5, 1e-5f);
}

TEST(Bodies, FrozenRotationAndCentreOfMass) {
    Scene s;
    s.ground();
    // A plank landing on one corner tips over unless its rotation is frozen.
    for (bool frozen : {false, true}) {
        GameObject* g = s.box(frozen ? "Frozen" : "Free", vec3(frozen ? 10.f : -10.f, 2, 0), vec3(2, 0.2f, 0.2f),
                              vec3(0, 0, 30));
        auto* rb = g->addComponent<Rigidbody>();
        rb->freezeRotation = frozen;
    }
    s.run(3);
    // Three seconds of falling and landing must leave the starting tilt of 30 degrees as it was.
    EXPECT_NEAR(s.world.find("Frozen")->transform().eulerAngles().z, 30, 0.01f);
    float freeZ = s.world.find("Free")->transform().eulerAngles().z;
    // Euler angles wrap at 360, so a plank lying flat may read slightly above 0 or slightly below
    // 360.
    EXPECT_TRUE(freeZ < 1 || freeZ > 359) << freeZ;

    GameObject* g = s.box("Offset", vec3(0, 5, 20), vec3(1));
    auto* rb = g->addComponent<Rigidbody>();
    rb->interpolate = false;
    rb->setCenterOfMass(vec3(0, -0.4f, 0));
    s.world.step(kDt);
    // The box starts unrotated and falls freely without turning, so the local offset can be added
    // to the position in world axes.
    EXPECT_NEAR(glm::length(rb->worldCenterOfMass() - (g->transform().position() + vec3(0, -0.4f, 0))), 0, 1e-4f);
    EXPECT_EQ(rb->centerOfMass(), vec3(0, -0.4f, 0));
}

TEST(Bodies, HitchJointsHoldTheirAnchorAndHingeLimits) {
    // A ball joint limited per axis swings about `axis` to its limit and barely out of plane.
    struct Case { Joint::Kind kind; bool limits; vec3 perAxis; } cases[] = {
        {Joint::Kind::Ball, false, vec3(0)}, {Joint::Kind::Hinge, false, vec3(0)}, {Joint::Kind::Hinge, true, vec3(0)},
        {Joint::Kind::Ball, true, vec3(3, 30, 3)}};
    for (auto c : cases) {
        Scene s;
        GameObject* post = s.box("Post", vec3(0, 5, 0), vec3(0.2f));
        auto* anchorBody = post->addComponent<Rigidbody>();
        anchorBody->setKinematic(true);
        GameObject* arm = s.box("Arm", vec3(1, 5, 0), vec3(2, 0.1f, 0.1f));
        auto* armBody = arm->addComponent<Rigidbody>();
        armBody->mass = 10;
        armBody->angularDrag = 3;  // comes to rest hanging
        auto* j = arm->addComponent<Joint>();
        j->kind = c.kind;
        j->connectedBody = anchorBody;
        // The arm is 2 m long with its centre at x = 1, so its local point -1 lies at the post's
        // centre (0, 5, 0).
        j->anchor = vec3(-1, 0, 0);  // at the post
        j->axis = vec3(0, 0, 1);
        j->useLimits = c.limits;
        j->minAngle = -30;
        j->maxAngle = 30;
        j->angularLimits = c.perAxis;
        s.run(6);
        vec3 anchor = arm->transform().transformPoint(vec3(-1, 0, 0));
        EXPECT_LT(glm::length(anchor - vec3(0, 5, 0)), 0.03f);
        vec3 along = arm->transform().right();
        // The arm's right vector points down as it swings, with -y equal to the sine of the drop:
        // y = -0.5 means 30 degrees. The clamp keeps rounding just past 1 from making asin return
        // NaN.
        float drop = std::asin(std::clamp(-along.y, -1.f, 1.f)) * kRad2Deg;
        if (c.limits) {
            EXPECT_NEAR(drop, 30, 3);
        } else {
            // With no limit the arm hangs almost straight down, close to 90 degrees.
            EXPECT_GT(drop, 80);
        }
        if (c.kind == Joint::Kind::Hinge) { EXPECT_NEAR(along.z, 0, 1e-2f); }  // stays in its plane
        // The limits of 3 degrees on the other axes let the arm lean out of plane by about sin(3°)
        // = 0.052, hence the wider tolerance than for a hinge.
        if (c.perAxis.y > 0) { EXPECT_NEAR(along.z, 0, 0.06f); }
    }
}

TEST(Bodies, BadMeshesAreReportedAndCollideWithNothing) {
    // The first mesh is one triangle around the origin, under the ray. The others break one rule
    // each: an index count that is not a multiple of three, an index of 7 with three vertices, no
    // data, and a vertex that is not a number.
    struct Case { std::vector<vec3> v; std::vector<int> i; bool ok; } cases[] = {
        {{{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, {0, 2, 1}, true},
        {{{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, {0, 1}, false},
        {{{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, {0, 1, 7}, false},
        {{}, {}, false},
        {{{NAN, 0, 0}, {5, 0, -5}, {0, 0, 5}}, {0, 1, 2}, false},
    };
    for (auto& c : cases) {
        Scene s;
        // The log is shared by the whole process, so a line left by an earlier case would be
        // counted for this one.
        Log::get().clear();
        GameObject* g = s.world.createObject("Floor");
        auto* m = g->addComponent<MeshCollider>();
        m->vertices = c.v;
        m->indices = c.i;
        s.world.step(kDt);
        RaycastHit hit;
        EXPECT_EQ(s.physics->raycast(vec3(0, 5, 0), vec3(0, -1, 0), hit), c.ok);
        bool logged = false;
        for (auto& l : Log::get().lines()) logged |= l.find("MeshCollider on \"Floor\"") != std::string::npos;
        // This checks both ways: a bad mesh must be reported, and a good one must cause no report.
        EXPECT_EQ(logged, !c.ok);
    }
}

// Rays meet boxes where Bullet's own convex cast meets them (to its millimetre), standing alone
// or as a body's child, on faces, along the rounded edges and corners, and from inside.
TEST(Bodies, RaysMeetBoxesWhereBulletsConvexCastDoes) {
    Scene s;
    const vec3 size(2, 1, 3), at(1, 2, 3), euler(20, 35, 10);
    GameObject* lone = s.box("Lone", at, size, euler);
    GameObject* carried = s.world.createObject("Carried");
    // The second box stands 20 m from the first. Rays are 12 m long and start about 6 m from their
    // target at most, so they cannot reach the other box.
    carried->transform().setPosition(at + vec3(0, 0, 20));
    auto* body = carried->addComponent<Rigidbody>();
    body->setKinematic(true);
    GameObject* child = s.world.createObject("Child", carried);
    child->transform().setLocalEulerAngles(euler);
    child->addComponent<BoxCollider>()->size = size;
    s.world.step(kDt);

    auto bt = [](const vec3& v) { return btVector3(v.x, v.y, v.z); };
    // Bullet's box takes half extents. The reference object is not added to a world, as
    // rayTestSingle below tests one object directly.
    btBoxShape shape(bt(size * 0.5f));
    btCollisionObject ref;
    ref.setCollisionShape(&shape);
    std::uint32_t seed = 12345;
    // A fixed seed repeats the same rays from run to run. The top 24 bits of the state fit a float
    // exactly, so the fraction lies in 0 to just under 1.
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    int hits = 0, edges = 0;
    for (GameObject* g : {lone, child}) {
        const Transform& t = g->transform();
        quat q = t.rotation();
        // Bullet's quaternion takes w last, while glm's constructor takes it first, so the parts
        // are passed by name.
        ref.setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), bt(t.position())));
        for (int i = 0; i < 400; ++i) {
            // From around the box (or, one in eight, inside it) at a point in or just past its extents.
            vec3 aim = t.transformPoint(vec3(rnd(-0.6f, 0.6f), rnd(-0.6f, 0.6f), rnd(-0.6f, 0.6f)) * size);
            // One ray in eight starts inside the box. The others start 6 m from an aim point up to
            // 0.6 of the size from the centre, past the faces at 0.5, so some miss.
            vec3 from = i % 8 == 0 ? t.transformPoint(vec3(rnd(-0.5f, 0.5f), rnd(-0.5f, 0.5f), rnd(-0.5f, 0.5f)) * size)
                                   : aim + glm::normalize(vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1))) * 6.f;
            vec3 dir = i % 8 == 0 ? glm::normalize(vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1))) : glm::normalize(aim - from);
            btCollisionWorld::ClosestRayResultCallback cb(bt(from), bt(from + dir * 12.f));
            // Selects Bullet's GJK convex cast in place of its default subsimplex cast.
            cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
            a.setOrigin(cb.m_rayFromWorld);
            b.setOrigin(cb.m_rayToWorld);
            btCollisionWorld::rayTestSingle(a, b, &ref, &shape, ref.getWorldTransform(), cb);
            RaycastHit hit;
            bool got = s.physics->raycast(from, dir, hit, 12);
            SCOPED_TRACE(testing::Message() << g->name() << " ray " << i);
            // Misses have to agree as well, which matters most for rays that graze an edge.
            ASSERT_EQ(got, cb.hasHit());
            if (!got) continue;
            ++hits;
            EXPECT_EQ(&hit.collider->gameObject(), g);
            // The cast stops within a millimetre of the surface, measured across it.
            float across = (hit.distance - cb.m_closestHitFraction * 12.f) * std::fabs(glm::dot(dir, hit.normal));
            // The hit fraction times the ray's 12 m gives metres. Scaling by the cosine to the
            // normal turns the gap along the ray into depth: 1 cm along a ray at cosine 0.1 is
            // only 1 mm across the surface.
            EXPECT_NEAR(across, 0, 1.5e-3f);
            // A component is positive when the hit lies within 0.04 of that pair of faces, the
            // width of Bullet's default collision margin. With a half size of 1, a hit at 0.98
            // gives 0.02. Two or more positive components mean an edge or a corner.
            vec3 local = glm::abs(t.inverseTransformPoint(hit.point)) - size * 0.5f + vec3(0.04f);
            edges += (local.x > 0) + (local.y > 0) + (local.z > 0) >= 2;
        }
    }
    // There are 800 rays in all; these minimums keep the test from passing on misses alone.
    EXPECT_GT(hits, 400);
    EXPECT_GT(edges, 20);  // the rounded parts were met too
}

// The step files still colliders and volumes as updated without working out their boxes again;
// the broadphase must hold what Bullet's own update would leave: each box from the pose the
// object has now (with the contact margin), inside its leaf, and every proxy in the moving set's
// stage lists, never left to drift into the fixed set. Covers a collider moved by game code, one
// enabled late, a volume carried by a falling body.
TEST(Bodies, StillCollidersKeepTheBroadphaseBoxesBulletsOwnUpdateGives) {
    Scene s;
    s.ground();
    GameObject* wall = s.box("Wall", vec3(4, 1, 0), vec3(0.3f, 2, 6), vec3(0, 20, 0));
    GameObject* zone = s.box("Zone", vec3(0, 1, 0), vec3(3, 2, 3));
    zone->getComponent<BoxCollider>()->isTrigger = true;
    GameObject* crate = s.box("Crate", vec3(0, 3, 0), vec3(1, 1, 1), vec3(10, 0, 5));
    crate->addComponent<Rigidbody>();
    GameObject* sensor = s.world.createObject("Sensor", crate);
    // The sensor has no body of its own, so its volume has to be refiled as the crate falls and
    // turns.
    sensor->addComponent<BoxCollider>()->isTrigger = true;
    GameObject* late = s.box("Late", vec3(-4, 0.5f, 0), vec3(1, 1, 1));
    // A disabled collider is left out until step 15, when it must enter the broadphase like the
    // others.
    late->getComponent<BoxCollider>()->setEnabled(false);

    auto& bp = s.physics->impl()->broadphase;
    auto& dyn = s.physics->impl()->dyn;
    for (int step = 1; step <= 60; ++step) {
        // The moves are made before the step, so that same step already has to file the new box.
        if (step == 10) wall->transform().setPosition(vec3(5, 1, 1));
        if (step == 15) late->getComponent<BoxCollider>()->setEnabled(true);
        if (step == 20) zone->transform().setEulerAngles(vec3(0, 45, 0));
        s.world.step(kDt);
        SCOPED_TRACE("step " + std::to_string(step));
        int listed = 0;
        // Bullet keeps one list root per dynamic stage and one more, at index STAGECOUNT, for the
        // fixed set.
        for (int k = 0; k < btDbvtBroadphase::STAGECOUNT; ++k)
            for (btDbvtProxy* p = bp.m_stageRoots[k]; p; p = p->links[1]) {
                ++listed;
                EXPECT_EQ(p->stage, k);
                if (p->links[1]) {
                    // The lists are doubly linked, so a wrong back link would corrupt them when a
                    // proxy is next unlinked.
                    EXPECT_EQ(p->links[1]->links[0], p);
                }
            }
        EXPECT_EQ(bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT], nullptr) << "something drifted into the fixed set";
        // A collision object has one proxy, so a proxy lost from the lists or listed twice makes
        // the counts differ.
        EXPECT_EQ(listed, dyn.getNumCollisionObjects());
        // This is the margin Bullet adds when it updates an object's box itself.
        const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        for (int i = 0; i < dyn.getNumCollisionObjects(); ++i) {
            btCollisionObject* o = dyn.getCollisionObjectArray()[i];
            if (o->getInternalType() == btCollisionObject::CO_RIGID_BODY) continue;  // always worked out
            btVector3 lo, hi;
            // The box is worked out afresh from the object's present pose, so a stale one left
            // after a move shows up as a difference.
            o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
            auto* p = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
            EXPECT_EQ(p->m_aabbMin, lo - margin);
            EXPECT_EQ(p->m_aabbMax, hi + margin);
            // A tree leaf may be larger than its proxy's box. It must only contain it, or
            // overlapping pairs would be missed.
            EXPECT_TRUE(p->leaf->volume.Contain(btDbvtVolume::FromMM(lo - margin, hi + margin)));
        }
    }
    EXPECT_LT(crate->transform().position().y, 1.f) << "the crate fell onto the ground";
}

// A body's wheel casts test only the broadphase leaves gathered once round them all. They must
// give what a walk of the whole broadphase gives, to the bit, including which of two colliders
// a ray meets where their faces lie in one plane (tiles laid overlapping, met at the same
// distance: the walk's order decides) and through shapes other than boxes.
TEST(Bodies, CastsAmongGatheredLeavesMeetWhatTheWholeBroadphaseMeets) {
    Scene s;
    // The centres lie at -1.5 and 1.5 on x and z: i = 3 gives 1 * 3 - 1.5 = 1.5 on both. Tiles 4 m
    // wide span -3.5 to 0.5 and -0.5 to 3.5, so all four overlap within 0.5 of the origin, with
    // their tops level at y = 0.
    for (int i = 0; i < 4; ++i) s.box("Tile" + std::to_string(i), vec3(i % 2 * 3.f - 1.5f, -0.5f, i / 2 * 3.f - 1.5f), vec3(4, 1, 4));
    s.box("Kerb", vec3(0, 0.1f, 2.5f), vec3(3, 0.2f, 0.3f), vec3(0, 15, 0));
    s.box("Ramp", vec3(-2, 0.2f, -1), vec3(2, 0.4f, 2), vec3(8, 30, 0));
    GameObject* ball = s.world.createObject("Ball");
    ball->transform().setPosition(vec3(1.5f, 0.3f, -1.5f));
    ball->addComponent<SphereCollider>()->radius = 0.4f;
    GameObject* zone = s.box("Zone", vec3(0, 0.5f, 0), vec3(2, 1, 2));
    // The casts below leave triggers out, so neither way of casting may report this volume.
    zone->getComponent<BoxCollider>()->isTrigger = true;
    GameObject* cart = s.box("Cart", vec3(2, 0.6f, 1.5f), vec3(1, 0.3f, 1.6f), vec3(0, 40, 0));
    cart->addComponent<Rigidbody>()->setKinematic(true);
    GameObject* seat = s.box("Seat", vec3(2, 0.9f, 1.5f), vec3(0.5f, 0.3f, 0.5f));
    seat->setParent(cart);
    s.world.step(kDt);

    PhysicsWorld::Impl& impl = *s.physics->impl();
    std::uint32_t seed = 4242;
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    std::vector<btDbvtProxy*> among;
    int hits = 0, seams = 0;
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE("ray " + std::to_string(i));
        // Mostly down as a wheel casts, some slanting; every fifth over the tiles' overlap.
        vec3 from(rnd(-3.5f, 3.5f), rnd(0.2f, 1.5f), rnd(-3.5f, 3.5f));
        // Both coordinates stay within 0.25 of zero, which puts the start above the overlap of all
        // four tiles.
        if (i % 5 == 0) from.x = from.z = 0.25f * rnd(-1, 1);
        vec3 dir = glm::normalize(vec3(rnd(-0.4f, 0.4f), -1, rnd(-0.4f, 0.4f)));
        if (i % 7 == 0) dir = vec3(0, -1, 0);
        // Some lengths are too short to reach the ground, so misses are compared too.
        const float len = rnd(0.5f, 2.5f);
        const vec3 to = from + dir * len;
        RaycastHit whole, gathered;
        const bool a = impl.raycast(from, to, whole, false, nullptr, len);
        const btVector3 margin(0.01f, 0.01f, 0.01f);
        btVector3 lo = phys::toBt(from), hi = lo;
        // The component-wise minimum and maximum of the two ends give the box around the ray,
        // whichever way it points.
        lo.setMin(phys::toBt(to));
        hi.setMax(phys::toBt(to));
        // A ray straight down has a box with no width in x or z; the margin gives it some. The
        // gathering must succeed, or there would be no list to compare with.
        ASSERT_TRUE(impl.castCandidates(lo - margin, hi + margin, among));
        // This is the same cast as before apart from the list of leaves, so a difference can only
        // come from the gathering.
        const bool b = impl.raycast(from, to, gathered, false, nullptr, len, &among);
        ASSERT_EQ(a, b);
        if (!a) continue;
        ++hits;
        EXPECT_EQ(whole.collider, gathered.collider);
        // The values are compared exactly, not within a tolerance: both casts must do the same
        // arithmetic on the same collider.
        EXPECT_EQ(whole.point, gathered.point);
        EXPECT_EQ(whole.normal, gathered.normal);
        EXPECT_EQ(whole.distance, gathered.distance);
        // Counts hits on the shared top plane inside the overlap, where several tiles are met at
        // the same distance and the order of testing picks the collider.
        seams += std::fabs(whole.point.x) < 0.5f && std::fabs(whole.point.z) < 0.5f && std::fabs(whole.point.y) < 1e-4f;
    }
    EXPECT_GT(hits, 400);
    // Every fifth of the 600 rays, 120 in all, starts above the overlap; without enough hits
    // there, the choice between tied tiles would go untested.
    EXPECT_GT(seams, 40) << "rays down where four tiles overlap";
}
