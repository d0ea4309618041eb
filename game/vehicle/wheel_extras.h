// Small components that finish a vehicle: skid marks per wheel, a suspension that keeps its
// natural frequency whatever the load, and the truck trailer's wheels.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

#include <cstdint>
#include <vector>

namespace eng {
class Rigidbody;
class WheelCollider;
struct WheelHit;
}  // namespace eng

namespace game {

/// Leaves a skid-mark object (and on roads a road effect) while its wheel slides sideways.
class SkidMarks : public eng::Component {
public:
    eng::Ref<eng::WheelCollider> CorrespondingCollider;
    eng::Prefab* skidMarkTemplate = nullptr;
    float onSlip = 0.07f;
    float offSlip = 0.01f;
    bool debug = false;
    bool skiding = false;
    eng::Ref<eng::GameObject> skid;
    eng::Prefab* road = nullptr;
    eng::Ref<eng::GameObject> roadFX;

    void update() override;

protected:
    /// The watched wheel's contact (all zero when airborne or when there is no wheel).
    virtual void groundHit(eng::WheelHit& hit) const;

private:
    void step();
};

/// Spring and damper from each wheel's sprung mass: spring = m * f^2, damper = 2 * ratio * sqrt(spring * m).
class EasySuspension : public eng::Component {
public:
    float naturalFrequency = 10;
    float dampingRatio = 0.8f;
    float forceShift = 0.03f;
    bool setSuspensionDistance = true;

    void update() override;

private:
    // The body and every wheel under this object, found again only when components come or go.
    std::uint64_t foundAt_ = ~std::uint64_t(0);
    eng::Rigidbody* body_ = nullptr;
    std::vector<eng::WheelCollider*> wheels_;
};

/// A truck's trailer: its centre of mass, wheel meshes on the physics wheels, a nudge of torque.
class Trailer : public eng::Component {
public:
    std::vector<eng::Ref<eng::WheelCollider>> Wheel_Colliders;
    std::vector<eng::Ref<eng::GameObject>> Wheel_Transforms;
    eng::Ref<eng::Rigidbody> rigid;
    eng::vec3 centerOfMass{0};

    void start() override;
    void update() override;
};

void registerWheelExtras(eng::TypeRegistry& r);

}  // namespace game
