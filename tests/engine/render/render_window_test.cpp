// Windowed smoke tests: a small scene drawn through SDL's offscreen driver (EGL on Mesa), read
// back as a PNG and checked for known colours where the camera should see them. Skipped, not
// failed, on a machine where no GL window can be opened.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/platform/desktop.h"
#include "engine/platform/gl_api.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace eng;

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    // Screen point with the origin bottom-left, as the camera reports it.
    vec3 at(float sx, float sy) const {
        int x = std::clamp(int(sx), 0, w - 1), y = std::clamp(h - 1 - int(sy), 0, h - 1);
        const unsigned char* p = &px[(size_t(y) * w + x) * 4];
        return vec3(p[0], p[1], p[2]) / 255.f;
    }
};

// When SDL's offscreen driver cannot give a GL window, run our own Xvfb for the rest of the
// tests (stopped when the test program ends).
class XvfbFallback {
public:
    ~XvfbFallback() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool start() {
        if (tried_) return pid_ > 0;
        tried_ = true;
        int display = 90 + int(getpid() % 100);
        std::string name = ":" + std::to_string(display);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>(name.c_str()), const_cast<char*>("-screen"),
                        const_cast<char*>("0"), const_cast<char*>("640x480x24"), const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"), nullptr};
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return false;
        }
        // Wait for the server's socket (this waits for a process to come up; nothing is timed).
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(socket)) return false;
        setenv("DISPLAY", name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return true;
    }
private:
    pid_t pid_ = -1;
    bool tried_ = false;
};
XvfbFallback xvfb;

class RenderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Log::get().setEcho(false);
        static bool registered = false;
        if (!registered) registerRenderTypes(TypeRegistry::global());
        registered = true;
        opt.headless = false;
        opt.width = 320;
        opt.height = 180;
        opt.assetsDir = "assets";
        opt.extra["vsync"] = "0";
        installPlatform(world, opt);
        if (!windowed() && xvfb.start()) {
            // The failed attempt added nothing; try again on Xvfb.
            installPlatform(world, opt);
        }
        if (!windowed()) GTEST_SKIP() << "no GL window here (neither SDL's offscreen driver nor Xvfb works)";
        installRender(world, opt);
        lib = world.service<AssetLibrary>();
        renderer = world.service<Renderer>();
        ASSERT_NE(renderer, nullptr);
        camObj = world.createObject("Camera");
        camObj->setTag("MainCamera");
        camObj->transform().setPosition({0, 1, -6});
        cam = camObj->addComponent<Camera>();
        cam->background = {0, 0, 1, 1};
    }

    bool windowed() const {
        Platform* p = world.service<Platform>();
        return p && p->windowed();
    }

    MeshRenderer* addMesh(const std::string& name, const std::string& mesh, Material* m, vec3 pos, vec3 scale = vec3(1)) {
        GameObject* go = world.createObject(name);
        go->transform().setPosition(pos);
        go->transform().setLocalScale(scale);
        auto* r = go->addComponent<MeshRenderer>();
        r->mesh = lib->mesh(mesh);
        r->setMaterial(m);
        return r;
    }
    // A sun straight down that casts shadows, as the shadow tests light their scenes.
    Light* shadowingSunOverhead() {
        GameObject* sun = world.createObject("Sun");
        sun->transform().setEulerAngles({90, 0, 0});
        Light* l = sun->addComponent<Light>();
        l->type = LightType::Directional;
        l->shadows = true;
        return l;
    }
    Material* flat(const std::string& name, Color c, const std::string& shader = "Unlit") {
        Material* m = lib->material(name);
        m->shader = shader;
        m->color = c;
        return m;
    }
    Image shoot() {
        auto path = std::filesystem::temp_directory_path() / ("render_test_" + std::to_string(::getpid()) + ".png");
        renderer->requestScreenshot(path.string());
        world.step(1 / 60.f);
        EXPECT_EQ(renderer->lastScreenshotError, "");
        Image img;
        int comp = 0;
        unsigned char* data = stbi_load(path.string().c_str(), &img.w, &img.h, &comp, 4);
        EXPECT_NE(data, nullptr);
        if (data) img.px.assign(data, data + size_t(img.w) * img.h * 4), stbi_image_free(data);
        // RENDER_TEST_KEEP=/some/prefix keeps each test's picture, to look at by eye.
        if (const char* keep = std::getenv("RENDER_TEST_KEEP")) std::filesystem::copy_file(path, std::string(keep) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(path);
        return img;
    }
    vec3 screen(vec3 p) const {
        return cam->worldToScreenPoint(p, world.service<Platform>()->screenWidth(), world.service<Platform>()->screenHeight());
    }

    AppOptions opt;
    World world;
    AssetLibrary* lib = nullptr;
    Renderer* renderer = nullptr;
    GameObject* camObj = nullptr;
    Camera* cam = nullptr;
};

void expectColor(const vec3& got, const vec3& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 0.05f) << what;
    EXPECT_NEAR(got.g, want.g, 0.05f) << what;
    EXPECT_NEAR(got.b, want.b, 0.05f) << what;
}

TEST_F(RenderWindow, ObjectsAppearWhereTheCameraProjectsThemWithPlusXOnTheRight) {
    addMesh("Right", "Cube", flat("Red", {1, 0, 0, 1}), {2, 1, 0});
    addMesh("Left", "Sphere", flat("Green", {0, 1, 0, 1}), {-2, 1, 0});
    addMesh("Behind", "Cube", flat("White", {1, 1, 1, 1}), {0, 1, -10});  // behind the camera
    world.step(1 / 60.f);
    Image img = shoot();
    ASSERT_EQ(img.w, 320);
    ASSERT_EQ(img.h, 180);
    vec3 r = screen({2, 1, 0}), l = screen({-2, 1, 0});
    EXPECT_GT(r.x, img.w / 2.f);
    EXPECT_LT(l.x, img.w / 2.f);
    expectColor(img.at(r.x, r.y), {1, 0, 0}, "red cube at +X, right of centre");
    expectColor(img.at(l.x, l.y), {0, 1, 0}, "green sphere at -X, left of centre");
    expectColor(img.at(img.w / 2.f, img.h - 5.f), {0, 0, 1}, "background at the top");
    EXPECT_EQ(renderer->stats.cameras, 1);
}

TEST_F(RenderWindow, ShaderKindsGiveTheirColours) {
    // Emissive: the base colour plus _EmissionColor times _Intensity (a lamp switched off or
    // on); lit: darker on the side away from the light than on the side facing it.
    struct Glow { float intensity; vec3 want; };
    const Glow glows[] = {{0.f, {1, 0, 0}}, {1.f, {1, 1, 0}}, {0.5f, {1, 0.5f, 0}}};
    for (int i = 0; i < 3; ++i) {
        Material* glow = flat("Glow" + std::to_string(i), {1, 0, 0, 1}, "Emissive");
        glow->setFloat("_Intensity", glows[i].intensity);
        glow->setColor("_EmissionColor", {0, 1, 0, 1});
        addMesh("Glow" + std::to_string(i), "Cube", glow, {-2.5f + i * 0.9f, 2.2f, 0}, vec3(0.6f));
    }
    Material* lit = flat("Lit", {1, 1, 1, 1}, "Standard");
    lit->setFloat("_Glossiness", 0.f);
    addMesh("Lit", "Sphere", lit, {1.5f, 1, 0}, vec3(2));
    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({0, 90, 0});  // shining towards +X
    sun->addComponent<Light>()->type = LightType::Directional;
    auto* settings = world.createObject("Settings")->addComponent<RenderSettings>();
    settings->ambient = {0.1f, 0.1f, 0.1f, 1};
    world.step(1 / 60.f);
    Image img = shoot();
    for (int i = 0; i < 3; ++i) {
        vec3 g = screen({-2.5f + i * 0.9f, 2.2f, 0});
        expectColor(img.at(g.x, g.y), glows[i].want, "emissive at its intensity");
    }
    vec3 facing = screen({1.5f - 0.8f, 1, 0}), away = screen({1.5f + 0.8f, 1, 0});
    EXPECT_GT(img.at(facing.x, facing.y).r, img.at(away.x, away.y).r + 0.3f) << "lit from -X side";
}

