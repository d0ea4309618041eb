// Pointer routing and raycasts.
//
// Each pointer (finger, mouse as finger 0, scenario pointer, held key) keeps its own state: the
// object its press went to, whether it may still click, what it drags and what it hovers. A
// press goes to the nearest object at or above the hit that takes pointer presses (a button, a
// toggle or an event trigger); the lift goes back to what received the press, and a click follows
// when the pointer lifts over the same control. What received a press always hears the lift, even
// if it was hidden meanwhile; a control hidden under a held finger hears it at once, when the
// next frame begins, so a pedal hidden while held does not stay pressed.
#include "engine/ui/ui_system.h"

#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/input/input.h"
#include "engine/render/render.h"

#include <algorithm>
#include <climits>

namespace eng::ui {


namespace {

bool live(const Component& c) { return c.isActiveAndEnabled(); }

// What heard a press hears its lift: a held selectable lets go, a trigger gets pointer up.
void liftReceivers(const std::vector<Ref<Component>>& receivers, const PointerEventData& data) {
    for (auto& r : receivers) {
        Component* comp = r.get();
        if (auto* s = dynamic_cast<Selectable*>(comp)) {
            s->pressCount_ = std::max(0, s->pressCount_ - 1);
            s->applyTint();
            if (auto* b = dynamic_cast<Button*>(s)) b->onPointerUp.invoke();
        } else if (auto* t = dynamic_cast<EventTrigger*>(comp)) {
            t->lastEvent = data;
            t->pointerUp.invoke();
        }
    }
}

std::vector<Ref<Component>> snapshot(GameObject& go) {
    std::vector<Ref<Component>> out;
    out.reserve(go.components().size());
    for (auto& c : go.components()) out.emplace_back(c.get());
    return out;
}

bool takesPresses(const GameObject& go) {
    for (auto& c : go.components())
        if ((dynamic_cast<Selectable*>(c.get()) || dynamic_cast<EventTrigger*>(c.get())) && live(*c) &&
            !c->destroyed())
            return true;
    return false;
}

bool takesDrags(const GameObject& go) {
    for (auto& c : go.components())
        if (auto* t = dynamic_cast<EventTrigger*>(c.get()); t && live(*t) &&
                                                           (!t->drag.bindings.empty() || t->drag.listenerCount()))
            return true;
    return false;
}

bool hasTrigger(const GameObject& go) { return go.getComponent<EventTrigger>() != nullptr; }

template <class Pred>
GameObject* findUp(GameObject* go, Pred pred) {
    for (GameObject* g = go; g; g = g->parent())
        if (pred(*g)) return g;
    return nullptr;
}

float dragThreshold(World& world) {
    EventSystem* es = EventSystem::current(world);
    return es ? es->pixelDragThreshold : 10.f;
}

void select(World& world, GameObject* go) { EventSystem::ensure(world).setSelectedGameObject(go); }

std::vector<Canvas*> rootCanvases(const World& world) {
    std::vector<Canvas*> out;
    for (Canvas* c : world.findAll<Canvas>())
        if (c->enabled() && rootCanvasOf(c->gameObject()) == c) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

void raycastWalk(GameObject& go, const RectFrame& frame, const vec2& p, RaycastHit& hit) {
    for (auto& c : go.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled() && g->raycastTarget && !g->destroyed() &&
                                                       frame.contains(p)) {
            auto* img = dynamic_cast<Image*>(g);
            if (img && img->alphaHitThreshold > 0 && img->alphaAt(frame, p) < img->alphaHitThreshold) continue;
            hit = {&go, g};
        }
    for (GameObject* ch : go.children()) {
        if (!ch->activeSelf() || ch->destroyed()) continue;
        raycastWalk(*ch, childFrame(frame, ch->getComponent<RectTransform>(), ch->transform()), p, hit);
    }
}

}  // namespace

// ---- raycasts -------------------------------------------------------------------------------

RaycastHit UiSystem::raycast(const World& world, const vec2& p) const {
    vec2 screen = screenSize(world);
    RaycastHit best;
    for (Canvas* c : rootCanvases(world)) {  // later (higher) canvases lie on top
        RaycastHit hit;
        raycastWalk(c->gameObject(), canvasFrame(*c, screen), p, hit);
        if (hit.object) best = hit;
    }
    return best;
}

GameObject* UiSystem::pressHandlerOf(GameObject* go) { return findUp(go, takesPresses); }

// ---- pointer routing ------------------------------------------------------------------------

void UiSystem::queuePointer(int pointerId, PointerPhase phase, const vec2& position) {
    queued_.push_back({pointerId, phase, position});
}

int UiSystem::allocatePointerIds(int n) {
    int first = nextPointerId_;
    nextPointerId_ += std::max(n, 0);
    return first;
}

bool UiSystem::pointerPosition(int pointerId, vec2& out) const {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return false;
    out = it->second->data.position;
    return true;
}

GameObject* UiSystem::pressedBy(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second->press.get();
}

void UiSystem::frameBegin(World& world) {
    fonts_->frame = world.time().frameCount;
    // The dialog shown last takes the keys; decided before any key handler runs this frame.
    KeyBinding* top = nullptr;
    for (KeyBinding* kb : world.findAll<KeyBinding>())
        if (kb->modal && kb->enabled() && kb->gameObject().activeInHierarchy() && (!top || kb->shownOrder() > top->shownOrder()))
            top = kb;
    keyOwner_ = top ? &top->gameObject() : nullptr;
    processQueued(world);
    readTouches(world);
    liftHidden();
}

void UiSystem::liftHidden() {
    // A control hidden under a held finger lets go at once: a throttle hidden while held must not
    // keep driving until the finger happens to lift. The finger's own lift then finds nothing.
    std::vector<std::shared_ptr<Pointer>> hidden;
    for (auto& [id, p] : pointers_) {
        GameObject* press = p->press.get();
        if (!p->downReceivers.empty() && !(press && press->activeInHierarchy())) hidden.push_back(p);
    }
    for (auto& p : hidden) {  // handlers may lift or press pointers: work on copies
        auto receivers = std::move(p->downReceivers);
        p->downReceivers.clear();
        p->press = nullptr;
        p->eligibleForClick = false;
        liftReceivers(receivers, p->data);
    }
}

void UiSystem::sceneLoaded(World& world) { EventSystem::ensure(world); }

void UiSystem::processQueued(World& world) {
    auto events = std::move(queued_);
    queued_.clear();
    for (auto& e : events) {
        switch (e.phase) {
            case PointerPhase::Down: down(world, e.id, e.position, nullptr); break;
            case PointerPhase::Move: move(world, e.id, e.position); break;
            case PointerPhase::Up: up(world, e.id, e.position, true); break;
            case PointerPhase::Cancel: up(world, e.id, e.position, false); break;
        }
    }
}

void UiSystem::readTouches(World& world) {
    Input* in = world.service<Input>();
    if (!in) return;
    // Platforms hand out finger ids of any size; each finger gets a pointer id of our own.
    std::vector<int> seen;
    for (const Touch& t : in->touches()) {
        auto known = touchPointer_.find(t.fingerId);
        bool began = t.phase == TouchPhase::Began;
        if (known == touchPointer_.end() || (began && !isDown(known->second))) {
            if (!began && (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)) continue;
            int id = known == touchPointer_.end() ? allocatePointerIds(1) : known->second;
            touchPointer_[t.fingerId] = id;
            seen.push_back(id);
            down(world, id, t.position, nullptr, true);  // a finger whose start was missed starts now
            continue;
        }
        int id = known->second;
        seen.push_back(id);
        switch (t.phase) {
            case TouchPhase::Began:  // down again without a lift we saw
                up(world, id, t.position, false);
                down(world, id, t.position, nullptr, true);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: {
                vec2 at;
                if (!pointerPosition(id, at)) down(world, id, t.position, nullptr, true);
                else if (at != t.position) move(world, id, t.position);
                break;
            }
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                up(world, id, t.position, t.phase == TouchPhase::Ended);
                touchPointer_.erase(t.fingerId);
                break;
        }
    }
    // A finger that vanished without an end (focus lost, list replaced) lifts without a click.
    std::vector<int> gone;
    for (auto& [id, p] : pointers_)
        if (p->touch && std::find(seen.begin(), seen.end(), id) == seen.end()) gone.push_back(id);
    for (int id : gone) {
        if (auto it = pointers_.find(id); it != pointers_.end()) up(world, id, it->second->data.position, false);
        for (auto it = touchPointer_.begin(); it != touchPointer_.end();)
            it = it->second == id ? touchPointer_.erase(it) : std::next(it);
    }
}

void UiSystem::hover(Pointer& p, GameObject* over) {
    std::vector<Ref<GameObject>> now;
    for (GameObject* g = over; g; g = g->parent())
        if (hasTrigger(*g)) now.emplace_back(g);
    auto contains = [](const std::vector<Ref<GameObject>>& v, GameObject* g) {
        for (auto& r : v)
            if (r.get() == g) return true;
        return false;
    };
    auto old = std::move(p.hovered);
    p.hovered = now;
    for (auto& r : old) {
        GameObject* g = r.get();
        if (!g || contains(now, g)) continue;
        for (auto& c : snapshot(*g))
            if (auto* t = dynamic_cast<EventTrigger*>(c.get()); t && live(*t)) {
                t->lastEvent = p.data;
                t->pointerExit.invoke();
            }
    }
    for (auto& r : now) {
        GameObject* g = r.get();
        if (!g || contains(old, g)) continue;
        for (auto& c : snapshot(*g))
            if (auto* t = dynamic_cast<EventTrigger*>(c.get()); t && live(*t)) {
                t->lastEvent = p.data;
                t->pointerEnter.invoke();
            }
    }
}

bool UiSystem::current(int id, const Pointer& p) const {
    auto it = pointers_.find(id);
    return it != pointers_.end() && it->second.get() == &p;
}

void UiSystem::down(World& world, int id, const vec2& pos, GameObject* directTarget, bool touch) {
    if (auto it = pointers_.find(id); it != pointers_.end()) up(world, id, it->second->data.position, false);
    auto owned = std::make_shared<Pointer>();
    Pointer& p = *owned;
    pointers_[id] = owned;
    p.touch = touch;
    p.id = id;
    p.data.pointerId = id;
    p.data.position = p.data.pressPosition = pos;
    p.data.delta = vec2(0);
    p.direct = directTarget;

    GameObject* over = directTarget ? directTarget : raycast(world, pos).object;
    hover(p, over);

    GameObject* press = findUp(over, takesPresses);
    // Pressing anything but the selected control (or nothing) drops the selection.
    if (EventSystem* es = EventSystem::current(world)) {
        GameObject* sel = findUp(over, [](const GameObject& g) { return g.getComponent<Selectable>() != nullptr; });
        if (sel != es->currentSelectedGameObject()) es->setSelectedGameObject(nullptr);
    }
    p.press = press;
    p.eligibleForClick = true;
    p.dragTarget = findUp(over, takesDrags);
    if (press) {
        for (auto& c : snapshot(*press)) {
            Component* comp = c.get();
            if (!comp) continue;
            if (!current(id, p)) break;  // a handler lifted this very pointer
            if (auto* s = dynamic_cast<Selectable*>(comp)) {
                if (!s->isInteractable()) continue;
                s->pressCount_++;
                s->applyTint();
                p.downReceivers.emplace_back(s);
                select(world, press);
                if (auto* b = dynamic_cast<Button*>(s)) b->onPointerDown.invoke();
            } else if (auto* t = dynamic_cast<EventTrigger*>(comp); t && live(*t)) {
                p.downReceivers.emplace_back(t);
                t->lastEvent = p.data;
                t->pointerDown.invoke();
            }
        }
    }
}

void UiSystem::move(World& world, int id, const vec2& pos) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    std::shared_ptr<Pointer> keep = it->second;
    Pointer& p = *keep;
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    if (!p.direct) hover(p, raycast(world, pos).object);

