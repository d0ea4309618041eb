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

    /// The vehicle in its own space: centre and size of its body collider, and what the parts
    /// named "Body", "Cabin", "Glass", "Windscreen" or "Trailer" tell (0 when there is no such part).
    struct Body {
        eng::vec3 centre{0, 0.75f, 0};
        eng::vec3 size{1.8f, 1.5f, 4.5f};
        float bonnet = 0;           ///< top of the "Body" part
        float cabinTop = 0;         ///< top of the "Cabin" part
        float windscreenFront = 0;  ///< front face of the "Glass" or "Windscreen" part
        float trailerRear = 0;      ///< back of a towed "Trailer" part's collider
    };
    struct Placement {
        eng::vec3 dashboard, top, front;
        eng::vec3 orbit;  ///< the point the orbit camera circles
        float orbitDistance, orbitMin, orbitMax;
    };
    /// Where the cameras go for a body; `wheel` is the steering wheel's local position, if any.
    static Placement place(const Body& body, const eng::vec3* wheel);
};

void registerVehicleCameraRigTypes(eng::TypeRegistry& r);

}  // namespace game
