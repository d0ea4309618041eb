// The five views of a level: the scene's main camera and the four cameras that ride on the
// vehicle (dashboard, top, front, orbit). CameraManager gathers them once the level has started,
// shows exactly one and steps to the next one when the view button is pressed.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

#include <vector>

namespace eng {
class Camera;
class TypeRegistry;
}  // namespace eng

namespace game {

class CameraManager : public eng::Component {
public:
    /// The manager of the running scene, set when its start routine begins.
    static eng::Ref<CameraManager> instance;

    /// The views by slot: 0 main camera, 1 dashboard, 2 top, 3 front, 4 orbit.
    std::vector<eng::Ref<eng::Camera>> Cams;
    /// Slot of the view that is shown; the scene's value is the first view.
    int CameraID = 0;

    void start() override;
    /// Bound to the view button: the next slot that holds a camera, wrapping to 0.
    void NextCam();

    /// Tags looked up for each slot, and the line logged when a slot's tag is missing.
    static constexpr int kSlots = 5;
    static const char* const kSlotTags[kSlots];
    static const char* const kMissingMessages[kSlots];

private:
    eng::Routine gather();
    void fillSlot(int slot);
    /// Only the camera in slot CameraID stays enabled.
    void showOnly();
};

/// Stands on some scene objects and does nothing; kept so those scenes load.
class Next_Camra : public eng::Component {
public:
    void start() override {}
    void update() override {}
    void Next_Cam() {}
};

void registerCameraManagerTypes(eng::TypeRegistry& r);

}  // namespace game
