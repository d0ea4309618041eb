/*
 * Gathers key, mouse, gamepad, touch and accelerometer events and turns them into state that game
 * code can poll. Once a frame the system added by installInput calls frameStart, which drains the
 * queued events, glides the two keyboard axes, then rebuilds the touch list and the tilt. Devices
 * stand in for one another: sticks and triggers press named keys through setKey, the left mouse
 * button acts as a finger, and four keys tilt the device. Press and release edges, mouse motion
 * and scroll pile up until beginFrame wipes them, so it has to run before the next frame's events
 * are fed in.
 */
#include "engine/input/input.h"

#include "engine/core/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace eng {

namespace {

constexpr float kMouseAxisScale = 0.1f;   // per pixel
constexpr float kScrollAxisScale = 0.1f;  // per wheel notch
constexpr float kAxisSpeed = 3.f;         // keyboard axes: units per second
constexpr float kTiltKeyAmount = 0.5f;    // in g: sin(30 degrees)
constexpr float kStandardGravity = 9.80665f;

// Opposite directions held together cancel to 0, and two keys for the same direction still count
// as one.
float keyAxis(const Input& in, const char* neg1, const char* neg2, const char* pos1, const char* pos2) {
    float v = 0;
    if (in.getKey(neg1) || in.getKey(neg2)) v -= 1;
    if (in.getKey(pos1) || in.getKey(pos2)) v += 1;
    return v;
}

// With dt 0.02 the step is 0.06, so rest to full takes a third of a second. Going from 0.8 towards
// -1 drops to 0 and lands on -0.06 in the same call; a release (target 0) glides back without the
// snap.
float glide(float current, float target, float dt) {
    // A reversal snaps through zero, like the usual keyboard axis.
    if (target != 0 && current != 0 && (target > 0) != (current > 0)) current = 0;
    return mathf::moveTowards(current, target, kAxisSpeed * dt);
}

}  // namespace

// Both setKey and the queries pass through here, so "Ctrl", "ctrl" and "left ctrl" all meet in one
// set entry. The cast matters because tolower is undefined for negative char values.
std::string Input::normalizeKey(const std::string& key) {
    std::string k;
    k.reserve(key.size());
    for (char c : key) k.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    if (k == "esc") return "escape";
    if (k == "enter") return "return";
    if (k == "ctrl") return "left ctrl";
    if (k == "shift") return "left shift";
    return k;
}

// Most frames hold no key at all, and key bindings ask for theirs every frame.
bool Input::getKey(const std::string& key) const { return !held_.empty() && held_.count(normalizeKey(key)) > 0; }
bool Input::getKeyDown(const std::string& key) const { return !down_.empty() && down_.count(normalizeKey(key)) > 0; }
bool Input::getKeyUp(const std::string& key) const { return !up_.empty() && up_.count(normalizeKey(key)) > 0; }

bool Input::getMouseButton(int b) const { return mouseInRange(b) && mouseHeld_[b]; }
bool Input::getMouseButtonDown(int b) const { return mouseInRange(b) && mouseDown_[b]; }
bool Input::getMouseButtonUp(int b) const { return mouseInRange(b) && mouseUp_[b]; }

// Only these two names are smoothed; other names give the same value here as from getAxisRaw.
float Input::getAxis(const std::string& name) const {
    if (name == "Horizontal") return horizontal_;
    if (name == "Vertical") return vertical_;
    return getAxisRaw(name);
}

// Names are case-sensitive and carry no "Pad " prefix. frameStart routes queued entries by this
// test, and whatever is not a button goes to setPadAxis, which drops names it does not know.
bool Input::isPadButton(const std::string& n) {
    for (const char* b : {"A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder",
                          "RightShoulder", "Up", "Down", "Left", "Right"})
        if (n == b) return true;
    return false;
}

