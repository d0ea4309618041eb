// Keys, mouse, axes, touches and the accelerometer; filled from SDL in windowed runs, or
// injected (scenarios, tests). Read state through the Input service.
//
// Feeding model: the set* / finger* calls change the state at once and record the edges (went
// down, went up, movement); the input system clears the edges at the end of every frame. So a
// platform pumps its events between frames or in its own frameBegin (never in frameEnd), and a
// test may call setKey() and then world.step(): either way the edge is seen by exactly one
// frame's updates. Feeders do not call beginFrame(); the input system does.
// Scenario lines are queued (queueKey, queueAcceleration) and applied at the next frame's start.
//
// From SDL: setKey(SDL_GetKeyName(sym), down); mouse buttons left 0, right 1, middle 2;
// positions in window pixels with y flipped (origin bottom-left); addScroll(wheel.y);
// fingerDown / fingerMove / fingerUp with the finger id and its point; setSensorAcceleration
// with the accelerometer's values. Skip mouse events SDL makes from touches (SDL_TOUCH_MOUSEID):
// the mouse touch here would otherwise double the finger.
//
// Desktop stand-ins, applied by the input system before the updates:
// - the mouse acts as touch 0 while no real finger is down (left button = finger);
// - holding J / L tilts the accelerometer x by -0.5 / +0.5, K / I tilts y by -0.5 / +0.5
//   (z follows, so the reading stays about 1 g); 0.5 g is a tilt of 30 degrees.
#pragma once

#include "engine/core/math.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace eng {

