/*
 * Registers eight groups of camera component types through one function, so a caller needs a
 * single call to make them known to the type registry.
 */
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "game/cameras/cameras.h"
#include "game/cameras/mirror_insets.h"

namespace game {

void registerCameraTypes(eng::TypeRegistry& r) {
    registerCameraManagerTypes(r);
    registerFollowCameraTypes(r);
    registerTouchCameraTypes(r);
    registerShowroomCameraTypes(r);
    registerVehicleCameraRigTypes(r);
    registerMirrorInsetsTypes(r);
    registerTopViewClearanceTypes(r);
    registerCameraClearanceTypes(r);
}

}  // namespace game
