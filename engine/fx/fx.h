// Effects and small helpers that decorate a scene: objects that go after a delay, a developer's
// scene-reset key, animated textures. Each is a component placed by the scenes; the costly ones
// look at the platform's quality level and do nothing on the low levels.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Camera;
class Light;
class GameObject;
class MeshRenderer;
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
    /// From the glass; an interior mirror sets it past its own vehicle's tail, so it shows what
    /// lies behind rather than the cabin's back.
    float nearClip = 0.05f;
    float farClip = 80;
    int minQuality = 2;
    Color environmentColor{0.55f, 0.6f, 0.68f, 1};
    /// Tags of the cameras that can see this glass (empty: any). While none of them is shown the
    /// picture is not redrawn (it keeps its last one): an interior mirror is seen only from the
    /// cabin, through tinted glass from anywhere else.
    std::vector<std::string> shownBy;

    void start() override;
    void lateUpdate() override;
    void onDestroy() override;
    /// Whether its picture is kept up to date: its camera then draws every other frame, taking
    /// turns with the other mirrors (and at once on the first frame it is shown).
    bool drawing() const { return drawing_; }
    /// The camera drawing the picture (null before start).
    Camera* mirrorCamera() const { return camera_; }
    /// What the glass shows, drawn by that camera (null before start): left and right as the
    /// camera sees them, rows bottom first as a render target's are.
    Texture* picture() const { return picture_.get(); }
    bool reflecting() const { return reflecting_; }

private:
    std::unique_ptr<Texture> picture_;
    Material* glass_ = nullptr;
    Camera* camera_ = nullptr;
    bool reflecting_ = false;
    bool drawing_ = false;
    int turn_ = 0;  ///< which frames, odd or even, it redraws on
};

/// Moves the texture of its MeshRenderer's material by `speed` texture repeats a second (water,
/// conveyor belts). The material is shared: every object drawn with it moves along. Below
/// `minQuality` the material is drawn without its texture (a large textured surface costs a
/// weak machine a few per cent of its frame). One scroll per material.
class TextureScroll : public Component {
public:
    vec2 speed{0.02f, 0.01f};
    int minQuality = 0;
    void start() override;
    void update() override;

private:
    Material* material_ = nullptr;
    Texture* texture_ = nullptr;  ///< taken off while below minQuality
    bool hidden_ = false;
};

/// Plays a sprite sheet on its MeshRenderer: the texture holds `columns` x `rows` frames, read
/// left to right from the picture's top row; `frameCount` of them (0: all) are shown in turn at
/// `framesPerSecond`. The material's own texture scale and offset apply within each frame (a
/// scale of (-1, 1) and offset (1, 0) mirrors them). The material is copied, so each sign keeps
/// its own frame.
class SpriteSheet : public Component {
public:
    int columns = 4, rows = 2;
    int frameCount = 0;
    float framesPerSecond = 6;
    int frame = 0;  ///< the frame shown now

    void start() override;
    void update() override;

private:
    void show();
    Material* material_ = nullptr;
    vec2 baseScale_{1, 1}, baseOffset_{0, 0};
    float clock_ = 0;
};

/// A lens flare on a lamp or the sun (the Light on its object: a point or spot light shines from
/// the object, a directional one from far along its reverse direction). A glow over the source
/// and a few ghosts on the line through the middle of the screen, for the main camera. A ray
/// from the camera to the source decides whether it is covered; the flare fades in and out over
/// `1 / fadeSpeed` seconds, and fades with distance beyond `maxDistance`. From `minQuality` up.
class LensFlare : public Component {
public:
    Material* material = nullptr;  ///< a soft round glow picture, transparent; copied per ghost
    Color color{1, 0.95f, 0.85f, 0.8f};
    float size = 0.35f;       ///< the glow's height as a share of the screen's
    float fadeSpeed = 5;      ///< per second
    float maxDistance = 40;   ///< metres; a directional light's flare ignores it
    int minQuality = 1;
    float visibility = 0;     ///< 0 hidden .. 1 full, as drawn this frame
    bool covered = false;     ///< the last ray met a collider before the source

    void start() override;
    void lateUpdate() override;

private:
    struct Ghost {
        GameObject* object = nullptr;
        MeshRenderer* renderer = nullptr;
        Material* material = nullptr;
        float along, scale, alpha;
    };
    std::vector<Ghost> ghosts_;
    static constexpr int kRayEvery = 4;  ///< frames between the rays that test for cover
    const Light* light_ = nullptr;        ///< of its own object, found at start
    int framesToRay_ = 0;
    void hide();
};

/// A shaft of light on its MeshRenderer (a cone under a lamp, a slab through a gateway): drawn
/// in `color`, its alpha fading out as the main camera comes within `fadeFar` of the shaft's
/// middle and gone inside `fadeNear`, so a viewer who walks into the beam does not see a
/// flat sheet. The material is copied. From `minQuality` up; below, the shaft is not drawn.
class LightShaft : public Component {
public:
    Color color{1, 0.95f, 0.8f, 0.12f};
    float fadeNear = 2, fadeFar = 8;  ///< metres from the camera to the shaft's middle
    int minQuality = 1;
    float alpha = 0;  ///< as drawn this frame

    void start() override;
    void lateUpdate() override;

private:
    MeshRenderer* renderer_ = nullptr;
    Material* material_ = nullptr;
};

/// An exploded view of the object tagged `targetTag` (the showroom's vehicle): Toggle draws
/// its drawn parts apart, each `distance` metres out from the object's middle along the line
/// through its own middle, over `duration` seconds, and the next Toggle draws them back. The
/// parts are the top-most objects with a MeshRenderer under the target. A new target (another
/// vehicle shown) starts together.
class ExplodedView : public Component {
public:
    std::string targetTag = "Player";
    float distance = 0.8f;
    float duration = 0.8f;  ///< seconds, each way
    bool exploded = false;  ///< where the parts are going (or are)
    float amount = 0;       ///< 0 together .. 1 apart, now

    void Toggle();
    void update() override;

private:
    struct Part {
        Ref<GameObject> object;
        vec3 rest{0}, out{0};  ///< local position together, and the local move outwards
    };
    void collect(GameObject& target);
    void place();
    Ref<GameObject> target_;
    std::vector<Part> parts_;
};

/// A moving reflection probe: six cameras at this object (plus `offset`) draw the surroundings
/// into one small picture, a face a frame, and the named materials of the renderers under this
/// object (the paint, the glass) mix it in by `reflectivity`. From `minQuality` up; below, no
/// camera draws and the materials reflect nothing.
class ReflectionProbe : public Component {
public:
    int resolution = 32;  ///< pixels per face
    vec3 offset{0, 1, 0};
    float nearClip = 0.3f, farClip = 120;
    int minQuality = 3;
    float reflectivity = 0.3f;
    std::vector<std::string> materials{"Glass"};
    int face = -1;  ///< the face drawn this frame (-1 none)

    void start() override;
    void lateUpdate() override;
    void onDestroy() override;
    Texture* picture() const { return picture_.get(); }

private:
    std::unique_ptr<Texture> picture_;
    Camera* cameras_[6] = {};
    std::vector<Material*> reflecting_;
    bool on_ = false;
    void setOn(bool on);
};

/// Registers the components above and the effects in this folder.
void registerFxTypes(TypeRegistry& registry);

}  // namespace eng
