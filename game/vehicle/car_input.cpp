/*
 * Collects steering, pedal and brake input from screen controls, tilt, keys and gamepad, and hands
 * it to the vehicle once per frame. CarInput::findVehicle first applies the saved control scheme,
 * then looks up the player's CarController and sets started, which update waits for. Button
 * handlers just store values in shared fields; update adjusts them for the active scheme and
 * devices and passes them to Move. SteeringWheel keeps its own angle from pointer drags and
 * springs back when let go, and CarInput reads it in scheme 1.
 */
#include "game/vehicle/car_input.h"
#include "engine/core/parse.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/vehicle/car_controller.h"
#include "game/vehicle/engine_start.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace game {

// Points at the CarInput whose findVehicle ran last.
eng::Ref<CarInput> CarInput::instance;

namespace {

void show(const eng::Ref<eng::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}

// Shortest text that reads back as the same float: 0, 1, -1, 0.5.
std::string number(float v) { return eng::shortestText(v); }

// Unsigned angle in degrees between two vectors; 0 when either is (nearly) zero.
float unsignedAngle(eng::vec2 a, eng::vec2 b) {
    // A single root of the product gives both lengths multiplied together.
    float d = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (d < 1e-15f) return 0;
    // Rounding can push the quotient slightly past 1, where acos has no result, hence the clamp.
    // The angle is 0 to 180 and doesn't tell left from right.
    return std::acos(eng::mathf::clamp(glm::dot(a, b) / d, -1, 1)) * eng::kRad2Deg;
}

}  // namespace

// Scheme 0 is the arrow buttons, 1 the on-screen wheel and 2 tilt. A world without a store counts
// as 0.
int CarInput::savedControll() const {
    auto* prefs = world().service<eng::Prefs>();
    return prefs ? prefs->getInt("Controll") : 0;
}

void CarInput::start() { startRoutine(findVehicle()); }

void CarInput::onDestroy() {
    // Another CarInput may have taken over the pointer already, and its entry must survive this
    // one's end.
    if (instance.get() == this) instance = nullptr;
}

// Runs in two stages with waits between them, so that other objects' start code has time to run.
// The control groups are set before the vehicle is looked up, so they are right even when no
// vehicle is found.
eng::Routine CarInput::findVehicle() {
    instance = this;
    co_await eng::waitSeconds(0.03f);

    helperArrow = world().findWithTag("Helper");
    if (helperArrow) helperArrow->setActive(false);
    else eng::logWarn("CarInput: no object tagged \"Helper\"");
    // A saved number other than 0, 1 or 2 matches none of the tests below: the type stays 0 and
    // the groups keep their visibility.
    controllType = 0;
    if (savedControll() == 0) {
        show(arrowControlls, true);
        show(steeringWheelControll, false);
        controllType = 0;
    }
    if (savedControll() == 1) {
        show(arrowControlls, false);
        show(steeringWheelControll, true);
        controllType = 1;
    }
    if (savedControll() == 2) {
        show(arrowControlls, false);
        show(steeringWheelControll, false);
        controllType = 2;
    }
    co_await eng::waitSeconds(0.3f);

    auto* player = world().findWithTag("Player");
    auto* controller = player ? player->getComponent<CarController>() : nullptr;
    if (!controller) {
        eng::logError("CarInput: no object tagged \"Player\" with a CarController; the controls stay idle");
        co_return;
    }
    carController = controller;
    started = true;
    // CarController::start may fill reverseAlram from its CarAudio, so this copy has to be taken
    // after that has run.
    reverseAlarm = controller->reverseAlram;
}

