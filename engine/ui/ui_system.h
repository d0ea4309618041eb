// The UI layer's frame work: layout frames, raycasts, the pointer router and the draw list.
//
// One UiSystem per world (a service and a System, order 200). Each frame it takes pointers from the
// Input service (touches; the mouse is touch 0) and from injected events (scenarios, tests), routes
// them to the top-most visible raycast target, and in windowed runs draws every active canvas
// after the 3D renderer. Headless runs route pointers the same way and draw nothing.
#pragma once

#include "engine/core/world.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"
#include "engine/ui/ui.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng::ui {

/// A 2D affine map: p -> o + ax * p.x + ay * p.y.
struct Affine2 {
    vec2 ax{1, 0}, ay{0, 1}, o{0, 0};
    vec2 apply(const vec2& p) const { return o + ax * p.x + ay * p.y; }
    Affine2 then(const Affine2& outer) const;  ///< outer applied after this
    Affine2 inverse() const;
};

/// Where a UI object's rectangle is: [min, min + size] in its local units, and the map from
/// local units to screen points.
struct RectFrame {
    Affine2 toScreen;
    vec2 min{0}, size{0};
    std::array<vec2, 4> corners() const;  ///< screen: bottom-left, top-left, top-right, bottom-right
    bool contains(const vec2& screenPoint) const;
};

/// Window size in screen points (the Platform service; 1280 x 720 without one).
vec2 screenSize(const World& world);
RectFrame canvasFrame(const Canvas& canvas, const vec2& screen);
/// A child's frame inside its parent's; `rt` may be null (the child fills the parent).
RectFrame childFrame(const RectFrame& parent, const RectTransform* rt, const Transform& tf);
/// The frame of any object, walking up to its canvas (objects under no canvas are laid out in a
/// default 1280 x 720 canvas).
RectFrame frameOf(const GameObject& go, const vec2& screen);
/// The canvas a UI object draws in (the top-most Canvas above it), or null.
Canvas* rootCanvasOf(const GameObject& go);

struct RaycastHit {
    GameObject* object = nullptr;
    Graphic* graphic = nullptr;
};

enum class PointerPhase { Down, Move, Up, Cancel };

class UiSystem : public System {
public:
    UiSystem(bool windowed, std::string assetsDir);
    ~UiSystem() override;

    void frameBegin(World& world) override;
    void render(World& world) override;
    void sceneLoaded(World& world) override;

    // ---- pointers ----
    /// Injected pointer events (scenarios, tests), routed at the start of the next frame, in order.
    void queuePointer(int pointerId, PointerPhase phase, const vec2& position);
    /// Route queued events now (frameBegin does this).
    void processQueued(World& world);
    /// A pointer going down directly on `target` with no raycast (keyboard stand-ins).
    void pressObject(World& world, GameObject& target, int pointerId);
    /// Lift a pointer; `click` also clicks what it pressed when that still takes clicks.
    void releasePointer(World& world, int pointerId, bool click = true);
    bool isDown(int pointerId) const { return pointers_.count(pointerId) > 0; }
    /// Where a held pointer is now (screen points); false when it is not down.
    bool pointerPosition(int pointerId, vec2& out) const;
    /// The object a held pointer pressed (its pointer-down handler), or null.
    GameObject* pressedBy(int pointerId) const;
    /// Reserve `n` pointer ids that no finger or scenario uses.
    int allocatePointerIds(int n);
    /// The object of the modal key binding that takes the keys this frame (decided at its start).
    GameObject* keyOwner() const { return keyOwner_.get(); }

    /// First id of injected scenario pointers.
    static constexpr int kScriptPointers = 1 << 20;

    /// Top-most visible raycast target under a screen point.
    RaycastHit raycast(const World& world, const vec2& p) const;

    /// The object that would handle a pointer going down on `go` (it or an ancestor), or null.
    static GameObject* pressHandlerOf(GameObject* go);

    // ---- drawing ----
    FontCache& fonts() { return *fonts_; }
    /// Lays out every active canvas and fills the draw list (no GL involved).
    const DrawList& buildDrawList(const World& world);
    const DrawList& drawList() const { return drawList_; }

    /// A sprite covering the whole of `texture`, kept for the run.
    Sprite* spriteFor(Texture* texture);

private:
    // One finger, mouse, scenario pointer or held key.
    struct Pointer {
        int id = 0;
        PointerEventData data;
        Ref<GameObject> press;  // pointer-down handler; the click goes here too
        Ref<GameObject> dragTarget;
        Ref<GameObject> direct;  // keyboard stand-in: the object it works, no raycast
        bool dragging = false;
        bool eligibleForClick = false;
        bool touch = false;  // fed from the Input service's touches
        std::vector<Ref<Component>> downReceivers;  // what heard the press and must hear the lift
        std::vector<Ref<GameObject>> hovered;       // objects with event triggers under the pointer
    };
    struct Queued {
        int id;
        PointerPhase phase;
        vec2 position;
    };
    void down(World& world, int id, const vec2& pos, GameObject* directTarget, bool touch = false);
    bool current(int id, const Pointer& p) const;
    void move(World& world, int id, const vec2& pos);
    void up(World& world, int id, const vec2& pos, bool click);
    void hover(Pointer& p, GameObject* over);
    void readTouches(World& world);
    void liftHidden();

    void outlineSelection(const World& world, const vec2& screen);
    Ref<GameObject> keyOwner_;
    bool windowed_;
    std::unique_ptr<FontCache> fonts_;
    DrawList drawList_;
    std::map<int, std::shared_ptr<Pointer>> pointers_;  // shared: a handler may lift the pointer it runs for
    std::vector<Queued> queued_;
    std::map<int, int> touchPointer_;  // input finger id -> our pointer id
    int nextPointerId_ = 2 << 20;
    std::map<Texture*, std::unique_ptr<Sprite>> sprites_;
    struct Gl;
    std::unique_ptr<Gl> gl_;
};

/// Adds the UI service and system to a world (tests pass headless options).
UiSystem& installUi(World& world, const AppOptions& options);
/// The world's UI system, or null.
inline UiSystem* uiSystem(const World& world) { return world.service<UiSystem>(); }

}  // namespace eng::ui
