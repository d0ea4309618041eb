/*
 * Turns steering, throttle, reverse and handbrake values into wheel angles and torques, and
 * simulates the gears and revolutions behind the engine sound. CarController::start caches the
 * body and launches the GearChanging routine, which changes m_GearNum on its own timer while the
 * driver controls call Move. Move steers first, then sets drive torque, caps the speed and applies
 * the handbrake; revolutions, downforce and traction control come last, so an adjusted
 * m_CurrentTorque takes effect in the next Move. CarAudio::update reads Revs for its pitch, and
 * gear changes briefly lower the volume of the source made in CarAudio::start.
 */
#include "game/vehicle/car_controller.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"

#include <cfloat>
#include <cmath>

namespace game {

namespace {
// Factors from metres per second, as body velocities are taken here: 10 m/s is about 22.4 mph or
// 36 km/h.
constexpr float kMph = 2.2369363f;
constexpr float kKph = 3.6f;
// Brake torque for a vehicle whose canControll is false. It stays on the wheels until a later Move
// gets as far as applyDrive, which overwrites it.
constexpr float kHeldBrake = 10000;

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
}  // namespace

// Gears run from 0 to NoOfGears - 1, so 0 to 4 here. The speed bands divide by this number, so it
// must stay above 0, and gearRatio needs one entry per gear.
int CarController::NoOfGears = 5;

// A list shorter than four gives null for the absent wheels, so callers test the result before
// using it. The index itself must be 0 or more.
eng::WheelCollider* CarController::wheel(int i) const {
    return i < int(Wheel_Colliders.size()) ? Wheel_Colliders[i].get() : nullptr;
}

void CarController::awake() {
    // Any scene with a drivable vehicle counts as night-capable from now on.
    if (auto* prefs = world().service<eng::Prefs>()) prefs->setInt("NightMode", 3);
}

void CarController::start() {
    audioCar = gameObject().getComponent<CarAudio>();
    const std::string& scene = world().activeSceneName();
    if (audioCar && audioCar->reverseAlarm) {
        reverseAlram = audioCar->reverseAlarm;
    } else if (contains(scene, "Bus")) {
        eng::logLine("Please add reverse alarm audio source on CarAudio component");
    }
    if (!audioCar) eng::logError("CarController on \"" + gameObject().path() + "\" needs a CarAudio component");

    if (contains(scene, "MainMenu")) {
        canControll = false;
        if (audioCar) audioCar->setEnabled(false);
        if (anim) anim->crossFade("Null", 0.0003f);
        if (helper) helper->setActive(false);
        if (nightLights) nightLights->setActive(true);
        for (int i = 0; i < 2; ++i) {
            if (i < int(backLights.size()) && backLights[i]) backLights[i]->intensity = 0.5f;
            if (i < int(_backlight.size()) && _backlight[i]) _backlight[i]->setActive(true);
        }
        transform().setLocalScale(eng::vec3(0.7f));
        // The string names the op registered in registerCarController, so the two must be renamed
        // together.
        invoke("kinematic", 0.5f);
    } else if (scene == GarageSceneName) {
        if (audioCar) audioCar->setEnabled(false);
        if (anim) anim->crossFade("Null", 0.0003f);
        if (helper) helper->setActive(false);
    }
    if (nightLights) nightLights->setActive(true);

    // Keeps the configured limit; CarInput::Brake copies it back into m_Topspeed when the brake is
    // released.
    m_TopspeedTemp = m_Topspeed;

    // Preset to identity, so a wheel without a mesh object still has an entry.
    m_WheelMeshLocalRotations.assign(4, eng::quat(1, 0, 0, 0));
    for (int i = 0; i < 4 && i < int(Wheel_Transforms.size()); ++i)
        if (Wheel_Transforms[i]) m_WheelMeshLocalRotations[i] = Wheel_Transforms[i]->transform().localRotation();

    // This must come before the CentreOfMass step: when wheel 0 hangs on the vehicle's own body,
    // the marker's position has to be the last one written.
    if (auto* w0 = wheel(0))
        if (auto* body = w0->attachedRigidbody()) body->setCenterOfMass(eng::vec3(0));
    auto* own = gameObject().getComponent<eng::Rigidbody>();
    if (own && CentreOfMass) own->setCenterOfMass(CentreOfMass->transform().localPosition());

    // Replaces whatever the field held before, so that even a partial handbrake value gives an
    // enormous torque on the rear wheels.
    HandbrakeTorque = FLT_MAX;

    // Until this is set, CurrentSpeed gives 0 and the speed cap does nothing; without a Rigidbody
    // that stays so.
    m_Rigidbody = own;
    if (!own) eng::logError("CarController on \"" + gameObject().path() + "\" needs a Rigidbody");
    // Starts at full torque; traction control then moves it in steps of 10.
    m_CurrentTorque = EngineTorque;

    startRoutine(GearChanging());
}

void CarController::update() {
    if (SteeringWheelTransform) {
        // The cockpit wheel follows front wheel 0, turned six times as far the other way about the
        // forward axis: a steer angle of 15 degrees gives -90.
        float steer = wheel(0) ? wheel(0)->steerAngle : 0.f;
        SteeringWheelTransform->transform().setRotation(transform().rotation() *
                                                        eng::angleAxis(steer * -6.f, eng::kForward));
    }
    for (int i = 0; i < 4; ++i) {
        auto* w = wheel(i);
        if (!w || i >= int(Wheel_Transforms.size()) || !Wheel_Transforms[i]) continue;
        eng::vec3 p;
        eng::quat q;
        // The meshes take their pose from the colliders, so suspension travel, steering and spin
        // show without separate animation.
        w->getWorldPose(p, q);
        Wheel_Transforms[i]->transform().setPositionAndRotation(p, q);
    }
}

// Uses the length of the whole velocity, so sliding, falling and reversing count as positive speed
// too. The result is 0 while no body is known.
float CarController::CurrentSpeed() const {
    return m_Rigidbody ? glm::length(m_Rigidbody->velocity()) * kMph : 0.f;
}

void CarController::Move(float steering, float accel, float footbrake, float handbrake, bool) {
    // The wheel check runs once per vehicle, because Move is called each frame and would otherwise
    // fill the log.
    if (!warnedWheels_) {
        for (int i = 0; i < 4; ++i)
            if (!wheel(i)) {
                eng::logError("CarController on \"" + gameObject().path() + "\" needs four Wheel_Colliders");
                break;
            }
        warnedWheels_ = true;
    }
    // The return comes before AccelInput, BrakeInput and the steer angle are touched, so they keep
    // their last values while control is off.
    if (!canControll) {
        for (int i = 0; i < 4; ++i)
            if (auto* w = wheel(i)) w->motorTorque = 0;
        for (int i = 0; i < 4; ++i)
            if (auto* w = wheel(i)) w->brakeTorque = kHeldBrake;
        return;
    }

    steering = eng::mathf::clamp(steering, -1, 1);
    AccelInput = accel = eng::mathf::clamp(accel, 0, 1);
    // Flips the sign for the code below: -0.6 becomes 0.6, and a positive input ends as zero, so
    // it asks for no reverse.
    if (footbrake != 0) footbrake = -eng::mathf::clamp(footbrake, -1, 0);
    BrakeInput = footbrake;
    handbrake = eng::mathf::clamp(handbrake, 0, 1);

    // The steering limit narrows by one degree for each 3 mph: with MaxSteerInput at 25, a speed
    // of 30 mph leaves 15 degrees, and half steering then gives 7.5.
    MaximumSteerAngle = MaxSteerInput - CurrentSpeed() / 3.f;
    m_SteerAngle = steering * MaximumSteerAngle;
    for (int i = 0; i < 2; ++i)
        if (auto* w = wheel(i)) w->steerAngle = m_SteerAngle;

    steerHelper();
    applyDrive(accel, footbrake);
    capSpeed();

    // Must follow applyDrive, which rewrites brakeTorque on all four wheels and would wipe the
    // handbrake out. The same rewrite releases the handbrake in the next Move once its value is
    // back to 0.
    if (handbrake > 0) {
        for (int i = 2; i < 4; ++i)
            if (auto* w = wheel(i)) w->brakeTorque = handbrake * HandbrakeTorque;
    }

    calculateRevs();
    addDownForce();
    tractionControl();
}

// Turns the velocity along with the body to reduce sideways drift. With m_SteerHelper at 0.5, a
// heading change of 4 degrees since the last call rotates the velocity by 2; at 0 the velocity
// keeps its direction.
void CarController::steerHelper() {
    for (int i = 0; i < 4; ++i) {
        eng::WheelHit hit;
        if (auto* w = wheel(i)) w->getGroundHit(hit);
        // A zero normal is taken as no ground contact. One such wheel is enough to skip the
        // correction, and m_OldRotation then keeps its earlier value.
        if (hit.normal == eng::vec3(0)) return;
    }
    float heading = transform().eulerAngles().y;
    // The 10 degree limit also covers the wrap of the angle: going from 359 to 1 reads as a change
    // of 358, so that frame gets no correction and just stores the new heading.
    if (std::fabs(m_OldRotation - heading) < 10.f && m_Rigidbody) {
        float turn = (heading - m_OldRotation) * m_SteerHelper;
        m_Rigidbody->setVelocity(eng::angleAxis(turn, eng::kUp) * m_Rigidbody->velocity());
    }
    m_OldRotation = heading;
}

// With three ratios and m_GearNum at 4, the result is gearRatio[2]. The shortage is logged once,
// since this runs in each driven Move.
float CarController::gearRatioNow() {
    if (m_GearNum >= 0 && m_GearNum < int(gearRatio.size())) return gearRatio[m_GearNum];
    // A short table would read past its end; drive on the highest ratio given (1 if none).
    if (!warnedGears_) {
        eng::logError("CarController on \"" + gameObject().path() + "\": gearRatio needs " +
                      std::to_string(NoOfGears) + " entries, has " + std::to_string(gearRatio.size()));
        warnedGears_ = true;
    }
    return gearRatio.empty() ? 1.f : gearRatio.back();
}

float CarController::reverseTorqueShare() const {
    float factor;
    switch (m_SpeedType) {
    case SpeedType::MPH: factor = kMph; break;
    case SpeedType::KPH: factor = kKph; break;
    default: return 1;
    }
    if (!m_Rigidbody || !(m_ReverseTopspeed > 0)) return 1;
    // Projecting on the forward axis makes this negative when rolling forwards, which the clamp
    // below turns into a full share.
    float backwards = -glm::dot(m_Rigidbody->velocity(), transform().forward()) * factor;
    // With the limit at 7.456 the fade starts near 5.96. At 6.71 the share is (7.456 - 6.71) /
    // 1.491, about 0.5, and at or past the limit it is 0.
    return eng::mathf::clamp01((m_ReverseTopspeed - backwards) / (0.2f * m_ReverseTopspeed));
}

// Sets forward thrust on the driven wheels first; the loop at the end then overrides it for
// reversing or coasting. Reversing turns all four wheels whatever the drive type.
void CarController::applyDrive(float accel, float footbrake) {
    float g = gearRatioNow();
    const float reverseFade = footbrake > 0 ? reverseTorqueShare() : 1.f;
    switch (m_CarDriveType) {
    case CarDriveType::FourWheelDrive: {
        // The torque is split over the driven wheels: 1400 at full throttle and ratio 1 gives 350
        // on each of four, or 700 on each of two in the other drive types.
        float thrust = accel * (m_CurrentTorque * 0.25f) * g;
        for (int i = 0; i < 4; ++i)
            if (auto* w = wheel(i)) w->motorTorque = thrust;
        break;
    }
    case CarDriveType::FrontWheelDrive:
    case CarDriveType::RearWheelDrive: {
        float thrust = m_CurrentTorque * 0.5f * accel * g;
        int first = m_CarDriveType == CarDriveType::FrontWheelDrive ? 0 : 2;
        for (int i = first; i < first + 2; ++i)
            if (auto* w = wheel(i)) w->motorTorque = thrust;
        break;
    }
    default:
        break;
    }
    for (int i = 0; i < 4; ++i) {
        auto* w = wheel(i);
        if (!w) continue;
        if (footbrake > 0) {
            w->brakeTorque = 0;
            w->motorTorque = -(ReverseTorque * footbrake) * reverseFade;
        } else {
            // Also stops wheels outside the driven pair, which get no thrust above but may still
            // hold torque from reversing.
            if (accel == 0) w->motorTorque = 0;
            // Move passes 0 when not reversing, so this product is 0 and lifts any brake torque
            // left by a parked vehicle or the handbrake.
            w->brakeTorque = m_BrakeTorque * footbrake;
        }
    }
}

void CarController::capSpeed() {
    if (!m_Rigidbody) return;
    float factor;
    switch (m_SpeedType) {
    case SpeedType::MPH: factor = kMph; break;
    case SpeedType::KPH: factor = kKph; break;
    default: return;
    }
    eng::vec3 v = m_Rigidbody->velocity();
    float speed = glm::length(v);
    // Keeps the direction and shortens the velocity to the limit, converted back to metres per
    // second: 200 mph becomes about 89.4. The test for speed above 0 protects the division.
    if (speed > 0 && speed * factor > m_Topspeed) m_Rigidbody->setVelocity(v / speed * (m_Topspeed / factor));
}

// Places the speed within the current gear's band. In gear 1 of 5, at 60 mph of 200, t is 0.3 in
// the band 0.2 to 0.4, so the target is 0.5. With m_RevRangeBoundary at 1 the revolutions range
// from 0.36 to 1, and a settled factor of 0.5 gives Revs 0.68.
void CarController::calculateRevs() {
    float gears = float(NoOfGears);
    float band = 1.f / gears;
    float low = band * m_GearNum, high = band * (m_GearNum + 1);
    float max = MaxSpeed();
    float t = max != 0 ? std::fabs(CurrentSpeed() / max) : 0.f;
    float target = eng::mathf::inverseLerp(low, high, t);
    // Eases towards the target, so a gear change doesn't make the revolutions jump within one
    // frame.
    m_GearFactor = eng::mathf::lerp(m_GearFactor, target, time().deltaTime * 5.f);
    float n = m_GearNum / gears;
    float rangeMin = ULerp(0, m_RevRangeBoundary, CurveFactor(n));
    float rangeMax = ULerp(m_RevRangeBoundary, 1, n);
    Revs = ULerp(rangeMin, rangeMax, m_GearFactor);
}

void CarController::addDownForce() {
    auto* w0 = wheel(0);
    auto* body = w0 ? w0->attachedRigidbody() : nullptr;
    if (!body) return;
    // Pushes along the vehicle's own down axis and grows with speed: m_Downforce 100 at 10 m/s
    // gives a force of 1000.
    body->addForce(-transform().up() * m_Downforce * glm::length(body->velocity()));
}

// One step of 10 per call. The torque can slip just below zero, since the test allows 0, but the
// next call then takes the other branch and raises it; EngineTorque is the ceiling.
void CarController::adjustTorque(float forwardSlip) {
    if (forwardSlip >= m_SlipLimit && m_CurrentTorque >= 0)
        m_CurrentTorque -= 10;
    else
        m_CurrentTorque = std::min(m_CurrentTorque + 10, EngineTorque);
}

void CarController::tractionControl() {
    // An unknown drive type leaves this range empty, so the torque isn't adjusted.
    int first = 0, last = -1;
    switch (m_CarDriveType) {
    case CarDriveType::FourWheelDrive: first = 0, last = 3; break;
    case CarDriveType::FrontWheelDrive: first = 0, last = 1; break;
    case CarDriveType::RearWheelDrive: first = 2, last = 3; break;
    default: break;
    }
    for (int i = first; i <= last; ++i) {
        eng::WheelHit hit;
        if (auto* w = wheel(i)) w->getGroundHit(hit);
        // The wheels share one m_CurrentTorque, so a frame can move it by up to 40 with four
        // driven wheels and by 20 with two.
        adjustTorque(hit.forwardSlip);
    }
}

void CarController::kinematic() {
    if (auto* box = gameObject().getComponent<eng::BoxCollider>()) box->setEnabled(false);
    if (auto* body = gameObject().getComponent<eng::Rigidbody>()) body->setKinematic(true);
}

void CarController::setEngineVolume(float v) {
    // The source doesn't exist until CarAudio::start has run; before that the request is dropped.
    if (audioCar && audioCar->audioSource) audioCar->audioSource->volume = v;
}

// Compares speed with equal bands of the top speed. With 5 gears and a limit of 200, gear 0 ends
// at 40 mph, gear 1 covers 40 to 80, and so on; a speed exactly on an edge changes nothing.
eng::Routine CarController::GearChanging() {
    for (;;) {
        // Waiting at the head of the loop means that a pass cut short by Reversng still yields;
        // without it the loop would spin for good.
        co_await eng::waitSeconds(0.01f);
        if (Reversng) continue;
        float max = MaxSpeed();
        float f = max != 0 ? std::fabs(CurrentSpeed() / max) : 0.f;
        float band = 1.f / NoOfGears;
        float up = band * (m_GearNum + 1);
        if (m_GearNum >= 1 && f < band * m_GearNum) {
            setEngineVolume(0.7f);
            co_await eng::waitSeconds(0.01f);
            setEngineVolume(1);
            --m_GearNum;
        }
        // Uses the speed share and upper edge measured before the waits, so a pass that has just
        // shifted down cannot shift up as well.
        if (f > up && m_GearNum < NoOfGears - 1) {
            setEngineVolume(0.3f);
            if (anim) anim->setBool("Gear", true);
            co_await eng::waitSeconds(0.01f);
            setEngineVolume(1);
            if (anim) anim->setBool("Gear", false);
            // The number changes after the pause, so a Move during the pause still uses the old
            // gear's ratio.
            ++m_GearNum;
        }
    }
}

// ---- CarAudio ------------------------------------------------------------------------------

void CarAudio::start() {
    m_CarController = gameObject().getComponent<CarController>();
    auto* src = gameObject().addComponent<eng::AudioSource>();
    // Playback is started by hand below, once the clip and the loop flag are in place.
    src->playOnAwake = false;
    src->clip = EngineSound;
    src->loop = true;
    src->play();
    audioSource = src;
    isGarage = contains(world().activeSceneName(), "Garage");
}

void CarAudio::update() {
    if (!audioSource) return;
    float revs = m_CarController ? m_CarController->Revs : 0.f;
    // The cap applies before the multiplier. With Revs 0.68 and limits 1 and 6 the pitch is 0.32 +
    // 4.08 = 4.4, and a multiplier of 2 would take it to 8.8, above PitchMax.
    audioSource->pitch = std::min(PitchMax, ULerp(PitchMin, PitchMax, revs)) * pitchMultiplier;
}

void CarAudio::onCollisionEnter(const eng::Collision& collision) {
    // An impact during a playing crash sound doesn't restart it, and a speed exactly equal to
    // crashVelocity stays silent.
    if (glm::length(collision.relativeVelocity) > crashVelocity && crashSound && !crashSound->isPlaying() &&
        !isGarage)
        crashSound->play();
}

// ---- registration ----------------------------------------------------------------------------

void registerCarController(eng::TypeRegistry& r) {
    // The strings repeat the members' spelling, odd ones such as Reversng and reverseAlram
    // included.
    r.add<CarController>("CarController", [](auto& t) {
        t.field("canControll", &CarController::canControll);
        t.field("m_CarDriveType", &CarController::m_CarDriveType);
        t.field("Wheel_Colliders", &CarController::Wheel_Colliders);
        t.field("Wheel_Transforms", &CarController::Wheel_Transforms);
        t.field("CentreOfMass", &CarController::CentreOfMass);
        t.field("MaximumSteerAngle", &CarController::MaximumSteerAngle);
        t.field("MaxSteerInput", &CarController::MaxSteerInput);
        t.field("m_SteerHelper", &CarController::m_SteerHelper);
        t.field("EngineTorque", &CarController::EngineTorque);
        t.field("ReverseTorque", &CarController::ReverseTorque);
        t.field("HandbrakeTorque", &CarController::HandbrakeTorque);
        t.field("m_Downforce", &CarController::m_Downforce);
        t.field("m_SpeedType", &CarController::m_SpeedType);
        t.field("m_Topspeed", &CarController::m_Topspeed);
        t.field("m_ReverseTopspeed", &CarController::m_ReverseTopspeed);
        // Registered as static: a value set through one vehicle changes the gear count for the
        // others too.
        t.staticField("NoOfGears", &CarController::NoOfGears);
        t.field("GearShiftDelay", &CarController::GearShiftDelay);
        t.field("m_RevRangeBoundary", &CarController::m_RevRangeBoundary);
        t.field("m_SlipLimit", &CarController::m_SlipLimit);
        t.field("m_BrakeTorque", &CarController::m_BrakeTorque);
        t.field("m_TopspeedTemp", &CarController::m_TopspeedTemp);
        t.field("m_WheelMeshLocalRotations", &CarController::m_WheelMeshLocalRotations);
        t.field("m_Prevpos", &CarController::m_Prevpos);
        t.field("m_Pos", &CarController::m_Pos);
        t.field("m_SteerAngle", &CarController::m_SteerAngle);
        t.field("m_GearNum", &CarController::m_GearNum);
        t.field("m_GearFactor", &CarController::m_GearFactor);
        t.field("m_OldRotation", &CarController::m_OldRotation);
        t.field("m_CurrentTorque", &CarController::m_CurrentTorque);
        t.field("m_Rigidbody", &CarController::m_Rigidbody);
        t.field("Skidding", &CarController::Skidding);
        t.field("BrakeInput", &CarController::BrakeInput);
        t.field("Revs", &CarController::Revs);
        t.field("AccelInput", &CarController::AccelInput);
        t.field("backLights", &CarController::backLights);
        t.field("_backlight", &CarController::_backlight);
        t.field("carBackLightMaterial", &CarController::carBackLightMaterial);
        t.field("SteeringWheelTransform", &CarController::SteeringWheelTransform);
        t.field("gearRatio", &CarController::gearRatio);
        t.field("anim", &CarController::anim);
        t.field("GarageSceneName", &CarController::GarageSceneName);
        t.field("helper", &CarController::helper);
        t.field("nightLights", &CarController::nightLights);
        t.field("reverseAlram", &CarController::reverseAlram);
        t.field("Reversng", &CarController::Reversng);
        t.field("audioCar", &CarController::audioCar);
        t.op("kinematic", &CarController::kinematic);
    });
    r.add<CarAudio>("CarAudio", [](auto& t) {
        t.field("EngineSound", &CarAudio::EngineSound);
        t.field("reverseAlarm", &CarAudio::reverseAlarm);
        t.field("pitchMultiplier", &CarAudio::pitchMultiplier);
        t.field("PitchMin", &CarAudio::PitchMin);
        t.field("PitchMax", &CarAudio::PitchMax);
        t.field("audioSource", &CarAudio::audioSource);
        t.field("m_CarController", &CarAudio::m_CarController);
        t.field("crashVelocity", &CarAudio::crashVelocity);
        t.field("crashSound", &CarAudio::crashSound);
        t.field("isGarage", &CarAudio::isGarage);
    });
}

}  // namespace game
