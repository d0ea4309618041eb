#include "game/level/level_module.h"

#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "game/level/bootstrap.h"
#include "game/level/collision_items.h"
#include "game/level/garage_props.h"
#include "game/level/park_place.h"
#include "game/level/parking_manager.h"
#include "game/level/pause.h"

namespace game {

void registerLevelTypes(eng::TypeRegistry& r) {
    // The manager first: the others' fields refer to it by its registered name.
    registerParkingManager(r);
    registerParkPlace(r);
    registerCollisionItems(r);
    registerPause(r);
    registerBootstrap(r);
    registerGarageProps(r);
}

}  // namespace game