bool Input::isPadAxis(const std::string& n) {
    for (const char* a : {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"})
        if (n == a) return true;
    return false;
}

void Input::setPadAxis(const std::string& axis, float v) {
    if (!isPadAxis(axis)) return;
    bool trigger = axis == "LeftTrigger" || axis == "RightTrigger";
    v = std::clamp(v, trigger ? 0.f : -1.f, 1.f);
    padAxes_[axis] = v;
    // Key stand-ins with a gap between press and release, so a resting stick does not chatter.
    auto edge = [this](const std::string& key, float along, float press, float lift) {
        // Between lift and press the key keeps its state: a stick at 0.6 presses, easing back to
        // 0.4 still holds, and below 0.3 releases, while 0.4 reached from rest presses nothing.
        if (along >= press) setKey(key, true);
        else if (along < lift) setKey(key, false);
    };
    if (trigger) edge("Pad " + axis, v, 0.33f, 0.15f);
    if (axis == "LeftX") {
        // Both directions are tested on each sample, so a flick from 0.8 to -0.8 releases Right
        // and presses Left in one call.
        edge("Pad Stick Right", v, 0.5f, 0.3f);
        edge("Pad Stick Left", -v, 0.5f, 0.3f);
    } else if (axis == "LeftY") {
        edge("Pad Stick Up", v, 0.5f, 0.3f);
        edge("Pad Stick Down", -v, 0.5f, 0.3f);
    }
}

void Input::releasePad() {
    // The names are copied first because setKey erases from held_, which would break the loop over
    // it. The prefix is lower case since held_ stores normalized names.
    std::vector<std::string> pads;
    for (const std::string& k : held_)
        if (k.rfind("pad ", 0) == 0) pads.push_back(k);
    for (const std::string& k : pads) setKey(k, false);
    padAxes_.clear();
}

float Input::getAxisRaw(const std::string& name) const {
    if (name.size() > 4 && name.compare(0, 4, "Pad ") == 0) {
        auto it = padAxes_.find(name.substr(4));
        return it == padAxes_.end() ? 0.f : it->second;
    }
    // Mouse motion is a distance already covered, so it is not scaled by frame time: 30 pixels
    // give 3.
    if (name == "Mouse X") return mouseDelta_.x * kMouseAxisScale;
    if (name == "Mouse Y") return mouseDelta_.y * kMouseAxisScale;
    if (name == "Mouse ScrollWheel") return scroll_ * kScrollAxisScale;
    if (name == "Horizontal") return keyAxis(*this, "a", "left", "d", "right");
    if (name == "Vertical") return keyAxis(*this, "s", "down", "w", "up");
    return 0;
}

bool Input::getButton(const std::string& name) const {
    return name == "Fire1" && (getMouseButton(0) || getKey("left ctrl"));
}
bool Input::getButtonDown(const std::string& name) const {
    return name == "Fire1" && (getMouseButtonDown(0) || getKeyDown("left ctrl"));
}
bool Input::getButtonUp(const std::string& name) const {
    return name == "Fire1" && (getMouseButtonUp(0) || getKeyUp("left ctrl"));
}

void Input::beginFrame() {
    down_.clear();
    up_.clear();
    for (int i = 0; i < 3; ++i) mouseDown_[i] = mouseUp_[i] = false;
    mouseDelta_ = vec2(0);
    scroll_ = 0;
}

void Input::setKey(const std::string& key, bool down) {
    std::string k = normalizeKey(key);
    if (k.empty()) return;
    if (down) {
        // Only a real change makes an edge, so key auto-repeat is ignored. A tap that starts and
        // ends between two frames leaves the key in both down_ and up_ though no longer held, so
        // it is not missed.
        if (held_.insert(k).second) down_.insert(k);
    } else if (held_.erase(k)) {
        up_.insert(k);
    }
}

void Input::setMouseButton(int b, bool down) {
    if (!mouseInRange(b) || mouseHeld_[b] == down) return;
    mouseHeld_[b] = down;
    (down ? mouseDown_ : mouseUp_)[b] = true;
}

void Input::setMousePosition(const vec2& p) {
    // The first known position only sets the reference; otherwise the pointer's arrival would
    // count as a jump. Several moves in one frame add up.
    if (mouseKnown_) mouseDelta_ += p - mouse_;
    mouse_ = p;
    mouseKnown_ = true;
}

// An accelerometer at rest reads the push against gravity, so the sign is flipped and the result
// is in g: a reading of +9.80665 on z becomes -1.
void Input::setSensorAcceleration(const vec3& a) { setAcceleration(-a / kStandardGravity); }

void Input::fingerDown(int id, const vec2& p) {
    // A real finger takes over from touches fed in whole, and the fed list is dropped.
    if (rawTouches_) {
        rawTouches_ = false;
        fedTouches_.clear();
    }
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; });
    if (it != fingers_.end() && !it->ended) return;  // a repeated down: keep the finger as is
    if (it != fingers_.end()) fingers_.erase(it);     // same id reused after a lift
    Finger f;
    f.id = id;
    f.position = f.lastPosition = p;
    f.began = true;
    fingers_.push_back(f);
}

void Input::fingerMove(int id, const vec2& p) {
    for (Finger& f : fingers_)
        if (f.id == id && !f.ended) f.position = p;
}

void Input::fingerUp(int id, const vec2& p) {
    for (Finger& f : fingers_)
        if (f.id == id && !f.ended) {
            f.position = p;
            // The finger stays listed until updateTouches has published its Ended phase.
            f.ended = true;
        }
}

void Input::frameStart(float dt) {
    // Queued keys and pad values go in before the axes, touches and tilt are worked out, since
    // those read the held keys; drained later, they would act a frame late.
    for (auto& [key, down] : queued_) setKey(key, down);
    queued_.clear();
    for (auto& [name, value] : queuedPad_) {
        if (isPadButton(name)) setPadButton(name, value > 0.5f);
        else setPadAxis(name, value);
    }
    queuedPad_.clear();
    if (hasQueuedAccel_) {
        setAcceleration(queuedAccel_);
        hasQueuedAccel_ = false;
    }
    horizontal_ = glide(horizontal_, getAxisRaw("Horizontal"), dt);
    vertical_ = glide(vertical_, getAxisRaw("Vertical"), dt);
    updateTouches();
    updateTilt();
}