TEST_F(RenderWindow, TexturesFollowOffsetAndScaleAndBlendWhenTransparentOrAdditive) {
    // A two-texel texture, red on the left and green on the right, on quads facing the camera.
    auto tex = std::make_unique<Texture>();
    tex->name = "RedGreen";
    tex->width = 2;
    tex->height = 1;
    tex->rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    Texture* t = lib->addTexture(std::move(tex));
    // Samples are taken where a texel centre lands (quad u of 0.25 and 0.75, or 0.5 when the
    // texture is stretched twice), so linear filtering gives pure colours.
    struct Case { vec2 offset, scale; float leftU; vec3 left; float rightU; vec3 right; };
    const Case cases[] = {
        {{0, 0}, {1, 1}, 0.25f, {1, 0, 0}, 0.75f, {0, 1, 0}},
        {{0.5f, 0}, {1, 1}, 0.25f, {0, 1, 0}, 0.75f, {1, 0, 0}},  // shifted one texel: swapped
        {{0.5f, 0}, {0.5f, 1}, 0.5f, {0, 1, 0}, 0.5f, {0, 1, 0}},  // stretched over the green texel
    };
    for (int i = 0; i < 3; ++i) {
        Material* m = flat("Tex" + std::to_string(i), {1, 1, 1, 1});
        m->mainTexture = t;
        m->textureOffset = cases[i].offset;
        m->textureScale = cases[i].scale;
        addMesh("Quad" + std::to_string(i), "Quad", m, {-2.2f + 2.2f * i, 2.f, 0}, vec3(2));
    }
    Material* glass = flat("HalfWhite", {1, 1, 1, 0.5f});
    glass->transparent = true;
    addMesh("Glass", "Quad", glass, {0, -0.6f, -1}, vec3(1));
    // Light adds: half-bright green over the blue stays fully blue (blended over, half blue).
    Material* glow = flat("HalfGreenGlow", {0, 1, 0, 0.5f});
    glow->additive = true;
    addMesh("Glow", "Quad", glow, {2.2f, -0.6f, -1}, vec3(1));
    world.step(1 / 60.f);
    Image img = shoot();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        float x = -2.2f + 2.2f * i;
        vec3 l = screen({x - 1 + 2 * cases[i].leftU, 2.f, 0}), r = screen({x - 1 + 2 * cases[i].rightU, 2.f, 0});
        expectColor(img.at(l.x, l.y), cases[i].left, "left half");
        expectColor(img.at(r.x, r.y), cases[i].right, "right half");
    }
    vec3 g = screen({0, -0.6f, -1});
    expectColor(img.at(g.x, g.y), {0.5f, 0.5f, 1}, "half-transparent white over the blue background");
    vec3 a = screen({2.2f, -0.6f, -1});
    expectColor(img.at(a.x, a.y), {0, 0.5f, 1}, "half-bright green added to the blue background");
}

TEST_F(RenderWindow, SunCastsAShadowAtHighQualityOnly) {
    Material* floor = flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse");
    addMesh("Floor", "Plane", floor, {0, 0, 0}, {20, 1, 20});
    addMesh("Block", "Cube", flat("Block", {1, 0, 0, 1}), {0, 2.5f, 4}, {1.5f, 0.3f, 1.5f});
    camObj->transform().setPosition({0, 6, -2});
    camObj->transform().lookAt({0, 0, 4});
    shadowingSunOverhead();
    // Look at the floor beside the block, where its shadow falls but the block does not cover.
    auto* platform = world.service<Platform>();
    vec3 under = screen({0.f, 0, 3.3f}), open = screen({3, 0, 3.3f});
    // Just in front of the block as seen from the camera: visible floor inside the shadow.
    for (int quality : {3, 1}) {
        platform->setQualityLevel(quality);
        world.step(1 / 60.f);
        Image img = shoot();
        float shade = img.at(under.x, under.y).r, lit = img.at(open.x, open.y).r;
        if (quality >= 3) {
            EXPECT_TRUE(renderer->stats.shadows);
            EXPECT_LT(shade, lit - 0.2f) << "floor under the block is in shadow";
        } else {
            EXPECT_FALSE(renderer->stats.shadows);
            EXPECT_NEAR(shade, lit, 0.05f) << "no shadows at quality 1";
        }
    }
}

// A camera over a covered storey cuts its cover away: marked scenery wholly above its cutaway
// height is not drawn (unmarked things and scenery reaching below the height are), and the
// cover still shades the floor under it.
TEST_F(RenderWindow, ACutawayShowsTheStoreyUnderItsCoverAndKeepsTheShadow) {
    world.service<Platform>()->setQualityLevel(3);
    addMesh("Floor", "Plane", flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {30, 1, 30});
    addMesh("Deck", "Cube", flat("Deck", {1, 0, 0, 1}), {0, 3.4f, 2}, {8, 0.4f, 4})->cutaway = true;
    addMesh("Pillar", "Cube", flat("Pillar", {1, 1, 1, 1}), {-3, 1.6f, 2}, {0.6f, 3.2f, 0.6f})->cutaway = true;
    addMesh("Sign", "Cube", flat("Sign", {0, 0, 1, 1}), {3, 3.4f, 2}, {1, 0.4f, 1});
    camObj->transform().setPosition({0, 14, 0});
    camObj->transform().lookAt({0, 0, 0.01f});
    shadowingSunOverhead();
    const vec3 covered = screen({-1, 0, 2}), open = screen({-1, 0, -3}), pillar = screen({-3, 3.2f, 2}),
               sign = screen({3, 3.6f, 2});
    world.step(1 / 60.f);
    Image img = shoot();
    expectColor(img.at(covered.x, covered.y), {1, 0, 0}, "no cutaway: the deck covers the floor");
    cam->cutawayHeight = 2.5f;
    img = shoot();
    const vec3 under = img.at(covered.x, covered.y), lit = img.at(open.x, open.y);
    EXPECT_LT(under.g, lit.g - 0.2f) << "the floor under the cut deck, in its shadow";
    EXPECT_GT(under.g, 0.02f) << "floor, not the deck's red";
    expectColor(img.at(pillar.x, pillar.y), {1, 1, 1}, "a pillar reaching below the height stays");
    expectColor(img.at(sign.x, sign.y), {0, 0, 1}, "unmarked things above the height stay");
}

// The shadow map is kept from frame to frame while nothing that casts moves; a caster that
// moves, appears or is edited must show its shadow where it is now.
TEST_F(RenderWindow, ShadowsFollowCastersThatMoveOrChange) {
    world.service<Platform>()->setQualityLevel(3);
    addMesh("Floor", "Plane", flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {20, 1, 20});
    MeshRenderer* block = addMesh("Block", "Cube", flat("Block", {1, 0, 0, 1}), {-2, 2.5f, 4}, {1.5f, 0.3f, 1.5f});
    camObj->transform().setPosition({0, 6, -2});
    camObj->transform().lookAt({0, 0, 4});
    shadowingSunOverhead();
    vec3 left = screen({-2, 0, 3.3f}), right = screen({2, 0, 3.3f});
    world.step(1 / 60.f);
    Image a = shoot();
    EXPECT_LT(a.at(left.x, left.y).r, a.at(right.x, right.y).r - 0.2f) << "shadow on the left first";

    block->transform().setPosition({2, 2.5f, 4});
    Image b = shoot();
    EXPECT_LT(b.at(right.x, right.y).r, b.at(left.x, left.y).r - 0.2f) << "the shadow went with the block";

    // The same mesh edited in place: flattened to nothing, it casts nothing.
    Mesh* own = lib->addMesh(std::make_unique<Mesh>(*lib->mesh("Cube")));
    own->name = "OwnCube";
    block->mesh = own;
    Image c = shoot();
    EXPECT_LT(c.at(right.x, right.y).r, c.at(left.x, left.y).r - 0.2f) << "its own copy casts the same";
    for (vec3& p : own->positions) p = vec3(p.x, p.y, p.z) * vec3(0.01f, 1, 0.01f);
    own->dirty = true;
    Image d = shoot();
    EXPECT_NEAR(d.at(right.x, right.y).r, d.at(left.x, left.y).r, 0.05f) << "an edited mesh casts its new shape";
}

