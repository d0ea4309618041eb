// Game objects: a name, a tag, an active flag, a place in the hierarchy, a transform and components.
//
// Objects are created and destroyed through the World. Names are unique among siblings so that a
// path such as "Canvas/Drive/SeatBelt" names one object.
#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace eng {

namespace detail {
// A component cast to a class it may derive from. A dynamic_cast that misses walks the class's
// bases comparing type names as text, and look-ups miss on most components they pass. Where
// the class's part sits in an object (or that it has none) is the same for every object of one
// class, so each thread keeps that per class and asks dynamic_cast only once per class.
struct CastSlot {
    const std::type_info* from;
    std::ptrdiff_t offset;
};
constexpr std::ptrdiff_t kNoCast = std::numeric_limits<std::ptrdiff_t>::min();
template <class T, class C>
T* componentCast(C* c) {
    constexpr std::size_t kSlots = 64;
    thread_local CastSlot slots[kSlots];
    const C& object = *c;  // typeid of a plain reference: no call inside the operand
    const std::type_info* from = &typeid(object);
    std::size_t at = (reinterpret_cast<std::uintptr_t>(from) >> 4) % kSlots;
    for (std::size_t i = 0; i < kSlots; ++i, at = (at + 1) % kSlots) {
        CastSlot& s = slots[at];
        if (s.from == from)
            return s.offset == kNoCast ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + s.offset);
        if (!s.from) {
            T* t = dynamic_cast<T*>(c);
            s.from = from;
            s.offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNoCast;
            return t;
        }
    }
    return dynamic_cast<T*>(c);  // more classes than slots: ask every time
}
}  // namespace detail

class Component;
class DeferredBuild;
class GameObject;
class World;
struct TypeInfo;

enum class Space { Self, World };

/// Position, rotation and scale relative to the parent, plus the hierarchy.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }

    const vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const vec3& p) {
        localPosition_ = p;
        moved();
    }
    const quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const quat& q) {
        localRotation_ = glm::normalize(q);
        moved();
    }
    const vec3& localScale() const { return localScale_; }
    void setLocalScale(const vec3& s) {
        localScale_ = s;
        moved();
    }
    vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalEulerAngles(const vec3& e) {
        localRotation_ = eulerToQuat(e);
        moved();
    }

    vec3 position() const;
    void setPosition(const vec3& p);
    quat rotation() const;
    void setRotation(const quat& q);
    vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(const vec3& e) { setRotation(eulerToQuat(e)); }
    /// Product of the scales up the hierarchy (ignores skew).
    vec3 lossyScale() const;
    /// Set world position and rotation at once.
    void setPositionAndRotation(const vec3& p, const quat& q);

    vec3 forward() const { return rotation() * kForward; }
    vec3 right() const { return rotation() * kRight; }
    vec3 up() const { return rotation() * kUp; }

    /// Turn so that forward points at `target` (world space).
    void lookAt(const vec3& target, const vec3& worldUp = kUp);
    /// Rotate by Euler angles in degrees, about local axes (Self) or world axes (World).
    void rotate(const vec3& eulerDegrees, Space space = Space::Self);
    void rotate(const vec3& axis, float degrees, Space space = Space::Self);
    /// Orbit `point` about a world `axis`, turning the object too.
    void rotateAround(const vec3& point, const vec3& axis, float degrees);
    void translate(const vec3& delta, Space space = Space::Self);

    mat4 localToWorldMatrix() const;
    mat4 worldToLocalMatrix() const;
    vec3 transformPoint(const vec3& p) const;
    vec3 inverseTransformPoint(const vec3& p) const;
    /// Rotation only (no scale).
    vec3 transformDirection(const vec3& d) const { return rotation() * d; }
    vec3 inverseTransformDirection(const vec3& d) const { return glm::inverse(rotation()) * d; }
    /// Rotation and scale, no translation.
    vec3 transformVector(const vec3& v) const;

    Transform* parent() const;
    /// Re-parent; with worldPositionStays the world pose is kept.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* child(int index) const;
    /// A descendant by slash path ("Drive/SeatBelt"), active or not; null when absent.
    Transform* find(const std::string& path) const;
    Transform& root();

