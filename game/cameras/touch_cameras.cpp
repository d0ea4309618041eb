/*
 * Turns finger, mouse and wheel input into an orbit about the vehicle and moves the camera object
 * onto it. The shared steps on TouchOrbitCamera keep yaw, pitch and distance between frames: the
 * input steps change them, then orbitPose turns them into a rotation and a position. One camera
 * eases towards that pose over time, while the other two go through dragStep and respond only
 * while their canDrag flag is set. Separate switch components find those cameras by tag and set
 * the flag. Yaw and pitch have to be taken from the scene's pose before the first update, or the
 * view would jump.
 */
#include "game/cameras/touch_cameras.h"

#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/render/render.h"
#include "game/cameras/camera_common.h"
#include "game/state/keys.h"
#include "game/state/store.h"

namespace game {

// ---- shared orbit steps ---------------------------------------------------------------------

float TouchOrbitCamera::ClampAngle(float angle, float min, float max) { return cam::clampAngle(angle, min, max); }

// The names cross over: x holds the turn about the vertical axis (euler y) and y the tilt (euler
// x). The tilt is not limited here; orbitPose does that on its first run.
void TouchOrbitCamera::takePose() {
    eng::vec3 e = transform().eulerAngles();
    x = e.y;
    y = e.x;
    cam::freezeRotation(gameObject());
}

bool TouchOrbitCamera::hasCamera() const { return gameObject().getComponent<eng::Camera>() != nullptr; }

void TouchOrbitCamera::scrollZoom(const eng::Input& in) {
    // The step is proportional to the current distance, so zooming is finer close in: an axis
    // value of 0.1 takes 1.0 to 1.1, while 1.5 would become 1.65 and is held at a maxDistance of
    // 1.5.
    distance += in.getAxis("Mouse ScrollWheel") * distance;
    distance = eng::mathf::clamp(distance, minDistance, maxDistance);
}

void TouchOrbitCamera::fingerOrbit(const eng::Input& in) {
    // A resting finger, or a second one touching down, leaves both the angles and the stored touch
    // as they were.
    if (in.touchCount() != 1 || in.touches()[0].phase != eng::TouchPhase::Moved) return;
    touch = in.touches()[0];
    // With xSpeed 175, a movement of 10 adds 10 * 175 * 0.02 = 35 degrees of yaw.
    x += touch.deltaPosition.x * xSpeed * 0.02f;
    y -= touch.deltaPosition.y * ySpeed * 0.02f;
}

void TouchOrbitCamera::pinch(const eng::Input& in) {
    if (in.touchCount() < 2) return;
    const eng::Touch& a = in.touches()[0];
    const eng::Touch& b = in.touches()[1];
    if (a.phase != eng::TouchPhase::Moved && b.phase != eng::TouchPhase::Moved) return;
    curDist = glm::length(a.position - b.position);
    // The difference of the two movements, so fingers sliding together in parallel give 0 and do
    // not zoom.
    const float d = glm::length(a.deltaPosition - b.deltaPosition);
    // The spacing only picks the direction; the amount comes from d. An unchanged spacing counts
    // as closing.
    if (curDist > lastDist) distance += d * pinchSpeed / 10.f;
    else distance -= d * pinchSpeed / 10.f;
    lastDist = curDist;
}

// Needs a target, so callers check it first. The limited pitch is written back to y, so dragging
// past a limit does not build up: with a limit of 80, 95 becomes 80 and the next drag back takes
// effect at once.
void TouchOrbitCamera::orbitPose(eng::quat& rotation, eng::vec3& position) {
    y = ClampAngle(y, float(yMinLimit), float(yMaxLimit));
    rotation = eng::eulerToQuat({y, x, 0});
    // Starts the distance straight behind the vehicle, then swings that offset round by the
    // rotation, which leaves the camera facing the target's origin.
    position = rotation * eng::vec3(0, 0, -distance) + target->transform().position();
}

// The zoom limits are applied in scrollZoom, before pinch, so a pinch can carry the distance past
// them for this frame and the next call pulls it back.
void TouchOrbitCamera::dragStep(const eng::Input& in) {
    scrollZoom(in);
    fingerOrbit(in);
    pinch(in);
    if (in.touchCount() == 2) {
        x += in.getAxis("Mouse X") * xSpeed * 0.02f;
        y -= in.getAxis("Mouse Y") * ySpeed * 0.02f;
    }
    eng::quat rotation;
    eng::vec3 position;
    orbitPose(rotation, position);
    // The blend factor is the speed itself: 1 or more places the camera at once, 0 holds it.
    transform().setPosition(eng::lerp(transform().position(), position, float(cameraSpeed)));
    // Set outright, whatever cameraSpeed is; only the position is blended.
    transform().setRotation(rotation);
}

// ---- CameraMovement -------------------------------------------------------------------------

void CameraMovement::start() { takePose(); }

// Looked up again each physics step, so a replaced vehicle is picked up; until one is found,
// update leaves the camera where it is.
void CameraMovement::fixedUpdate() { target = cam::findVehicle(world()); }

void CameraMovement::update() {
    if (!target || !hasCamera()) return;
    const eng::Input& in = cam::inputOf(world());
    const float dt = time().deltaTime;
    scrollZoom(in);
    fingerOrbit(in);
    if (in.getMouseButton(0)) {
        x += in.getAxis("Mouse X") * xSpeed * 0.02f;
        y -= in.getAxis("Mouse Y") * ySpeed * 0.02f;
    }
    eng::quat rotation;
    eng::vec3 position;
    orbitPose(rotation, position);
    // The blend grows with frame time: at cameraSpeed 5 and a 0.02 s frame, the camera covers a
    // tenth of the remaining gap.
    transform().setPosition(eng::lerp(transform().position(), position, dt * float(cameraSpeed)));
    transform().setRotation(eng::slerp(transform().rotation(), rotation, dt * float(cameraSpeed)));
}

// ---- CameraMove and its switch --------------------------------------------------------------

void CameraMove::start() { startRoutine(startUp()); }

// The pose is read before the wait, and the vehicle is looked up once after it. Until then a
// target not set by the scene is null and update does nothing.
eng::Routine CameraMove::startUp() {
    takePose();
    co_await eng::waitSeconds(0.3f);
    target = cam::findVehicle(world());
}

void CameraMove::update() {
    // With canDrag off the camera also stops following a moving vehicle, since the whole step is
    // skipped.
    if (!canDrag || !target || !hasCamera()) return;
    dragStep(cam::inputOf(world()));
}

void DragCamera::start() { startRoutine(startUp()); }

// Waits for the end of the frame, then replaces whatever cm held, with null if the tagged object
// or its CameraMove is not found.
eng::Routine DragCamera::startUp() {
    co_await eng::endOfFrame();
    eng::GameObject* go = world().findWithTag("Kestrom_Camera");
    cm = go ? go->getComponent<CameraMove>() : nullptr;
}

void DragCamera::EnableDrag(bool state) {
    // Without a camera the request is dropped, not remembered for when one is found.
    if (cm) cm->canDrag = state;
}

// ---- the showroom camera --------------------------------------------------------------------

void CameraMove_Menu::start() { startRoutine(startUp()); }

eng::Routine CameraMove_Menu::startUp() {
    // Applies the stored choice before anything waits, so the quality is set from the start.
    cam::applyGraphics(gameObject(), prefsOf(world()).getInt(keys::kGraphics));
    takePose();
    co_await eng::waitSeconds(0.3f);
    target = cam::findVehicle(world());
    // Brings a distance written by the scene into range before any drag.
    distance = eng::mathf::clamp(distance, minDistance, maxDistance);
}

void CameraMove_Menu::update() {
    // Refreshed even while dragging is off, so target is current when canDrag turns on.
    target = cam::findVehicle(world());
    if (!canDrag || !target || !hasCamera()) return;
    dragStep(cam::inputOf(world()));
}

void CameraMove_Menu::OnNormal_Graphics() {
    // Applied at once and also stored, so startUp picks the same quality next time; 0 is normal
    // and 1 is high.
    cam::applyGraphics(gameObject(), 0);
    prefsOf(world()).setInt(keys::kGraphics, 0);
}

void CameraMove_Menu::OnHigh_Graphics() {
    cam::applyGraphics(gameObject(), 1);
    prefsOf(world()).setInt(keys::kGraphics, 1);
}

void DragCamera_Menu::start() { startRoutine(startUp()); }

eng::Routine DragCamera_Menu::startUp() {
    co_await eng::endOfFrame();
    lookUp();
}

void DragCamera_Menu::fixedUpdate() { lookUp(); }

// Clears cm when the tagged object or its component is gone, so EnableDrag never acts on a stale
// camera. A newly found camera keeps its own canDrag until EnableDrag is called again.
void DragCamera_Menu::lookUp() {
    eng::GameObject* go = world().findWithTag("MainCamera");
    cm = go ? go->getComponent<CameraMove_Menu>() : nullptr;
}

void DragCamera_Menu::EnableDrag(bool state) {
    if (cm) cm->canDrag = state;
}

// ---- registration ---------------------------------------------------------------------------

namespace {

// The shared fields are declared on the base class; the registry wants them as members of T.
template <class T, class F>
F T::*member(F TouchOrbitCamera::*m) {
    // Converts a base member pointer to one on T, which compiles only when T derives from
    // TouchOrbitCamera.
    return static_cast<F T::*>(m);
}

// One list for the three orbit cameras, so a field added to the base needs registering only here.
// Scene values for x and y do not last: takePose overwrites them at start.
template <class T, class Builder>
void orbitFields(Builder& t) {
    t.field("target", member<T>(&TouchOrbitCamera::target));
    t.field("distance", member<T>(&TouchOrbitCamera::distance));
    t.field("cameraSpeed", member<T>(&TouchOrbitCamera::cameraSpeed));
    t.field("xSpeed", member<T>(&TouchOrbitCamera::xSpeed));
    t.field("ySpeed", member<T>(&TouchOrbitCamera::ySpeed));
    t.field("pinchSpeed", member<T>(&TouchOrbitCamera::pinchSpeed));
    t.field("lastDist", member<T>(&TouchOrbitCamera::lastDist));
    t.field("curDist", member<T>(&TouchOrbitCamera::curDist));
    t.field("yMinLimit", member<T>(&TouchOrbitCamera::yMinLimit));
    t.field("yMaxLimit", member<T>(&TouchOrbitCamera::yMaxLimit));
    t.field("minDistance", member<T>(&TouchOrbitCamera::minDistance));
    t.field("maxDistance", member<T>(&TouchOrbitCamera::maxDistance));
    t.field("x", member<T>(&TouchOrbitCamera::x));
    t.field("y", member<T>(&TouchOrbitCamera::y));
    t.field("touch", member<T>(&TouchOrbitCamera::touch));
}

}  // namespace

void registerTouchCameraTypes(eng::TypeRegistry& r) {
    // A touch record as a scene may write it (it is run-time state, so scenes rarely do).
    r.addStruct<eng::Touch>("Touch", [](auto& s) {
        s.field("fingerId", &eng::Touch::fingerId);
        s.field("position", &eng::Touch::position);
        s.field("deltaPosition", &eng::Touch::deltaPosition);
    });
    r.add<CameraMovement>("CameraMovement", [](auto& t) { orbitFields<CameraMovement>(t); });
    r.add<CameraMove>("CameraMove", [](auto& t) {
        orbitFields<CameraMove>(t);
        t.field("canDrag", &CameraMove::canDrag);
    });
    r.add<DragCamera>("DragCamera", [](auto& t) {
        t.field("cm", &DragCamera::cm);
        t.op("EnableDrag", &DragCamera::EnableDrag);
    });
    r.add<CameraMove_Menu>("CameraMove_Menu", [](auto& t) {
        orbitFields<CameraMove_Menu>(t);
        t.field("canDrag", &CameraMove_Menu::canDrag);
        t.op("OnNormal_Graphics", &CameraMove_Menu::OnNormal_Graphics);
        t.op("OnHigh_Graphics", &CameraMove_Menu::OnHigh_Graphics);
    });
    r.add<DragCamera_Menu>("DragCamera_Menu", [](auto& t) {
        t.field("cm", &DragCamera_Menu::cm);
        t.op("EnableDrag", &DragCamera_Menu::EnableDrag);
    });
}

}  // namespace game
