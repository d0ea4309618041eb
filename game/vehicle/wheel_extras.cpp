#include "game/vehicle/wheel_extras.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>

namespace game {

// ---- SkidMarks -------------------------------------------------------------------------------

void SkidMarks::update() {
    // A bad template or a wheel gone mid-frame must not stop the car; try again next frame.
    try {
        step();
    } catch (const std::exception&) {
    }
}

void SkidMarks::groundHit(eng::WheelHit& hit) const {
    if (auto* wheel = CorrespondingCollider.get()) wheel->getGroundHit(hit);
}

void SkidMarks::step() {
    eng::WheelHit hit;
    groundHit(hit);
    float s = hit.sidewaysSlip;
    if (debug) {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, s);  // shortest form: 0.05, not 0.050000
        eng::logLine(std::string(buf, res.ptr));
    }

    eng::Transform& here = transform();
    // On the ground under the tyre: the wheel object itself rides at hub height.
    const eng::vec3 at = hit.normal != eng::vec3(0) ? hit.point : here.position();
    if (std::fabs(s) > onSlip) {
        if (skiding) {
            if (skid) {
                skid->setParent(nullptr);
                skid->transform().setPosition(at);
            }
            if (roadFX) {
                roadFX->setParent(nullptr);
                roadFX->transform().setPosition(at);
            }
        } else {
            if (!skidMarkTemplate) return;
            eng::GameObject* mark = skidMarkTemplate->instantiate(world(), at, here.rotation(), &gameObject());
            if (!mark) return;
            mark->setName("skid");
            skid = mark;
            if (hit.collider && hit.collider->gameObject().tag() == "Road" && road) {
                if (auto* fx = road->instantiate(world(), at, here.rotation(), &gameObject())) roadFX = fx;
            }
            skiding = true;
        }
    } else if (std::fabs(s) <= offSlip && skiding) {
        skiding = false;
    }
}

// ---- EasySuspension --------------------------------------------------------------------------

void EasySuspension::update() {
    if (foundAt_ != world().componentsVersion()) {
        body_ = gameObject().getComponent<eng::Rigidbody>();
        wheels_ = gameObject().getComponentsInChildren<eng::WheelCollider>(true);
        foundAt_ = world().componentsVersion();
    }
    auto* body = body_;
    float c = body ? body->centerOfMass().y : 0.f;
    float g = 9.81f;
    if (auto* physics = world().service<eng::PhysicsWorld>()) g = glm::length(physics->gravity);
    for (eng::WheelCollider* wc : wheels_) {
        if (!wc->isActiveAndEnabled()) continue;
        // A trailer nested under a truck carries its own suspension; its wheels push its own body.
        if (body && wc->attachedRigidbody() != body) continue;
        float m = wc->sprungMass();
        // A wheel carrying nothing would get a zero spring and an infinite travel; keep its last one.
        if (!(m > 0) || !std::isfinite(m)) continue;
        float t = wc->suspensionSpring.targetPosition;
        float spring = (std::sqrt(m) * naturalFrequency) * (std::sqrt(m) * naturalFrequency);
        float damper = 2 * dampingRatio * std::sqrt(spring * m);
        wc->suspensionSpring.spring = spring;
        wc->suspensionSpring.damper = damper;
        wc->suspensionSpring.targetPosition = t;

        float y = transform().inverseTransformPoint(wc->transform().position()).y;
        wc->forceAppPointDistance = c - y + wc->radius - forceShift;

        if (t > 0 && setSuspensionDistance && spring > 0) wc->suspensionDistance = m * g / (t * spring);
    }
}

// ---- Trailer ---------------------------------------------------------------------------------

void Trailer::start() {
    if (!Wheel_Colliders.empty() && Wheel_Colliders[0])
        if (auto* body = Wheel_Colliders[0]->attachedRigidbody()) body->setCenterOfMass(centerOfMass);
    auto* own = gameObject().getComponent<eng::Rigidbody>();
    rigid = own;
    if (own) own->interpolate = true;
    if (Wheel_Transforms.size() < Wheel_Colliders.size())
        eng::logError("Trailer on \"" + gameObject().path() + "\": Wheel_Transforms needs " +
                      std::to_string(Wheel_Colliders.size()) + " entries");
}

void Trailer::update() {
    for (size_t i = 0; i < Wheel_Colliders.size(); ++i) {
        auto* wc = Wheel_Colliders[i].get();
        if (!wc || i >= Wheel_Transforms.size() || !Wheel_Transforms[i]) continue;
        eng::vec3 p;
        eng::quat q;
        wc->getWorldPose(p, q);
        Wheel_Transforms[i]->transform().setPositionAndRotation(p, q);
    }
    for (auto& ref : Wheel_Colliders)
        if (auto* wc = ref.get()) wc->motorTorque = wc->isGrounded() ? 0.3f : 0.f;
}

// ---- registration ----------------------------------------------------------------------------

void registerWheelExtras(eng::TypeRegistry& r) {
    r.add<SkidMarks>("SkidMarks", [](auto& t) {
        t.field("CorrespondingCollider", &SkidMarks::CorrespondingCollider);
        t.field("skidMarkTemplate", &SkidMarks::skidMarkTemplate);
        t.field("onSlip", &SkidMarks::onSlip);
        t.field("offSlip", &SkidMarks::offSlip);
        t.field("debug", &SkidMarks::debug);
        t.field("skiding", &SkidMarks::skiding);
        t.field("skid", &SkidMarks::skid);
        t.field("road", &SkidMarks::road);
        t.field("roadFX", &SkidMarks::roadFX);
    });
    r.add<EasySuspension>("EasySuspension", [](auto& t) {
        t.field("naturalFrequency", &EasySuspension::naturalFrequency);
        t.field("dampingRatio", &EasySuspension::dampingRatio);
        t.field("forceShift", &EasySuspension::forceShift);
        t.field("setSuspensionDistance", &EasySuspension::setSuspensionDistance);
    });
    r.add<Trailer>("Trailer", [](auto& t) {
        t.field("Wheel_Colliders", &Trailer::Wheel_Colliders);
        t.field("Wheel_Transforms", &Trailer::Wheel_Transforms);
        t.field("rigid", &Trailer::rigid);
        t.field("centerOfMass", &Trailer::centerOfMass);
    });
}

}  // namespace game
