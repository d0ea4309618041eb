/*
 * Checks object poses through a hierarchy, and the angle and damping helpers beside them. Poses
 * are set on one object and read back from it or its children as positions, directions, matrices
 * and transformed points, mostly against values that can be worked out by hand. Angles are in
 * degrees, Y is the heading, forward is +Z and right is +X. The longest test makes a chain of
 * changes and, after each, compares the remembered matrices and poses with ones computed afresh.
 */
#include "engine/core/math.h"
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tolerance is absolute and applies to each axis. A failure is reported here and not at the
// caller, so a test with many cases has to name the case itself.
void expectNear(const eng::vec3& a, const eng::vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerAnglesRoundTripInGameOrder) {
    const eng::vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 90.5f, 0}, {45, 270, 15}, {0, 359, 0}, {89, 10, 5}};
    for (auto e : cases) {
        eng::vec3 back = eng::quatToEuler(eng::eulerToQuat(e));
        // Compare rotations, not numbers: equal Euler triples can differ by 360.
        eng::quat a = eng::eulerToQuat(e), b = eng::eulerToQuat(back);
        // A quaternion and its negative are the same rotation, so a dot product near -1 is as good
        // as one near 1.
        EXPECT_GT(std::abs(glm::dot(a, b)), 0.99999f) << e.x << " " << e.y << " " << e.z;
    }
    // A heading is the Y angle; turning +90 takes forward (+Z) to right (+X).
    expectNear(eng::eulerToQuat({0, 90, 0}) * eng::kForward, eng::kRight);
    EXPECT_NEAR(eng::quatToEuler(eng::eulerToQuat({0, 123, 0})).y, 123.f, 1e-3f);
}

TEST(Transform, ChildWorldPoseFollowsParentAndPointsTransform) {
    eng::World world;
    auto* p = world.createObject("p");
    auto* c = world.createObject("c", p);
    p->transform().setPosition({10, 0, 0});
    p->transform().setEulerAngles({0, 90, 0});
    p->transform().setLocalScale({2, 2, 2});
    c->transform().setLocalPosition({0, 0, 1});
    // Local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by the parent's 10
    // along X.
    expectNear(c->transform().position(), {12, 0, 0});
    expectNear(c->transform().forward(), eng::kRight);
    expectNear(p->transform().inverseTransformPoint(c->transform().position()), {0, 0, 1});

    c->transform().setPosition({10, 5, 0});
    // The child is 5 above its parent. The turn about Y leaves that alone and the scale of 2
    // halves it to 2.5.
    expectNear(c->transform().localPosition(), {0, 2.5f, 0});

    // Re-parenting keeps the world pose.
    c->setParent(nullptr);
    expectNear(c->transform().position(), {10, 5, 0});
    // The child had no rotation of its own, so it must have taken over the parent's 90 degrees.
    expectNear(c->transform().forward(), eng::kRight);
}

