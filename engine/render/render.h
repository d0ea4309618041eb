// Cameras, meshes, materials, textures, lights and the post effect (OpenGL 3.3 core, shaders
// kept GLES 3 compatible). Without a window (headless) every component still exists and keeps
// its state; nothing is drawn.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/asset.h"
#include "engine/core/world.h"

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class TypeRegistry;

struct Image;  // engine/platform/platform.h

class Texture : public Asset {
public:
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  ///< CPU copy (kept small); uploaded lazily
    unsigned glId = 0;
    bool repeat = true;
    bool dirty = true;
    /// Drawn by a camera (Camera::targetTexture): the renderer owns its pixels and `glId`;
    /// `rgba` stays empty.
    bool renderTarget = false;
    bool isValid() const { return width > 0 && height > 0; }
};

/// A texture holding a decoded picture (uploaded when first drawn).
std::unique_ptr<Texture> makeTexture(Image image);

/// Shared by name: changing a material's colour changes every renderer that uses it.
class Material : public Asset {
public:
    /// "Standard" (lit), "Mobile/Diffuse", "Water", "Unlit", "Emissive", "UI"
    std::string shader = "Standard";
    Color color = colors::white;  ///< also read and written as "_Color" and "_BaseColor"
    Texture* mainTexture = nullptr;
    vec2 textureOffset{0, 0};
    vec2 textureScale{1, 1};
    bool transparent = false;
    /// Light rather than a surface (flares, light shafts): drawn with the transparent ones, its
    /// colour times alpha added to what lies behind, so it brightens and never greys it.
    bool additive = false;
    /// See-through surfaces are drawn from both sides (glass, decals); a closed see-through shape
    /// (a ghost) needs only its front faces, for half the blended pixels.
    bool frontFacesOnly = false;
    /// See-through surfaces write no depth, so each layer behind another is blended too. One that
    /// does shows only the first of its surfaces drawn at a pixel (on a software renderer every
    /// layer costs each pixel it covers): for a shape drawn outer parts first. Such items are
    /// drawn after the other see-through ones, so their depth hides none of those.
    bool writesDepth = false;
    /// Lit surfaces only: a reflection probe's picture (six faces in a 3 x 2 grid, drawn by
    /// ReflectionProbe), mixed in by "_Reflectivity" (0..1, more at grazing angles).
    Texture* reflection = nullptr;
    std::map<std::string, float> floats;  ///< "_Intensity", "_Glossiness", ...
    std::map<std::string, Color> colors;  ///< "_EmissionColor", ...

    void setColor(const std::string& property, const Color& c);
    Color getColor(const std::string& property) const;
    void setFloat(const std::string& property, float v) { floats[property] = v; }
    float getFloat(const std::string& property) const;
    /// A new material with the same settings (registered under `newName`).
    Material* clone(World& world, const std::string& newName) const;
};

class Mesh : public Asset {
public:
    std::vector<vec3> positions, normals;
    std::vector<vec2> uvs;
    std::vector<unsigned> indices;
    vec3 boundsMin{0}, boundsMax{0};
    unsigned vao = 0, vbo = 0, ibo = 0;
    bool dirty = true;        ///< edited since its upload
    bool boundsDirty = true;  ///< edited since its bounds were worked out (set along with dirty)
    /// Works out boundsMin/boundsMax from the positions; clears boundsDirty.
    void recalculateBounds();
};

class MeshRenderer : public Component {
public:
    Mesh* mesh = nullptr;
    std::vector<Material*> materials;  ///< one per sub-mesh; the first is `material()`
    bool castShadows = true;
    bool visible = true;
    /// Drawn by the cameras that draw into textures (mirrors, reflection probes, insets) as well
    /// as the window's. Off for what only the player's own view is for (a replay's ghost): each
    /// of those cameras would pay for it again.
    bool inPictures = true;
    /// Scenery a camera may cut away to look into the storey below (a deck slab, what stands on
    /// it, a roof): see Camera::cutawayHeight.
    bool cutaway = false;
    Material* material() const { return materials.empty() ? nullptr : materials[0]; }
    void setMaterial(Material* m) {
        if (materials.empty()) materials.push_back(m); else materials[0] = m;
    }
};

class Camera : public Component {
public:
    float fieldOfView = 60;  ///< vertical, degrees
    float nearClip = 0.1f, farClip = 1000;
    float aspect = 16.f / 9.f;
    bool autoAspect = true;  ///< follow the window unless set by hand
    float depth = 0;         ///< lower draws first
    bool clearColor = true;
    Color background{0.45f, 0.6f, 0.8f, 1};
    vec4 viewport{0, 0, 1, 1};  ///< normalised x, y, w, h
    /// Draw into this texture (its width and height; `renderTarget` set) instead of the window,
    /// before every camera that draws to the window. Such a camera is never the main one.
    Texture* targetTexture = nullptr;
    /// World height above which this camera leaves out every `cutaway` renderer lying wholly
    /// above it (its lowest point higher), so a view from above sees into a covered storey.
    /// Shadows still fall from what it leaves out. Infinite: nothing is left out.
    float cutawayHeight = std::numeric_limits<float>::infinity();

