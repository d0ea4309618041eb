// The UI toolkit: a screen-space canvas scaled from a 1280 x 720 reference, rectangles, images,
// texts, buttons, toggles, event triggers and the event system that routes pointers to them.
//
// Screen points have their origin at the bottom-left of the window, y up, in window pixels.
// The top-most visible raycast target under a pointer receives it; each finger (pointer id) holds
// its own control, so throttle and steering can be held at once.
//
// Layout: a canvas covers the window; its size in reference units is the window size divided by
// the canvas scale factor (see Canvas::scaleFactor). A RectTransform places its object inside the
// parent's rectangle the usual anchors-and-pivot way; the object's Transform adds on top of that:
// localPosition.xy moves the pivot (reference units), localScale.xy scales about the pivot and the
// local Euler z angle turns counter-clockwise, like RectTransform::rotation (so animations and the
// steering wheel, which write the Transform, move what is drawn and what is hit).
// A UI object without a RectTransform fills its parent (a plain grouping object).
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class Texture;
struct AppOptions;
}

namespace eng::ui {

struct RectFrame;  // engine/ui/ui_system.h

/// A picture for UI images: a texture and a sub-rectangle of it.
class Sprite : public Asset {
public:
    Texture* texture = nullptr;
    vec4 uv{0, 0, 1, 1};  ///< x, y, width, height in texture coordinates
};

/// The root of a UI tree; draws its descendants last, over every camera. A Canvas below another
/// canvas is laid out and drawn as part of that one (its own sortOrder is not used).
class Canvas : public Component {
public:
    vec2 referenceResolution{1280, 720};
    int sortOrder = 0;  ///< higher draws later, on top, and is hit first
    /// 0 scales with the window width, 1 with its height, 0.5 (the default) with their geometric
    /// mean, so a wider or taller window than 16:9 neither crops nor shrinks the layout much.
    float matchWidthOrHeight = 0.5f;
    /// Never narrower than the reference width: on a screen narrower than the reference's shape
    /// (a phone held upright, 4:3) the scale follows the width alone, so a layout anchored to both
    /// sides keeps its controls apart instead of piling them up in the middle.
    bool keepReferenceWidth = false;
    /// Screen points per reference unit for the current window.
    float scaleFactor() const;
    /// Scale factor for a window of `screen` points.
    float scaleFactorFor(const vec2& screen) const;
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
    /// Centre of the rectangle in screen points.
    vec2 screenCenter() const;
};

/// Base of drawn UI elements.
class Graphic : public Component {
public:
    Color color = colors::white;
    bool raycastTarget = true;

    /// What is drawn: colour times the tint of the selectable that targets this graphic, with the
    /// alpha faded out while a toggle that shows it is off.
    Color drawnColor() const { return color * tint_ * vec4(1, 1, 1, fade_); }
    Color tint_ = colors::white;  ///< set by the selectable whose targetGraphic this is
    float fade_ = 1;              ///< set by the toggle whose graphic this is
};

class Image : public Graphic {
public:
    Sprite* sprite = nullptr;
    Texture* texture = nullptr;  ///< used when no sprite (a raw image or a loaded plate picture)
    vec2 textureOffset{0, 0};
    vec2 textureScale{1, 1};
    bool preserveAspect = false;
    float fillAmount = 1;        ///< 0 to 1, horizontal fill from the left (progress bars)
    /// Rounded corners, reference units (0: square). Drawn only; hits still take the rectangle.
    float cornerRadius = 0;
    /// The click mask: a pointer hits only where the picture's alpha (and the rounding) is at
    /// least this much, so the clear corners of a round button take no clicks. 0 takes the
    /// whole rectangle.
    float alphaHitThreshold = 0;
    /// The drawn alpha at a screen point inside `frame` (the picture's and the rounding's; 1
    /// without a picture), for the click mask.
    float alphaAt(const RectFrame& frame, const vec2& screenPoint) const;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    int fontSize = 28;  ///< reference units (pixels at 1280 x 720)
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;   ///< break lines at spaces to fit the width; "\n" always breaks
    bool bold = false;

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }

    std::string text_;  ///< registered as the field "text"
};

/// Something the event system can select (buttons and toggles).
class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  ///< tinted by state; defaults to the graphic on this object
    Color normalColor = colors::white;
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    /// Interactable, and active and enabled.
    bool isInteractable() const { return interactable && isActiveAndEnabled(); }
    /// Pointers (fingers, held keys) holding it down right now.
    int pressCount_ = 0;

    void awake() override;
    void update() override;
    void onDisable() override;
    /// Applies the state colour to targetGraphic now (also done every frame).
    void applyTint();
};

