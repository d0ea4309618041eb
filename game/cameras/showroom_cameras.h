// Showroom and garage cameras: GarageCamera glides between preset positions while looking at a
// target; DragMouseOrbit and CameraRotate orbit the vehicle (flick with inertia, mouse orbit with
// an idle turn); FocusOnMeScript tells single from double presses on an object.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/input/input.h"

#include <vector>

namespace eng {
class TypeRegistry;
}

namespace game {

class GarageCamera : public eng::Component {
public:
    eng::Ref<eng::GameObject> target;     ///< looked at every frame
    std::vector<eng::vec3> camPosition;   ///< preset positions, world space
    float cameraMoveSpeed = 1;            ///< moves per second
    int targetPosition = 0;               ///< index of the current preset

    void start() override;
    void update() override;
    /// The next preset (wrapping to 0), reached in 1 / cameraMoveSpeed seconds. Also key N.
    void NextTarget();
    /// Back from preset 1 to preset 0; any other preset stays.
    void DeActivateTarget();
    /// A preset by index; an index with no preset is ignored.
    void GoTarget(int number);
    void SetTarget(eng::GameObject* newTarget);
    /// Glides `resource` from where it is to `endPosition` at `speed` moves per second. A new
    /// move does not stop one under way; both place the object every frame.
    eng::Routine MoveResource(eng::Ref<eng::GameObject> resource, eng::vec3 endPosition, float speed);

private:
    eng::Routine waitFirstFrame();
    void moveTo(int preset);
};

class DragMouseOrbit : public eng::Component {
public:
    eng::Ref<eng::GameObject> target;  ///< the vehicle, looked up every late step
    float distance = 0;
    float xSpeed = 20;
    float ySpeed = 20;
    float yMinLimit = -90;
    float yMaxLimit = 90;
    float distanceMin = 10;
    float distanceMax = 10;
    float smoothTime = 2;
    float rotationYAxis = 0;  ///< yaw, degrees
    float rotationXAxis = 0;  ///< pitch, degrees
    float velocityX = 0;      ///< degrees per frame, dying away
    float velocityY = 0;
    eng::Touch touch;

    void start() override;
    void lateUpdate() override;
    static float ClampAngle(float angle, float min, float max);

    /// Distance from `from` to the first collider towards `to`, passing through the colliders of
    /// `ignore`'s tree and of this camera's; false when the line is clear.
    bool blockedDistance(const eng::vec3& from, const eng::vec3& to, const eng::GameObject* ignore,
                         float& hitDistance) const;
};

class CameraRotate : public eng::Component {
public:
    eng::Ref<eng::GameObject> targetObject;  ///< pivot; made at Init when unset
    eng::vec3 targetOffset{0, 0, 0};
    float averageDistance = 5;
    float maxDistance = 20;
    float minDistance = 0.6f;
    float xSpeed = 200;
    float ySpeed = 200;
    int yMinLimit = -80;
    int yMaxLimit = 80;
    int zoomSpeed = 40;
    float zoomDampening = 5;
    float rotateOnOff = 1;  ///< idle seconds (in 0.02 steps) before the turn starts; <= 0: never
    float xDeg = 0;
    float yDeg = 0;
    float currentDistance = 0;
    float desiredDistance = 0;
    eng::quat currentRotation{1, 0, 0, 0};
    eng::quat desiredRotation{1, 0, 0, 0};
    eng::quat rotation{1, 0, 0, 0};
    eng::vec3 position{0, 0, 0};
    float idleTimer = 0;
    float idleSmooth = 0;

    void start() override { Init(); }
    void onEnable() override { Init(); }
    void lateUpdate() override;
    void Init();
    static float ClampAngle(float angle, float min, float max);
};

class FocusOnMeScript : public eng::Component {
public:
    float timerForDoubleClick = 0;
    float delay = 0.3f;  ///< seconds within which a second click counts as a double click
    bool isDoubleClick = false;
    int click = 0;
    eng::Ref<eng::GameObject> startbtn;  ///< button whose image turns green

    void update() override;
    /// Bound to a button: a second press within 5 seconds tints `startbtn` green.
    void ddo();
    /// While the pointer is over this object's collider.
    void onPointerOver();
    /// When this object's collider is pressed.
    void onPointerDown();

    /// Whether the mouse pointer is over a collider of this object, as seen by the main camera.
    bool pointerOverMe() const;

private:
    eng::Routine ClickTime();
};

void registerShowroomCameraTypes(eng::TypeRegistry& r);

}  // namespace game