    /// Whether this camera leaves out something whose lowest point is at `lowestY`, when cutaway.
    bool cutsAway(float lowestY) const { return lowestY > cutawayHeight; }
    /// Whether it leaves out this renderer (cutaway, with its world box wholly above the height).
    bool cutsAway(const MeshRenderer& renderer) const;
    /// Whether it leaves out every renderer of this object that it would draw, and there is at
    /// least one: what it does not show cannot block its sight (cameras casting for obstacles).
    bool cutsAway(const GameObject& object) const;

    void setAspect(float a) { aspect = a; autoAspect = false; }
    mat4 viewMatrix() const;
    mat4 projectionMatrix() const;
    /// World point to screen point (pixels, origin bottom-left); z is the distance in front.
    vec3 worldToScreenPoint(const vec3& p, int screenW, int screenH) const;
    /// The camera drawing last among enabled ones tagged "MainCamera", else the deepest enabled.
    static Camera* main(World& world);
};

/// A texture shown at a place on the window (a camera's picture in an inset), under the UI. The
/// renderer puts it into what each of the window's cameras draws the scene into, before the scene,
/// which is then never shaded where it would lie hidden; with the scene drawn below the window's
/// size it is copied at that size and stretched with it. Its rows run from the bottom, as a
/// camera draws them. Later pictures lie over earlier ones.
class ScreenPicture : public Component {
public:
    Texture* texture = nullptr;
    vec4 viewport{0, 0, 1, 1};  ///< normalised x, y, w, h of the window, from the bottom left
};

enum class LightType { Directional, Point, Spot };

class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = colors::white;
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    bool shadows = false;
};

/// The camera's post-processing effect (colour grading, vignette, bloom); enable to switch on.
class PostEffect : public Component {
public:
    float saturation = 1.15f;
    float contrast = 1.05f;
    float vignette = 0.3f;
    float bloom = 0.25f;
};

/// Global look of a scene.
class RenderSettings : public Component {
public:
    Color ambient{0.35f, 0.35f, 0.4f, 1};
    bool fog = false;
    Color fogColor{0.5f, 0.55f, 0.6f, 1};
    float fogDensity = 0.01f;
};

/// The windowed renderer: a System at `kOrder` whose render hook draws every enabled camera.
/// The UI draws after it (a higher order) and finds, once the renderer's render hook returns:
/// framebuffer 0 bound, the viewport on the whole window, depth test, culling, blending and
/// scissor off, depth writes on, program 0, vertex array 0 and texture unit 0 active.
/// Screenshots are read in its frameEnd, after every render hook and before the swap.
class Renderer : public System {
public:
    static constexpr int kOrder = 100;
    /// Write the next presented frame to a PNG at `path` (F12 picks a name by itself).
    virtual void requestScreenshot(const std::string& path) = 0;
    /// True while a requested screenshot has not been written yet.
    virtual bool screenshotPending() const = 0;
    /// The last screenshot's outcome: empty on success, else the reason.
    std::string lastScreenshotError;
    std::string lastScreenshotPath;
    /// Surface shader programs built since the renderer started, and of them those still held.
    int programsBuilt = 0;
    int programsHeld = 0;
    /// The shadow map's, the stretch's and the post effect's programs held: each is built when a
    /// frame first needs it and let go at a quality that never runs its pass.
    int passProgramsHeld = 0;
    /// Counts of the last frame (benchmarks and tests read them).
    struct Stats {
        int cameras = 0, drawCalls = 0, instances = 0, culled = 0, lights = 0;
        int triangles = 0;  ///< of the colour passes (shadow maps not counted)
        bool shadows = false, post = false;
        int maxLocalLights = 0;  ///< the most point and spot lights any drawn item took
        int standIns = 0;        ///< batches drawn with fewer lights while their own program waits to be built
        int sceneWidth = 0, sceneHeight = 0;  ///< of the reduced scene target, when one was used
        int lightMaps = 0;     ///< batches drawn with a floor's still lamps baked into a light map
        int lightMapBakes = 0; ///< light maps baked (again) this frame
        int shadowMapRedraws = 0;  ///< the shadow map's still casters drawn afresh (0 while it is kept)
    } stats;
};

/// Named meshes, materials and textures, created on demand (procedural meshes: "Cube",
/// "RoundedBox", "Cylinder", "Wheel", "Plane", "Sphere", "Cone", "Arrow", "Quad").
class AssetLibrary {
public:
    Material* material(const std::string& name);  ///< created white Standard if absent
    Material* findMaterial(const std::string& name) const;
    std::vector<const Material*> materials() const;  ///< every material held, by name
    Mesh* mesh(const std::string& name);           ///< null for an unknown name
    Texture* texture(const std::string& name);     ///< from assets/textures, or null
    Material* addMaterial(std::unique_ptr<Material> m);
    Mesh* addMesh(std::unique_ptr<Mesh> m);
    Texture* addTexture(std::unique_ptr<Texture> t);
    std::string assetsDir = "assets";

private:
    std::map<std::string, std::unique_ptr<Material>> materials_;
    std::map<std::string, std::unique_ptr<Mesh>> meshes_;
    std::map<std::string, std::unique_ptr<Texture>> textures_;
};

struct AppOptions;
/// Registers Camera, MeshRenderer, ScreenPicture, Light, PostEffect, RenderSettings and the asset look-ups.
void registerRenderTypes(TypeRegistry& registry);
/// Adds the AssetLibrary (materials from assets/materials) and, when the platform has a window,
/// the Renderer.
void installRender(World& world, const AppOptions& options);

}  // namespace eng