class Button : public Selectable {
public:
    Event onClick;
    /// For pedals: sent when a pointer goes down / up on the button.
    Event onPointerDown;
    Event onPointerUp;
    bool pressed() const { return pressCount_ > 0; }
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
    void applyGraphic();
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
    /// The first active event system, or null.
    static EventSystem* current(World& world);
    /// The current one, made (on an object "EventSystem") when there is none.
    static EventSystem& ensure(World& world);
    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void setSelectedGameObject(GameObject* go) { selected_ = go; }
    /// A press becomes a drag once the pointer has moved this far from where it went down.
    float pixelDragThreshold = 10;
    Ref<GameObject> selected_;
    /// Set when keys moved the selection: the UI then outlines the selected control.
    bool showSelection = false;
};

/// One key of a KeyBinding.
struct KeyBindingEntry {
    std::string key;         ///< key name as the input layer names it: "W", "Left", "Space"
    Ref<GameObject> target;  ///< the control it works
    /// "hold": pointer down on key down, up on key up (pedals, steering);
    /// "click": a whole press and click on key down (toggles, view, pause);
    /// "submit": clicks the selected control when it lies under this binding's object (key
    /// navigation put it there) or when the entry names no target; else the target.
    std::string action = "hold";
};

/// Keyboard stand-ins for on-screen controls, as scene data. A key works its control the way a
/// finger would, so a hidden, undrawn (no enabled raycast graphic on it or below it) or
/// non-interactable control ignores the key too. One key press works one entry: the first whose
/// control takes it (so one key can start the engine or stop it, whichever button is shown).
/// A modal binding (a dialog's) takes the keys while it is shown: nothing outside it reacts.
class KeyBinding : public Component {
public:
    std::vector<KeyBindingEntry> entries;
    bool modal = false;

    void awake() override;
    void onEnable() override;
    void update() override;
    void onDisable() override;

    /// Whether keys reach controls under `go` this frame: no modal binding is shown, or `go` lies
    /// under the latest one shown. Decided at the frame's start, so the key that closes a dialog
    /// does not also work what was behind it.
    static bool keysReach(World& world, const GameObject& go);
    std::uint64_t shownOrder() const { return shownOrder_; }

private:
    std::vector<int> held_;  // pointer id per entry while held, else 0
    int firstPointer_ = 0;
    std::uint64_t shownOrder_ = 0;
    long long shownFrame_ = -1;  // a binding shown this frame waits for the next key press
};

/// Arrow keys (and a game pad's d-pad or stick) move the event system's selection through the
/// controls under this object, to the nearest one on screen in the pressed direction; the UI
/// outlines it, and a KeyBinding "submit" entry presses it. The first press selects the first
/// control in hierarchy order.
class KeyNavigation : public Component {
public:
    /// Press each control as the selection reaches it (a level grid, where choosing is the move).
    bool pressOnMove = false;

    void awake() override;
    void update() override;
    /// The controls that can take the selection now, in hierarchy order.
    std::vector<GameObject*> candidates() const;
    /// The nearest candidate from `from` in direction `dir` (screen, y up), or null.
    GameObject* neighbour(GameObject* from, const vec2& dir) const;

private:
    int pointer_ = 0;
};

/// Registers a Ref<Graphic> field that takes any Image or Text on the named object. The generic
/// `TypeBuilder::field` reader looks for the field's exact class, which a Graphic never is:
///   auto& info = r.add<SteeringWheel>("SteeringWheel", [](auto& t) { ... });
///   eng::ui::addGraphicField<SteeringWheel>(info, "UI_Element", &SteeringWheel::UI_Element);
template <class T, class Base>
void addGraphicField(TypeInfo& info, const std::string& name, Ref<Graphic> Base::*member) {
    info.fields.push_back(FieldInfo{
        name, "component:Graphic", [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            GameObject* go = codec::readObject(j, ctx);
            Graphic* g = go ? go->getComponent<Graphic>() : nullptr;
            if (go && !g) throw FieldError("object \"" + go->path() + "\" has no Image or Text");
            static_cast<T&>(c).*member = g;
        }});
}

/// Register every UI component and struct under its scene name.
void registerUiTypes(TypeRegistry& registry);

}  // namespace eng::ui