private:
    friend class GameObject;
    // The world matrix, its inverse, the world position and rotation are kept until this
    // transform or one above it changes: the renderer, the physics and the vehicles read them
    // every step. Whatever keeps something has every transform above it marked (keeping
    // something or kBelow), so forgetting walks down only through marked ones; the values are
    // worked out as they always were, so they are the same bits.
    void moved() {
        if (cached_) forget();
    }
    void forget();

    GameObject& owner_;
    vec3 localPosition_{0, 0, 0};
    quat localRotation_{1, 0, 0, 0};
    vec3 localScale_{1, 1, 1};
    mutable mat4 world_{1};
    mutable mat4 inverse_{1};
    mutable vec3 position_{0};
    mutable quat rotation_{1, 0, 0, 0};
    // kBelow: nothing kept here, but something below keeps what depends on this transform, so
    // a change here must still walk down and forget it.
    mutable unsigned char cached_ = 0;  // kWorld, kInverse, kPosition, kRotation, kBelow
    static constexpr unsigned char kWorld = 1, kInverse = 2, kPosition = 4, kRotation = 8, kBelow = 16;
};

class GameObject : public Object {
public:
    GameObject(World& world, std::string name);
    ~GameObject() override;

    World& world() const { return world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    /// Path from the root, "Canvas/Drive/SeatBelt".
    std::string path() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Activation wakes never-woken components and sends enable / disable down the tree.
    void setActive(bool active);

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    void setParent(GameObject* parent, bool worldPositionStays = true);
    /// A descendant by slash path, active or not.
    GameObject* findChild(std::string_view path) const;

    /// Adds a component; it wakes now if the object is active (or when it is first activated).
    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    /// Adds a component by its registered name; null (and a log line) for an unknown name.
    Component* addComponent(const std::string& typeName);
    /// The same for a type already looked up (scene files build thousands).
    Component* addComponent(const TypeInfo& type);

    template <class T>
    T* getComponent() const {
        if (deferred_) completeDeferred();
        for (auto& c : components_)
            if (auto* t = detail::componentCast<T>(c.get()); t && !isDead(*c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        if (deferred_) completeDeferred();
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = detail::componentCast<T>(c.get()); t && !isDead(*c)) out.push_back(t);
        return out;
    }
    /// This object first, then its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (GameObject* ch : children_)
            if (T* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    /// This object first, then its ancestors.
    template <class T>
    T* getComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parent_)
            if (T* t = g->getComponent<T>()) return t;
        return nullptr;
    }
    /// Component by registered name ("_ParkingManager"), or null.
    Component* getComponent(const std::string& typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const {
        if (deferred_) completeDeferred();
        return components_;
    }

    /// Kept alive across scene loads (the whole tree under this root).
    bool survivesLoads() const { return survivesLoads_; }
    bool destroyed() const { return destroyed_; }

private:
    friend class World;
    friend class Component;
    void attach(std::unique_ptr<Component> c);
    static bool isDead(const Component& c);
    void refreshActive(bool parentActive);
    // Makes the components a builder put off for this object's group (see DeferredBuild).
    void completeDeferred() const;
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (GameObject* ch : children_) ch->collectInChildren<T>(out, includeInactive);
    }

    World& world_;
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_{*this};
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool survivesLoads_ = false;
    bool destroyed_ = false;
    unsigned char deferredRoots_ = 0;     // put-off groups whose top object this is
    DeferredBuild* deferred_ = nullptr;   // the group whose components are not made yet
    unsigned deferredRefs_ = 0;           // put-off fields that will point here
};

}  // namespace eng
