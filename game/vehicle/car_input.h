// Driver controls: the driving panel's buttons, the on-screen steering wheel and tilt steering,
// turned into the four inputs of the vehicle controller once per frame.
//
// The brake button is not a foot brake: it applies half of the handbrake to the rear wheels and
// lights the rear lamps. Reversing is a gear toggle that makes the throttle drive backwards.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace eng {
class AudioSource;
namespace ui {
class Graphic;
class Image;
class RectTransform;
class Sprite;
struct PointerEventData;
}  // namespace ui
}  // namespace eng

namespace game {

class CarController;
class SteeringWheel;

class CarInput : public eng::Component {
public:
    /// The controls of the running scene, set when the start routine begins.
    static eng::Ref<CarInput> instance;
    eng::Ref<CarController> carController;
    eng::Ref<SteeringWheel> SW;
    float SteerInput = 0;
    float ThrottleInput = 0;
    float BrakeInput = 0;
    float HandBrakeInput = 0;
    bool started = false;
    eng::ui::Sprite* ReverseSprite_D = nullptr;
    eng::ui::Sprite* ReverseSprite_R = nullptr;
    eng::Ref<eng::ui::Image> ReverseTarget;
    eng::Ref<eng::GameObject> helperArrow;
    eng::Ref<eng::AudioSource> reverseAlarm;
    bool isReverseTemp = false;
    eng::Ref<eng::GameObject> arrowControlls;
    eng::Ref<eng::GameObject> steeringWheelControll;
    int controllType = 0;
    eng::vec3 zeroAc{0};
    eng::vec3 curAc{0};
    float accelSensibility = 10;
    float accelSmooth = 0.5f;
    float GetAxisH = 0;
    eng::Ref<eng::AudioSource> acc_sound;
    int startingPitch = 4;
    int timeToDecrease = 5;
    bool pitch_bool = false;
    bool ReverseGear = false;
    float velocityRef = 0;

    void Throttle();
    void ThrottleRalease();
    void Brake(bool press);
    void HandBrake(bool press);
    void ToggleReverse();
    void ToggleHelper();
    /// true steers left, false right.
    void Steer(bool left);
    void SteerRelease();
    /// Takes the current attitude as level.
    void ResetAxes();
    void startsound();
    void stopsound();
    void arrow_selected();
    void steering_selected();

    void start() override;
    void update() override;
    void onDestroy() override;

    /// Steering from a game pad's left stick (analogue, past a small dead zone) in every scheme,
    /// and from the keyboard (-1, 0 or 1) in the wheel and tilt schemes, where no arrow button
    /// takes the keys; 0 while the driving controls are hidden.
    float keyboardSteer() const;

private:
    eng::Routine findVehicle();
    int savedControll() const;
    bool controlsShown() const;
    bool steeredByKeys_ = false;  // SteerInput came from keyboardSteer last frame
};

/// A circular UI graphic turned with one finger; springs back to centre when let go.
class SteeringWheel : public eng::Component {
public:
    eng::Ref<eng::ui::Graphic> UI_Element;
    eng::Ref<eng::ui::RectTransform> rectT;
    eng::vec2 centerPoint{0};
    float maximumSteeringAngle = 200;
    float wheelReleasedSpeed = 200;
    /// Degrees, positive clockwise.
    float wheelAngle = 0;
    float wheelPrevAngle = 0;
    bool wheelBeingHeld = false;

    /// -1 (full left) to 1 (full right).
    float GetClampedValue() const { return maximumSteeringAngle != 0 ? wheelAngle / maximumSteeringAngle : 0.f; }
    float GetAngle() const { return wheelAngle; }
    void PressEvent(const eng::ui::PointerEventData& data);
    void DragEvent(const eng::ui::PointerEventData& data);
    void ReleaseEvent(const eng::ui::PointerEventData& data);

    void start() override;
    void update() override;
};

void registerCarInput(eng::TypeRegistry& r);

}  // namespace game
