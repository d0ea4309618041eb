// Small components that finish a vehicle: skid marks per wheel, a suspension that keeps its
// natural frequency whatever the load, and the truck trailer's wheels.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class AudioClip;
class AudioSource;
class MeshRenderer;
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

/// Names the ground under a wheel from the material drawn there: "kerb", "paint" or "asphalt"
/// (empty while the wheel is in the air), for the skid and tyre sounds to choose by.
class GroundSampler : public eng::Component {
public:
    eng::Ref<eng::WheelCollider> wheel;
    std::vector<std::string> kerbMaterials{"Kerb"};
    std::vector<std::string> paintMaterials{"LineWhite", "LineYellow", "ParkMark", "ParkLetter", "GuideArrow",
                                            "ParkMarkCar", "ParkMarkBus", "ParkMarkTruck", "BarrierStripe"};
    float interval = 0.1f;  ///< seconds between samples (each looks at every drawn object)
    std::string surface;    ///< what the last sample found

    void update() override;
    /// The surface at a ground point: the top-most drawn face within a few centimetres of it.
    std::string surfaceAt(const eng::vec3& point) const;

private:
    float wait_ = 0;
    // The drawn objects of active objects, kept while the world's objects and components hold
    // (most of a level scene's objects are other levels', inactive).
    mutable std::vector<eng::MeshRenderer*> drawn_;
    mutable std::uint64_t drawnObjects_ = ~std::uint64_t(0), drawnComponents_ = ~std::uint64_t(0);
};

/// The tyres' sound, chosen by the ground under the wheels: a squeal while a tyre slides (a
/// thinner one on painted lines), a drumming while a wheel runs over a kerb. One looping voice
/// per vehicle, made at start on this object; silent while nothing slides or drums.
class TyreAudio : public eng::Component {
public:
    std::vector<eng::Ref<GroundSampler>> samplers;  ///< one per wheel
    eng::AudioClip* asphaltSkid = nullptr;
    eng::AudioClip* paintSkid = nullptr;
    eng::AudioClip* kerbRumble = nullptr;
    float onSlip = 0.3f;          ///< sideways slip (radians) where a tyre starts to squeal
    float fullSlip = 0.7f;        ///< and where it squeals at full volume
    float forwardSlip = 0.6f;     ///< a spinning or locked wheel squeals past this share of slip (over twice minSpeed)
    float minSpeed = 1.5f;        ///< m/s: no squeal below it (scrubbing at parking pace is silent)
    float rumbleSpeed = 4;        ///< m/s over a kerb for the full drumming
    float volume = 0.8f;
    std::string playing;          ///< "skid asphalt", "skid paint", "kerb" or empty

    struct Wheel {
        std::string surface;
        float sidewaysSlip = 0, forwardSlip = 0;
        bool grounded = false;
    };
    struct Choice {
        std::string sound;  ///< as `playing`
        float volume = 0;
    };
    /// What the tyres sound like for these wheels at this speed of the body (m/s).
    Choice choose(const std::vector<Wheel>& wheels, float speed) const;

    void start() override;
    void update() override;

private:
    eng::AudioSource* voice_ = nullptr;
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
