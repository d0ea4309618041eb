// The vehicle model: four driver inputs become steer angles, motor and brake torques on four wheel
// colliders, shaped by a steer helper, a speed cap, downforce and traction control. A simulated
// gearbox drives the engine revolutions that CarAudio turns into pitch.
//
// Wheel order everywhere: 0 and 1 the steered front pair, 2 and 3 the rear pair (the only wheels
// the handbrake brakes). The driver controls call Move once per rendered frame.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

#include <string>
#include <vector>

namespace eng {
class Animator;
class AudioClip;
class AudioSource;
class Light;
class Material;
class Rigidbody;
class WheelCollider;
}  // namespace eng

namespace game {

enum class CarDriveType : int { FrontWheelDrive = 0, RearWheelDrive = 1, FourWheelDrive = 2 };
enum class SpeedType : int { MPH = 0, KPH = 1 };

class CarAudio;

class CarController : public eng::Component {
public:
    bool canControll = true;
    CarDriveType m_CarDriveType = CarDriveType::FourWheelDrive;
    std::vector<eng::Ref<eng::WheelCollider>> Wheel_Colliders = std::vector<eng::Ref<eng::WheelCollider>>(4);
    std::vector<eng::Ref<eng::GameObject>> Wheel_Transforms = std::vector<eng::Ref<eng::GameObject>>(4);
    eng::Ref<eng::GameObject> CentreOfMass;
    float MaximumSteerAngle = 0;
    float MaxSteerInput = 25;
    float m_SteerHelper = 0;
    float EngineTorque = 1400;
    float ReverseTorque = 140;
    float HandbrakeTorque = 140;
    float m_Downforce = 100;
    SpeedType m_SpeedType = SpeedType::MPH;
    float m_Topspeed = 200;
    /// Reversing pushes no harder past this speed, in the unit of m_SpeedType (7.456 mph is
    /// 12 km/h, a parking pace); the reverse torque fades out over the last fifth of it.
    float m_ReverseTopspeed = 7.456f;
    /// Shared by every vehicle.
    static int NoOfGears;
    float GearShiftDelay = 0.3f;
    float m_RevRangeBoundary = 1;
    float m_SlipLimit = 0;
    float m_BrakeTorque = 0;
    float m_TopspeedTemp = 0;
    std::vector<eng::quat> m_WheelMeshLocalRotations;
    eng::vec3 m_Prevpos{0}, m_Pos{0};
    float m_SteerAngle = 0;
    int m_GearNum = 0;
    float m_GearFactor = 0;
    float m_OldRotation = 0;
    float m_CurrentTorque = 0;
    eng::Ref<eng::Rigidbody> m_Rigidbody;
    static constexpr float k_ReversingThreshold = 0.01f;
    bool Skidding = false;
    float BrakeInput = 0;
    float Revs = 0;
    float AccelInput = 0;
    std::vector<eng::Ref<eng::Light>> backLights;
    std::vector<eng::Ref<eng::GameObject>> _backlight;
    eng::Material* carBackLightMaterial = nullptr;
    eng::Ref<eng::GameObject> SteeringWheelTransform;
    std::vector<float> gearRatio;
    eng::Ref<eng::Animator> anim;
    std::string GarageSceneName = "Garage_";
    eng::Ref<eng::GameObject> helper;
    eng::Ref<eng::GameObject> nightLights;
    eng::Ref<eng::AudioSource> reverseAlram;
    bool Reversng = false;
    eng::Ref<CarAudio> audioCar;

    /// Once per rendered frame. steering -1..1; accel 0..1; footbrake -1 asks for full reverse;
    /// handbrake 0..1. isReverse is carried for the caller's sake only.
    void Move(float steering, float accel, float footbrake, float handbrake, bool isReverse);
    /// Miles per hour whatever m_SpeedType says.
    float CurrentSpeed() const;
    float MaxSpeed() const { return m_Topspeed; }
    float CurrentSteerAngle() const { return m_SteerAngle; }
    /// Menu display: no collisions and no physics motion.
    void kinematic();
    eng::Routine GearChanging();

    static float CurveFactor(float f) { return 1 - (1 - f) * (1 - f); }
    static float ULerp(float from, float to, float value) { return (1 - value) * from + value * to; }

    void awake() override;
    void start() override;
    void update() override;

private:
    void steerHelper();
    void applyDrive(float accel, float footbrake);
    /// Share of the reverse torque still given at the current backward speed (1 below the fade).
    float reverseTorqueShare() const;
    void capSpeed();
    void calculateRevs();
    void addDownForce();
    void tractionControl();
    void adjustTorque(float forwardSlip);
    float gearRatioNow();
    eng::WheelCollider* wheel(int i) const;
    void setEngineVolume(float v);

    bool warnedGears_ = false;
    bool warnedWheels_ = false;
};

/// The engine loop whose pitch follows the revolutions, and the crash sound on hard impacts.
class CarAudio : public eng::Component {
public:
    eng::AudioClip* EngineSound = nullptr;
    eng::Ref<eng::AudioSource> reverseAlarm;
    float pitchMultiplier = 1;
    float PitchMin = 1;
    float PitchMax = 6;
    eng::Ref<eng::AudioSource> audioSource;
    eng::Ref<CarController> m_CarController;
    float crashVelocity = 10;
    eng::Ref<eng::AudioSource> crashSound;
    bool isGarage = false;

    static float ULerp(float from, float to, float value) { return (1 - value) * from + value * to; }

    void start() override;
    void update() override;
    void onCollisionEnter(const eng::Collision& collision) override;
};

void registerCarController(eng::TypeRegistry& r);

}  // namespace game

ENG_ENUM_NAMES(game::CarDriveType, "FrontWheelDrive", "RearWheelDrive", "FourWheelDrive");
ENG_ENUM_NAMES(game::SpeedType, "MPH", "KPH");
