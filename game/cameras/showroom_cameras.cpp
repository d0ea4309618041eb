/*
 * Moves cameras from input: a routine glides one between preset points while its update() keeps it
 * aimed, and two orbiting cameras turn input into yaw, pitch and distance, then sit back from a
 * centre along their own view direction. The orbiters work in late steps and keep angles and
 * distances in fields, so each frame builds on the last. A separate component casts a ray from the
 * main camera through the pointer to find presses on its own object.
 */
#include "game/cameras/showroom_cameras.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/cameras/camera_common.h"

#include <cmath>
#include <string>

namespace game {

// ---- GarageCamera ---------------------------------------------------------------------------

void GarageCamera::start() { startRoutine(waitFirstFrame()); }

eng::Routine GarageCamera::waitFirstFrame() { co_await eng::endOfFrame(); }

void GarageCamera::update() {
    // The glide sets only the position, so the view keeps turning to the target while the camera
    // travels.
    if (target) transform().lookAt(target->transform().position());
    if (cam::inputOf(world()).getKeyDown("N")) NextTarget();
}

// Starts the glide but leaves targetPosition alone; the callers set it first. The range check also
// covers an empty preset list, for which NextTarget() asks for index 0.
void GarageCamera::moveTo(int preset) {
    if (preset < 0 || preset >= int(camPosition.size())) {
        eng::logWarn("GarageCamera: \"" + gameObject().path() + "\" has no preset " + std::to_string(preset));
        return;
    }
    startRoutine(MoveResource(&gameObject(), camPosition[preset], cameraMoveSpeed));
}

void GarageCamera::NextTarget() {
    // With 3 presets the index runs 0, 1, 2, 0. The cast to int matters for an empty list: it
    // gives -1, where the unsigned size minus 1 would wrap to a huge number.
    if (targetPosition < int(camPosition.size()) - 1) targetPosition++;
    else targetPosition = 0;
    moveTo(targetPosition);
}

void GarageCamera::DeActivateTarget() {
    // A second call finds the index already at 0 and starts no further glide.
    if (targetPosition != 1) return;
    targetPosition = 0;
    moveTo(0);
}

void GarageCamera::GoTarget(int number) {
    // Checked before the assignment as well as in moveTo(), so a bad number is never stored in
    // targetPosition.
    if (number < 0 || number >= int(camPosition.size())) {
        eng::logWarn("GarageCamera: GoTarget(" + std::to_string(number) + ") names no preset; ignored");
        return;
    }
    targetPosition = number;
    moveTo(number);
}

void GarageCamera::SetTarget(eng::GameObject* newTarget) { target = newTarget; }

// A linear glide: t grows by deltaTime * speed, so speed 0.5 takes two seconds. The start point is
// read once, so each position depends on t and not on where another move has put the object
// meanwhile.
eng::Routine GarageCamera::MoveResource(eng::Ref<eng::GameObject> resource, eng::vec3 endPosition, float speed) {
    if (!resource) co_return;
    const eng::vec3 from = resource->transform().position();
    float t = 0;
    while (t < 1.f) {
        t += time().deltaTime * speed;
        // The object may have gone while the routine waited for the next frame, so it is tested
        // again after every resume.
        if (!resource) co_return;
        // t can step past 1 (0.95 plus 0.1 gives 1.05), so the last step sets the exact end point.
        resource->transform().setPosition(t >= 1.f ? endPosition : eng::lerp(from, endPosition, t));
        co_await eng::nextFrame();
    }
}

// ---- DragMouseOrbit -------------------------------------------------------------------------

float DragMouseOrbit::ClampAngle(float angle, float min, float max) { return cam::clampAngle(angle, min, max); }

void DragMouseOrbit::start() {
    eng::vec3 e = transform().eulerAngles();
    // Taking over the camera's present angles lets the orbit go on from the view it starts with.
    rotationYAxis = e.y;
    rotationXAxis = e.x;
    cam::freezeRotation(gameObject());
}


bool DragMouseOrbit::blockedDistance(const eng::vec3& from, const eng::vec3& to, const eng::GameObject* ignore,
                                     float& hitDistance) const {
    // Without a physics service the line counts as clear, and hitDistance keeps the caller's
    // value.
    auto* physics = world().service<eng::PhysicsWorld>();
    return physics && cam::firstObstacle(*physics, from, to, ignore, &gameObject(), hitDistance);
}

void DragMouseOrbit::lateUpdate() {
    eng::GameObject* vehicle = cam::findVehicle(world());
    target = vehicle;
    if (!vehicle) return;
    const eng::Input& in = cam::inputOf(world());
    const float dt = time().deltaTime;

    if (in.touchCount() == 1 && in.touches()[0].phase == eng::TouchPhase::Moved) {
        touch = in.touches()[0];
        // The drag feeds the velocity, not the angle, which is what lets a flick carry on after
        // the finger lifts. A delta of 10 at xSpeed 20 adds 10 * 20 * 0.02 = 4 degrees per frame.
        velocityX += touch.deltaPosition.x * xSpeed * 0.02f;
        velocityY -= touch.deltaPosition.y * ySpeed * 0.02f;
    }
    rotationYAxis += velocityX;
    // The two minus signs cancel: a positive y drag lowers velocityY, and subtracting that raises
    // the pitch. Pitch is then clamped, while yaw turns freely.
    rotationXAxis -= velocityY;
    rotationXAxis = ClampAngle(rotationXAxis, yMinLimit, yMaxLimit);
    const eng::quat rot = eng::eulerToQuat({rotationXAxis, rotationYAxis, 0});

    distance = eng::mathf::clamp(distance - in.getAxis("Mouse ScrollWheel") * 5.f, distanceMin, distanceMax);

    const eng::vec3 centre = vehicle->transform().position();
    float blocked = 0;
    if (blockedDistance(centre, transform().position(), vehicle, blocked)) distance += blocked;

    transform().setRotation(rot);
    // The offset (0, 0, -distance) is turned by the new rotation, which puts the camera behind the
    // centre on its own line of sight, so it faces the vehicle.
    transform().setPosition(rot * eng::vec3(0, 0, -distance) + centre);

    // Each frame takes off the fraction dt * smoothTime: at 0.02 s and smoothTime 2 that is 4
    // percent, so 10 becomes 9.6. A larger smoothTime therefore stops the turn sooner.
    velocityX = eng::mathf::lerp(velocityX, 0.f, dt * smoothTime);
    velocityY = eng::mathf::lerp(velocityY, 0.f, dt * smoothTime);
}

// ---- CameraRotate ---------------------------------------------------------------------------

float CameraRotate::ClampAngle(float angle, float min, float max) { return cam::clampAngle(angle, min, max); }

// Runs from both start() and onEnable(), so enabling the camera again puts the distances back to
// averageDistance and takes the angles from its present rotation. A pivot made by an earlier call
// is kept, because targetObject is set by then.
void CameraRotate::Init() {
    eng::Transform& me = transform();
    if (!targetObject) {
        eng::GameObject* pivot = world().createObject("Cam Target");
        // Placed straight ahead at the orbit distance, so with no targetOffset the camera already
        // stands on its orbit.
        pivot->transform().setPosition(me.position() + me.forward() * averageDistance);
        targetObject = pivot;
    }
    currentDistance = desiredDistance = averageDistance;
    position = me.position();
    rotation = currentRotation = desiredRotation = me.rotation();
    xDeg = cam::angleBetween(eng::kRight, me.right());
    yDeg = cam::angleBetween(eng::kUp, me.up());
    position = targetObject->transform().position() - (rotation * eng::kForward * currentDistance + targetOffset);
}

void CameraRotate::lateUpdate() {
    if (!targetObject) return;
    const eng::Input& in = cam::inputOf(world());
    eng::Transform& me = transform();
    // These steps use the fixed 0.02 s rather than the frame time, as the showroom always has.
    constexpr float kStep = 0.02f;

    if (in.getMouseButton(2) && in.getKey("Left Alt") && in.getKey("Left Ctrl")) {
        // The step scales with the distance, so zooming slows down close to the pivot. At distance
        // 10 and zoomSpeed 40, an axis value of 1 moves 0.02 * 40 * 0.125 * 10 = 1.
        desiredDistance -= in.getAxis("Mouse Y") * kStep * float(zoomSpeed) * 0.125f * std::abs(desiredDistance);
    } else if (in.getMouseButton(0)) {
        xDeg += in.getAxis("Mouse X") * xSpeed * kStep;
        yDeg -= in.getAxis("Mouse Y") * ySpeed * kStep;
        yDeg = ClampAngle(yDeg, float(yMinLimit), float(yMaxLimit));
        desiredRotation = eng::eulerToQuat({yDeg, xDeg, 0});
        currentRotation = me.rotation();
        // Blends from the transform's actual rotation towards the wanted one, by 5 * 0.02 = 0.1
        // per frame at the default zoomDampening, so the view eases after the mouse.
        rotation = cam::nlerp(currentRotation, desiredRotation, zoomDampening * kStep);
        me.setRotation(rotation);
        // Clearing both makes the idle turn wait its full delay again and then build up from rest.
        idleTimer = 0;
        idleSmooth = 0;
    } else {
        idleTimer += kStep;
        if (idleTimer > rotateOnOff && rotateOnOff > 0) {
            // The turn fades in: the first step adds only 0.02 * 0.005 = 0.0001, and growth speeds
            // up as idleSmooth rises to its limit of 1. At that limit, xSpeed 200 turns 0.2
            // degrees per frame.
            idleSmooth = eng::mathf::clamp01(idleSmooth + (idleSmooth + kStep) * 0.005f);
            xDeg += xSpeed * 0.001f * idleSmooth;
        }
        yDeg = ClampAngle(yDeg, float(yMinLimit), float(yMaxLimit));
        desiredRotation = eng::eulerToQuat({yDeg, xDeg, 0});
        currentRotation = me.rotation();
        // Twice the blend used while dragging, so the view settles faster once the button is
        // released.
        rotation = cam::nlerp(currentRotation, desiredRotation, zoomDampening * kStep * 2.f);
        me.setRotation(rotation);
    }

    desiredDistance -= in.getAxis("Mouse ScrollWheel") * kStep * float(zoomSpeed) * std::abs(desiredDistance);
    // Comes after both the drag zoom and the wheel zoom, so the limits hold for either.
    desiredDistance = eng::mathf::clamp(desiredDistance, minDistance, maxDistance);
    // Covers a tenth of the remaining gap per frame at the default zoomDampening: from 5 towards
    // 10 it goes to 5.5, then 5.95.
    currentDistance = eng::mathf::lerp(currentDistance, desiredDistance, zoomDampening * kStep);
    // targetOffset is not turned with the camera: the orbit centre is the pivot minus the offset
    // in world axes, so an offset of y = -1 raises it by 1.
    position = targetObject->transform().position() - (rotation * eng::kForward * currentDistance + targetOffset);
    me.setPosition(position);
}

// ---- FocusOnMeScript ------------------------------------------------------------------------

bool FocusOnMeScript::pointerOverMe() const {
    eng::World& w = world();
    auto* physics = w.service<eng::PhysicsWorld>();
    eng::Camera* camera = eng::Camera::main(w);
    if (!physics || !camera) return false;
    const auto* platform = w.service<eng::Platform>();
    const float width = platform ? float(platform->screenWidth()) : 1280.f;
    const float height = platform ? float(platform->screenHeight()) : 720.f;
    // Both sizes are divisors below, so a window without area ends the test here.
    if (width <= 0 || height <= 0) return false;

    // The pointer's ray through the camera's view frustum.
    const eng::vec2 mouse = cam::inputOf(w).mousePosition();
    const eng::vec4& vp = camera->viewport;
    // Maps the pointer to -1..1 across the camera's viewport. In a full viewport 1280 wide, x =
    // 960 gives 0.75 and then 0.5, halfway from the centre to the right edge.
    const float nx = ((mouse.x / width - vp.x) / vp.z) * 2.f - 1.f;
    const float ny = ((mouse.y / height - vp.y) / vp.w) * 2.f - 1.f;
    const float tanHalf = std::tan(camera->fieldOfView * 0.5f * eng::kDeg2Rad);
    const eng::Transform& ct = camera->transform();
    // fieldOfView is used as the vertical angle, so the sideways part is widened by the aspect
    // ratio.
    const eng::vec3 dir = glm::normalize(ct.rotation() * eng::vec3(nx * tanHalf * camera->aspect, ny * tanHalf, 1.f));

    eng::RaycastHit hit;
    if (!physics->raycast(ct.position(), dir, hit, camera->farClip) || !hit.collider) return false;
    // A hit on a collider elsewhere in this object's tree counts too, not just one on the object
    // itself.
    return cam::inTree(&hit.collider->gameObject(), &gameObject());
}

void FocusOnMeScript::update() {
    // Pointer events come first in the frame, a press before the hover, as the engine's mouse
    // handlers of other games order them; then the double-click timer.
    if (pointerOverMe()) {
        // The first press finds isDoubleClick still false, and the hover call then sets it. In the
        // other order, with Fire1 on the same button, one press would pass for its own second
        // click.
        if (cam::inputOf(world()).getMouseButtonDown(0)) onPointerDown();
        onPointerOver();
    }
    if (isDoubleClick) timerForDoubleClick += time().deltaTime;
    // Once the delay is over the flag is cleared, so the next press counts as a first one again.
    if (timerForDoubleClick >= delay) {
        timerForDoubleClick = 0;
        isDoubleClick = false;
    }
}

void FocusOnMeScript::onPointerOver() {
    // Presses made while the flag is set do not restart the timer; the delay runs from the first.
    if (cam::inputOf(world()).getButtonDown("Fire1") && !isDoubleClick) {
        eng::logLine("Mouse clicked once");
        isDoubleClick = true;
    }
}

void FocusOnMeScript::onPointerDown() {
    if (isDoubleClick && timerForDoubleClick < delay) eng::logLine("ISWORKING!!!!");
}

void FocusOnMeScript::ddo() {
    click++;
    // Each press starts its own wait, and each wait clears the whole count. Presses at 0 s and 4 s
    // tint the button, then the count is set to 0 at 5 s and again at 9 s.
    startRoutine(ClickTime());
    if (click > 1) {
        auto* image = startbtn ? startbtn->getComponent<eng::ui::Image>() : nullptr;
        // Covers both an unset startbtn and one without an image.
        if (!image) {
            eng::logWarn("FocusOnMeScript: startbtn has no image to tint");
            return;
        }
        image->color = eng::colors::green;
        eng::logLine("changed!");
    }
}

eng::Routine FocusOnMeScript::ClickTime() {
    co_await eng::waitSeconds(5.f);
    click = 0;
}

// ---- registration ---------------------------------------------------------------------------

void registerShowroomCameraTypes(eng::TypeRegistry& r) {
    // The quoted names are given separately from the C++ identifiers, so renaming a member in code
    // does not by itself change its registered name.
    r.add<GarageCamera>("GarageCamera", [](auto& t) {
        t.field("target", &GarageCamera::target);
        t.field("camPosition", &GarageCamera::camPosition);
        t.field("cameraMoveSpeed", &GarageCamera::cameraMoveSpeed);
        t.field("targetPosition", &GarageCamera::targetPosition);
        t.op("NextTarget", &GarageCamera::NextTarget);
        t.op("DeActivateTarget", &GarageCamera::DeActivateTarget);
        t.op("GoTarget", &GarageCamera::GoTarget);
        t.op("SetTarget", &GarageCamera::SetTarget);
    });
    r.add<DragMouseOrbit>("DragMouseOrbit", [](auto& t) {
        t.field("target", &DragMouseOrbit::target);
        t.field("distance", &DragMouseOrbit::distance);
        t.field("xSpeed", &DragMouseOrbit::xSpeed);
        t.field("ySpeed", &DragMouseOrbit::ySpeed);
        t.field("yMinLimit", &DragMouseOrbit::yMinLimit);
        t.field("yMaxLimit", &DragMouseOrbit::yMaxLimit);
        t.field("distanceMin", &DragMouseOrbit::distanceMin);
        t.field("distanceMax", &DragMouseOrbit::distanceMax);
        t.field("smoothTime", &DragMouseOrbit::smoothTime);
        t.field("rotationYAxis", &DragMouseOrbit::rotationYAxis);
        t.field("rotationXAxis", &DragMouseOrbit::rotationXAxis);
        t.field("velocityX", &DragMouseOrbit::velocityX);
        t.field("velocityY", &DragMouseOrbit::velocityY);
        t.field("touch", &DragMouseOrbit::touch);
    });
    r.add<CameraRotate>("CameraRotate", [](auto& t) {
        t.field("targetObject", &CameraRotate::targetObject);
        t.field("targetOffset", &CameraRotate::targetOffset);
        t.field("averageDistance", &CameraRotate::averageDistance);
        t.field("maxDistance", &CameraRotate::maxDistance);
        t.field("minDistance", &CameraRotate::minDistance);
        t.field("xSpeed", &CameraRotate::xSpeed);
        t.field("ySpeed", &CameraRotate::ySpeed);
        t.field("yMinLimit", &CameraRotate::yMinLimit);
        t.field("yMaxLimit", &CameraRotate::yMaxLimit);
        t.field("zoomSpeed", &CameraRotate::zoomSpeed);
        t.field("zoomDampening", &CameraRotate::zoomDampening);
        t.field("rotateOnOff", &CameraRotate::rotateOnOff);
        t.field("xDeg", &CameraRotate::xDeg);
        t.field("yDeg", &CameraRotate::yDeg);
        t.field("currentDistance", &CameraRotate::currentDistance);
        t.field("desiredDistance", &CameraRotate::desiredDistance);
        t.field("currentRotation", &CameraRotate::currentRotation);
        t.field("desiredRotation", &CameraRotate::desiredRotation);
        t.field("rotation", &CameraRotate::rotation);
        t.field("position", &CameraRotate::position);
        t.field("idleTimer", &CameraRotate::idleTimer);
        t.field("idleSmooth", &CameraRotate::idleSmooth);
        t.op("Init", &CameraRotate::Init);
    });
    r.add<FocusOnMeScript>("FocusOnMeScript", [](auto& t) {
        t.field("timerForDoubleClick", &FocusOnMeScript::timerForDoubleClick);
        t.field("delay", &FocusOnMeScript::delay);
        t.field("isDoubleClick", &FocusOnMeScript::isDoubleClick);
        t.field("click", &FocusOnMeScript::click);
        t.field("startbtn", &FocusOnMeScript::startbtn);
        // The pointer handlers are not registered; update() calls them directly.
        t.op("ddo", &FocusOnMeScript::ddo);
    });
}

}  // namespace game
