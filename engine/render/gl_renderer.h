// The OpenGL renderer behind eng::Renderer. Split by concern: gl_renderer.cpp runs the frame
// (cameras, lights, batches, shadows) and takes screenshots, gl_resources.cpp owns GPU copies of
// meshes and textures and the post effect's pass, gl_shaders.cpp builds the shader programs.
#pragma once

#include "engine/render/gl_shaders.h"
#include "engine/render/render.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

namespace eng::gl {

/// GPU-side helpers for meshes and textures (created lazily, freed with the renderer).
class Resources {
public:
    ~Resources();
    /// Uploads the mesh if it changed; binds its vertex array.
    bool bindMesh(Mesh& mesh);
    GLuint texture(Texture* t);  ///< the white texture for null
    GLsizei indexCount(const Mesh& m) const;
    void forget();
private:
    std::unordered_map<const Mesh*, GLsizei> drawn_;
    // GL names only: the meshes and textures themselves may be gone by the time we free these.
    std::vector<GLuint> arrays_, buffers_, textures_;
    GLuint white_ = 0;
};

/// A render target for the post effect: a colour texture and a depth buffer.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    void ensure(int width, int height, bool withDepth);
    void destroy();
};

class PostPass {
public:
    /// Builds the programs on first use (false if they do not build: the scene is then drawn
    /// without the effect).
    bool ready();
    int programsHeld() const { return (bright_.id != 0) + (blur_.id != 0) + (composite_.id != 0); }
    void destroy();
    /// Draws `scene` graded into the currently bound framebuffer's viewport.
    void run(const Target& scene, const PostEffect& fx, GLuint emptyVao);
    Target sceneTarget;
private:
    Program bright_, blur_, composite_;
    Target half_[2];
    bool failed_ = false;
};

class GlRenderer : public Renderer {
public:
    /// The share of the window the scene is shaded at on the lowest quality level.
    static constexpr float kLowResolutionScale = 0.6f;
    /// The share of the window's width and height the scene is shaded at for a quality level.
    /// A software renderer pays per shaded pixel, and from "Good" up (shadows, every lamp) each
    /// pixel costs two to three times the default's: those levels shade a little under full size
    /// and the stretch (or the post effect, which reads every pixel anyway) brings it up, the UI
    /// staying sharp. The levels between keep full size, so a step up never turns softer.
    static float resolutionScale(int quality);
    explicit GlRenderer(World& world);
    ~GlRenderer() override;
    bool ready() const { return ready_; }

    void lateUpdate(World& w) override;
    void render(World& w) override;
    void frameEnd(World& w) override;
    void requestScreenshot(const std::string& path) override { pending_ = path; }
    bool screenshotPending() const override { return !pending_.empty(); }

private:
    /// What a lamp looked like, to tell the still ones from those that move or change.
    struct LampState {
        vec4 pos{0}, color{0}, dir{0};
        unsigned seen = 0;       ///< the frame it was last seen
        bool still = true;       ///< unchanged since it was first seen, and riding no body
        std::weak_ptr<void> life;  ///< of the light, so one made where a gone one was starts afresh
    };
    /// A lamp as baked into a light map.
    struct BakedLamp {
        vec4 pos{0}, color{0}, dir{0};
    };
    /// The diffuse light of the lamps that stand still, baked over a floor drawn in tiles: each
    /// tile then takes only the moving lamps per pixel, and neighbours cannot differ in the lamps
    /// they keep (a tile that dropped one its neighbour kept showed as a hard-edged rectangle).
    struct LightMap {
        GLuint texture = 0;
        vec4 u{0}, v{0};         ///< world position to map coordinates
        float scale = 1;         ///< the light a texel of full brightness stands for
        uint64_t signature = 0;  ///< of the floor and the lamps baked into it
        std::vector<BakedLamp> lamps;  ///< baked into it
        unsigned frame = 0;      ///< the last frame it was drawn
    };
    struct Item {
        Mesh* mesh;
        Material* material;
        mat4 model;
        vec3 centre;
        float radius;
        bool castShadows;
        vec3 halfExtent{0};    ///< of the world box around it (lights are tested against the box)
        unsigned lightMask = 0;  ///< the frame's lights that reach it
        bool cutaway = false;    ///< a camera's cutaway height may leave it out
        bool inPictures = true;  ///< drawn by cameras into textures too
        bool thin = false;       ///< a painted line: drawn at least a pixel wide, fainter (after the opaque pass)
        const MeshRenderer* source = nullptr;  ///< a floor drawn in tiles: the renderer it came from
        LightMap* lightMap = nullptr;           ///< its still lamps' light, baked (then not in lightMask)
        vec3 up{0};                             ///< drawn as a flat quad: its world normal
        const MeshRenderer* owner = nullptr;    ///< the renderer it came from
        int tile = 0;                           ///< which of the owner's tiles
    };
    struct LightData {
        std::array<vec4, kMaxLights> pos{}, color{}, dir{};
        std::array<const Light*, kMaxLights> source{};
        int count = 0;
        int shadow = -1;
    };

