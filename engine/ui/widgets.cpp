// Selectables (buttons, toggles), the event system component and keyboard bindings.
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace eng::ui {

// ---- Selectable -----------------------------------------------------------------------------

void Selectable::awake() {
    // A graphic set beforehand is kept. The one found on this object is a fallback and may be
    // null, in which case applyTint returns without doing anything.
    if (!targetGraphic) targetGraphic = gameObject().getComponent<Graphic>();
    applyTint();
}

// Recomputed each frame, so a change to interactable or to the colours shows up without anyone
// calling applyTint.
void Selectable::update() { applyTint(); }

void Selectable::onDisable() {
    // A hidden control shows its normal look when it comes back; holding pointers still lift it.
    if (Graphic* g = targetGraphic.get()) g->tint_ = interactable ? normalColor : disabledColor;
}

void Selectable::applyTint() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    // Disabled wins over pressed. The press state is a count because several pointers can hold one
    // control: with two fingers down it goes 2, 1, 0, and the normal colour returns only after the
    // last lift.
    g->tint_ = !interactable ? disabledColor : pressCount_ > 0 ? pressedColor : normalColor;
}

// ---- Toggle ---------------------------------------------------------------------------------

void Toggle::setIsOn(bool on) {
    // Setting the present value calls no listener, so a handler that writes the same value back
    // ends here instead of recursing. The new state is stored and shown before the listeners run.
    if (on == isOn_) return;
    isOn_ = on;
    applyGraphic();
    onValueChanged.invoke(OpArg(on));
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn_ = on;
    applyGraphic();
}

void Toggle::applyGraphic() {
    if (Graphic* g = graphic.get()) g->fade_ = isOn_ ? 1.f : 0.f;
}

void Toggle::start() { applyGraphic(); }

void Toggle::update() {
    // This override replaces the base update, so the tint stays current only because it is called
    // here.
    Selectable::update();
    applyGraphic();
}

// ---- EventSystem ----------------------------------------------------------------------------

EventSystem* EventSystem::current(World& world) { return world.findFirst<EventSystem>(); }

// Creates the object and its component when the world has none, so a caller about to set the
// selection has somewhere to put it. Use current() when null is an acceptable answer.
EventSystem& EventSystem::ensure(World& world) {
    if (EventSystem* es = current(world)) return *es;
    GameObject* go = world.createObject("EventSystem");
    return *go->addComponent<EventSystem>();
}

// ---- KeyBinding -----------------------------------------------------------------------------

namespace {

// Pointer ids reserved per binding component, enough for entries added after it woke.
constexpr int kPointerBlock = 256;

// Whether a finger could touch the control at all: something of it is drawn and takes pointers.
bool touchable(const GameObject& go) {
    if (!go.activeInHierarchy()) return false;
    for (auto& c : go.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled() && g->raycastTarget && !g->destroyed())
            return true;
    // A control's visible part may sit on a child, as with a bare button object over an image, so
    // one suitable graphic anywhere in the active subtree is enough.
    for (const GameObject* ch : go.children())
        if (ch->activeSelf() && touchable(*ch)) return true;
    return false;
}

}  // namespace

void KeyBinding::awake() {
    // One slot per entry, by index: 0 means not held, otherwise the id of the pointer holding the
    // target. Ids from allocatePointerIds start far above 0, so the two can't be confused.
    held_.assign(entries.size(), 0);
    if (UiSystem* ui = uiSystem(world())) firstPointer_ = ui->allocatePointerIds(kPointerBlock);
    // Faulty entries are only reported and stay in the list; update() skips them. A submit without
    // a target is valid, since it can press the selected control.
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.action != "hold" && e.action != "click" && e.action != "submit")
            logWarn("KeyBinding on \"" + gameObject().path() + "\": entry " + std::to_string(i) + " (" + e.key +
                    ") has the unknown action \"" + e.action + "\"; use hold, click or submit");
        else if (e.key.empty())
            logWarn("KeyBinding on \"" + gameObject().path() + "\": entry " + std::to_string(i) + " has no key");
        else if (!e.target && e.action != "submit")
            logWarn("KeyBinding on \"" + gameObject().path() + "\": key " + e.key + " has no target");
    }
}

void KeyBinding::onEnable() {
    static std::uint64_t shown = 0;
    // The counter is shared by all bindings, so a later enable gets a higher number.
    // UiSystem::frameBegin compares these to pick the modal binding that owns the keys.
    shownOrder_ = ++shown;
    shownFrame_ = (long long)world().time().frameCount;
}

// Without a modal owner the keys reach everyone; with one, only the owner's object and what lies
// beneath it.
bool KeyBinding::keysReach(World& world, const GameObject& go) {
    UiSystem* ui = uiSystem(world);
    GameObject* owner = ui ? ui->keyOwner() : nullptr;
    if (!owner) return true;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (&t->gameObject() == owner) return true;
    return false;
}

