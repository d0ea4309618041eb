// Keeps a level camera's view of the vehicle clear. Under a ceiling over the vehicle the camera
// stays below it; then a sphere swept from the vehicle's roof centre out to the camera brings the
// camera in front of the first wall, pillar, slab or parked car on the way (never the vehicle or
// what it tows), and the sphere is wide enough that the near plane never enters a collider.
//
// Only the drawn frame moves: once the frame is drawn the camera's pose goes back to the one its
// mover (chase, orbit or rig) gave it, so the mover carries on from its own state and in open
// space nothing changes at all.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace eng {
class Camera;
class GameObject;
class PhysicsWorld;
class TypeRegistry;
}  // namespace eng

namespace game {

class CameraClearance : public eng::Component {
public:
    float radius = 0.3f;         ///< kept clear around the camera (at least the near plane's reach)
    float ceilingMargin = 0.15f; ///< kept under a ceiling, beyond the radius
    bool underCeiling = true;    ///< keep below a ceiling over the vehicle (the chase and orbit views)
    bool reaim = true;           ///< once moved, turn back to what it looked at

    void start() override;
    void lateUpdate() override;

    /// The vehicle's roof centre in the world: the top of its body collider, or its origin.
    static eng::vec3 roofCentre(const eng::GameObject& vehicle);
    /// Where a camera that wants to be at `wanted` goes, seen from `focus`: under a ceiling over
    /// `focus` (when `ceiling`), then in front of the first collider a sphere of `radius` meets on the
    /// way out, leaving out `ignoreA`'s and `ignoreB`'s trees and what `seenBy` cuts away.
    static eng::vec3 clearPosition(const eng::PhysicsWorld& physics, const eng::vec3& focus, const eng::vec3& wanted,
                                   float radius, float ceilingMargin, bool ceiling, const eng::GameObject* ignoreA,
                                   const eng::GameObject* ignoreB, const eng::Camera* seenBy = nullptr);

private:
    eng::Routine putBackAfterEachFrame();
    bool moved_ = false;
    eng::vec3 savedPosition_{0};
    eng::quat savedRotation_{1, 0, 0, 0};
};

void registerCameraClearanceTypes(eng::TypeRegistry& r);

}  // namespace game