// The world matrices are remembered; after any change to an object or one above it they must
// agree again with the pose worked out step by step.
TEST(Transform, WorldMatricesFollowEveryChangeAboveAndBelow) {
    eng::World world;
    auto* a = world.createObject("a");
    auto* b = world.createObject("b", a);
    auto* c = world.createObject("c", b);
    auto* other = world.createObject("other");
    other->transform().setPosition({0, 3, 0});
    c->transform().setLocalPosition({0, 0, 1});
    // The changes are applied in order to the same objects, each on top of the poses left by the
    // ones before, and the list is run through twice.
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"root moved", [&] { a->transform().setPosition({5, 0, 0}); }},
        {"root turned about itself", [&] { a->transform().rotate({0, 30, 0}); }},
        {"middle turned in world space", [&] { b->transform().rotate({10, 0, 0}, eng::Space::World); }},
        {"middle scaled", [&] { b->transform().setLocalScale({2, 1, 2}); }},
        {"root's local rotation", [&] { a->transform().setLocalRotation(eng::eulerToQuat({0, 0, 45})); }},
        {"root's local euler angles", [&] { a->transform().setLocalEulerAngles({0, 90, 0}); }},
        {"middle's local position", [&] { b->transform().setLocalPosition({1, 1, 1}); }},
        {"middle moved under another, pose kept", [&] { b->setParent(other); }},
        {"moved again, pose not kept", [&] { b->setParent(a, false); }},
        {"leaf orbits", [&] { c->transform().rotateAround({0, 0, 0}, {0, 1, 0}, 90); }},
        {"leaf set in world space", [&] { c->transform().setPositionAndRotation({1, 2, 3}, eng::eulerToQuat({0, 45, 0})); }},
    };
    // The world rotation as the product of the local ones, root first (what rotation() works out).
    auto product = [](const eng::GameObject* go) {
        std::vector<const eng::GameObject*> chain;
        // Walks up from the object but inserts at the front, so the root ends up first.
        for (; go; go = go->parent()) chain.insert(chain.begin(), go);
        eng::quat q = chain[0]->transform().localRotation();
        // The order and grouping of the products matter: grouped otherwise, float results can
        // differ in the last bits, and the comparison below is exact.
        for (size_t i = 1; i < chain.size(); ++i) q = q * chain[i]->transform().localRotation();
        return q;
    };
    for (bool leafOnly : {false, true}) {
        for (const Case& k : cases) {
            // Read first so that a stale value would be the one returned: everything, or only
            // the leaf's position (then nothing above it keeps anything of its own).
            if (leafOnly) {
                // Writes back the position it already has: the pose stays the same, and the write
                // is there to drop what was kept from the earlier reads.
                for (auto* root : {a, other}) root->transform().setLocalPosition(root->transform().localPosition());
                (void)c->transform().position();
            } else {
                for (auto* go : {a, b, c}) {
                    (void)go->transform().worldToLocalMatrix();
                    (void)go->transform().position();
                    (void)go->transform().rotation();
                }
            }
            k.apply();
            for (auto* go : {a, b, c}) {
                const eng::Transform& t = go->transform();
                // Off the origin and off each axis, so that a wrong rotation or scale shows as
                // well as a wrong position.
                eng::vec3 probe{0.5f, -1, 2};
                // The fourth component of 1 makes the matrix's translation count.
                expectNear(eng::vec3(t.localToWorldMatrix() * eng::vec4(probe, 1)), t.transformPoint(probe));
                expectNear(eng::vec3(t.worldToLocalMatrix() * eng::vec4(probe, 1)), t.inverseTransformPoint(probe));
                // Kept poses are the ones worked out afresh, to the bit.
                EXPECT_EQ(t.position(), t.transformPoint(eng::vec3(0)));
                EXPECT_EQ(t.rotation(), product(go));
                // Stops at the first bad case, as the later ones build on its poses and would only
                // repeat the failure.
                if (HasFailure()) {
                    ADD_FAILURE() << k.change << ", object " << go->name() << (leafOnly ? ", leaf read" : "");
                    return;
                }
            }
        }
    }
}

TEST(Transform, LookAtAndRotateAround) {
    eng::World world;
    auto* go = world.createObject("cam");
    go->transform().setPosition({0, 0, -10});
    go->transform().lookAt({10, 0, -10});
    expectNear(go->transform().forward(), eng::kRight);
    go->transform().rotateAround({0, 0, 0}, eng::kUp, 90);
    // A quarter turn takes +Z to +X and therefore -Z to -X, which carries (0, 0, -10) to (-10, 0,
    // 0).
    expectNear(go->transform().position(), {-10, 0, 0});
}

TEST(MathHelpers, AnglesAndDamping) {
    // The short way round counts: from 350 up to 10 is +20 through 360, not -340.
    EXPECT_NEAR(eng::mathf::deltaAngle(350, 10), 20.f, 1e-4f);
    EXPECT_NEAR(eng::mathf::deltaAngle(10, 350), -20.f, 1e-4f);
    // Halfway along those 20 degrees is 360; the result is not folded back to 0.
    EXPECT_NEAR(eng::mathf::lerpAngle(350, 10, 0.5f), 360.f, 1e-3f);
    // v is the speed that smoothDamp carries from call to call, so the same variable has to be
    // passed each time. The 300 steps make 5 s, over 16 times the smoothing time of 0.3.
    float v = 0, x = 0;
    for (int i = 0; i < 300; ++i) x = eng::mathf::smoothDamp(x, 1, v, 0.3f, 1 / 60.f);
    EXPECT_NEAR(x, 1.f, 1e-3f);
    EXPECT_NEAR(eng::mathf::inverseLerp(2, 4, 3), 0.5f, 1e-6f);
    // An empty range would divide by zero; 0 is the agreed answer.
    EXPECT_EQ(eng::mathf::inverseLerp(2, 2, 3), 0.f);
}

}  // namespace
