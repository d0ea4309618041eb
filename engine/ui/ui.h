// The UI toolkit: a screen-space canvas scaled from a 1280 x 720 reference, rectangles, images,
// texts, buttons, toggles, event triggers and the event system that routes pointers to them.
//
// Screen points have their origin at the bottom-left of the window, y up, in window pixels.
// The top-most visible raycast target under a pointer receives it; each finger (pointer id) holds
// its own control, so throttle and steering can be held at once.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

#include <array>
#include <string>
#include <vector>

namespace eng {
class Texture;
}

namespace eng::ui {

/// A picture for UI images: a texture and a sub-rectangle of it.
class Sprite : public Asset {
public:
    Texture* texture = nullptr;
    vec4 uv{0, 0, 1, 1};  ///< x, y, width, height in texture coordinates
};

/// The root of a UI tree; draws its descendants last, over every camera.
class Canvas : public Component {
public:
    vec2 referenceResolution{1280, 720};
    int sortOrder = 0;
    /// Screen points per reference unit for the current window.
    float scaleFactor() const;
};

/// Layout of a UI object within its parent's rectangle (like the usual anchors-and-pivot model).
class RectTransform : public Component {
public:
    vec2 anchorMin{0.5f, 0.5f};
    vec2 anchorMax{0.5f, 0.5f};
    vec2 pivot{0.5f, 0.5f};
    vec2 anchoredPosition{0, 0};  ///< reference units
    vec2 sizeDelta{100, 100};     ///< reference units
    float rotation = 0;           ///< degrees, counter-clockwise

    /// Corners in screen points: bottom-left, top-left, top-right, bottom-right.
    std::array<vec2, 4> worldCorners() const;
    /// Size of the rectangle in reference units.
    vec2 rectSize() const;
    bool containsScreenPoint(const vec2& p) const;
};

/// Base of drawn UI elements.
class Graphic : public Component {
public:
    Color color = colors::white;
    bool raycastTarget = true;
};

class Image : public Graphic {
public:
    Sprite* sprite = nullptr;
    Texture* texture = nullptr;  ///< used when no sprite (a raw image or a loaded plate picture)
    vec2 textureOffset{0, 0};
    vec2 textureScale{1, 1};
    bool preserveAspect = false;
    float fillAmount = 1;        ///< 0 to 1, horizontal fill from the left (progress bars)
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    int fontSize = 28;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    bool bold = false;

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }

    std::string text_;  ///< registered as the field "text"
};

/// Something the event system can select (buttons and toggles).
class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor = colors::white;
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

class Button : public Selectable {
public:
    Event onClick;
    /// For pedals: sent when a pointer goes down / up on the button.
    Event onPointerDown;
    Event onPointerUp;
    bool pressed() const { return pressCount_ > 0; }
    int pressCount_ = 0;
};

class Toggle : public Selectable {
public:
    Ref<Graphic> graphic;  ///< shown while on
    Event onValueChanged;  ///< carries the new state (bool)
    bool isOn() const { return isOn_; }
    /// Sets the state; fires onValueChanged only when it changes.
    void setIsOn(bool on);
    /// Sets the state without firing.
    void setIsOnWithoutNotify(bool on);
    bool isOn_ = true;  ///< registered as the field "isOn"
    void start() override;
    void update() override;
};

/// What a pointer handler receives.
struct PointerEventData {
    int pointerId = 0;
    vec2 position{0};  ///< screen points
    vec2 delta{0};     ///< movement since the last event
    vec2 pressPosition{0};
};

/// Pointer entries wired in a scene (or added at run time).
class EventTrigger : public Component {
public:
    Event pointerDown, pointerUp, drag, pointerEnter, pointerExit, pointerClick;
    /// The event data of the latest call, for handlers that want positions.
    PointerEventData lastEvent;
};

/// Routes pointers and keys to the UI; one per world (a scene without one gets one).
class EventSystem : public Component {
public:
    static EventSystem* current(World& world);
    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void setSelectedGameObject(GameObject* go) { selected_ = go; }
    Ref<GameObject> selected_;
};

}  // namespace eng::ui