void CarInput::update() {
    if (!started) return;
    float dt = time().deltaTime;
    // Starting from the neutral reading makes a missing input service count as no tilt.
    eng::vec3 reading = zeroAc;
    if (auto* input = world().service<eng::Input>()) reading = input->acceleration();
    // Share of the gap closed this frame: 0.02 s with accelSmooth 0.5 gives 0.04. A setting of 0
    // means no smoothing and avoids the division.
    float w = accelSmooth != 0 ? eng::mathf::clamp01(dt / accelSmooth) : 1.f;
    curAc = eng::lerp(curAc, reading - zeroAc, w);
    GetAxisH = eng::mathf::clamp(curAc.x * accelSensibility, -1, 1);

    // The arrows scheme has no branch here, so the value set by Steer holds until SteerRelease.
    if (controllType == 1) SteerInput = SW ? SW->GetClampedValue() : 0.f;
    else if (controllType == 2) SteerInput = GetAxisH;
    // The keys steer in every scheme: through the arrow buttons in the arrows scheme, here in
    // the others (a held key wins over the wheel and the tilt).
    if (float k = keyboardSteer(); k != 0) {
        SteerInput = k;
        steeredByKeys_ = true;
    } else if (steeredByKeys_) {
        // Wheel and tilt rewrite SteerInput each frame, but in the arrows scheme a released stick
        // would leave its last value behind. The flag clears it once, without disturbing a held
        // arrow button on later frames.
        steeredByKeys_ = false;
        if (controllType != 1 && controllType != 2) SteerInput = 0;
    }

    // The triggers hold the pedal buttons like keys; how far they are pulled sets how hard.
    if (auto* in = world().service<eng::Input>()) {
        float rt = in->getAxis("Pad RightTrigger"), lt = in->getAxis("Pad LeftTrigger");
        if (in->getKey("Pad RightTrigger")) {
            // Scales a pedal that is already pressed and doesn't press one itself. A pull of 0.4
            // gives throttle 0.4, or -0.4 on BrakeInput when reversing.
            if (ThrottleInput > 0) ThrottleInput = rt;
            if (BrakeInput < 0) BrakeInput = -rt;
        }
        // The upper limit of 0.5 tells the brake pedal from the handbrake, which sets 1 and must
        // keep its full force. A pull of 0.6 gives 0.3.
        if (in->getKey("Pad LeftTrigger") && HandBrakeInput > 0 && HandBrakeInput <= 0.5f) HandBrakeInput = 0.5f * lt;
    }

    if (!carController) return;  // the vehicle went away with its scene
    // Comes after the device adjustments, so the vehicle gets this frame's final values.
    carController->Move(SteerInput, ThrottleInput, BrakeInput, HandBrakeInput, isReverseTemp);

    auto* input = world().service<eng::Input>();
    if (input && input->getKey("E"))
        eng::logLine("SteerInput: " + number(SteerInput) + " ThrottleInput : " + number(ThrottleInput) +
                     "BrakeInput: " + number(BrakeInput) + " HandBrakeInput : " + number(HandBrakeInput) +
                     " isReverseTemp : " + (isReverseTemp ? "True" : "False"));
}

bool CarInput::controlsShown() const {
    // The scheme's groups sit in the driving controls, which show once the seat belt is on.
    const eng::GameObject* group = arrowControlls ? arrowControlls.get() : steeringWheelControll.get();
    // The parent is tested because a scheme's own group is hidden while another scheme is active.
    const eng::Transform* parent = group ? group->transform().parent() : nullptr;
    return parent && parent->gameObject().activeInHierarchy();
}

float CarInput::keyboardSteer() const {
    auto* in = world().service<eng::Input>();
    if (!in || !controlsShown()) return 0;
    // The stick steers in all schemes. Readings up to 0.15 either way are ignored as drift, and
    // beyond that the raw value is used, so the steering begins at about 0.15 and not at 0.
    if (float stick = in->getAxis("Pad LeftX"); std::fabs(stick) > 0.15f) return stick;
    if (controllType != 1 && controllType != 2) return 0;
    // Left and right held together cancel out to 0, which the caller treats as no key steering.
    float s = 0;
    if (in->getKey("Left") || in->getKey("A")) s -= 1;
    if (in->getKey("Right") || in->getKey("D")) s += 1;
    return s;
}