void KeyBinding::update() {
    Input* in = world().service<Input>();
    UiSystem* ui = uiSystem(world());
    if (!in || !ui) return;
    if (held_.size() != entries.size()) held_.resize(entries.size(), 0);
    if (firstPointer_ == 0) firstPointer_ = ui->allocatePointerIds(kPointerBlock);
    // A panel opened by this frame's key (pause) must not take that same key (resume).
    const bool reached = keysReach(world(), gameObject()) && shownFrame_ != (long long)world().time().frameCount;
    std::vector<std::string> used;  // keys that have worked an entry this frame
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.key.empty()) continue;
        // Each entry gets its own pointer, so several keys can hold controls at once. With
        // firstPointer_ at 2097152, entry 3 uses 2097155; entry 256 wraps round to entry 0's id.
        int id = firstPointer_ + int(i % kPointerBlock);
        // Tested before `reached`, so a key held while a dialog takes over still lets its control
        // go. The lift passes false: a hold gives down and up but no click.
        if (held_[i] && in->getKeyUp(e.key)) {
            ui->releasePointer(world(), held_[i], false);
            held_[i] = 0;
        }
        if (!reached || !in->getKeyDown(e.key)) continue;
        const std::string key = Input::normalizeKey(e.key);
        // The first entry that works takes the key. An entry whose target can't be touched never
        // gets into `used`, so a later entry with the same key still has its turn.
        if (std::find(used.begin(), used.end(), key) != used.end()) continue;
        GameObject* target = e.target.get();
        if (e.action == "submit") {
            EventSystem* es = EventSystem::current(world());
            GameObject* sel = es ? es->currentSelectedGameObject() : nullptr;
            bool inside = false;
            for (const Transform* t = sel ? &sel->transform() : nullptr; t && !inside; t = t->parent())
                inside = &t->gameObject() == &gameObject();
            // The selection replaces the entry's own target if it lies under this binding or the
            // entry names no target. A selection in some other panel leaves the named target in
            // place.
            if (sel && (inside || !e.target) && touchable(*sel)) target = sel;
        } else if (e.action != "hold" && e.action != "click") {
            continue;
        }
        if (!target || !touchable(*target)) continue;
        used.push_back(key);
        if (e.action == "hold") {
            if (held_[i]) continue;
            ui->pressObject(world(), *target, id);
            held_[i] = id;
        } else {
            ui->pressObject(world(), *target, id);
            ui->releasePointer(world(), id, true);
        }
    }
}

// ---- KeyNavigation --------------------------------------------------------------------------

namespace {

bool navigable(const GameObject& go) {
    auto* s = go.getComponent<Selectable>();
    return s && s->enabled() && s->interactable && touchable(go);
}

// Parents come before their children, so the list follows the hierarchy and its front is the first
// usable control. An inactive object drops its whole subtree.
void collect(GameObject& go, std::vector<GameObject*>& out) {
    if (!go.activeSelf()) return;
    if (navigable(go)) out.push_back(&go);
    for (GameObject* ch : go.children()) collect(*ch, out);
}

vec2 centreOf(const GameObject& go, const vec2& screen) {
    auto c = frameOf(go, screen).corners();
    return (c[0] + c[1] + c[2] + c[3]) * 0.25f;
}

}  // namespace

void KeyNavigation::awake() {
    if (UiSystem* ui = uiSystem(world())) pointer_ = ui->allocatePointerIds(1);
}

std::vector<GameObject*> KeyNavigation::candidates() const {
    std::vector<GameObject*> out;
    for (GameObject* ch : gameObject().children()) collect(*ch, out);
    return out;
}

GameObject* KeyNavigation::neighbour(GameObject* from, const vec2& dir) const {
    const vec2 screen = screenSize(world());
    const vec2 at = centreOf(*from, screen);
    GameObject* best = nullptr;
    float bestScore = 0;
    for (GameObject* c : candidates()) {
        if (c == from) continue;
        vec2 d = centreOf(*c, screen) - at;
        float along = d.x * dir.x + d.y * dir.y;
        // Drops whatever lies behind, level with or within one point ahead of the start. Moving
        // right, a control at (100, 0) scores 100 and one at (60, 40) scores 60 + 2 * 40 = 140, so
        // the farther but straight one wins. On a tie the earlier candidate stays.
        if (along <= 1.f) continue;
        // Straight ahead beats diagonal: sideways distance counts double.
        float score = along + 2.f * std::fabs(d.x * dir.y - d.y * dir.x);
        if (!best || score < bestScore) best = c, bestScore = score;
    }
    return best;
}

void KeyNavigation::update() {
    Input* in = world().service<Input>();
    UiSystem* ui = uiSystem(world());
    if (!in || !ui || !KeyBinding::keysReach(world(), gameObject())) return;
    struct Way { const char* key; const char* pad; const char* stick; vec2 dir; };
    static const Way ways[] = {{"Left", "Pad Left", "Pad Stick Left", {-1, 0}},
                               {"Right", "Pad Right", "Pad Stick Right", {1, 0}},
                               {"Up", "Pad Up", "Pad Stick Up", {0, 1}},
                               {"Down", "Pad Down", "Pad Stick Down", {0, -1}}};
    const Way* way = nullptr;
    // There is no break, so when two directions go down in one frame the later table row wins:
    // Left with Up moves up.
    for (const Way& w : ways)
        if (in->getKeyDown(w.key) || in->getKeyDown(w.pad) || in->getKeyDown(w.stick)) way = &w;
    if (!way) return;
    EventSystem& es = EventSystem::ensure(world());
    std::vector<GameObject*> items = candidates();
    if (items.empty()) return;
    GameObject* sel = es.currentSelectedGameObject();
    GameObject* next = nullptr;
    // With nothing selected, or a selection outside this group, any direction picks the first
    // item. This also keeps null away from neighbour(), which dereferences it.
    if (std::find(items.begin(), items.end(), sel) == items.end()) next = items.front();
    else next = neighbour(sel, way->dir);
    if (!next) return;
    es.setSelectedGameObject(next);
    es.showSelection = true;
    if (pressOnMove) {
        ui->pressObject(world(), *next, pointer_);
        ui->releasePointer(world(), pointer_, true);
    }
}

// Once disabled, update() no longer sees the key go up, so held controls are let go here, without
// a click. Ids whose pointer has already gone are ignored by releasePointer.
void KeyBinding::onDisable() {
    UiSystem* ui = uiSystem(world());
    for (int& id : held_) {
        if (id && ui) ui->releasePointer(world(), id, false);
        id = 0;
    }
}

}  // namespace eng::ui
