/*
 * Works out world poses from chains of parent-relative transforms, and keeps the object tree, its
 * active state and its components in step. World-space setters convert to local values through the
 * parent, then drop what this transform and its marked descendants had cached; getters rebuild on
 * demand. Activation, re-parenting and attaching lead to the world, which wakes components and
 * sends their callbacks. Components put off by a builder are made before an object is activated,
 * moved or searched for components.
 */
#include "engine/core/game_object.h"

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace eng {

// ---- Transform -------------------------------------------------------------------------------

Transform* Transform::parent() const {
    GameObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

// Goes up through transformPoint(), which caches nothing in the parents, so they are marked here;
// rotation() and localToWorldMatrix() leave a cached value in each ancestor they pass. The marking
// stops at the first marked ancestor, as those above it are marked already.
vec3 Transform::position() const {
    if (cached_ & kPosition) return position_;
    Transform* p = parent();
    position_ = p ? p->transformPoint(localPosition_) : localPosition_;
    cached_ |= kPosition;
    // The parents gave their poses without keeping them: mark them so a change there reaches here.
    for (Transform* a = p; a && !a->cached_; a = a->parent()) a->cached_ = kBelow;
    return position_;
}

void Transform::setPosition(const vec3& pos) {
    Transform* p = parent();
    localPosition_ = p ? p->inverseTransformPoint(pos) : pos;
    moved();
}

quat Transform::rotation() const {
    if (cached_ & kRotation) return rotation_;
    Transform* p = parent();
    rotation_ = p ? p->rotation() * localRotation_ : localRotation_;
    cached_ |= kRotation;
    return rotation_;
}

void Transform::setRotation(const quat& q) {
    Transform* p = parent();
    // World rotation is parent * local, so the parent's inverse goes on the left; normalizing
    // keeps rounding error from building up over repeated turns.
    localRotation_ = glm::normalize(p ? glm::inverse(p->rotation()) * q : q);
    moved();
}

vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? p->lossyScale() * localScale_ : localScale_;
}

void Transform::setPositionAndRotation(const vec3& pos, const quat& q) {
    setPosition(pos);
    setRotation(q);
}

void Transform::lookAt(const vec3& target, const vec3& worldUp) {
    vec3 dir = target - position();
    // A target at the object's own position gives no direction, so the rotation stays as it was.
    if (glm::length(dir) < 1e-9f) return;
    setRotation(lookRotation(dir, worldUp));
}

void Transform::rotate(const vec3& e, Space space) {
    quat q = eulerToQuat(e);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self) {
        localRotation_ = glm::normalize(localRotation_ * q);
        moved();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotate(const vec3& axis, float degrees, Space space) {
    quat q = angleAxis(degrees, axis);
    if (space == Space::Self) {
        localRotation_ = glm::normalize(localRotation_ * q);
        moved();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotateAround(const vec3& point, const vec3& axis, float degrees) {
    quat q = angleAxis(degrees, axis);
    // The offset from the point is turned and added back: with the point at (1,0,0), the object at
    // (3,0,0) and 180 degrees about y, the offset (2,0,0) becomes (-2,0,0) and the object lands at
    // (-1,0,0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::translate(const vec3& d, Space space) {
    setPosition(position() + (space == Space::Self ? transformDirection(d) : d));
}

void Transform::forget() {
    // A child with no marks is skipped with its whole subtree, since anything kept below it would
    // have marked it.
    cached_ = 0;
    for (GameObject* c : owner_.children())
        if (c->transform().cached_) c->transform().forget();
}

mat4 Transform::localToWorldMatrix() const {
    if (!(cached_ & kWorld)) {
        mat4 local = glm::translate(mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                     glm::scale(mat4(1), localScale_);
        Transform* p = parent();
        world_ = p ? p->localToWorldMatrix() * local : local;
        cached_ |= kWorld;
    }
    return world_;
}

mat4 Transform::worldToLocalMatrix() const {
    if (!(cached_ & kInverse)) {
        inverse_ = glm::inverse(localToWorldMatrix());
        cached_ |= kInverse;
    }
    return inverse_;
}

vec3 Transform::transformPoint(const vec3& p) const {
    vec3 local = localPosition_ + localRotation_ * (localScale_ * p);
    Transform* par = parent();
    return par ? par->transformPoint(local) : local;
}

vec3 Transform::inverseTransformPoint(const vec3& p) const {
    Transform* par = parent();
    vec3 inParent = par ? par->inverseTransformPoint(p) : p;
    vec3 v = glm::inverse(localRotation_) * (inParent - localPosition_);
    // An axis scaled to zero cannot be inverted, so it yields 0 instead of infinity or NaN.
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.f; };
    return {safeDiv(v.x, localScale_.x), safeDiv(v.y, localScale_.y), safeDiv(v.z, localScale_.z)};
}

vec3 Transform::transformVector(const vec3& v) const {
    vec3 local = localRotation_ * (localScale_ * v);
    Transform* par = parent();
    return par ? par->transformVector(local) : local;
}

void Transform::setParent(Transform* p, bool worldPositionStays) {
    owner_.setParent(p ? &p->gameObject() : nullptr, worldPositionStays);
}

int Transform::childCount() const { return int(owner_.children().size()); }

Transform* Transform::child(int index) const {
    const auto& ch = owner_.children();
    if (index < 0 || index >= int(ch.size())) return nullptr;
    return &ch[size_t(index)]->transform();
}

Transform* Transform::find(const std::string& path) const {
    GameObject* g = owner_.findChild(path);
    return g ? &g->transform() : nullptr;
}

Transform& Transform::root() {
    GameObject* g = &owner_;
    while (g->parent()) g = g->parent();
    return g->transform();
}

// ---- GameObject ------------------------------------------------------------------------------

GameObject::GameObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

GameObject::~GameObject() = default;

std::string GameObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

void GameObject::setTag(std::string tag) {
    tag_ = std::move(tag);
    world_.objectsChanged();
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

// Recompute activeInHierarchy below this object, sending awake / enable / disable as it changes.
void GameObject::refreshActive(bool parentActive) {
    // The parent's state, the object's own flag and not being destroyed must all hold. If the
    // result is unchanged the walk ends, as the children's input is unchanged too.
    bool now = parentActive && activeSelf_ && !destroyed_;
    bool was = activeInHierarchy_;
    if (now == was) {
        // Still may need to wake components that were added while building.
        return;
    }
    if (now && deferred_) completeDeferred();
    activeInHierarchy_ = now;
    world_.objectsChanged();
    if (now) {
        if (world_.buildDepth_ == 0) world_.wake(*this);
        // Iterates over a copy, because callbacks run by the wake may add or re-parent children
        // and invalidate the vector's iterators.
        for (GameObject* ch : std::vector<GameObject*>(children_)) ch->refreshActive(true);
    } else {
        for (auto& c : components_)
            if (c->enableSent_) world_.sendDisable(*c, true);
        for (GameObject* ch : std::vector<GameObject*>(children_)) ch->refreshActive(false);
    }
}

void GameObject::setParent(GameObject* p, bool worldPositionStays) {
    if (p == parent_ || p == this) return;
    // A put-off group is made or dropped as a whole: an object leaving it is made first.
    if (deferred_) completeDeferred();
    // A cycle would leave upward walks such as path() and root() without an end.
    for (GameObject* a = p; a; a = a->parent_)
        if (a == this) {
            logError("cannot parent \"" + name_ + "\" under its own descendant");
            return;
        }
    // The world pose is only needed to keep it (scene builds make thousands of children).
    vec3 pos{0}, scale{1};
    quat rot{1, 0, 0, 0};
    if (worldPositionStays) {
        pos = transform_.position();
        rot = transform_.rotation();
        scale = transform_.lossyScale();
    }
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = p;
    if (p) p->children_.push_back(this);
    world_.hierarchyChanged();
    // Drops world values that came from the old chain. It also keeps the rule that a transform
    // with cached values has marked ancestors, which the new parents may not be.
    transform_.moved();
    if (worldPositionStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        // Scale is made relative to the new parent per axis: a world scale of 2 under a parent
        // scale of 4 becomes 0.5. Where the parent's scale is 0, the world value is stored
        // unchanged.
        vec3 ps = p ? p->transform().lossyScale() : vec3(1);
        auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
        transform_.setLocalScale({safeDiv(scale.x, ps.x), safeDiv(scale.y, ps.y), safeDiv(scale.z, ps.z)});
    }
    // The new parent's state may differ from the old one's, so this can wake or disable the
    // subtree; a root counts as having an active parent.
    refreshActive(p ? p->activeInHierarchy_ : true);
}

// Goes down one path part at a time, taking the first child of that name not marked destroyed.
// Empty parts are skipped, so "Drive//SeatBelt" equals "Drive/SeatBelt" and an empty path returns
// this object itself.
GameObject* GameObject::findChild(std::string_view path) const {
    const GameObject* cur = this;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) {
            const GameObject* next = nullptr;
            for (GameObject* ch : cur->children_)
                if (ch->name_ == part && !ch->destroyed_) { next = ch; break; }
            if (!next) return nullptr;
            cur = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<GameObject*>(cur);
}

Component* GameObject::addComponent(const std::string& typeName) {
    const TypeInfo* info = TypeRegistry::global().find(typeName);
    if (!info || !info->create) {
        logError("unknown component \"" + typeName + "\"");
        return nullptr;
    }
    return addComponent(*info);
}

Component* GameObject::addComponent(const TypeInfo& type) {
    if (!type.create) {
        logError("unknown component \"" + type.name + "\"");
        return nullptr;
    }
    auto c = type.create();
    Component* raw = c.get();
    attach(std::move(c));
    return raw;
}

Component* GameObject::getComponent(const std::string& typeName) const {
    if (deferred_) completeDeferred();
    const TypeInfo* info = TypeRegistry::global().find(typeName);
    if (!info) return nullptr;
    for (auto& c : components_) {
        const Component& comp = *c;  // typeid of a plain reference: no call inside the operand
        if (!comp.destroyed_ && std::type_index(typeid(comp)) == info->type) return c.get();
    }
    // A registered base type also matches its subclasses.
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        const TypeInfo* ci = c->typeInfo();
        if (ci && ci->name == typeName) return c.get();
    }
    return nullptr;
}

// Component is only declared in the header, so the lookup templates there test the destroyed flag
// through this function.
bool GameObject::isDead(const Component& c) { return c.destroyed_; }

void GameObject::completeDeferred() const { world_.completeDeferred(deferred_); }

// The owner is set before registration, since a component reaches its world through it. An
// inactive object is not woken here; refreshActive() does that when it is activated outside a
// build.
void GameObject::attach(std::unique_ptr<Component> c) {
    if (deferred_) completeDeferred();
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    world_.registerComponent(raw);
    ++world_.componentsVersion_;
    if (activeInHierarchy_ && world_.buildDepth_ == 0) world_.wake(*this);
}

}  // namespace eng
