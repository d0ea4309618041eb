// Effects and small helpers that decorate a scene: objects that go after a delay, a developer's
// scene-reset key, animated textures. Each is a component placed by the scenes; the costly ones
// look at the platform's quality level and do nothing on the low levels.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <memory>
#include <string>

namespace eng {

class Camera;
class Material;
class Texture;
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

/// A flat mirror on a MeshRenderer whose face looks along its object's -Z (the "Quad" mesh):
/// from `minQuality` up, a camera behind the glass draws what lies in front of it into a small
/// texture shown flipped on the glass; below, the glass shows `environmentColor` and costs
/// nothing. The material is copied, so each mirror has its own picture.
class PlanarMirror : public Component {
public:
    int width = 160, height = 80;  ///< of the mirror's picture, pixels
    float fieldOfView = 35;        ///< vertical, degrees
    float farClip = 80;
    int minQuality = 2;
    Color environmentColor{0.55f, 0.6f, 0.68f, 1};

    void start() override;
    void lateUpdate() override;
    void onDestroy() override;
    /// The camera drawing the picture (null before start).
    Camera* mirrorCamera() const { return camera_; }
    bool reflecting() const { return reflecting_; }

private:
    std::unique_ptr<Texture> picture_;
    Material* glass_ = nullptr;
    Camera* camera_ = nullptr;
    bool reflecting_ = false;
};

/// Registers the components above and the effects in this folder.
void registerFxTypes(TypeRegistry& registry);

}  // namespace eng
