// Keeps the top view under a ceiling: in the open the camera looks down from its set height;
// under a deck it drops below the slab and widens its view so the vehicle and the bay around it
// stay framed about as they were.
#pragma once

#include "engine/core/component.h"

namespace eng {
class TypeRegistry;
}

namespace game {

class TopViewClearance : public eng::Component {
public:
    float margin = 0.3f;           ///< metres kept under the ceiling
    float maxFieldOfView = 110;    ///< the view never widens past this, degrees

    void start() override;
    void lateUpdate() override;

    /// Height and field of view that keep the ground framed as from `preferredHeight` with
    /// `fieldOfView`, when nothing may be higher than `allowedHeight` (all heights above the ground).
    static void fit(float preferredHeight, float fieldOfView, float allowedHeight, float maxFieldOfView,
                    float& height, float& fov);

private:
    float preferredHeight_ = 0;  // local height set by the scene
    float fieldOfView_ = 0;      // the camera's own field of view
};

void registerTopViewClearanceTypes(eng::TypeRegistry& r);

}  // namespace game