// The one pedal drives both ways. In reverse gear it sets BrakeInput to -1, which Move turns into
// reverse torque, not braking.
void CarInput::Throttle() {
    if (ReverseGear) {
        BrakeInput = -1;
        isReverseTemp = true;
        // Repeated calls while the alarm sounds must not start it again.
        if (reverseAlarm && !reverseAlarm->isPlaying()) reverseAlarm->play();
    } else {
        ThrottleInput = 1;
        BrakeInput = 0;
    }
}

// Clears both directions whatever ReverseGear says, since the gear may have been toggled while the
// pedal was down.
void CarInput::ThrottleRalease() {
    ThrottleInput = 0;
    BrakeInput = 0;
    if (reverseAlarm && reverseAlarm->isPlaying()) reverseAlarm->stop();
    isReverseTemp = false;
}

void CarInput::Brake(bool press) {
    // The brake pedal works through the handbrake input at half strength, so it acts on the rear
    // wheels.
    HandBrakeInput = press ? 0.5f : 0.f;
    // Before the vehicle is found only the input changes.
    CarController* c = carController.get();
    if (!c) return;
    for (int i = 0; i < 2; ++i) {
        if (i < int(c->backLights.size()) && c->backLights[i]) c->backLights[i]->intensity = press ? 0.5f : 0.f;
        if (i < int(c->_backlight.size()) && c->_backlight[i]) c->_backlight[i]->setActive(press);
    }
    if (c->carBackLightMaterial) c->carBackLightMaterial->setFloat("_Intensity", press ? 0.4343f : 0.1f);
    // Undoes any change made to m_Topspeed in the meantime, using the copy taken in
    // CarController::start.
    if (!press) c->m_Topspeed = c->m_TopspeedTemp;
}

// Shares HandBrakeInput with Brake, so the latest call of the two decides the value.
void CarInput::HandBrake(bool press) { HandBrakeInput = press ? 1.f : 0.f; }

// A pedal already held keeps its direction; the new gear counts from the next Throttle call.
void CarInput::ToggleReverse() {
    ReverseGear = !ReverseGear;
    if (ReverseTarget) ReverseTarget->sprite = ReverseGear ? ReverseSprite_R : ReverseSprite_D;
}

void CarInput::ToggleHelper() {
    if (helperArrow) helperArrow->setActive(!helperArrow->activeSelf());
}

// Lasts in the arrows scheme. With the wheel or tilt active, update replaces the value in the next
// frame.
void CarInput::Steer(bool left) { SteerInput = left ? -1.f : 1.f; }

void CarInput::SteerRelease() { SteerInput = 0; }

// Makes the way the device is held now the neutral position. Clearing curAc drops the smoothed
// tilt measured against the old neutral.
void CarInput::ResetAxes() {
    auto* input = world().service<eng::Input>();
    zeroAc = input ? input->acceleration() : eng::vec3(0);
    curAc = eng::vec3(0);
}

void CarInput::startsound() {
    if (acc_sound) startRoutine(AudioFadeScript::FadeIn(acc_sound, 0.5f));
}

void CarInput::stopsound() {
    if (acc_sound) startRoutine(AudioFadeScript::FadeOut(acc_sound, 1));
}

// Reads the store and not an argument, so the new choice must be saved before this is called;
// otherwise nothing changes.
void CarInput::arrow_selected() {
    if (savedControll() != 0) return;
    show(arrowControlls, true);
    show(steeringWheelControll, false);
    controllType = 0;
}

// The same rule as arrow_selected, for a saved value of 1.
void CarInput::steering_selected() {
    if (savedControll() != 1) return;
    show(arrowControlls, false);
    show(steeringWheelControll, true);
    controllType = 1;
}

// ---- SteeringWheel ---------------------------------------------------------------------------