// The still casters' map is kept and only a moving caster is drawn over it, its last place drawn
// back from the still ones: the picture matches the one from a map drawn whole.
TEST_F(RenderWindow, AKeptShadowMapShowsWhatAWholeOneShows) {
    world.service<Platform>()->setQualityLevel(3);
    addMesh("Floor", "Plane", flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {20, 1, 20});
    addMesh("Still", "Cube", flat("Still", {1, 0, 0, 1}), {-2, 2.5f, 4}, {1.5f, 0.3f, 1.5f});
    MeshRenderer* mover = addMesh("Mover", "Cube", flat("Mover", {0, 1, 0, 1}), {-1.5f, 1.5f, 3}, {1, 0.3f, 1});
    camObj->transform().setPosition({0, 6, -2});
    camObj->transform().lookAt({0, 0, 4});
    shadowingSunOverhead();
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->stats.shadowMapRedraws, 1) << "the first frame draws the map";
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->stats.shadowMapRedraws, 0) << "nothing moved: kept";
    // Over the still block's shadow and away, a step a frame.
    int redraws = 0;
    for (int i = 1; i <= 10; ++i) {
        mover->transform().setPosition({-1.5f + 0.35f * float(i), 1.5f, 3});
        world.step(1 / 60.f);
        redraws += renderer->stats.shadowMapRedraws;
    }
    EXPECT_EQ(redraws, 1) << "drawn afresh once, when the mover left the kept map";
    Image kept = shoot();
    const vec3 under = screen({-2, 0, 4.6f}), open = screen({-4.5f, 0, 4.6f}), left = screen({-1.5f, 0, 3.f});
    EXPECT_LT(kept.at(under.x, under.y).r, kept.at(open.x, open.y).r - 0.2f) << "the still block's shadow";
    EXPECT_NEAR(kept.at(left.x, left.y).r, kept.at(open.x, open.y).r, 0.05f) << "none left where the mover was";
    redraws = 0;
    for (int i = 0; i < 30; ++i) {
        world.step(1 / 60.f);
        redraws += renderer->stats.shadowMapRedraws;
    }
    EXPECT_EQ(redraws, 1) << "the mover, at rest, joins the kept map";
    Image whole = shoot();
    int off = 0;
    for (int y = 0; y < kept.h; ++y)
        for (int x = 0; x < kept.w; ++x)
            off += glm::length(kept.at(float(x), float(y)) - whole.at(float(x), float(y))) > 1.5f / 255;
    EXPECT_EQ(off, 0);
    // A camera that moves on by a few centimetres keeps the map; one that moves metres does not.
    camObj->transform().setPosition({0.1f, 6, -2});
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->stats.shadowMapRedraws, 0);
    camObj->transform().setPosition({8, 6, -2});
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->stats.shadowMapRedraws, 1);
}

// A storey's slab hides what lies wholly past it from the eye: left out of the draw, the picture
// the same; a box beside the slab stays, from under the slab and from over it.
TEST_F(RenderWindow, WhatASlabHidesIsLeftOutAndThePictureStaysTheSame) {
    world.service<Platform>()->setQualityLevel(3);
    addMesh("Slab", "Cube", flat("Slab", {0.6f, 0.6f, 0.6f, 1}, "Mobile/Diffuse"), {0, 3, 6}, {10, 0.3f, 10});
    MeshRenderer* hiddenBox = addMesh("Hidden", "Cube", flat("Red", {1, 0, 0, 1}), {0, 0, 6});
    MeshRenderer* beside = addMesh("Beside", "Cube", flat("Green", {0, 1, 0, 1}), {10, 0, 6});
    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({50, 30, 0});
    sun->addComponent<Light>()->type = LightType::Directional;
    struct Case {
        const char* what;
        float eyeY, boxY;
    };
    for (const Case& c : {Case{"from under the slab", 0.5f, 3.9f}, Case{"from over it", 9.f, 1.f}}) {
        SCOPED_TRACE(c.what);
        camObj->transform().setPosition({0, c.eyeY, -3});
        camObj->transform().lookAt({3, 3, 6});
        hiddenBox->transform().setPosition({0, c.boxY, 6});
        beside->transform().setPosition({10, c.boxY, 6});
        hiddenBox->visible = true;
        world.step(1 / 60.f);
        Image with = shoot();
        int culledWith = renderer->stats.culled;
        hiddenBox->visible = false;
        world.step(1 / 60.f);
        Image without = shoot();
        EXPECT_EQ(culledWith, renderer->stats.culled + 1) << "the box behind the slab left out";
        int off = 0;
        for (size_t i = 0; i < with.px.size(); ++i) off += std::abs(int(with.px[i]) - int(without.px[i])) > 1;
        EXPECT_EQ(off, 0);
        vec3 b = screen({10, c.boxY, 6});
        expectColor(with.at(b.x, b.y), {0, 1, 0}, "the box beside it drawn");
    }
}

