/*
 * Moves cameras in four ways and prepares a level's first frames. SmoothFollow's start routine
 * sets the screen size, has the level loaded a second time and finds the vehicle and its body,
 * without which update does nothing; update then eases heading and height separately and rebuilds
 * the position from them. SmoothFollow2 eases towards a point fixed to the vehicle, CameraFollow
 * uses smoothDamp with a velocity kept between frames, and CameraOrbit turns about a pivot while a
 * key is held.
 */
#include "game/cameras/follow_cameras.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/cameras/camera_common.h"
#include "game/state/keys.h"
#include "game/state/store.h"

namespace game {

// ---- SmoothFollow ---------------------------------------------------------------------------

eng::Ref<SmoothFollow> SmoothFollow::instance;

// The rate rises with speed and reaches its full 3 at 40 / 3, about 13.3 m/s; at 5 m/s it is 3 *
// 0.375 = 1.125. At rest it is 0, so the heading holds still.
float SmoothFollow::headingRate(float metresPerSecond) {
    return 3.f * eng::mathf::clamp01(metresPerSecond * 3.f / 40.f);
}

// An unlisted value returns false and leaves width and height untouched, so the caller leaves the
// screen as it is.
bool SmoothFollow::resolutionSize(int saved, int& width, int& height) {
    switch (saved) {
        case 506: width = 900, height = 506; return true;
        case 720: width = 1280, height = 720; return true;
        case 1080: width = 1920, height = 1080; return true;
        default: return false;
    }
}

void SmoothFollow::start() { startRoutine(startUp()); }

void SmoothFollow::hideUntilReloaded(eng::World& w) {
    // Objects whose root survives loads are left alone: the reload does not build them anew, so it
    // would not bring them back enabled.
    auto doomed = [](eng::Component& c) { return !c.transform().root().gameObject().survivesLoads(); };
    for (eng::Camera* c : w.findAll<eng::Camera>())
        if (doomed(*c)) c->setEnabled(false);
    for (eng::ui::Canvas* c : w.findAll<eng::ui::Canvas>())
        if (doomed(*c)) c->setEnabled(false);
}

eng::Routine SmoothFollow::startUp() {
    instance = this;
    eng::World& w = world();
    eng::Prefs& store = prefsOf(w);

    int width = 0, height = 0;
    if (resolutionSize(store.getInt(keys::kResolution), width, height)) {
        // Only a phone's fixed full-screen size comes with a fixed aspect; a desktop window is
        // sized and the camera keeps following its viewport.
        auto* platform = w.service<eng::Platform>();
        if (platform) platform->requestScreenSize("resolution", width, height);
        if (platform && platform->phone)
            if (auto* camera = gameObject().getComponent<eng::Camera>()) camera->setAspect(1.7777778f);
    }

    // Every entry into the level loads it twice: the first pass marks the store and reloads.
    // The reload is asked for in the level's very first frame, and that frame draws nothing, so
    // the player sees one wait that ends in the playable level rather than a flash of it between
    // two loads (and the frame costs no drawing).
    if (store.getInt(keys::kLoaded) != keys::kLoadedOnce) {
        if (!w.activeSceneName().empty()) {
            w.loadScene(w.activeSceneName());
            hideUntilReloaded(w);
        }
        store.setInt(keys::kLoaded, keys::kLoadedOnce);
    } else {
        // The second pass finds the once mark and replaces it, so the next entry into a level
        // takes the reload branch again.
        store.setInt(keys::kLoaded, keys::kLoadedDone);
    }

    co_await eng::endOfFrame();

    // Starting from no rotation, the self-space turn below gives the camera the vehicle's own
    // angles, whatever the scene had set.
    transform().setRotation(eng::quat(1, 0, 0, 0));
    eng::GameObject* vehicle = cam::findVehicle(w);
    target = vehicle;
    CarRigidBody = vehicle ? vehicle->getComponent<eng::Rigidbody>() : nullptr;
    // Takes the present count, so that moves made before this point do not look like a new
    // teleport to update.
    if (CarRigidBody) teleports_ = CarRigidBody->teleports();
    if (vehicle) transform().rotate(vehicle->transform().eulerAngles(), eng::Space::Self);
    startingRotation = transform().rotation();
}

void SmoothFollow::update() {
    if (!target || !CarRigidBody) return;
    const float dt = time().deltaTime;
    eng::Transform& vehicle = target->transform();
    eng::Transform& me = transform();

    const float wantedAngle = vehicle.eulerAngles().y;
    // Only the vehicle's yaw turns the offset, so pitch and roll do not swing the point the camera
    // aims at.
    const eng::vec3 wantedPosition = vehicle.position() + eng::angleAxis(wantedAngle, eng::kUp) * offset;
    const float wantedHeight = wantedPosition.y + height;

    float currentAngle = me.eulerAngles().y;
    float currentHeight = me.position().y;

    rotationDamping = headingRate(glm::length(CarRigidBody->velocity()));
    // The product is the share of the gap closed this frame: at a rate of 3 and 0.02 s, 6 percent.
    currentAngle = eng::mathf::lerpAngle(currentAngle, wantedAngle, rotationDamping * dt);
    currentHeight = eng::mathf::lerp(currentHeight, wantedHeight, heightDamping * dt);
    if (CarRigidBody->teleports() != teleports_) {
        // Set down elsewhere (at rest, where the heading would never blend): seat the camera
        // behind it at once rather than swing round from where it was.
        teleports_ = CarRigidBody->teleports();
        currentAngle = wantedAngle;
        currentHeight = wantedHeight;
    }

    // Stands distance behind the aim point along the eased heading. The eased height then replaces
    // this one, and the camera is aimed last, as the aim depends on where it stands.
    eng::vec3 p = wantedPosition - eng::angleAxis(currentAngle, eng::kUp) * eng::kForward * distance;
    p.y = currentHeight;
    me.setPosition(p);
    me.lookAt(wantedPosition);
}

void SmoothFollow::Rotate(float rotationAmount) { startRoutine(rotateTo(rotationAmount)); }

eng::Routine SmoothFollow::rotateTo(float rotationAmount) {
    // Measured from startingRotation, not from the present rotation, so repeated calls with the
    // same amount end at the same place and do not add up.
    const eng::quat finalRotation = eng::angleAxis(rotationAmount, eng::kUp) * startingRotation;
    while (!cam::sameRotation(transform().rotation(), finalRotation)) {
        transform().setRotation(cam::nlerp(transform().rotation(), finalRotation, time().deltaTime * speed));
        co_await eng::nextFrame();
    }
    transform().setRotation(finalRotation);
    // Ends every routine of this component, another turn still running included.
    stopAllRoutines();
}

// ---- SmoothFollow2 --------------------------------------------------------------------------

void SmoothFollow2::start() { target = cam::findVehicle(world()); }

void SmoothFollow2::update() {
    if (!target) return;  // nothing to trail this frame
    const float dt = time().deltaTime;
    eng::Transform& vehicle = target->transform();
    eng::Transform& me = transform();

    // A point in the vehicle's own space, so it tilts with the vehicle.
    const eng::vec3 wanted = vehicle.transformPoint({0, height, followBehind ? -distance : distance});
    me.setPosition(eng::lerp(me.position(), wanted, dt * damping));

    if (smoothRotation) {
        eng::quat wantedRotation = eng::lookRotation(vehicle.position() - me.position(), vehicle.up());
        me.setRotation(eng::slerp(me.rotation(), wantedRotation, dt * rotationDamping));
    } else {
        me.lookAt(vehicle.position(), vehicle.up());
    }
}

// ---- CameraFollow ---------------------------------------------------------------------------

eng::vec3 smoothDamp(const eng::vec3& current, const eng::vec3& targetIn, eng::vec3& velocity,
                     float smoothTime, float deltaTime) {
    // CameraFollow passes a smooth time multiplied by the frame time, which is 0 when time stands
    // still. The floor keeps the division below finite, and the position then stays as it was.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates e to the power -x: at x = 1 it gives 1 / 2.715 = 0.3683 against 0.3679.
    const float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const eng::vec3 change = current - targetIn;
    const eng::vec3 temp = (velocity + omega * change) * deltaTime;
    // velocity belongs to the caller and carries the motion into the next call, so each follower
    // needs its own.
    velocity = (velocity - omega * temp) * decay;
    eng::vec3 out = targetIn + (change + temp) * decay;
    // Never overshoot the target.
    if (glm::dot(targetIn - current, out - targetIn) > 0.f) {
        // The product above is positive when the result lies beyond the target: going from 0 to 10
        // with a result of 10.4 it is 10 * 0.4 = 4. The velocity is dropped too, or it would push
        // past the target in the next call.
        out = targetIn;
        velocity = eng::vec3(0);
    }
    return out;
}

void CameraFollow::lateUpdate() {
    if (!player) return;
    const float dt = time().deltaTime;
    const eng::vec3 desired = player->transform().position() + offset;
    transform().setPosition(smoothDamp(transform().position(), desired, velocity, smoothSpeed * dt, dt));
}

// ---- CameraOrbit ----------------------------------------------------------------------------

void CameraOrbit::lateUpdate() {
    if (!cameraJig) return;
    const eng::Input& in = cam::inputOf(world());
    const float step = rotateSpeed * time().deltaTime;
    const eng::vec3 pivot = cameraJig->transform().position();
    // Both keys held turn it by equal steps in opposite directions, which cancel out.
    if (in.getKey("E")) transform().rotateAround(pivot, eng::kUp, step);
    if (in.getKey("Q")) transform().rotateAround(pivot, -eng::kUp, step);
}

// The strings are the names scenes use, so renaming a member must leave its string alone.
// SmoothFollow's target, CarRigidBody and startingRotation are registered too, but its start
// routine sets them anew, and update overwrites rotationDamping.
void registerFollowCameraTypes(eng::TypeRegistry& r) {
    r.add<SmoothFollow>("SmoothFollow", [](auto& t) {
        t.field("target", &SmoothFollow::target);
        t.field("distance", &SmoothFollow::distance);
        t.field("height", &SmoothFollow::height);
        t.field("heightDamping", &SmoothFollow::heightDamping);
        t.field("rotationDamping", &SmoothFollow::rotationDamping);
        t.field("offset", &SmoothFollow::offset);
        t.field("CarRigidBody", &SmoothFollow::CarRigidBody);
        t.field("startingRotation", &SmoothFollow::startingRotation);
        t.field("speed", &SmoothFollow::speed);
        t.op("Rotate", &SmoothFollow::Rotate);
    });
    r.add<SmoothFollow2>("SmoothFollow2", [](auto& t) {
        t.field("target", &SmoothFollow2::target);
        t.field("distance", &SmoothFollow2::distance);
        t.field("height", &SmoothFollow2::height);
        t.field("damping", &SmoothFollow2::damping);
        t.field("smoothRotation", &SmoothFollow2::smoothRotation);
        t.field("followBehind", &SmoothFollow2::followBehind);
        t.field("rotationDamping", &SmoothFollow2::rotationDamping);
    });
    r.add<CameraFollow>("CameraFollow", [](auto& t) {
        t.field("player", &CameraFollow::player);
        t.field("smoothSpeed", &CameraFollow::smoothSpeed);
        t.field("offset", &CameraFollow::offset);
        t.field("velocity", &CameraFollow::velocity);
    });
    r.add<CameraOrbit>("CameraOrbit", [](auto& t) {
        t.field("cameraJig", &CameraOrbit::cameraJig);
        t.field("rotateSpeed", &CameraOrbit::rotateSpeed);
    });
}

}  // namespace game
