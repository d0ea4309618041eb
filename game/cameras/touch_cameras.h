// Orbit cameras the player drags around the vehicle with a finger (or the mouse) and zooms with a
// pinch or the mouse wheel: CameraMovement (always live), CameraMove (live only while its drag
// switch DragCamera allows), and the showroom's CameraMove_Menu with DragCamera_Menu, which also
// carries the normal / high graphics choice.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/input/input.h"

namespace eng {
class TypeRegistry;
}

namespace game {

/// The field set every touch orbit camera shares, in the order the scenes list it.
class TouchOrbitCamera : public eng::Component {
public:
    eng::Ref<eng::GameObject> target;  ///< the vehicle
    float distance = 1.5f;             ///< current orbit distance, metres
    int cameraSpeed = 5;               ///< blend rate (see each camera)
    float xSpeed = 175;                ///< horizontal drag sensitivity
    float ySpeed = 75;                 ///< vertical drag sensitivity
    float pinchSpeed = 0;              ///< pinch zoom sensitivity
    float lastDist = 0;                ///< finger spacing at the previous pinch step
    float curDist = 0;                 ///< finger spacing at this pinch step
    int yMinLimit = 10;                ///< lowest pitch, degrees
    int yMaxLimit = 80;                ///< highest pitch, degrees
    float minDistance = 0.5f;
    float maxDistance = 1.5f;
    float x = 0;                       ///< yaw, degrees
    float y = 0;                       ///< pitch, degrees
    eng::Touch touch;                  ///< the last single-finger touch that moved

    static float ClampAngle(float angle, float min, float max);

protected:
    /// Yaw and pitch from the camera's pose; a rigid body on the camera stops turning.
    void takePose();
    /// Scroll zoom: the wheel scales the distance, then it is clamped to min..max.
    void scrollZoom(const eng::Input& in);
    /// One moving finger turns the orbit.
    void fingerOrbit(const eng::Input& in);
    /// Two fingers: spreading moves the camera away, closing brings it nearer (not clamped here).
    void pinch(const eng::Input& in);
    /// Pitch limits, then the orbit pose about the vehicle.
    void orbitPose(eng::quat& rotation, eng::vec3& position);
    bool hasCamera() const;
    /// CameraMove and the menu camera: zoom, finger, pinch, two-finger mouse axes, placed at once.
    void dragStep(const eng::Input& in);
};

class CameraMovement : public TouchOrbitCamera {
public:
    void start() override;
    void fixedUpdate() override;
    void update() override;
};

class CameraMove : public TouchOrbitCamera {
public:
    bool canDrag = false;  ///< follows input and the vehicle only while true

    void start() override;
    void update() override;

private:
    eng::Routine startUp();
};

/// Switches the drag of the CameraMove on the object tagged "Kestrom_Camera".
class DragCamera : public eng::Component {
public:
    eng::Ref<CameraMove> cm;

    void start() override;
    void EnableDrag(bool state);

private:
    eng::Routine startUp();
};

/// The showroom camera: a CameraMove that looks the vehicle up every frame and holds the
/// graphics-quality choice.
class CameraMove_Menu : public TouchOrbitCamera {
public:
    bool canDrag = false;

    void start() override;
    void update() override;
    void OnNormal_Graphics();
    void OnHigh_Graphics();

private:
    eng::Routine startUp();
};

/// Switches the drag of the menu camera; follows a replaced main camera every physics step.
class DragCamera_Menu : public eng::Component {
public:
    eng::Ref<CameraMove_Menu> cm;

    void start() override;
    void fixedUpdate() override;
    void EnableDrag(bool state);

private:
    eng::Routine startUp();
    void lookUp();
};

void registerTouchCameraTypes(eng::TypeRegistry& r);

}  // namespace game
