// Selectables (buttons, toggles), the event system component and keyboard bindings.
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace eng::ui {

// ---- Selectable -----------------------------------------------------------------------------

void Selectable::awake() {
    if (!targetGraphic) targetGraphic = gameObject().getComponent<Graphic>();
    applyTint();
}

void Selectable::update() { applyTint(); }

void Selectable::onDisable() {
    // A hidden control shows its normal look when it comes back; holding pointers still lift it.
    if (Graphic* g = targetGraphic.get()) g->tint_ = interactable ? normalColor : disabledColor;
}

void Selectable::applyTint() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    g->tint_ = !interactable ? disabledColor : pressCount_ > 0 ? pressedColor : normalColor;
}

// ---- Toggle ---------------------------------------------------------------------------------

void Toggle::setIsOn(bool on) {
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
    Selectable::update();
    applyGraphic();
}

// ---- EventSystem ----------------------------------------------------------------------------

EventSystem* EventSystem::current(World& world) { return world.findFirst<EventSystem>(); }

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
    for (const GameObject* ch : go.children())
        if (ch->activeSelf() && touchable(*ch)) return true;
    return false;
}

}  // namespace

void KeyBinding::awake() {
    held_.assign(entries.size(), 0);
    if (UiSystem* ui = uiSystem(world())) firstPointer_ = ui->allocatePointerIds(kPointerBlock);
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

void KeyBinding::update() {
    Input* in = world().service<Input>();
    UiSystem* ui = uiSystem(world());
    if (!in || !ui) return;
    if (held_.size() != entries.size()) held_.resize(entries.size(), 0);
    if (firstPointer_ == 0) firstPointer_ = ui->allocatePointerIds(kPointerBlock);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.key.empty()) continue;
        int id = firstPointer_ + int(i % kPointerBlock);
        if (held_[i] && in->getKeyUp(e.key)) {
            ui->releasePointer(world(), held_[i], false);
            held_[i] = 0;
        }
        if (!in->getKeyDown(e.key)) continue;
        GameObject* target = e.target.get();
        if (e.action == "submit") {
            EventSystem* es = EventSystem::current(world());
            if (es && es->currentSelectedGameObject()) target = es->currentSelectedGameObject();
        } else if (e.action != "hold" && e.action != "click") {
            continue;
        }
        if (!target || !touchable(*target)) continue;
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

void KeyBinding::onDisable() {
    UiSystem* ui = uiSystem(world());
    for (int& id : held_) {
        if (id && ui) ui->releasePointer(world(), id, false);
        id = 0;
    }
}

}  // namespace eng::ui
