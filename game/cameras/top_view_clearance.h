// The top view: looks straight down on the vehicle and its park place together (rising above its
// set height as far as that takes). Over a vehicle or a place under cutaway scenery (a deck, what
// stands on it, a container's roof) it cuts away what lies above that storey and rises through
// it. Under any other ceiling it drops below it and widens its view so the vehicle and as much of
// the way to the place as fits stay framed.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace eng {
class TypeRegistry;
}

namespace game {

class TopViewClearance : public eng::Component {
public:
    float margin = 0.3f;           ///< metres kept under the ceiling
    float maxFieldOfView = 110;    ///< the view never widens past this, degrees
    bool frameParkPlace = true;    ///< take in the object tagged "ParkPlace" too
    float placeMargin = 1.0f;      ///< ground kept around the place's marking, metres
    float cutawayClearance = 0.5f; ///< the cutaway starts this far over the vehicle's roof, metres

    void start() override;
    void lateUpdate() override;

    /// Height and field of view that keep the ground framed as from `preferredHeight` with
    /// `fieldOfView`, when nothing may be higher than `allowedHeight` (all heights above the ground).
    static void fit(float preferredHeight, float fieldOfView, float allowedHeight, float maxFieldOfView,
                    float& height, float& fov);
    /// The ground circle (centre and radius) that holds the vehicle's circle and, when given, the
    /// place's (positions on the ground plane).
    static void frame(const eng::vec2& vehicle, float vehicleReach, const eng::vec2* place, float placeReach,
                      float& reach, eng::vec2& centre);

private:
    float preferredHeight_ = 0;  // local height set by the scene
    eng::vec3 preferredLocal_{0};  // and the whole local position the rig gave it
    float fieldOfView_ = 0;      // the camera's own field of view
};

void registerTopViewClearanceTypes(eng::TypeRegistry& r);

}  // namespace game