TEST_F(RenderWindow, ShadowsFallAwayFromALowSun) {
    world.service<Platform>()->setQualityLevel(3);  // shadows start at "Good"
    addMesh("Floor", "Plane", flat("Floor", {0.5f, 0.5f, 0.5f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {40, 1, 40});
    addMesh("Roof", "Cube", flat("Roof", {1, 0, 0, 1}), {0, 3, 0}, {2, 0.2f, 2});
    camObj->transform().setPosition({0, 20, 0});
    camObj->transform().setEulerAngles({90, 0, 0});  // looking down, +Z up the screen
    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({45, 0, 0});  // shining down towards +Z
    sun->addComponent<Light>()->type = LightType::Directional;
    world.step(1 / 60.f);
    Image img = shoot();
    vec3 behind = screen({0, 0, 3}), before = screen({0, 0, -3});
    EXPECT_GT(behind.y, before.y);
    EXPECT_LT(img.at(behind.x, behind.y).r, img.at(before.x, before.y).r - 0.2f);
}

TEST_F(RenderWindow, PostEffectSwitchesWithItsComponent) {
    world.service<Platform>()->setQualityLevel(3);  // the post effect starts at quality 2
    addMesh("Wall", "Quad", flat("Grey", {0.5f, 0.5f, 0.5f, 1}), {0, 1, 0}, {30, 30, 1});
    addMesh("Box", "Cube", flat("Red", {1, 0, 0, 1}), {1.5f, 1.5f, -1}, vec3(0.6f));
    auto* fx = camObj->addComponent<PostEffect>();
    fx->vignette = 1;
    fx->bloom = 0;
    fx->saturation = 1;
    fx->contrast = 1;
    world.step(1 / 60.f);
    Image on = shoot();
    EXPECT_TRUE(renderer->stats.post);
    // Shaded smaller, and the effect's last pass stretches it over the whole window.
    EXPECT_EQ(renderer->stats.sceneWidth, 240);
    vec3 box = screen({1.5f, 1.5f, -1}), beside = screen({-1.5f, 1.5f, -1});
    expectColor(on.at(box.x, box.y), {1, 0, 0}, "the box where the camera projects it");
    expectColor(on.at(beside.x, beside.y), {0.5f, 0.5f, 0.5f}, "the wall beside it");
    fx->setEnabled(false);
    Image off = shoot();
    EXPECT_FALSE(renderer->stats.post);
    float cx = off.w / 2.f, cy = off.h / 2.f;
    expectColor(off.at(2, 2), {0.5f, 0.5f, 0.5f}, "corner without the effect");
    expectColor(on.at(cx, cy), off.at(cx, cy), "centre is untouched by the vignette");
    EXPECT_LT(on.at(2, 2).r, off.at(2, 2).r - 0.15f) << "vignette darkens the corner";
}

TEST_F(RenderWindow, PassProgramsAreBuiltWhenAQualityFirstRunsThePassAndLetGoBelowIt) {
    addMesh("Floor", "Plane", flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {20, 1, 20});
    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({60, 0, 0});
    sun->addComponent<Light>()->type = LightType::Directional;
    camObj->addComponent<PostEffect>();
    Platform* platform = world.service<Platform>();
    // (quality, programs held after a frame): the lowest quality only stretches its smaller
    // picture (the stretch is kept: it also places cameras' pictures); 3 adds the shadow map and
    // the post effect's three passes, which the lowest quality lets go again.
    const int steps[][2] = {{0, 1}, {1, 1}, {3, 5}, {0, 1}};
    for (const auto& [quality, held] : steps) {
        platform->setQualityLevel(quality);
        world.step(1 / 60.f);
        world.step(1 / 60.f);
        EXPECT_EQ(renderer->passProgramsHeld, held) << "quality " << quality;
        EXPECT_EQ(renderer->stats.shadows, quality >= 3) << "quality " << quality;
        EXPECT_EQ(renderer->stats.post, quality >= 2) << "quality " << quality;
    }
}

// A floor far larger than a lamp's reach is drawn in parts that each take only the lamps over
// them; every part must still get its own lamps and no other: a pool of light under each lamp,
// darkness between, and the same picture whichever lamps the floor's parts were given.
TEST_F(RenderWindow, ALargeFloorGetsEachLampOnlyWhereItReaches) {
    world.service<Platform>()->setQualityLevel(3);  // below it, lamps that stand still are baked
    Material* floor = flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse");
    addMesh("Floor", "Plane", floor, {0, 0, 0}, {96, 1, 96});
    camObj->transform().setPosition({0, 40, -0.01f});
    camObj->transform().lookAt({0, 0, 0});
    world.createObject("Look")->addComponent<RenderSettings>()->ambient = {0, 0, 0, 1};
    const vec3 lamps[] = {{-30, 2, 0}, {30, 2, 0}, {0, 2, 16}};
    for (const vec3& at : lamps) {
        GameObject* go = world.createObject("Lamp");
        go->transform().setPosition(at);
        Light* l = go->addComponent<Light>();
        l->type = LightType::Point;
        l->range = 8;
        l->intensity = 1;
    }
    // A spot shining straight down lights the floor inside its cone only.
    GameObject* spotObj = world.createObject("Spot");
    spotObj->transform().setPosition({0, 6, -8});
    spotObj->transform().setEulerAngles({90, 0, 0});
    Light* spot = spotObj->addComponent<Light>();
    spot->type = LightType::Spot;
    spot->range = 12;
    spot->spotAngle = 60;
    world.step(1 / 60.f);
    Image img = shoot();
    EXPECT_GT(renderer->stats.drawCalls, 1) << "the floor is drawn in parts";
    vec3 underSpot = screen({0, 0, -8});
    EXPECT_GT(img.at(underSpot.x, underSpot.y).r, 0.3f) << "lit under the spot";
    for (const vec3& at : lamps) {
        vec3 p = screen({at.x, 0, at.z});
        EXPECT_GT(img.at(p.x, p.y).r, 0.5f) << "lit under the lamp at " << at.x << ", " << at.z;
    }
    for (vec3 dark : {vec3(0, 0, 0), vec3(0, 0, -16), vec3(-30, 0, 16)}) {
        vec3 p = screen(dark);
        EXPECT_LT(img.at(p.x, p.y).r, 0.05f) << "dark at " << dark.x << ", " << dark.z;
    }
}

// Below "Good" each item keeps only its brightest few lamps. A floor drawn in tiles takes the
// lamps that stand still from a light map baked over the whole floor instead, so a tile cannot
// drop a lamp its neighbour keeps (that showed as a hard-edged darker rectangle): the lowest
// quality's floor looks as with every lamp. Lamps that move (on a body, or once seen to change)
// stay out of the map, so it is baked when a scene starts and not again in play.
TEST_F(RenderWindow, FloorTilesMeetWithoutASeamWhereTheLowestQualityCapsLamps) {
    addMesh("Floor", "Plane", flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {64, 1, 16});
    camObj->transform().setPosition({0, 24, -0.01f});
    camObj->transform().lookAt({0, 0, 0});
    world.createObject("Look")->addComponent<RenderSettings>()->ambient = {0, 0, 0, 1};
    // Four 16 m tiles. The one right of x = 0 is reached by all three lamps and keeps the two
    // bright ones at the lowest quality; the one left of it keeps the dim one too.
    struct Lamp { vec3 at; float intensity; };
    const Lamp lamps[] = {{{-2, 2, 0}, 1}, {{6, 2, 0}, 3}, {{10, 2, 0}, 3}};
    std::vector<Light*> lights;
    for (const Lamp& lamp : lamps) {
        GameObject* go = world.createObject("Lamp");
        go->transform().setPosition(lamp.at);
        Light* l = go->addComponent<Light>();
        l->type = LightType::Point;
        l->range = 10;
        l->intensity = lamp.intensity;
        lights.push_back(l);
    }
    Platform* platform = world.service<Platform>();
    platform->setQualityLevel(3);  // every lamp on every item: the picture to match
    Image all = shoot();
    platform->setQualityLevel(0);
    Image low = shoot();
    EXPECT_GT(renderer->stats.lightMaps, 0);
    auto grey = [&](const Image& img, float x) {
        vec3 p = screen({x, 0, 0});
        return img.at(p.x, p.y).g;
    };
    for (float x = -15.5f; x <= 15.5f; x += 1)
        EXPECT_NEAR(grey(low, x), grey(all, x), 0.04f) << "as with every lamp at x = " << x;
    EXPECT_NEAR(grey(low, -0.3f), grey(low, 0.3f), 0.03f) << "the tiles' edge shows";

    // A lamp on a rigid body (a vehicle's) is never baked: it may drive off at any moment.
    GameObject* car = world.createObject("Car");
    car->addComponent<Rigidbody>();
    GameObject* beam = world.createObject("Beam");
    beam->setParent(car);
    beam->transform().setPosition({-12, 2, 0});
    Light* carLamp = beam->addComponent<Light>();
    carLamp->type = LightType::Point;
    carLamp->range = 3;
    carLamp->intensity = 2;
    auto bakesOver = [&](int frames) {
        int bakes = 0;
        for (int i = 0; i < frames; ++i) {
            world.step(1 / 60.f);
            bakes += renderer->stats.lightMapBakes;
        }
        return bakes;
    };
    EXPECT_EQ(bakesOver(40), 0) << "a lamp on a body standing still was baked";
    Image withCar = shoot();
    EXPECT_GT(grey(withCar, -12), grey(low, -12) + 0.1f) << "the body's lamp lights the floor";
    car->transform().setPosition({20, 0, 0});
    EXPECT_EQ(bakesOver(2), 0) << "baked again when a body's lamp moved";
    Image carMoved = shoot();
    EXPECT_NEAR(grey(carMoved, -12), grey(low, -12), 0.02f) << "the body's lamp left its light behind";

    // A lamp of the building that changes leaves the map at once, then is lit per pixel however
    // it goes on changing (an alarm blinking), so play never waits on a bake again.
    lights[0]->intensity = 0;
    EXPECT_EQ(bakesOver(1), 1);
    Image out = shoot();
    EXPECT_LT(grey(out, -2), grey(low, -2) - 0.1f) << "a lamp put out still lights the floor";
    lights[0]->intensity = 1;
    EXPECT_EQ(bakesOver(40), 0) << "baked again when the lamp came back on";
    EXPECT_NEAR(grey(shoot(), -2), grey(low, -2), 0.04f) << "back on, lit per pixel as before";
    lights[0]->transform().setPosition({-8, 2, 0});
    EXPECT_EQ(bakesOver(40), 0) << "baked again when the lamp moved";
    Image moved = shoot();
    EXPECT_GT(grey(moved, -8), grey(low, -8) + 0.1f) << "lit where the lamp now stands";
    EXPECT_LT(grey(moved, -2), grey(low, -2) - 0.1f) << "no longer lit where it stood";
}

// Unshadowed and without highlights a flat floor takes a directional light's colour as part of
// the ambient one (the same at every pixel): it must look as when the shader works the sun out,
// lit from above by its slant and dark when the light comes from below.
TEST_F(RenderWindow, AFlatFloorTakesTheSunAsAtGood) {
    addMesh("Floor", "Plane", flat("Floor", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse"), {0, 0, 0}, {20, 1, 20});
    camObj->transform().setPosition({0, 8, -0.01f});
    camObj->transform().lookAt({0, 0, 0});
    world.createObject("Look")->addComponent<RenderSettings>()->ambient = {0.1f, 0.1f, 0.1f, 1};
    GameObject* sunObj = world.createObject("Sun");
    Light* sun = sunObj->addComponent<Light>();
    sun->type = LightType::Directional;
    sun->color = {1, 0.5f, 0.25f, 1};
    Platform* platform = world.service<Platform>();
    struct Case { float pitch, red; };
    const Case cases[] = {{60, 0.08f + 0.8f * 0.866f}, {30, 0.08f + 0.8f * 0.5f}, {-60, 0.08f}};
    for (const Case& c : cases) {
        sunObj->transform().setEulerAngles({c.pitch, 20, 0});
        platform->setQualityLevel(0);
        vec3 low = shoot().at(160, 90);
        platform->setQualityLevel(3);  // shadowed: the shader works the sun out
        vec3 good = shoot().at(160, 90);
        EXPECT_NEAR(low.r, c.red, 0.03f) << "sun pitched " << c.pitch;
        EXPECT_NEAR(low.g, good.g, 0.02f) << "sun pitched " << c.pitch;
        EXPECT_NEAR(low.b, good.b, 0.02f) << "sun pitched " << c.pitch;
    }
}

// A floor whose centre lies nearer the eye than a box standing on it is still drawn after the
// box, so the depth test turns away the floor's pixels under the box: every covered pixel is
// shaded once (counted by an occlusion query over the frame).
TEST_F(RenderWindow, AFloorIsDrawnAfterWhatStandsOnItSoEachPixelIsShadedOnce) {
    world.service<Platform>()->setQualityLevel(2);  // full size, no stretch drawn over the frame
    addMesh("Floor", "Plane", flat("Green", {0, 1, 0, 1}), {0, 0, -4}, {400, 1, 400});
    addMesh("Box", "Cube", flat("Red", {1, 0, 0, 1}), {0, 1, 3}, {4, 2, 2});
    camObj->transform().setPosition({0, 3, -6});
    camObj->transform().lookAt({0, 0, 3});
    world.step(1 / 60.f);
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    world.step(1 / 60.f);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint shaded = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &shaded);
    glDeleteQueries(1, &query);
    Image img = shoot();
    long covered = 0, box = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            vec3 c = img.at(float(x), float(y));
            covered += c.b < 0.5f;
            box += c.r > 0.5f;
        }
    ASSERT_GT(box, 1000) << "the box is in view";
    EXPECT_EQ(long(shaded), covered);
}

// A painted line running away from the eye gets narrower than a pixel; it must not break into
// dashes nor vanish: every row it crosses shows it, fainter in the distance than close by. Each
// quality that shades the scene smaller as well.
TEST_F(RenderWindow, APaintedLineStaysUnbrokenWhereItIsNarrowerThanAPixel) {
    addMesh("Floor", "Plane", flat("Dark", {0.1f, 0.1f, 0.1f, 1}), {0, 0, 20}, {80, 1, 80});
    addMesh("Line", "Plane", flat("White", {1, 1, 1, 1}), {1.2f, 0.01f, 24}, {0.1f, 1, 60});
    camObj->transform().setPosition({0, 1.2f, -6});
    camObj->transform().lookAt({0, 0.2f, 20});
    for (int quality : {2, 3, 0}) {
        world.service<Platform>()->setQualityLevel(quality);
        world.step(1 / 60.f);
        Image img = shoot();
        float nearest = -1, farthest = 1;
        int row = -1, gaps = 0;
        for (float z = 2; z <= 30; z += 0.05f) {
            vec3 p = screen({1.2f, 0.01f, z});
            if (p.y < 2 || p.y > float(img.h - 3) || int(p.y) == row) continue;  // one sample a row
            row = int(p.y);
            float best = 0;
            for (int dx = -3; dx <= 3; ++dx) best = std::max(best, img.at(p.x + float(dx), p.y).r);
            gaps += best < 0.16f;
            if (nearest < 0) nearest = best;
            farthest = best;
        }
        EXPECT_EQ(gaps, 0) << "rows where the line is missing, quality " << quality;
        EXPECT_GT(nearest, 0.9f) << "close by the line is as bright as its paint, quality " << quality;
        EXPECT_LT(farthest, 0.8f) << "far away it is fainter, quality " << quality;
    }
}

TEST_F(RenderWindow, InstancesOfOneMeshAndMaterialShareADrawCall) {
    Material* m = flat("Red", {1, 0, 0, 1});
    for (int i = 0; i < 20; ++i) addMesh("Box" + std::to_string(i), "Cube", m, {float(i % 5) - 2, float(i / 5) * 0.5f, 4}, vec3(0.3f));
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->stats.instances, 20);
    EXPECT_EQ(renderer->stats.drawCalls, 1);
}

// Batches after the first take their matrices from further on in the instance buffer. Where the
// driver draws from a base instance, the mesh's vertex array keeps pointing at the buffer's
// start: an array edited before every draw is laid out anew by Mesa after a few edits, and a
// software driver then compiles every program's vertex stage again in the middle of play.
TEST_F(RenderWindow, LaterBatchesDrawTheirOwnInstancesAndLeaveTheMeshArrayAsFirstSet) {
    const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    std::vector<vec3> at;
    for (int batch = 0; batch < 3; ++batch) {
        Material* m = flat("Batch" + std::to_string(batch), colours[batch]);
        for (int i = 0; i < 2; ++i) {
            at.push_back({float(batch) * 2.f - 2.f, float(i) * 1.2f, 2});
            addMesh("Box", "Cube", m, at.back(), vec3(0.6f));
        }
    }
    for (int frame = 0; frame < 8; ++frame) world.step(1 / 60.f);
    EXPECT_EQ(renderer->stats.drawCalls, 3);
    Image img = shoot();
    for (size_t k = 0; k < at.size(); ++k) {
        vec3 p = screen(at[k]);
        const Color& c = colours[k / 2];
        expectColor(img.at(p.x, p.y), {c.r, c.g, c.b}, ("box " + std::to_string(k) + " in its batch's colour").c_str());
    }
    if (!glHasBaseInstance()) return;
    glBindVertexArray(lib->mesh("Cube")->vao);
    for (GLuint a = 3; a < 7; ++a) {
        void* offset = nullptr;
        glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        EXPECT_EQ(reinterpret_cast<size_t>(offset), size_t(a - 3) * sizeof(vec4)) << "instance attribute " << a;
    }
    glBindVertexArray(0);
}

// Floors are lit per pixel, so a plain plane is drawn as one quad; water moves the plane's
// vertices for its waves and keeps the grid. Both look the same as before: lit, in place.
TEST_F(RenderWindow, TheLowestQualityDrawsWaterWithoutItsTexture) {
    auto tex = std::make_unique<Texture>();
    tex->name = "RedRipples";
    tex->width = tex->height = 1;
    tex->rgba = {255, 0, 0, 255};
    Material* water = flat("Sea", {1, 1, 1, 1}, "Water");
    water->mainTexture = lib->addTexture(std::move(tex));
    addMesh("Sea", "Plane", water, {0, 0, 4}, {20, 1, 20});
    camObj->transform().setPosition({0, 3, -2});
    camObj->transform().lookAt({0, 0, 4});
    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({60, 0, 0});
    sun->addComponent<Light>()->type = LightType::Directional;
    vec3 p = screen({0, 0, 4});
    for (int quality : {1, 0}) {
        world.service<Platform>()->setQualityLevel(quality);
        world.step(1 / 60.f);
        world.step(1 / 60.f);
        vec3 c = shoot().at(p.x, p.y);
        if (quality == 0) EXPECT_NEAR(c.r, c.g, 0.15f) << "no red from the texture at the lowest quality";
        else EXPECT_GT(c.r, c.g + 0.3f) << "the texture shows above it";
    }
}

TEST_F(RenderWindow, PlainPlanesDrawAsOneQuadAndWaterKeepsItsGrid) {
    struct Case { const char* shader; int triangles; };
    const Case cases[] = {{"Standard", 2}, {"Mobile/Diffuse", 2}, {"Unlit", 2}, {"Water", 2 * 10 * 10}};
    camObj->transform().setPosition({0, 6, -0.01f});
    camObj->transform().lookAt({0, 0, 0});
    for (const Case& c : cases) {
        MeshRenderer* r = addMesh(std::string("Floor ") + c.shader, "Plane", flat(std::string("F ") + c.shader, {0.8f, 0.8f, 0.8f, 1}, c.shader), {0, 0, 0}, {4, 1, 4});
        Image img = shoot();
        EXPECT_EQ(renderer->stats.triangles, c.triangles) << c.shader;
        EXPECT_GT(img.at(img.w / 2.f, img.h / 2.f).g, 0.2f) << c.shader << " floor seen under the camera";
        expectColor(img.at(2, 2), {0, 0, 1}, "background beyond the floor");
        r->gameObject().setActive(false);
    }
}

// The levels trade detail for speed: below "Good" each item keeps only its brightest few point
// and spot lights, and the lowest level and those from "Good" up shade the scene at a fraction
// of the window and stretch it, which must still put things where the camera projects them.
TEST_F(RenderWindow, LowQualityCapsLightsPerItemAndShadesTheLowestLevelSmaller) {
    Material* m = flat("Grey", {0.8f, 0.8f, 0.8f, 1}, "Standard");
    addMesh("Box", "Cube", m, {0, 0, 0}, vec3(2));
    world.createObject("Look")->addComponent<RenderSettings>()->ambient = {0, 0, 0, 1};
    // Five lamps around the box, the one facing the camera the brightest.
    const vec3 lamps[] = {{0, 0, -2}, {2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    for (size_t i = 0; i < 5; ++i) {
        GameObject* go = world.createObject("Lamp");
        go->transform().setPosition(lamps[i]);
        Light* l = go->addComponent<Light>();
        l->type = LightType::Point;
        l->range = 6;
        l->intensity = i == 0 ? 2.f : 0.5f;
    }
    struct Case { int quality, lights, sceneW, sceneH; };
    const Case cases[] = {{5, 5, 272, 153}, {4, 5, 256, 144}, {3, 5, 240, 135}, {2, 3, 0, 0}, {1, 3, 0, 0}, {0, 2, 192, 108}};
    Platform* platform = world.service<Platform>();
    for (const Case& c : cases) {
        platform->setQualityLevel(c.quality);
        Image img = shoot();
        EXPECT_EQ(renderer->stats.maxLocalLights, c.lights) << "quality " << c.quality;
        EXPECT_EQ(renderer->stats.sceneWidth, c.sceneW) << "quality " << c.quality;
        EXPECT_EQ(renderer->stats.sceneHeight, c.sceneH) << "quality " << c.quality;
        vec3 centre = screen({0, 0, -1});
        EXPECT_GT(img.at(centre.x, centre.y).r, 0.4f) << "the brightest lamp stays, quality " << c.quality;
        expectColor(img.at(4, 4), {0, 0, 1}, "background around the box");
    }
}

// The lowest quality's second frame (the first shows the splash as it is) builds every surface
// program that quality can draw, so a level entered later (a sun, lamps by the item's cap, fog,
// textures) builds none on its first frame. Above it nothing is built ahead: a scene's first
// frames build one program each and draw what waits with a plainer one, and a frame kept as a
// picture builds all it draws.
TEST_F(RenderWindow, ProgramsAreWarmedAfterTheSplashAtTheLowestQualityAndSharedOutOverFramesAbove) {
    auto tex = std::make_unique<Texture>();
    tex->name = "Grey";
    tex->width = tex->height = 1;
    tex->rgba = {128, 128, 128, 255};
    Texture* t = lib->addTexture(std::move(tex));
    std::vector<MeshRenderer*> drawn;
    const char* shaders[] = {"Standard", "Mobile/Diffuse", "Water", "Unlit", "Emissive"};
    for (int i = 0; i < 5; ++i)
        for (int textured = 0; textured < 2; ++textured) {
            std::string name = std::string(shaders[i]) + std::to_string(textured);
            Material* m = flat(name, {0.8f, 0.8f, 0.8f, 1}, shaders[i]);
            if (textured) m->mainTexture = t;
            drawn.push_back(addMesh(name, "Cube", m, {-4.f + 2.f * float(i), 0, float(textured) * 2}, vec3(0.8f)));
        }
    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({50, 30, 0});
    sun->addComponent<Light>()->type = LightType::Directional;
    // Two lamps and two spots over the row: each item is reached by a different mix.
    const vec3 lamps[] = {{-3, 1, 0}, {1, 1, 1}, {-1, 1, 2}, {3, 1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        GameObject* go = world.createObject("Lamp");
        go->transform().setPosition(lamps[i]);
        go->transform().setEulerAngles({90, 0, 0});
        Light* l = go->addComponent<Light>();
        l->type = i < 2 ? LightType::Point : LightType::Spot;
        l->range = 3.f + float(i);
        l->spotAngle = 120;
    }
    // One surface under each lamp and one beyond them all: the same kind with other lamps.
    Material* plain = flat("Plain", {0.8f, 0.8f, 0.8f, 1}, "Mobile/Diffuse");
    for (vec3 at : {vec3(-3, -1, 0), vec3(1, -1, 1), vec3(-1, -1, 2), vec3(3, -1, 0), vec3(6, 0, 0)})
        drawn.push_back(addMesh("Under", "Cube", plain, at, vec3(0.5f)));
    auto* settings = world.createObject("Look")->addComponent<RenderSettings>();
    settings->fog = true;
    settings->fogDensity = 0.01f;
    Platform* platform = world.service<Platform>();
    for (MeshRenderer* r : drawn) r->visible = false;
    platform->setQualityLevel(0);
    int before = renderer->programsBuilt;
    world.step(1 / 60.f);  // the splash's first frame: on screen before anything is warmed
    EXPECT_EQ(renderer->programsBuilt, before) << "programs built before the first frame was shown";
    world.step(1 / 60.f);  // the splash's next frame warms up
    int warmed = renderer->programsBuilt;
    EXPECT_GT(warmed, before);
    for (MeshRenderer* r : drawn) r->visible = true;
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->programsBuilt, warmed) << "programs built on the scene's first frame";
    EXPECT_EQ(renderer->stats.standIns, 0);
    int batches = renderer->stats.drawCalls;
    EXPECT_GT(batches, 0);

    for (MeshRenderer* r : drawn) r->visible = false;
    platform->setQualityLevel(3);
    before = renderer->programsBuilt;
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->programsBuilt, before) << "programs built ahead of use above the lowest quality";
    for (MeshRenderer* r : drawn) r->visible = true;
    // Every frame builds at most one; the rest are drawn by programs already built.
    world.step(1 / 60.f);
    int first = renderer->programsBuilt - before;
    EXPECT_LE(first, 1);
    EXPECT_GT(renderer->stats.standIns, 0) << "the scene needs more programs than one frame builds";
    EXPECT_GE(renderer->stats.drawCalls, batches) << "every batch drawn";
    int frames = 0;
    for (; frames < 100 && renderer->stats.standIns > 0; ++frames) {
        int was = renderer->programsBuilt;
        world.step(1 / 60.f);
        EXPECT_LE(renderer->programsBuilt - was, 1) << "frame " << frames;
        EXPECT_GE(renderer->stats.drawCalls, batches) << "every batch drawn, frame " << frames;
    }
    EXPECT_LT(frames, 100) << "stand-ins for ever";
    int settled = renderer->programsBuilt;
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->programsBuilt, settled);

    // A screenshot's frame builds what it draws at once, however many.
    for (MeshRenderer* r : drawn) r->visible = false;
    platform->setQualityLevel(5);
    world.step(1 / 60.f);
    for (MeshRenderer* r : drawn) r->visible = true;
    shoot();
    EXPECT_EQ(renderer->stats.standIns, 0);
    EXPECT_GT(renderer->programsBuilt, settled + 1);

    // Back to the lowest quality: the soft-shadowed, highlighted and many-lamp programs go, and
    // what is left (with its warm-up) still draws the scene without building or standing in.
    int held = renderer->programsHeld;
    platform->setQualityLevel(0);
    world.step(1 / 60.f);
    EXPECT_LT(renderer->programsHeld, held);
    int rewarmed = renderer->programsBuilt;
    world.step(1 / 60.f);
    EXPECT_EQ(renderer->programsBuilt, rewarmed);
    EXPECT_EQ(renderer->stats.standIns, 0);
    EXPECT_GE(renderer->stats.drawCalls, batches);
}

// A rear-view mirror between the camera and the scene ahead, facing the camera; two boxes lie
// behind the camera, red to its right and green to its left, where only the mirror sees them.
TEST_F(RenderWindow, AMirrorShowsWhatLiesBehindTheViewerTheRightWayRoundAtHigherQualities) {
    addMesh("BehindRight", "Cube", flat("Red", {1, 0, 0, 1}), {2, 1, -14}, vec3(3));
    addMesh("BehindLeft", "Cube", flat("Green", {0, 1, 0, 1}), {-2, 1, -14}, vec3(3));
    MeshRenderer* glass = addMesh("Mirror", "Quad", flat("MirrorGlass", {0.2f, 0.2f, 0.2f, 1}), {0, 1, 0}, {4, 2, 1});
    auto* mirror = glass->gameObject().addComponent<PlanarMirror>();
    mirror->environmentColor = {0.5f, 0.5f, 0.5f, 1};
    Platform* platform = world.service<Platform>();
    struct Case {
        int quality;
        vec3 right, left;  // seen in the mirror right and left of its middle
        int cameras;
    };
    const Case cases[] = {{3, {1, 0, 0}, {0, 1, 0}, 2}, {2, {1, 0, 0}, {0, 1, 0}, 2},
                          {1, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1}, {0, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        platform->setQualityLevel(c.quality);
        world.step(1 / 60.f);
        int cameras = renderer->stats.cameras;  // a mirror redraws every other frame
        Image img = shoot();
        EXPECT_EQ(mirror->reflecting(), c.quality >= 2);
        EXPECT_EQ(std::max(cameras, renderer->stats.cameras), c.cameras);
        vec3 r = screen({0.75f, 1, 0}), l = screen({-0.75f, 1, 0});
        expectColor(img.at(r.x, r.y), c.right, "right half of the mirror");
        expectColor(img.at(l.x, l.y), c.left, "left half of the mirror");
    }
    EXPECT_EQ(Camera::main(world), cam) << "the mirror's camera is never the main one";
}

// What is kept out of pictures (a replay's ghost) is left out by the mirror's camera only.
TEST_F(RenderWindow, ARendererKeptOutOfPicturesShowsOnlyInTheWindow) {
    world.service<Platform>()->setQualityLevel(3);
    MeshRenderer* kept = addMesh("BehindRight", "Cube", flat("Red", {1, 0, 0, 1}), {2, 1, -14}, vec3(3));
    addMesh("BehindLeft", "Cube", flat("Green", {0, 1, 0, 1}), {-2, 1, -14}, vec3(3));
    MeshRenderer* glass = addMesh("Mirror", "Quad", flat("MirrorGlass", {0.2f, 0.2f, 0.2f, 1}), {0, 1, 0}, {4, 2, 1});
    auto* mirror = glass->gameObject().addComponent<PlanarMirror>();
    kept->inPictures = false;
    world.step(1 / 60.f);
    Image img = shoot();
    ASSERT_TRUE(mirror->reflecting());
    vec3 r = screen({0.75f, 1, 0}), l = screen({-0.75f, 1, 0});
    vec3 behind = img.at(r.x, r.y);
    EXPECT_LT(behind.r - behind.g, 0.2f) << "the red box is left out of the mirror";
    expectColor(img.at(l.x, l.y), {0, 1, 0}, "the green box is in it");
    // In front of the window's camera it is drawn.
    kept->gameObject().transform().setPosition({-6, 1, 6});
    img = shoot();
    vec3 p = screen({-6, 1, 6});
    expectColor(img.at(p.x, p.y), {1, 0, 0}, "the red box in the window");
}

// A see-through shape that writes depth blends only the first of its surfaces drawn at a pixel
// (here the nearer of two layers of one mesh), and is drawn after the other see-through items,
// so one lying between its layers, whose middle is nearer the eye than the shape's, still shows
// through it.
TEST_F(RenderWindow, ASeeThroughShapeWritingDepthBlendsOneLayer) {
    cam->background = {0, 0, 1, 1};
    auto layers = std::make_unique<Mesh>();
    layers->name = "TwoLayers";
    for (float z : {0.f, 6.f})  // the nearer layer first
        for (vec2 c : {vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, 1)}) {
            layers->positions.push_back({c.x, c.y, z});
            layers->normals.push_back({0, 0, -1});
        }
    layers->indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    Mesh* mesh = lib->addMesh(std::move(layers));
    Material* red = flat("HalfRed", {1, 0, 0, 0.5f});
    red->transparent = true;
    MeshRenderer* shape = addMesh("Shape", "Cube", red, {0, 1, 0});  // the view's middle crosses both layers
    shape->mesh = mesh;
    Material* green = flat("HalfGreen", {0, 1, 0, 0.5f});
    green->transparent = true;
    addMesh("Between", "Quad", green, {0, 1, 2}, {8, 8, 1});
    struct Case {
        bool writes;
        vec3 seen;
    };
    const Case cases[] = {
        {false, {0.375f, 0.5f, 0.125f}},  // farther first: both red layers over blue, then the green
        {true, {0.5f, 0.25f, 0.25f}},     // the green over blue, then the near red layer only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writes);
        red->writesDepth = c.writes;
        Image img = shoot();
        vec3 p = screen({0, 1, 0});
        expectColor(img.at(p.x, p.y), c.seen, "through the shape");
    }
}

// A camera's picture placed on the window (a rear-view inset) lies at its place the right way up
// and hides the scene there, even what stands right in front of the window's camera, whether the
// scene is shaded at the window's size or smaller and stretched.
TEST_F(RenderWindow, AScreenPictureLiesAtItsPlaceOverTheScene) {
    addMesh("Near", "Cube", flat("White", {1, 1, 1, 1}), {0, 1, -4}, vec3(3));  // fills the window
    addMesh("Seen", "Cube", flat("Red", {1, 0, 0, 1}), {100, 2.2f, 6}, vec3(1.5f));
    GameObject* eye = world.createObject("PictureCamera");
    eye->transform().setPosition({100, 1, 0});
    auto* picCam = eye->addComponent<Camera>();
    picCam->background = {0, 1, 0, 1};
    Texture* target = lib->addTexture(std::make_unique<Texture>());
    target->name = "Inset";
    target->width = 64;
    target->height = 36;
    target->renderTarget = true;
    target->repeat = false;
    picCam->targetTexture = target;
    auto* picture = eye->addComponent<ScreenPicture>();
    picture->texture = target;
    picture->viewport = {0.5f, 0, 0.5f, 0.5f};  // the bottom right quarter
    Platform* platform = world.service<Platform>();
    for (int quality : {1, 0, 3}) {
        SCOPED_TRACE(quality);
        platform->setQualityLevel(quality);
        world.step(1 / 60.f);
        Image img = shoot();
        const float w = float(img.w), h = float(img.h);
        expectColor(img.at(w * 0.75f, h * 0.38f), {1, 0, 0}, "the red box high in the picture");
        expectColor(img.at(w * 0.75f, h * 0.06f), {0, 1, 0}, "the picture's background low in it");
        expectColor(img.at(w * 0.56f, h * 0.25f), {0, 1, 0}, "the picture's left edge");
        expectColor(img.at(w * 0.44f, h * 0.25f), {1, 1, 1}, "the scene beside it");
        expectColor(img.at(w * 0.75f, h * 0.56f), {1, 1, 1}, "the scene above it");
    }
    picture->setEnabled(false);
    Image img = shoot();
    expectColor(img.at(img.w * 0.75f, img.h * 0.25f), {1, 1, 1}, "the scene once the picture is off");
}

// A mirror's picture shown on the screen by a UI image (the front view's mirror insets), with
// the inset's texture transform: the same way round as on the glass, red behind to the right.
TEST_F(RenderWindow, AMirrorsPictureInAnImageShowsWhatTheGlassShows) {
    world.service<Platform>()->setQualityLevel(2);
    ui::installUi(world, opt);
    addMesh("BehindRight", "Cube", flat("Red", {1, 0, 0, 1}), {2, 1, -8}, vec3(3));
    addMesh("BehindLeft", "Cube", flat("Green", {0, 1, 0, 1}), {-2, 1, -8}, vec3(3));
    MeshRenderer* glass = addMesh("Mirror", "Quad", flat("MirrorGlass", {0.2f, 0.2f, 0.2f, 1}), {0, 1, 0}, {0.4f, 0.2f, 1});
    auto* mirror = glass->gameObject().addComponent<PlanarMirror>();
    GameObject* canvas = world.createObject("Canvas");
    canvas->addComponent<ui::Canvas>();
    GameObject* inset = world.createObject("Inset", canvas);
    auto* rt = inset->addComponent<ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = vec2(0.5f, 1);
    rt->pivot = vec2(0.5f, 1);
    rt->sizeDelta = vec2(640, 320);  // reference units: the top middle of the screen
    auto* image = inset->addComponent<ui::Image>();
    image->raycastTarget = false;
    world.step(1 / 60.f);
    ASSERT_NE(mirror->picture(), nullptr);
    image->texture = mirror->picture();
    image->textureScale = {-1, -1};
    image->textureOffset = {1, 1};
    world.step(1 / 60.f);
    Image img = shoot();
    const float w = float(img.w), h = float(img.h);
    // The inset covers x 0.25..0.75 of the screen, y from the top down to 4/9 of it.
    expectColor(img.at(w * 0.6f, h * 0.8f), {1, 0, 0}, "the inset's right half");
    expectColor(img.at(w * 0.4f, h * 0.8f), {0, 1, 0}, "the inset's left half");
}

// An interior mirror: the vehicle's own back (a panel facing the glass 1 m behind it, whose back
// the viewer does not draw) fills the picture unless the mirror's camera starts past it; then
// the red box further behind shows.
TEST_F(RenderWindow, AnInteriorMirrorSeesPastItsOwnVehicleToWhatLiesBehind) {
    world.service<Platform>()->setQualityLevel(2);
    addMesh("Behind", "Cube", flat("Red", {1, 0, 0, 1}), {0, 1, -14}, vec3(6));
    MeshRenderer* back = addMesh("CabinBack", "Quad", flat("CabinBack", {0.5f, 0.5f, 0.5f, 1}), {0, 1, -1}, {6, 4, 1});
    back->gameObject().transform().setLocalEulerAngles({0, 180, 0});  // faces the glass
    struct Case {
        float nearClip;
        vec3 seen;
    };
    const Case cases[] = {{0.05f, {0.5f, 0.5f, 0.5f}}, {2, {1, 0, 0}}};
    GameObject* last = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nearClip);
        if (last) world.destroy(last);
        MeshRenderer* glass = addMesh("Mirror", "Quad", flat("MirrorGlass", {0.2f, 0.2f, 0.2f, 1}), {0, 1, 0}, {4, 2, 1});
        last = &glass->gameObject();
        auto* mirror = last->addComponent<PlanarMirror>();
        mirror->nearClip = c.nearClip;
        world.step(1 / 60.f);
        Image img = shoot();
        ASSERT_TRUE(mirror->reflecting());
        vec3 m = screen({0, 1, 0});
        expectColor(img.at(m.x, m.y), c.seen, "the mirror's middle");
    }
}