    GameObject* dragGo = p.dragTarget.get();
    if (dragGo && !p.dragging) {
        float th = dragThreshold(world);
        vec2 d = pos - p.data.pressPosition;
        if (glm::dot(d, d) >= th * th) {
            p.dragging = true;
            if (p.press.get() != dragGo) {
                // The drag takes over from a press on something else (a button on a dragged pad).
                auto receivers = std::move(p.downReceivers);
                p.downReceivers.clear();
                liftReceivers(receivers, p.data);
                p.press = nullptr;
                p.eligibleForClick = false;
            }
        }
    }
    if (p.dragging && (dragGo = p.dragTarget.get())) {
        for (auto& c : snapshot(*dragGo))
            if (auto* t = dynamic_cast<EventTrigger*>(c.get()); t && live(*t)) {
                t->lastEvent = p.data;
                t->drag.invoke();
            }
    }
}

void UiSystem::up(World& world, int id, const vec2& pos, bool click) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    std::shared_ptr<Pointer> owned = std::move(it->second);
    pointers_.erase(it);
    Pointer& p = *owned;
    p.data.delta = pos - p.data.position;
    p.data.position = pos;

    GameObject* over = nullptr;
    if (p.direct) over = p.direct && p.direct->activeInHierarchy() ? p.direct.get() : nullptr;
    else over = raycast(world, pos).object;