    void collect(World& w);
    void gatherLights(World& w, const vec3& eye, LightData& out, Light*& sun);
    /// Leaves each item at most `keep` point and spot lights: those brightest on it.
    void capLights(const LightData& lights, int keep);
    /// Bakes the still lamps into the light maps of the floors drawn in tiles (where the quality
    /// draws them without highlights) and takes those lamps out of the tiles' lights.
    void bakeStillLamps(World& w, const LightData& lights, int quality);
    std::unordered_map<const Light*, LampState> lamps_;
    std::vector<const LampState*> stillLamps_;  ///< this frame's, kept to spare an allocation a frame
    std::vector<float> bakeTexels_;
    std::unordered_map<const MeshRenderer*, LightMap> lightMaps_;
    unsigned frame_ = 0;
    GLuint warmMap_ = 0;  ///< a light map the warm-up samples
    void renderShadows(Light& sun, const Camera& cam, int size);
    /// Draws casters into the bound shadow map (instanced per mesh; the closed ones front faces only).
    void drawCasters(std::vector<const Item*>& casters);
    /// What the kept shadow map last saw of a caster: it holds the casters that stand still, so
    /// only the moving ones are drawn each frame (over the places they took the frame before,
    /// drawn back from the still ones).
    struct CasterState {
        mat4 model{1};
        const Mesh* mesh = nullptr;
        unsigned changed = 0;  ///< the frame it last moved or changed
        unsigned seen = 0;     ///< the last frame it was a caster
        bool kept = false;     ///< drawn into the kept map
    };
    std::unordered_map<uint64_t, CasterState> casters_;
    /// A caster unchanged for this many frames goes into the kept map; one that moves is drawn each frame.
    static constexpr unsigned kStillFrames = 30;
    struct TexelRect {
        int x0, y0, x1, y1;  ///< inclusive-exclusive texels of the shadow map
    };
    std::vector<TexelRect> movedRects_;  ///< where last frame's moving casters were drawn
    bool shadowKept_ = false;            ///< the map holds the still casters at shadowPlace_
    vec4 shadowPlace_{0};                ///< light-space centre (xyz) and the map's size
    vec3 shadowDir_{0};
    void drawCamera(World& w, Camera& cam, const LightData& lights, const RenderSettings* rs);
    /// Copies the frame's screen pictures into the bound target, whose pixels (tx, ty, tw, th)
    /// show the window's (vx, vy, vw, vh), at the nearest depth; leaves the viewport on the target.
    void drawPictures(int vx, int vy, int vw, int vh, int tx, int ty, int tw, int th);
    struct Picture {
        GLuint texture;
        vec4 viewport;
    };
    std::vector<Picture> pictures_;  ///< this frame's, in the order they lie on one another
    /// Leaves out what a camera cannot see past a storey's slab (level, square to the axes).
    void hideBehindSlabs(const Camera& cam, std::vector<const Item*>& opaque, std::vector<const Item*>& transparent,
                         std::vector<const Item*>& thin);
    void drawItems(const std::vector<const Item*>& items, bool transparent, const mat4& viewProj,
                   const vec3& eye, const LightData& lights, const RenderSettings* rs, float time);
    /// The surface program for one combination of lights, shadow and texture (built on first
    /// use; null if it does not build). Fog is a uniform.
    struct Variant {
        Program program;
        bool ok = false;
        unsigned pass = 0;       ///< the drawItems call whose per-pass uniforms it holds
        unsigned lightKey = ~0u; ///< the light set last uploaded in that pass
        Surface surface = Surface::Standard;
        int lamps = 0;           ///< points and spots
        bool shadow = false, soft = false, plainest = false, thin = false, lightMap = false;
    };
    /// Lets go of the programs `quality` never draws with (shadows above or below it, more lamps
    /// than its cap, highlights at the lowest level), keeping each surface's plainest.
    void releaseUnused(int quality);
    Variant* variant(Surface surface, int dirs, int points, int spots, bool shadow, bool textured, bool probe = false,
                     bool thin = false, bool lightMap = false);
    static unsigned variantKey(Surface surface, int dirs, int points, int spots, bool shadow, bool soft, bool textured,
                               bool probe, bool thin = false, bool lightMap = false);
    /// The program for this combination if it is built, or may be built this frame; otherwise a
    /// built one with less of it, which every argument comes back describing (null if the
    /// program does not build).
    Variant* variantWithin(Surface surface, int& dirs, int& points, int& spots, bool& shadow, bool& textured,
                           bool& probe, bool thin, bool lightMap = false);
    /// Programs a frame may still build on first use: each costs a software driver several
    /// milliseconds, so a scene's first frames share them out.
    static constexpr int kBuildsPerFrame = 1;
    int buildsLeft_ = 0;
    bool drewAFrame_ = false;  ///< the first frame (the splash) shows before anything is warmed
    /// Builds, and draws once off screen, every surface program `quality` can need, so no frame
    /// of a level pays for compiling one (render() runs it on the first frame and when the quality
    /// changes, at the lowest quality only).
    void warmUp(int quality);
    int warmedQuality_ = -1;  ///< the quality render() last looked at for a warm-up
    void uploadInstances(const std::vector<mat4>& models);
    void bindInstances(size_t firstInstance);
    /// Draws `count` instances of the bound mesh from the uploaded matrix `first` on.
    void drawInstances(GLsizei indices, size_t first, size_t count);
    bool baseInstance_ = false;  ///< the driver draws from a base instance
    void resetState();
    void writeScreenshot(int w, int h);

