// Used only while the physics library is not part of the build: bodies and colliders that keep
// their state and never simulate, so the level rules can be tested by calling their callbacks.
#include "engine/physics/physics.h"

namespace eng {

struct Rigidbody::Impl {
    bool kinematic = false;
};
Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>()) {}
Rigidbody::~Rigidbody() = default;
void Rigidbody::awake() {}
void Rigidbody::onEnable() {}
void Rigidbody::onDisable() {}
void Rigidbody::onDestroy() {}
bool Rigidbody::isKinematic() const { return impl_->kinematic; }
void Rigidbody::setKinematic(bool k) { impl_->kinematic = k; }

struct Collider::Impl {};
Collider::Collider() = default;
Collider::~Collider() = default;
void Collider::onEnable() {}
void Collider::onDisable() {}
void Collider::onDestroy() {}

}  // namespace eng
