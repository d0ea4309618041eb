// Registration of the physics components and the service installed in every run.
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/physics/physics.h"

// Describes the physics structs and components to the type registry, tying each text name to the
// member it fills. Nearly every field is a plain member pointer; isKinematic alone goes through a
// hand-written loader, because its setter has work to do. The collider types share one helper for
// their common fields, and the two joint names share one lambda, so a change to either reaches all
// its users.
ENG_ENUM_NAMES(eng::Joint::Kind, "Ball", "Hinge");

namespace eng {

namespace {

template <class T>
void colliderFields(TypeBuilder<T>& t) {
    // Base members as members of T, which is what the builder takes.
    bool T::*isTrigger = &T::isTrigger;
    // For an inherited member, &T::center has the base class's pointer type. Template deduction
    // would not convert it, so the typed variable does.
    vec3 T::*center = &T::center;
    float T::*friction = &T::friction;
    float T::*bounciness = &T::bounciness;
    t.field("isTrigger", isTrigger);
    t.field("center", center);
    t.field("friction", friction);
    t.field("bounciness", bounciness);
}

}  // namespace

// The strings are the names data refers to, independent of the C++ members: renaming a member is
// harmless, but changing a string breaks data that uses the old one.
void registerPhysicsTypes(TypeRegistry& r) {
    r.addStruct<JointSpring>("JointSpring", [](auto& s) {
        s.field("spring", &JointSpring::spring);
        s.field("damper", &JointSpring::damper);
        s.field("targetPosition", &JointSpring::targetPosition);
    });
    // No ranges are checked here. WheelFrictionCurve::evaluate() limits the values each time it
    // runs, so a curve with its slips in the wrong order can still be stored.
    r.addStruct<WheelFrictionCurve>("WheelFrictionCurve", [](auto& s) {
        s.field("extremumSlip", &WheelFrictionCurve::extremumSlip);
        s.field("extremumValue", &WheelFrictionCurve::extremumValue);
        s.field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip);
        s.field("asymptoteValue", &WheelFrictionCurve::asymptoteValue);
        s.field("stiffness", &WheelFrictionCurve::stiffness);
    });

    // The returned type info is kept so that one more field can be appended by hand below.
    TypeInfo& body = r.add<Rigidbody>("Rigidbody", [](auto& t) {
        t.field("mass", &Rigidbody::mass);
        t.field("drag", &Rigidbody::drag);
        t.field("angularDrag", &Rigidbody::angularDrag);
        t.field("useGravity", &Rigidbody::useGravity);
        t.field("interpolate", &Rigidbody::interpolate);
        t.field("freezeRotation", &Rigidbody::freezeRotation);
    });
    // Kept behind the body's accessor: switching it rebuilds the Bullet body.
    body.fields.push_back(FieldInfo{"isKinematic", "bool",
                                    [](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                                        // The default matters if the read leaves v untouched: the
                                        // setter then receives false.
                                        bool v = false;
                                        codec::read(j, v, ctx);
                                        // The cast relies on this entry being only in Rigidbody's
                                        // field list. The setter returns early when the value is
                                        // unchanged, so loading false into a new body asks for no
                                        // rebuild.
                                        static_cast<Rigidbody&>(c).setKinematic(v);
                                    }});

    // The lambda takes its builder as auto, and colliderFields works out the collider type from
    // it, so a new shape needs only that call plus its own fields.
    r.add<BoxCollider>("BoxCollider", [](auto& t) {
        colliderFields(t);
        t.field("size", &BoxCollider::size);
    });
    r.add<SphereCollider>("SphereCollider", [](auto& t) {
        colliderFields(t);
        t.field("radius", &SphereCollider::radius);
    });
    r.add<CapsuleCollider>("CapsuleCollider", [](auto& t) {
        colliderFields(t);
        t.field("radius", &CapsuleCollider::radius);
        t.field("height", &CapsuleCollider::height);
        t.field("direction", &CapsuleCollider::direction);
    });
    r.add<MeshCollider>("MeshCollider", [](auto& t) {
        colliderFields(t);
        t.field("vertices", &MeshCollider::vertices);
        t.field("indices", &MeshCollider::indices);
    });
    // Motor torque, brake torque and steering are inputs and can be given starting values. Running
    // state such as spin, travel and ground contact lives in the Impl and is not registered, so it
    // starts from its defaults.
    r.add<WheelCollider>("WheelCollider", [](auto& t) {
        colliderFields(t);
        t.field("radius", &WheelCollider::radius);
        t.field("mass", &WheelCollider::mass);
        t.field("wheelDampingRate", &WheelCollider::wheelDampingRate);
        t.field("rollingResistance", &WheelCollider::rollingResistance);
        t.field("suspensionDistance", &WheelCollider::suspensionDistance);
        t.field("forceAppPointDistance", &WheelCollider::forceAppPointDistance);
        t.field("suspensionSpring", &WheelCollider::suspensionSpring);
        t.field("forwardFriction", &WheelCollider::forwardFriction);
        t.field("sidewaysFriction", &WheelCollider::sidewaysFriction);
        t.field("motorTorque", &WheelCollider::motorTorque);
        t.field("brakeTorque", &WheelCollider::brakeTorque);
        t.field("steerAngle", &WheelCollider::steerAngle);
    });
    // The name used does not choose the joint's behaviour: nothing here sets kind from it, so a
    // "HingeJoint" entry keeps the default kind unless its data gives one.
    auto joint = [](auto& t) {
        t.field("connectedBody", &Joint::connectedBody);
        t.field("anchor", &Joint::anchor);
        t.field("axis", &Joint::axis);
        t.field("useLimits", &Joint::useLimits);
        t.field("minAngle", &Joint::minAngle);
        t.field("maxAngle", &Joint::maxAngle);
        t.field("angularLimits", &Joint::angularLimits);
        t.field("enableCollision", &Joint::enableCollision);
        t.field("kind", &Joint::kind);
    };
    // Both names build the same joint; "Joint" is the one objects report.
    r.add<Joint>("HingeJoint", joint);
    r.add<Joint>("Joint", joint);
}

}  // namespace eng