    World& world_;
    bool ready_ = false;
    Resources res_;
    /// Drawn instead of the library's subdivided "Plane" where no vertex moves: two triangles
    /// for two hundred, and a software renderer pays per triangle for every tile it touches.
    std::unique_ptr<Mesh> flatPlane_;
    std::unordered_map<unsigned, Variant> variants_;
    unsigned pass_ = 0;
    /// The shadow map's and the stretch's programs, built the first time a frame needs them
    /// (each holds about a megabyte of a software driver's memory; the lowest quality never draws
    /// shadows nor, like the levels just above it, the post effect). A pass whose program does
    /// not build is left out: no shadows, the scene drawn at full size, no picture on it. The
    /// stretch also places cameras' pictures, at any quality, so it is kept once built.
    bool passProgram(Program& p, bool& failed, const char* fragment, const char* label);
    Program depth_;
    Program stretch_;
    bool depthFailed_ = false, stretchFailed_ = false;
    PostPass post_;
    Target lowTarget_;  ///< the scene at reduced size on the lowest quality level
    std::unordered_map<const Texture*, Target> cameraTargets_;  ///< of cameras with a targetTexture
    GLuint instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;
    GLuint emptyVao_ = 0;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;
    mat4 shadowViewProj_{1};
    bool shadowsThisFrame_ = false;
    bool softShadows_ = false;
    bool plainSurfaces_ = false;  ///< standard surfaces drawn without highlights, water untextured
    std::vector<Item> items_;
    std::string pending_;
    int screenW_ = 0, screenH_ = 0;
    int targetW_ = 1, targetH_ = 1;  ///< the size in pixels of what the current camera draws into
};

}  // namespace eng::gl
