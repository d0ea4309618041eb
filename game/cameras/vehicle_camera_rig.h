// One camera rig for every vehicle: the template places its four cameras for a car, and this
// component moves them to fit the vehicle it rides on (a 10 m bus sits its driver higher and
// further forward than a car), measured from the vehicle's body collider and steering wheel.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class TypeRegistry;
}

namespace game {

class VehicleCameraRig : public eng::Component {
public:
    bool fitToVehicle = true;  ///< false keeps the positions written in the template

    void awake() override;

    /// The vehicle's body in its own space: centre and size of its box collider.
    struct Body {
        eng::vec3 centre{0, 0.75f, 0};
        eng::vec3 size{1.8f, 1.5f, 4.5f};
    };
    struct Placement {
        eng::vec3 dashboard, top, front, orbit;
        float orbitDistance, orbitMin, orbitMax;
    };
    /// Where the cameras go for a body; `wheel` is the steering wheel's local position, if any.
    static Placement place(const Body& body, const eng::vec3* wheel);
};

void registerVehicleCameraRigTypes(eng::TypeRegistry& r);

}  // namespace game
