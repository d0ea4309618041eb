// Effects and small helpers that decorate a scene: objects that go after a delay, a developer's
// scene-reset key, animated textures. Each is a component placed by the scenes; the costly ones
// look at the platform's quality level and do nothing on the low levels.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <string>

namespace eng {

class TypeRegistry;

/// Destroys its object `delay` seconds of game time after it starts (skid marks, hit effects).
class SelfDestruct : public Component {
public:
    float delay = 10;  ///< seconds; 0 goes at the end of the first frame
    void start() override;
};

/// A developer's key that reloads the scene being played, from its file, as a fresh load would.
class SceneReset : public Component {
public:
    std::string key = "F5";
    void update() override;
};

/// Registers the components above and the effects in this folder.
void registerFxTypes(TypeRegistry& registry);

}  // namespace eng