// A black, fully reflective panel facing the camera inside a room of coloured walls: head on it
// shows the wall behind the camera; turned 45 degrees about its upright it shows the wall to
// one side. Only from the probe's quality up, and only once its six faces have been drawn.
TEST_F(RenderWindow, AReflectionProbeShowsTheSurroundingsInThePaint) {
    Platform* platform = world.service<Platform>();
    platform->setQualityLevel(3);
    struct Wall {
        const char* name;
        vec3 at, size;
        Color color;
    };
    const Wall walls[] = {{"Behind", {0, 1, -20}, {40, 40, 1}, {1, 0, 0, 1}},   // red behind the camera
                          {"Ahead", {0, 1, 20}, {40, 40, 1}, {0, 0, 1, 1}},     // blue ahead
                          {"Right", {20, 1, 0}, {1, 40, 40}, {0, 1, 0, 1}},     // green on +X
                          {"Left", {-20, 1, 0}, {1, 40, 40}, {1, 1, 0, 1}},     // yellow on -X
                          {"Up", {0, 20, 0}, {40, 1, 40}, {1, 1, 1, 1}},
                          {"Down", {0, -20, 0}, {40, 1, 40}, {0.2f, 0.2f, 0.2f, 1}}};
    for (const Wall& w : walls) addMesh(w.name, "Cube", flat(w.name, w.color), w.at, w.size);
    cam->background = {0, 0, 0, 1};
    Material* paint = flat("Paint", {0, 0, 0, 1}, "Standard");
    MeshRenderer* panel = addMesh("Panel", "Quad", paint, {0, 1, 0}, {3, 3, 1});
    auto* probe = panel->gameObject().addComponent<ReflectionProbe>();
    probe->materials = {"Paint"};
    probe->offset = {0, 0, 0};
    probe->reflectivity = 1;
    probe->nearClip = 0.5f;

    struct Case {
        const char* what;
        float yaw;
        vec3 seen;
    };
    // The panel's face looks along its -Z, towards the camera; turned by +45 degrees about y its
    // normal leans towards -X, so the view bounces off towards -X: the yellow wall.
    const Case cases[] = {{"head on: the wall behind the camera", 0, {1, 0, 0}},
                          {"turned: the wall to the left", 45, {1, 1, 0}},
                          {"turned the other way: the wall to the right", -45, {0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->gameObject().transform().setEulerAngles({0, c.yaw, 0});
        for (int i = 0; i < 6; ++i) world.step(1 / 60.f);
        EXPECT_EQ(paint->reflection, probe->picture());
        Image img = shoot();
        vec3 mid = screen({0, 1, 0});
        vec3 got = img.at(mid.x, mid.y);
        // Head on the mix is 0.4 of the reflection; a grazing view takes more. Compare hues.
        float top = std::max({got.r, got.g, got.b});
        ASSERT_GT(top, 0.15f) << "the panel reflects nothing";
        expectColor(got / top, c.seen, c.what);
    }
    platform->setQualityLevel(2);
    world.step(1 / 60.f);
    EXPECT_EQ(paint->reflection, nullptr) << "no probe below its quality";
    EXPECT_EQ(probe->face, -1);
}

}  // namespace
