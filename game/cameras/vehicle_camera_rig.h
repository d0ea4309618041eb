// One camera rig for every vehicle: the template places its four cameras for a car, and this
// component moves them to fit the vehicle it rides on (a 10 m bus sits its driver higher and
// further forward than a car), measured from the vehicle's body collider and steering wheel.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <string>
#include <vector>

namespace eng {
class Camera;
class MeshRenderer;
class TypeRegistry;
}

namespace game {

class VehicleCameraRig : public eng::Component {
public:
    bool fitToVehicle = true;  ///< false keeps the positions written in the template
    /// Drawn with these, the vehicle's own windows are left out of the dashboard view when it sits
    /// in the cabin (to take in the side mirrors): the tint that reads as glass from outside would
    /// black out the view from inside.
    std::vector<std::string> cabinGlassMaterials{"Glass", "DoorGlass"};

    void awake() override;
    void lateUpdate() override;

    /// The vehicle in its own space: centre and size of its body collider, and what the parts
    /// named "Body", "Cabin", "Glass", "Windscreen" or "Trailer" tell (0 when there is no such part).
    struct Body {
        eng::vec3 centre{0, 0.75f, 0};
        eng::vec3 size{1.8f, 1.5f, 4.5f};
        float bonnet = 0;           ///< top of the "Body" part
        float cabinTop = 0;         ///< top of the "Cabin" part
        float windscreenFront = 0;  ///< front face of the "Glass" or "Windscreen" part
        float trailerRear = 0;      ///< back of a towed "Trailer" part's collider
        /// The side mirrors' glasses ("MirrorGlassL", "MirrorGlassR"): the middle between them and
        /// how far out the further one's outer edge reaches (0 when there are none).
        eng::vec3 mirrors{0};
        float mirrorReach = 0;
    };
    struct Placement {
        eng::vec3 dashboard, top, front;
        float dashboardPitch = 0;  ///< degrees down, when the view has to take in the mirrors (else 0: the template's)
        eng::vec3 orbit;  ///< the point the orbit camera circles
        float orbitDistance, orbitMin, orbitMax;
    };
    /// Where the cameras go for a body; `wheel` is the steering wheel's local position, if any.
    static Placement place(const Body& body, const eng::vec3* wheel);


private:
    eng::Camera* cabinView_ = nullptr;  ///< the dashboard camera, when it sits in the cabin
    std::vector<eng::MeshRenderer*> windows_;
    bool windowsFound_ = false;
};

void registerVehicleCameraRigTypes(eng::TypeRegistry& r);

}  // namespace game