    liftReceivers(p.downReceivers, p.data);

    GameObject* press = p.press.get();
    if (click && press && p.eligibleForClick && press->activeInHierarchy() && findUp(over, takesPresses) == press) {
        for (auto& c : snapshot(*press)) {
            Component* comp = c.get();
            if (!comp || !live(*comp)) continue;
            if (auto* b = dynamic_cast<Button*>(comp)) {
                if (b->isInteractable()) b->onClick.invoke();
            } else if (auto* tg = dynamic_cast<Toggle*>(comp)) {
                if (tg->isInteractable()) tg->setIsOn(!tg->isOn());
            } else if (auto* t = dynamic_cast<EventTrigger*>(comp)) {
                t->lastEvent = p.data;
                t->pointerClick.invoke();
            }
        }
    }
    hover(p, nullptr);
}

void UiSystem::pressObject(World& world, GameObject& target, int pointerId) {
    vec2 c = target.getComponent<RectTransform>() ? target.getComponent<RectTransform>()->screenCenter()
                                                   : frameOf(target, screenSize(world)).toScreen.o;
    down(world, pointerId, c, &target);
}

void UiSystem::releasePointer(World& world, int pointerId, bool click) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    up(world, pointerId, it->second->data.position, click);
}

Sprite* UiSystem::spriteFor(Texture* texture) {
    if (!texture) return nullptr;
    auto& slot = sprites_[texture];
    if (!slot) {
        slot = std::make_unique<Sprite>();
        slot->texture = texture;
        slot->name = texture->name;
    }
    return slot.get();
}

UiSystem& installUi(World& world, const AppOptions& options) {
    if (UiSystem* s = world.service<UiSystem>()) return *s;
    return *world.addService(std::make_unique<UiSystem>(!options.headless, options.assetsDir));
}

}  // namespace eng::ui
