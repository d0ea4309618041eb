/*
 * Passes a component's requests for time, routines and delayed calls on to the world of its owner,
 * which does the work. The component hands itself over as the key, so an owner must be set first.
 * The enabled flag is handled here, and a change to it becomes a callback once the component is
 * awake on an active object.
 */
#include "engine/core/component.h"

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

namespace eng {

const Time& Component::time() const { return world().time(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!owner_ || !awoken_ || destroyed_ || !owner_->activeInHierarchy()) return;
    // onDisable goes out only to match an onEnable already delivered.
    if (enabled) world().sendEnable(*this);
    else if (enableSent_) world().sendDisable(*this, false);
}

const TypeInfo* Component::typeInfo() const { return TypeRegistry::global().find(typeid(*this)); }

std::string Component::typeName() const {
    const TypeInfo* t = typeInfo();
    return t ? t->name : typeid(*this).name();
}

RoutineId Component::startRoutine(Routine routine) { return world().startRoutine(*this, std::move(routine)); }
void Component::stopRoutine(RoutineId id) { world().stopRoutine(id); }
void Component::stopAllRoutines() { world().stopRoutines(*this); }

// The period of -1 stands for a single call.
void Component::invoke(const std::string& op, float delay) { world().invoke(*this, op, delay, -1.f); }
void Component::invokeRepeating(const std::string& op, float delay, float period) {
    world().invoke(*this, op, delay, period);
}
void Component::cancelInvoke() { world().cancelInvoke(*this, nullptr); }
void Component::cancelInvoke(const std::string& op) { world().cancelInvoke(*this, &op); }
bool Component::isInvoking(const std::string& op) const { return world().isInvoking(*this, op); }

}  // namespace eng