void SteeringWheel::start() {
    // Without a graphic no listeners are attached, so the wheel cannot be turned by pointer.
    if (!UI_Element) {
        eng::logError("SteeringWheel on \"" + gameObject().path() + "\" needs UI_Element");
        return;
    }
    eng::GameObject& go = UI_Element->gameObject();
    rectT = go.getComponent<eng::ui::RectTransform>();
    auto* trigger = go.getComponent<eng::ui::EventTrigger>();
    if (!trigger) trigger = go.addComponent<eng::ui::EventTrigger>();
    // The listeners hold Refs and test both before use, because the wheel or the trigger may be
    // destroyed while a listener is still attached.
    eng::Ref<SteeringWheel> self(this);
    eng::Ref<eng::ui::EventTrigger> trig(trigger);
    trigger->pointerDown.addListener([self, trig] {
        if (self && trig) self->PressEvent(trig->lastEvent);
    });
    trigger->drag.addListener([self, trig] {
        if (self && trig) self->DragEvent(trig->lastEvent);
    });
    trigger->pointerUp.addListener([self, trig] {
        if (self && trig) self->ReleaseEvent(trig->lastEvent);
    });
    if (rectT) {
        auto c = rectT->worldCorners();  // bottom-left, top-left, top-right, bottom-right
        float x0 = c[0].x, y0 = c[0].y, x2 = c[2].x, y2 = c[2].y;
        // Midpoint of two opposite corners: x from 100 to 300 gives 200. It is measured once, so
        // moving or resizing the wheel later leaves it out of date.
        centerPoint = eng::vec2(x0 + (x2 - x0) / 2, y2 - (y2 - y0) / 2);
    } else {
        eng::logError("SteeringWheel: \"" + go.path() + "\" has no RectTransform");
    }
}

void SteeringWheel::PressEvent(const eng::ui::PointerEventData& data) {
    wheelBeingHeld = true;
    // Records where the pointer grabbed the wheel, so the first drag adds just the movement since
    // then and the wheel doesn't jump to the pointer.
    wheelPrevAngle = unsignedAngle(eng::vec2(0, 1), data.position - centerPoint);
}

// Adds the change in the pointer's angle from straight up, with clockwise as positive. Moving down
// the right side from 80 to 95 adds 15. On the left, clockwise movement makes the angle shrink, so
// the sign is reversed: 95 to 80 also adds 15.
void SteeringWheel::DragEvent(const eng::ui::PointerEventData& data) {
    float a = unsignedAngle(eng::vec2(0, 1), data.position - centerPoint);
    // Close to the centre a tiny movement swings the angle widely, so it is ignored within 20
    // units.
    if (glm::length(data.position - centerPoint) > 20) {
        if (data.position.x > centerPoint.x) wheelAngle += a - wheelPrevAngle;
        else wheelAngle -= a - wheelPrevAngle;
    }
    wheelAngle = eng::mathf::clamp(wheelAngle, -maximumSteeringAngle, maximumSteeringAngle);
    // Updated even when the movement was ignored, so leaving the centre area doesn't add the
    // skipped change in one jump.
    wheelPrevAngle = a;
}

void SteeringWheel::ReleaseEvent(const eng::ui::PointerEventData& data) {
    // Counts the last stretch of movement before the wheel starts to spring back.
    DragEvent(data);
    wheelBeingHeld = false;
}

void SteeringWheel::update() {
    if (!wheelBeingHeld && std::fabs(wheelAngle) > 1e-6f) {
        float d = wheelReleasedSpeed * time().deltaTime;
        // A step larger than the remaining angle ends at exactly 0: with 3 degrees left and a step
        // of 5, subtracting would overshoot to -2 and the wheel would swing about the centre.
        if (std::fabs(d) > std::fabs(wheelAngle)) wheelAngle = 0;
        else if (wheelAngle > 0) wheelAngle -= d;
        else wheelAngle += d;
    }
    // Positive z rotation is anticlockwise on screen while wheelAngle grows clockwise, hence the
    // minus sign.
    if (UI_Element) UI_Element->transform().setLocalEulerAngles(eng::vec3(0, 0, -wheelAngle));
}

// ---- registration ----------------------------------------------------------------------------