class World;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    vec2 position{0};       ///< screen points, origin bottom-left
    vec2 deltaPosition{0};  ///< movement this frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    /// Key names as SDL names them, case-insensitive: "E", "Escape", "Space", "Left", "Return".
    bool getKey(const std::string& key) const;
    bool getKeyDown(const std::string& key) const;
    bool getKeyUp(const std::string& key) const;
    /// 0 left, 1 right, 2 middle.
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButtonUp(int button) const;
    vec2 mousePosition() const { return mouse_; }
    /// "Mouse X", "Mouse Y" (movement this frame, scaled), "Mouse ScrollWheel",
    /// "Horizontal", "Vertical"; "Fire1" as a button.
    /// Mouse axes are 0.1 per pixel, the wheel 0.1 per notch. Horizontal (A/D, Left/Right) and
    /// Vertical (S/W, Down/Up) glide towards -1, 0 or 1 at 3 units a second (snapping through 0
    /// on a reversal); getAxisRaw gives the target at once.
    float getAxis(const std::string& name) const;
    float getAxisRaw(const std::string& name) const;
    /// "Fire1": left mouse button or Left Ctrl.
    bool getButton(const std::string& name) const;
    bool getButtonDown(const std::string& name) const;
    bool getButtonUp(const std::string& name) const;
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return int(touches_.size()); }
    /// Acceleration in units of gravity (x right, y up the screen, z out of it); (0, 0, -1) flat.
    vec3 acceleration() const { return accel_; }
    /// Any key or mouse button went down this frame.
    bool anyKeyDown() const { return !down_.empty() || mouseDown_[0] || mouseDown_[1] || mouseDown_[2]; }

    // ---- game controllers (SDL's game-controller layout, any number of pads as one) ----
    /// Buttons A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder
    /// and the d-pad Up, Down, Left, Right read as keys "Pad A" ... "Pad Left".
    static bool isPadButton(const std::string& name);
    /// Axes LeftX, LeftY, RightX, RightY (-1 to 1, y up) and LeftTrigger, RightTrigger (0 to 1).
    static bool isPadAxis(const std::string& name);
    void setPadButton(const std::string& button, bool down) { setKey("Pad " + button, down); }
    /// Read back with getAxis("Pad LeftX"). The left stick also works the keys "Pad Stick Left",
    /// "Pad Stick Right", "Pad Stick Up", "Pad Stick Down" (menus), and a trigger past a third of
    /// its travel the key "Pad LeftTrigger" / "Pad RightTrigger" (a pedal held like a key).
    void setPadAxis(const std::string& axis, float value);
    /// A controller went away: every pad key lifts and every axis returns to rest.
    void releasePad();
    /// Scenario lines: a button (value 1 down, 0 up) or an axis, applied at the next frame's start.
    void queuePad(const std::string& name, float value) { queuedPad_.push_back({name, value}); }

    // ---- feeding: the platform or a scenario calls these between frames ----
    void beginFrame();  ///< clears went-down / went-up and per-frame deltas
    void setKey(const std::string& key, bool down);
    void setMouseButton(int button, bool down);
    void setMousePosition(const vec2& p);
    void addScroll(float amount) { scroll_ += amount; }
    /// Replace the whole touch list (phases as given); turns off per-finger tracking below.
    void setTouches(std::vector<Touch> t) {
        fedTouches_ = t;
        touches_ = std::move(t);
        fingers_.clear();
        rawTouches_ = true;
    }
    /// The reading as fed (a sensor or a scenario), before the tilt keys.
    void setAcceleration(const vec3& a) { sensor_ = a; accel_ = a; }
    /// SDL's accelerometer event (m/s^2, the reaction to gravity: +9.8 z when lying flat).
    void setSensorAcceleration(const vec3& metresPerSecond2);

    /// Finger events (SDL_FINGERDOWN / MOTION / UP converted to screen points); the input system
    /// turns them into touches with phases. Mouse events that SDL synthesises from touches
    /// should not be fed as mouse events.
    void fingerDown(int fingerId, const vec2& p);
    void fingerMove(int fingerId, const vec2& p);
    void fingerUp(int fingerId, const vec2& p);

    /// Applied at the start of the next frame (scenario lines).
    void queueKey(const std::string& key, bool down) { queued_.push_back({key, down}); }
    void queueAcceleration(const vec3& a) { queuedAccel_ = a; hasQueuedAccel_ = true; }

    /// Called by the input system: the frame's start (queued events, axes, touches, tilt keys)...
    void frameStart(float unscaledDeltaTime);
    /// ... and its end (clears the edges).
    void frameFinish() { beginFrame(); }

    /// Lower-case name with aliases folded ("esc" -> "escape"); what the key sets hold.
    static std::string normalizeKey(const std::string& key);

private:
    struct Finger {
        int id = 0;
        vec2 position{0}, lastPosition{0};
        bool began = false, ended = false, publishedEnd = false;
    };
    void updateTouches();
    void updateTilt();
    bool mouseInRange(int b) const { return b >= 0 && b < 3; }

    std::set<std::string> held_, down_, up_;
    bool mouseHeld_[3]{}, mouseDown_[3]{}, mouseUp_[3]{};
    vec2 mouse_{0}, mouseDelta_{0};
    bool mouseKnown_ = false;
    float scroll_ = 0;
    std::vector<Touch> touches_, fedTouches_;
    std::vector<Finger> fingers_;
    bool rawTouches_ = false;
    bool mouseTouchActive_ = false;  // touch 0 stands in for the mouse
    bool mouseTouchEnding_ = false;  // pressed and released before a frame saw it: end next frame
    vec2 mouseTouchLast_{0};
    vec3 sensor_{0, 0, -1};
    vec3 accel_{0, 0, -1};
    float horizontal_ = 0, vertical_ = 0;
    std::vector<std::pair<std::string, bool>> queued_;
    std::vector<std::pair<std::string, float>> queuedPad_;
    std::map<std::string, float> padAxes_;
    vec3 queuedAccel_{0};
    bool hasQueuedAccel_ = false;
};

/// Adds the Input service and the system that runs its frame (lookup: world.service<Input>()).
Input& installInput(World& world);

}  // namespace eng
