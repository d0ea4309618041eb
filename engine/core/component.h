// Components: the behaviour attached to game objects.
//
// Lifecycle, when the object is active in the hierarchy: awake (once, at creation or first
// activation; in a scene load after every object of the scene is built), onEnable, start (once,
// before the first update or fixed update), update (every frame), lateUpdate (after every update
// of the frame), fixedUpdate (every 0.02 s physics step), the physics callbacks, onDisable,
// onDestroy. Override only what you need.
#pragma once

#include <cstdint>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

#include <string>

namespace eng {

class Collider;   // engine/physics
struct Collision; // engine/physics
struct Time;
struct TypeInfo;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return owner_->transform(); }
    World& world() const { return owner_->world(); }
    const Time& time() const;

    bool enabled() const { return enabled_; }
    /// Sends onEnable / onDisable when the object is active.
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy() && !destroyed_; }
    bool destroyed() const { return destroyed_; }

    /// The registered type (null for an unregistered class).
    const TypeInfo* typeInfo() const;
    /// Registered name ("_ParkingManager"), or the C++ type name.
    std::string typeName() const;

    /// Start a routine owned by this component; ignored (with a log line) on an inactive object.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    /// Call a registered no-argument operation by name after `delay` seconds of game time.
    void invoke(const std::string& op, float delay);
    /// ... after `delay`, then every `period` seconds.
    void invokeRepeating(const std::string& op, float delay, float period);
    void cancelInvoke();
    void cancelInvoke(const std::string& op);
    bool isInvoking(const std::string& op) const;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // The empty per-frame callbacks note that the class has none of its own, and the world stops
    // calling them: most components (renderers, colliders, markers) need no frame at all.
    // An override therefore never calls Component::update() and its siblings.
    virtual void update() { silent_ |= kSilentUpdate; }
    virtual void lateUpdate() { silent_ |= kSilentLateUpdate; }
    virtual void fixedUpdate() { silent_ |= kSilentFixedUpdate; }
    virtual void onDisable() {}
    virtual void onDestroy() {}

    /// Contact began with another collider (sent to both sides once).
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    /// `other` entered, stays in (every physics step) or left a trigger volume of this object,
    /// or this object's collider did so with the trigger `other`.
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}

private:
    friend class World;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableSent_ = false;  // onEnable delivered and not yet matched by onDisable
    bool destroyed_ = false;   // marked for destruction at the end of the frame
    enum : unsigned char { kSilentUpdate = 1, kSilentLateUpdate = 2, kSilentFixedUpdate = 4 };
    unsigned char silent_ = 0;  // per-frame callbacks the class leaves empty (learnt on first call)
    std::uint64_t serial_ = 0;  // creation order, which the per-frame lists keep
};

}  // namespace eng