void registerCarInput(eng::TypeRegistry& r) {
    r.add<CarInput>("CarInput", [](auto& t) {
        t.field("carController", &CarInput::carController);
        t.field("SW", &CarInput::SW);
        t.field("SteerInput", &CarInput::SteerInput);
        t.field("ThrottleInput", &CarInput::ThrottleInput);
        t.field("BrakeInput", &CarInput::BrakeInput);
        t.field("HandBrakeInput", &CarInput::HandBrakeInput);
        t.field("started", &CarInput::started);
        t.field("ReverseSprite_D", &CarInput::ReverseSprite_D);
        t.field("ReverseSprite_R", &CarInput::ReverseSprite_R);
        t.field("ReverseTarget", &CarInput::ReverseTarget);
        t.field("helperArrow", &CarInput::helperArrow);
        t.field("reverseAlarm", &CarInput::reverseAlarm);
        t.field("isReverseTemp", &CarInput::isReverseTemp);
        t.field("arrowControlls", &CarInput::arrowControlls);
        t.field("steeringWheelControll", &CarInput::steeringWheelControll);
        t.field("controllType", &CarInput::controllType);
        t.field("zeroAc", &CarInput::zeroAc);
        t.field("curAc", &CarInput::curAc);
        t.field("accelSensibility", &CarInput::accelSensibility);
        t.field("accelSmooth", &CarInput::accelSmooth);
        t.field("GetAxisH", &CarInput::GetAxisH);
        t.field("acc_sound", &CarInput::acc_sound);
        t.field("startingPitch", &CarInput::startingPitch);
        t.field("timeToDecrease", &CarInput::timeToDecrease);
        t.field("pitch_bool", &CarInput::pitch_bool);
        t.field("ReverseGear", &CarInput::ReverseGear);
        t.field("velocityRef", &CarInput::velocityRef);
        // The ops expose the button handlers by name, with the same spelling as the methods.
        t.op("Throttle", &CarInput::Throttle);
        t.op("ThrottleRalease", &CarInput::ThrottleRalease);
        t.op("Brake", &CarInput::Brake);
        t.op("HandBrake", &CarInput::HandBrake);
        t.op("ToggleReverse", &CarInput::ToggleReverse);
        t.op("ToggleHelper", &CarInput::ToggleHelper);
        t.op("Steer", &CarInput::Steer);
        t.op("SteerRelease", &CarInput::SteerRelease);
        t.op("ResetAxes", &CarInput::ResetAxes);
        t.op("startsound", &CarInput::startsound);
        t.op("stopsound", &CarInput::stopsound);
        t.op("arrow_selected", &CarInput::arrow_selected);
        t.op("steering_selected", &CarInput::steering_selected);
    });
    eng::TypeInfo& wheel = r.add<SteeringWheel>("SteeringWheel");
    // Any drawn graphic will do (an Image or a Text); the generic reader wants the exact type.
    wheel.fields.push_back(eng::FieldInfo{
        "UI_Element", "component:Graphic", [](eng::Component& c, const nlohmann::json& j, eng::LoadContext& ctx) {
            auto& sw = static_cast<SteeringWheel&>(c);
            eng::GameObject* go = eng::codec::readObject(j, ctx);
            // A reference to no object is accepted and clears the field; SteeringWheel::start then
            // logs the lack.
            if (!go) {
                sw.UI_Element = nullptr;
                return;
            }
            auto* g = go->getComponent<eng::ui::Graphic>();
            // An object of the wrong kind stops the load with its path in the message, and is not
            // quietly treated as unset.
            if (!g) throw eng::FieldError("object \"" + go->path() + "\" has no Image or Text");
            sw.UI_Element = g;
        }});
    // Continues on the same TypeInfo, so these fields join the hand-written UI_Element entry.
    eng::TypeBuilder<SteeringWheel> t(wheel);
    {
        t.field("rectT", &SteeringWheel::rectT);
        t.field("centerPoint", &SteeringWheel::centerPoint);
        t.field("maximumSteeringAngle", &SteeringWheel::maximumSteeringAngle);
        t.field("wheelReleasedSpeed", &SteeringWheel::wheelReleasedSpeed);
        t.field("wheelAngle", &SteeringWheel::wheelAngle);
        t.field("wheelPrevAngle", &SteeringWheel::wheelPrevAngle);
        t.field("wheelBeingHeld", &SteeringWheel::wheelBeingHeld);
    }
}

}  // namespace game
