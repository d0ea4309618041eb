// Everything the cameras subsystem offers, for the app and tests.
#pragma once

#include "game/cameras/camera_clearance.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/follow_cameras.h"
#include "game/cameras/showroom_cameras.h"
#include "game/cameras/top_view_clearance.h"
#include "game/cameras/touch_cameras.h"
#include "game/cameras/vehicle_camera_rig.h"

namespace eng {
class TypeRegistry;
}

namespace game {
/// Registers every camera component under its scene name.
void registerCameraTypes(eng::TypeRegistry& r);
}  // namespace game