void Input::updateTouches() {
    std::vector<Touch> out;
    if (rawTouches_) {
        out = fedTouches_;
    } else {
        // Fingers whose Ended went out on the previous update leave here, so each end is seen for
        // one frame.
        fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                      [](const Finger& f) { return f.publishedEnd; }),
                       fingers_.end());
        for (Finger& f : fingers_) {
            Touch t;
            t.fingerId = f.id;
            t.position = f.position;
            // A finger that landed at (10, 10) and slid to (14, 10) before this update begins at
            // (14, 10) with no delta; later deltas count from there.
            t.deltaPosition = f.began ? vec2(0) : f.position - f.lastPosition;
            if (f.began) {
                t.phase = TouchPhase::Began;
                f.began = false;  // a lift in the same frame shows as Ended next frame
            } else if (f.ended) {
                t.phase = TouchPhase::Ended;
                f.publishedEnd = true;
            } else {
                t.phase = t.deltaPosition != vec2(0) ? TouchPhase::Moved : TouchPhase::Stationary;
            }
            f.lastPosition = f.position;
            out.push_back(t);
        }
    }

    // The mouse stands in for a finger while no real one is down (or a mouse touch is still
    // running: it ends as it began, even if a finger lands meanwhile).
    bool realDown = !out.empty();
    Touch m;
    m.fingerId = 0;
    m.position = mouse_;
    bool publish = false;
    if (mouseTouchActive_) {
        publish = true;
        m.deltaPosition = mouse_ - mouseTouchLast_;
        // The ending flag finishes a quick click even if the button is down again by now; that new
        // press can begin a touch on the next update.
        if (mouseTouchEnding_ || !mouseHeld_[0]) {
            m.phase = TouchPhase::Ended;
            mouseTouchActive_ = mouseTouchEnding_ = false;
        } else {
            m.phase = m.deltaPosition != vec2(0) ? TouchPhase::Moved : TouchPhase::Stationary;
        }
    } else if (!realDown && (mouseHeld_[0] || mouseDown_[0])) {
        publish = true;
        m.phase = TouchPhase::Began;
        mouseTouchActive_ = true;
        mouseTouchEnding_ = !mouseHeld_[0];  // clicked and released between two frames
    }
    if (publish) {
        // Set after the delta is taken, and also on Began, so the next delta starts from this
        // position.
        mouseTouchLast_ = mouse_;
        // A real finger with id 0 would collide: the mouse touch takes the next free id.
        while (std::any_of(out.begin(), out.end(), [&](const Touch& t) { return t.fingerId == m.fingerId; }))
            ++m.fingerId;
        out.push_back(m);
    }
    touches_ = std::move(out);
}

void Input::updateTilt() {
    float dx = 0, dy = 0;
    if (getKey("l")) dx += kTiltKeyAmount;
    if (getKey("j")) dx -= kTiltKeyAmount;
    if (getKey("i")) dy += kTiltKeyAmount;
    if (getKey("k")) dy -= kTiltKeyAmount;
    if (dx == 0 && dy == 0) {
        accel_ = sensor_;
        return;
    }
    float x = mathf::clamp(sensor_.x + dx, -1.f, 1.f);
    float y = mathf::clamp(sensor_.y + dy, -1.f, 1.f);
    // Rebuilds z so the vector has length 1: from a flat (0, 0, -1), "l" gives x 0.5 and z about
    // -0.866. The max covers corners such as x = y = 1, where the root would be of -1.
    float z = -std::sqrt(std::max(0.f, 1.f - x * x - y * y));
    accel_ = vec3(x, y, z);
}

namespace {

class InputSystem : public System {
public:
    explicit InputSystem(Input& in) : in_(in) {
        // After a platform that pumps in its frameBegin at the default order.
        order = 100;
    }
    // Unscaled time keeps the axes gliding while game time is slowed or stopped.
    void frameBegin(World& w) override { in_.frameStart(w.time().unscaledDeltaTime); }
    void frameEnd(World&) override { in_.frameFinish(); }

private:
    Input& in_;
};

}  // namespace

// Calling it again returns the existing Input and adds no second system, which would run
// frameStart twice a frame. The system holds a plain reference, so the Input must outlive its last
// use there.
Input& installInput(World& world) {
    if (Input* existing = world.service<Input>()) return *existing;
    Input* in = world.addService(std::make_unique<Input>());
    auto sys = std::make_unique<InputSystem>(*in);
    world.addService(std::move(sys));
    return *in;
}

}  // namespace eng
