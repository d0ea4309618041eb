#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "game/cameras/cameras.h"

namespace game {

void registerCameraTypes(eng::TypeRegistry& r) {
    registerCameraManagerTypes(r);
    registerFollowCameraTypes(r);
    registerTouchCameraTypes(r);
    registerShowroomCameraTypes(r);
    registerVehicleCameraRigTypes(r);
    registerTopViewClearanceTypes(r);
}

}  // namespace game

// The cameras need no service of their own: they use input, physics, the store and the platform.
ENG_MODULE(cameras, 540, [](eng::TypeRegistry& r) { game::registerCameraTypes(r); },
           [](eng::World&, const eng::AppOptions&) {});
