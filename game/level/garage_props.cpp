/*
 * Runs the garage's props, which answer to the player's tag on the collider entering a volume.
 * Places, arrows and notices are switched through show() and switchPlace(), which put up with
 * references left unset. The reserved place takes two steps, a notice and then its button, where
 * Next_Park makes the same switch at once. The prop car is spread over three components:
 * start_dummy_car enables the mover, the mover drives to its target, and on arrival it removes the
 * components that spin the wheels.
 */
#include "game/level/garage_props.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/level/level_common.h"

namespace game {

namespace {

// Looks at the tag of the collider's own object, not of the body it belongs to, so the vehicle's
// collider objects must carry the tag too.
bool isPlayer(const eng::Collider& c) { return colliderTagged(c, kPlayerTag); }

void show(const eng::Ref<eng::GameObject>& go, bool on) {
    if (go) go->setActive(on);
}

void switchPlace(const eng::Ref<eng::GameObject>& first, const eng::Ref<eng::GameObject>& end,
                 const eng::Ref<eng::GameObject>& place) {
    show(first, false);
    show(end, true);
    show(place, true);
}

}  // namespace

// ---- Ground_Cars_On_Off ----------------------------------------------------------------------

eng::Ref<Ground_Cars_On_Off> Ground_Cars_On_Off::instance;

void Ground_Cars_On_Off::start() {
    instance = this;
    ground_floor = world().findWithTag("cars_ground_floor");
    floor_1 = world().findWithTag("cars_floor1");
}

void Ground_Cars_On_Off::onTriggerEnter(eng::Collider&) {}

// ---- Reserved_Collider / Next_Park -----------------------------------------------------------

void Reserved_Collider::onTriggerEnter(eng::Collider& other) {
    if (!isPlayer(other)) return;
    eng::GameObject* notice = reserverd_park_notify.get();
    if (!notice) return;
    notice->setActive(true);
    const auto& children = notice->children();
    // The button is found by position, index 1, so reordering the notice's children breaks the
    // link. A notice with fewer than two children is still shown, but its button is not connected.
    if (children.size() < 2) return;
    if (auto* ok = children[1]->getComponent<eng::ui::Button>()) {
        // Every entry adds one more listener; they all make the same switch.
        eng::Ref<Reserved_Collider> self(this);
        // The listener holds a reference instead of a bare `this`, so a click after this component
        // has gone does nothing.
        ok->onClick.addListener([self] {
            if (self) self->Ok();
        });
    }
}

void Reserved_Collider::Ok() { switchPlace(park_first, park_end, parkplace); }

void Next_Park::onTriggerEnter(eng::Collider& other) {
    if (isPlayer(other)) switchPlace(park_first, park_end, parkplace);
}

// ---- the prop car ----------------------------------------------------------------------------

eng::Ref<Move_Object_Reserved> Move_Object_Reserved::instance;

void Move_Object_Reserved::start() {
    instance = this;
    // Replaces whatever list the scene supplied. The search covers the whole world, so wheels
    // tagged the same on another car would be taken in and stopped as well.
    wheels.clear();
    for (eng::GameObject* w : world().findAllWithTag("rotator")) wheels.emplace_back(w);
}

void Move_Object_Reserved::update() {
    eng::GameObject* goal = target.get();
    if (!goal) return;
    eng::Transform& tr = transform();
    // Read again on each update, so a target that moves is followed.
    const eng::vec3 to = goal->transform().position();
    const eng::vec3 from = tr.position();
    const eng::vec3 delta = to - from;
    const float distance = glm::length(delta);
    const float step = speed * time().deltaTime;
    // At speed 3 and a frame of 0.02 s the step is 0.06: from 1.00 away the car moves to 0.94, and
    // from 0.05 away it is put on the target. With a speed of zero or more, this test also keeps
    // the division below from dividing by zero.
    if (distance > step) {
        tr.setPosition(from + delta / distance * step);
        return;
    }
    // Arrived (never past the target): the wheels stop; later frames find nothing more to remove.
    tr.setPosition(to);
    // Just the spinning component is destroyed; the wheel object stays in place.
    for (auto& w : wheels)
        if (eng::GameObject* g = w.get())
            if (auto* spin = g->getComponent<rotate_wheel_reserve>()) world().destroy(spin);
}

void rotate_wheel_reserve::update() {
    // The angle is in degrees: speed 2 gives 180 degrees per second, or 3.6 in a frame of 0.02 s.
    transform().rotate(eng::vec3(speed * 90 * time().deltaTime, 0, 0), eng::Space::Self);
}

void start_dummy_car::onTriggerEnter(eng::Collider& other) {
    if (!isPlayer(other) || !area_taker) return;
    // The mover must be disabled in the scene for this to be its starting signal; one that begins
    // enabled drives off without waiting.
    if (auto* mover = area_taker->getComponent<Move_Object_Reserved>()) mover->setEnabled(true);
}

// ---- arrow, container, notice ----------------------------------------------------------------

void arrow_blink::onTriggerEnter(eng::Collider& other) {
    if (isPlayer(other)) show(arrow_parked_area, false);
}

// Colliders inside are not counted, so the latest entry or exit decides whether the arrow shows.
void arrow_blink::onTriggerExit(eng::Collider& other) {
    if (isPlayer(other)) show(arrow_parked_area, true);
}

void container_inner::onTriggerEnter(eng::Collider& other) {
    if (!isPlayer(other) || !mat) return;
    // The colour is recorded on the first entry alone. A second entry would otherwise record the
    // green, and onDestroy() would put that back.
    if (!recolored_) {
        recolored_ = true;
        original_ = mat->color;
    }
    mat->color = eng::Color(0, 1, 0, 0.5f);
}

void container_inner::onDestroy() {
    // Without the flag, a level in which nobody entered would have its material overwritten with
    // the white that original_ starts with.
    if (recolored_ && mat) mat->color = original_;
}

void Reverse_Park_notify::start() { show(reverse_object, true); }

void registerGarageProps(eng::TypeRegistry& r) {
    r.add<Ground_Cars_On_Off>("Ground_Cars_On_Off", [](auto& t) {
        t.field("ground_floor", &Ground_Cars_On_Off::ground_floor);
        t.field("floor_1", &Ground_Cars_On_Off::floor_1);
    });
    r.add<Reserved_Collider>("Reserved_Collider", [](auto& t) {
        t.field("reserverd_park_notify", &Reserved_Collider::reserverd_park_notify);
        t.field("park_first", &Reserved_Collider::park_first);
        t.field("park_end", &Reserved_Collider::park_end);
        t.field("parkplace", &Reserved_Collider::parkplace);
        t.op("Ok", &Reserved_Collider::Ok);
    });
    r.add<Next_Park>("Next_Park", [](auto& t) {
        t.field("park_first", &Next_Park::park_first);
        t.field("park_end", &Next_Park::park_end);
        t.field("parkplace", &Next_Park::parkplace);
    });
    r.add<Move_Object_Reserved>("Move_Object_Reserved", [](auto& t) {
        t.field("target", &Move_Object_Reserved::target);
        t.field("speed", &Move_Object_Reserved::speed);
        t.field("wheels", &Move_Object_Reserved::wheels);
    });
    r.add<rotate_wheel_reserve>("rotate_wheel_reserve", [](auto& t) { t.field("speed", &rotate_wheel_reserve::speed); });
    r.add<start_dummy_car>("start_dummy_car", [](auto& t) { t.field("area_taker", &start_dummy_car::area_taker); });
    r.add<arrow_blink>("arrow_blink", [](auto& t) { t.field("arrow_parked_area", &arrow_blink::arrow_parked_area); });
    r.add<container_inner>("container_inner", [](auto& t) { t.field("mat", &container_inner::mat); });
    r.add<Reverse_Park_notify>("Reverse_Park_notify",
                               [](auto& t) { t.field("reverse_object", &Reverse_Park_notify::reverse_object); });
}

}  // namespace game
