// Keys, mouse, axes, touches and the accelerometer; filled from SDL in windowed runs, or
// injected (scenarios, tests). Read state through the Input service.
#pragma once

#include "engine/core/math.h"

#include <set>
#include <string>
#include <vector>

namespace eng {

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
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButtonUp(int button) const;
    vec2 mousePosition() const { return mouse_; }
    /// "Mouse X", "Mouse Y" (movement this frame, scaled), "Mouse ScrollWheel",
    /// "Horizontal", "Vertical"; "Fire1" as a button.
    float getAxis(const std::string& name) const;
    bool getButton(const std::string& name) const;
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return int(touches_.size()); }
    /// Acceleration in units of gravity (x right, y up the screen, z out of it); (0, 0, -1) flat.
    vec3 acceleration() const { return accel_; }

    // ---- feeding: the platform or a scenario calls these between frames ----
    void beginFrame();  ///< clears went-down / went-up and per-frame deltas
    void setKey(const std::string& key, bool down);
    void setMouseButton(int button, bool down);
    void setMousePosition(const vec2& p);
    void addScroll(float amount) { scroll_ += amount; }
    void setTouches(std::vector<Touch> t) { touches_ = std::move(t); }
    void setAcceleration(const vec3& a) { accel_ = a; }

private:
    std::set<std::string> held_, down_, up_;
    bool mouseHeld_[3]{}, mouseDown_[3]{}, mouseUp_[3]{};
    vec2 mouse_{0}, mouseDelta_{0};
    float scroll_ = 0;
    std::vector<Touch> touches_;
    vec3 accel_{0, 0, -1};
};

}  // namespace eng
