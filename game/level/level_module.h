// The parking level's registration: every component of game/level under its scene name.
#pragma once

namespace eng {
class TypeRegistry;
}

namespace game {
void registerLevelTypes(eng::TypeRegistry& r);
}
