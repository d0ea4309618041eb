#include "engine/fx/fx.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class Fx : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::get().setEcho(false);
        eng::Log::get().clear();
    }
    void seconds(float s) {
        for (int i = 0, n = int(std::lround(s * 60)); i < n; ++i) world.step(1 / 60.f);
    }
    eng::World world;
};

TEST_F(Fx, ASelfDestructingObjectGoesAtItsDelayWithItsChildren) {
    struct Case {
        float delay, before, after;  // seconds stepped: still there at `before`, gone by `after`
    };
    for (Case c : {Case{2.f, 1.95f, 2.05f}, Case{0.5f, 0.45f, 0.55f}, Case{0.f, 0.f, 1 / 60.f}}) {
        SCOPED_TRACE(c.delay);
        eng::GameObject* mark = world.createObject("mark");
        world.createObject("child", mark);
        mark->addComponent<eng::SelfDestruct>()->delay = c.delay;
        seconds(c.before);
        EXPECT_NE(world.findAny("mark"), nullptr);
        seconds(c.after - c.before);
        EXPECT_EQ(world.findAny("mark"), nullptr);
        EXPECT_EQ(world.findAny("child"), nullptr);
    }
}

TEST_F(Fx, TheSceneResetKeyReloadsTheSceneBeingPlayed) {
    eng::Input& input = eng::installInput(world);
    int builds = 0;
    world.addScene({"Level", [&](eng::World& w) {
                        ++builds;
                        w.createObject("Reset")->addComponent<eng::SceneReset>();
                        return true;
                    }});
    world.loadScene("Level");
    seconds(0.1f);
    ASSERT_EQ(builds, 1);
    world.createObject("Debris");  // made while playing: a reload must not keep it

    input.setKey("F4", true);  // another key does nothing
    seconds(0.1f);
    EXPECT_EQ(builds, 1);
    input.setKey("F5", true);
    seconds(0.1f);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(world.activeSceneName(), "Level");
    EXPECT_EQ(world.findAny("Debris"), nullptr);
    EXPECT_NE(world.findAny("Reset"), nullptr);
}

// A mirror seen only from one view (an interior mirror from the cabin) redraws its picture only
// while a camera of that tag is shown, keeping the picture on its glass meanwhile; below its
// quality it never draws. No platform here: quality 3.
TEST_F(Fx, AMirrorSeenFromOneViewDrawsOnlyWhileThatViewIsShown) {
    world.addService(std::make_unique<eng::AssetLibrary>());
    eng::Material glass;
    glass.name = "Glass";
    auto* go = world.createObject("Mirror");
    auto* renderer = go->addComponent<eng::MeshRenderer>();
    renderer->setMaterial(&glass);
    auto* mirror = go->addComponent<eng::PlanarMirror>();
    mirror->shownBy = {"Camera1", "Camera3"};
    auto view = [&](const char* tag) {
        auto* v = world.createObject(tag);
        v->setTag(tag);
        auto* c = v->addComponent<eng::Camera>();
        c->setEnabled(false);
        return c;
    };
    eng::Camera* cabin = view("Camera1");
    eng::Camera* front = view("Camera3");
    eng::Camera* chase = view("MainCamera");
    struct Case {
        const char* what;
        bool cabin, front, chase;
        bool drawing;
    };
    const Case cases[] = {{"the first view it names", true, false, false, true},
                          {"the second view it names", false, true, false, true},
                          {"another view", false, false, true, false},
                          {"no view", false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cabin->setEnabled(c.cabin);
        front->setEnabled(c.front);
        chase->setEnabled(c.chase);
        world.step(1 / 60.f);
        EXPECT_EQ(mirror->drawing(), c.drawing);
        ASSERT_NE(mirror->mirrorCamera(), nullptr);
        if (!c.drawing) {
            EXPECT_FALSE(mirror->mirrorCamera()->enabled());
        }
        EXPECT_TRUE(mirror->reflecting());
        EXPECT_EQ(renderer->material()->mainTexture, mirror->picture()) << "the last picture stays on the glass";
    }
    mirror->minQuality = 4;
    cabin->setEnabled(true);
    world.step(1 / 60.f);
    EXPECT_FALSE(mirror->drawing());
    EXPECT_EQ(renderer->material()->mainTexture, nullptr);
}

// A vehicle's two mirrors take turns, each redrawn every other frame; one just shown draws at once.
TEST_F(Fx, MirrorsTakeTurnsAndOneJustShownDrawsAtOnce) {
    world.addService(std::make_unique<eng::AssetLibrary>());
    eng::Material glass;
    glass.name = "Glass";
    eng::PlanarMirror* mirrors[2];
    for (int i = 0; i < 2; ++i) {
        auto* go = world.createObject("Mirror" + std::to_string(i));
        go->addComponent<eng::MeshRenderer>()->setMaterial(&glass);
        mirrors[i] = go->addComponent<eng::PlanarMirror>();
        mirrors[i]->shownBy = {"Camera1"};
    }
    auto* v = world.createObject("Cabin");
    v->setTag("Camera1");
    eng::Camera* cabin = v->addComponent<eng::Camera>();
    cabin->setEnabled(false);
    world.step(1 / 60.f);
    cabin->setEnabled(true);
    world.step(1 / 60.f);
    EXPECT_TRUE(mirrors[0]->mirrorCamera()->enabled() && mirrors[1]->mirrorCamera()->enabled())
        << "both just shown: both drawn";
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        world.step(1 / 60.f);
        EXPECT_TRUE(mirrors[0]->drawing() && mirrors[1]->drawing());
        EXPECT_NE(mirrors[0]->mirrorCamera()->enabled(), mirrors[1]->mirrorCamera()->enabled()) << "one a frame";
    }
}

// A 4 x 2 sheet playing 6 of its frames at 6 a second: one frame per 10 steps of 1/60 s, and
// round again after the sixth; two signs with one material keep their own frames.
TEST_F(Fx, ASpriteSheetStepsThroughItsFramesAndWrapsRound) {
    world.addService(std::make_unique<eng::AssetLibrary>());
    eng::Material shared;
    shared.name = "Sign";
    auto sign = [&](const char* name) {
        auto* go = world.createObject(name);
        go->addComponent<eng::MeshRenderer>()->setMaterial(&shared);
        auto* s = go->addComponent<eng::SpriteSheet>();
        s->frameCount = 6;
        return s;
    };
    eng::SpriteSheet* a = sign("A");
    world.step(1 / 60.f);
    eng::SpriteSheet* b = sign("B");  // starts a frame later
    struct Case {
        float at;  // seconds since A started
        int frame;
        eng::vec2 offset;
    };
    const Case cases[] = {{0.1f, 0, {0, 0}},       {0.2f, 1, {0.25f, 0}}, {0.45f, 2, {0.5f, 0}},
                          {0.55f, 3, {0.75f, 0}}, {0.7f, 4, {0, 0.5f}},  {0.85f, 5, {0.25f, 0.5f}},
                          {1.05f, 0, {0, 0}}};
    float t = 1 / 60.f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        seconds(c.at - t);
        t = c.at;
        EXPECT_EQ(a->frame, c.frame);
        const eng::Material* m = a->gameObject().getComponent<eng::MeshRenderer>()->material();
        EXPECT_NE(m, &shared);
        EXPECT_NEAR(m->textureOffset.x, c.offset.x, 1e-6f);
        EXPECT_NEAR(m->textureOffset.y, c.offset.y, 1e-6f);
        EXPECT_EQ(m->textureScale, eng::vec2(0.25f, 0.5f));
    }
    EXPECT_NE(b->gameObject().getComponent<eng::MeshRenderer>()->material(), a->gameObject().getComponent<eng::MeshRenderer>()->material());

    // A mirrored material reads each frame right to left, within that frame's cell.
    eng::Material mirrored;
    mirrored.textureScale = {-1, 1};
    mirrored.textureOffset = {1, 0};
    auto* go = world.createObject("Mirrored");
    go->addComponent<eng::MeshRenderer>()->setMaterial(&mirrored);
    eng::SpriteSheet* m = go->addComponent<eng::SpriteSheet>();
    m->frame = 5;  // column 1 of the bottom row
    world.step(1 / 60.f);
    const eng::Material* shown = go->getComponent<eng::MeshRenderer>()->material();
    eng::vec2 left = shown->textureOffset, right = shown->textureOffset + shown->textureScale;
    EXPECT_NEAR(left.x, 0.5f, 1e-6f);  // u = 0 lands on the cell's right edge
    EXPECT_NEAR(right.x, 0.25f, 1e-6f);
    EXPECT_NEAR(left.y, 0.5f, 1e-6f);
    EXPECT_NEAR(right.y, 1.f, 1e-6f);
}

TEST_F(Fx, AScrollingTextureMovesByItsSpeedAndStaysWithinOneRepeat) {
    eng::Material water;
    auto* go = world.createObject("Sea");
    go->addComponent<eng::MeshRenderer>()->setMaterial(&water);
    go->addComponent<eng::TextureScroll>()->speed = {0.25f, -0.1f};
    seconds(1);
    EXPECT_NEAR(water.textureOffset.x, 0.25f, 1e-4f);
    EXPECT_NEAR(water.textureOffset.y, 0.9f, 1e-4f);
    seconds(4.5f);  // 1.375 and -0.55 repeats in all
    EXPECT_NEAR(water.textureOffset.x, 0.375f, 1e-4f);
    EXPECT_NEAR(water.textureOffset.y, 0.45f, 1e-4f);

    // Below its quality the sea is drawn plain, and it stands still; above, the picture is back.
    eng::Texture ripples;
    water.mainTexture = &ripples;
    auto* sea = world.createObject("Sea2");
    sea->addComponent<eng::MeshRenderer>()->setMaterial(&water);
    auto* scroll = sea->addComponent<eng::TextureScroll>();
    scroll->minQuality = 1;
    auto* platform = world.addService(std::make_unique<eng::Platform>());
    platform->setQualityLevel(0);
    go->getComponent<eng::TextureScroll>()->setEnabled(false);  // one scroll per material
    world.step(1 / 60.f);
    eng::vec2 still = water.textureOffset;
    seconds(1);
    EXPECT_EQ(water.mainTexture, nullptr);
    EXPECT_EQ(water.textureOffset, still);
    platform->setQualityLevel(1);
    seconds(1);
    EXPECT_EQ(water.mainTexture, &ripples);
    EXPECT_NE(water.textureOffset, still);
}

// A renderer that draws nothing: effects only work themselves out where something draws them.
namespace {
struct NoDraw : eng::Renderer {
    void requestScreenshot(const std::string&) override {}
    bool screenshotPending() const override { return false; }
};
}  // namespace

// A camera at the origin looking along +Z at a lamp 10 m ahead; a wall can stand between.
TEST_F(Fx, ALensFlareShowsOverItsLampAndHidesBehindAWall) {
    auto* physics = world.addService(std::make_unique<eng::PhysicsWorld>());
    world.addService(std::make_unique<eng::AssetLibrary>());
    auto* platform = world.addService(std::make_unique<eng::Platform>());
    platform->setQualityLevel(3);
    // A flare is only worked out where something draws it.
    world.addService<eng::Renderer>(std::make_unique<NoDraw>());
    (void)physics;
    auto* eye = world.createObject("Eye");
    eye->setTag("MainCamera");
    eng::Camera* cam = eye->addComponent<eng::Camera>();
    cam->setAspect(16.f / 9.f);
    eng::Material glow;
    glow.transparent = true;
    auto* lamp = world.createObject("Lamp");
    lamp->transform().setPosition({1, 0.5f, 10});
    lamp->addComponent<eng::Light>();
    auto* flare = lamp->addComponent<eng::LensFlare>();
    flare->material = &glow;
    auto glowShown = [&] {
        auto renderers = lamp->getComponentsInChildren<eng::MeshRenderer>();
        return renderers.empty() ? nullptr : renderers[0]->visible ? renderers[0] : nullptr;
    };

    seconds(0.5f);
    EXPECT_FLOAT_EQ(flare->visibility, 1.f);
    EXPECT_FALSE(flare->covered);
    eng::MeshRenderer* shown = glowShown();
    ASSERT_NE(shown, nullptr);
    // The glow lies on the lamp's screen point, between the eye and the lamp.
    eng::vec3 lampOnScreen = cam->worldToScreenPoint(lamp->transform().position(), 1600, 900);
    eng::vec3 glowOnScreen = cam->worldToScreenPoint(shown->transform().position(), 1600, 900);
    EXPECT_NEAR(glowOnScreen.x, lampOnScreen.x, 0.5f);
    EXPECT_NEAR(glowOnScreen.y, lampOnScreen.y, 0.5f);
    EXPECT_LT(glowOnScreen.z, 2.f);
    EXPECT_GT(shown->material()->color.a, 0.f);

    auto* wall = world.createObject("Wall");
    wall->transform().setPosition({0, 0, 5});
    wall->addComponent<eng::BoxCollider>()->size = {6, 4, 0.3f};
    seconds(0.1f);
    EXPECT_TRUE(flare->covered);
    EXPECT_GT(flare->visibility, 0.f);  // fading, not cut
    EXPECT_LT(flare->visibility, 1.f);
    seconds(0.4f);
    EXPECT_FLOAT_EQ(flare->visibility, 0.f);
    EXPECT_EQ(glowShown(), nullptr);

    world.destroy(wall);
    seconds(0.5f);
    EXPECT_FLOAT_EQ(flare->visibility, 1.f);

    struct Case {
        const char* what;
        eng::vec3 at;
        int quality;
    };
    const Case hidden[] = {{"behind the eye", {0, 0, -10}, 3},
                           {"out of the picture", {30, 0, 5}, 3},
                           {"far beyond its reach", {0, 0, 300}, 3},
                           {"at a low quality", {1, 0.5f, 10}, 0}};
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.what);
        lamp->transform().setPosition(c.at);
        platform->setQualityLevel(c.quality);
        seconds(0.5f);
        EXPECT_FLOAT_EQ(flare->visibility, 0.f);
        EXPECT_EQ(glowShown(), nullptr);
    }
}

// Headless (no renderer) a flare over a lamp in plain view is never worked out nor shown.
TEST_F(Fx, ALensFlareStaysHiddenWithoutARenderer) {
    world.addService(std::make_unique<eng::PhysicsWorld>());
    world.addService(std::make_unique<eng::AssetLibrary>());
    world.addService(std::make_unique<eng::Platform>())->setQualityLevel(3);
    auto* eye = world.createObject("Eye");
    eye->setTag("MainCamera");
    eye->addComponent<eng::Camera>()->setAspect(16.f / 9.f);
    eng::Material glow;
    glow.transparent = true;
    auto* lamp = world.createObject("Lamp");
    lamp->transform().setPosition({1, 0.5f, 10});
    lamp->addComponent<eng::Light>();
    auto* flare = lamp->addComponent<eng::LensFlare>();
    flare->material = &glow;
    seconds(0.5f);
    EXPECT_FLOAT_EQ(flare->visibility, 0.f);
    for (auto* r : lamp->getComponentsInChildren<eng::MeshRenderer>()) EXPECT_FALSE(r->visible);
}

// A shaft 20 m ahead of the camera, then nearer: full beyond fadeFar, fading, gone inside fadeNear.
TEST_F(Fx, ALightShaftFadesAsTheCameraComesClose) {
    world.addService(std::make_unique<eng::AssetLibrary>());
    auto* platform = world.addService(std::make_unique<eng::Platform>());
    platform->setQualityLevel(3);
    auto* eye = world.createObject("Eye");
    eye->setTag("MainCamera");
    eye->addComponent<eng::Camera>();
    eng::Material beam;
    auto* go = world.createObject("Shaft");
    auto* r = go->addComponent<eng::MeshRenderer>();
    r->setMaterial(&beam);
    auto* shaft = go->addComponent<eng::LightShaft>();
    shaft->color = {1, 1, 0.9f, 0.2f};
    shaft->fadeNear = 2;
    shaft->fadeFar = 8;
    go->transform().setPosition({0, 0, 20});
    world.step(1 / 60.f);
    EXPECT_EQ(shaft->alpha, 0.f) << "headless: nothing draws it, nothing is worked out";
    EXPECT_FALSE(r->visible);
    world.addService<eng::Renderer>(std::make_unique<NoDraw>());
    struct Case {
        float distance;
        int quality;
        float alpha;
    };
    const Case cases[] = {{20, 3, 0.2f}, {8, 3, 0.2f}, {5, 3, 0.1f}, {2, 3, 0}, {0.5f, 3, 0}, {20, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        go->transform().setPosition({0, 0, c.distance});
        platform->setQualityLevel(c.quality);
        world.step(1 / 60.f);
        EXPECT_NEAR(shaft->alpha, c.alpha, 1e-5f);
        EXPECT_NEAR(r->material()->color.a, c.alpha, 1e-5f);
        EXPECT_EQ(r->visible, c.alpha > 0);
        EXPECT_TRUE(r->material()->transparent);
        EXPECT_NE(r->material(), &beam);
    }
}

// A model of a body, two doors either side and a wheel inside an undrawn holder.
TEST_F(Fx, AnExplodedViewDrawsThePartsApartAndBack) {
    auto model = [&](const char* name) {
        auto* root = world.createObject(name);
        root->setTag("Player");
        root->transform().setPosition({10, 0, 0});
        auto part = [&](const char* n, eng::GameObject* parent, eng::vec3 at) {
            auto* go = world.createObject(n, parent);
            go->transform().setLocalPosition(at);
            go->addComponent<eng::MeshRenderer>();
            return go;
        };
        part("Body", root, {0, 0.5f, 0});
        part("DoorL", root, {-1, 0.5f, 0});
        part("DoorR", root, {1, 0.5f, 0});
        auto* holder = world.createObject("Wheels", root);
        holder->transform().setLocalPosition({0, 0.5f, 2});
        part("Tyre", holder, {0, 0, 0});
        return root;
    };
    eng::GameObject* car = model("Car");
    auto* view = world.createObject("Panel")->addComponent<eng::ExplodedView>();
    view->distance = 0.5f;
    view->duration = 0.5f;
    auto pos = [&](const char* name) { return world.findAny(name)->transform().localPosition(); };

    view->Toggle();
    EXPECT_TRUE(view->exploded);
    seconds(0.25f);
    EXPECT_GT(view->amount, 0.4f);
    EXPECT_LT(view->amount, 0.6f);
    seconds(0.35f);
    EXPECT_FLOAT_EQ(view->amount, 1.f);
    // The middle is the parts' mean, (0, 0.5, 0.5) from the model: each part moves 0.5 m away
    // from it (the doors on a slant, the wheel in its holder's frame).
    struct Case {
        const char* part;
        eng::vec3 apart;
    };
    const float d = 0.5f / std::sqrt(1.25f);
    const Case cases[] = {{"DoorL", {-1 - d, 0.5f, -d * 0.5f}},
                          {"DoorR", {1 + d, 0.5f, -d * 0.5f}},
                          {"Body", {0, 0.5f, -0.5f}},
                          {"Tyre", {0, 0, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        eng::vec3 p = pos(c.part);
        EXPECT_NEAR(p.x, c.apart.x, 1e-4f);
        EXPECT_NEAR(p.y, c.apart.y, 1e-4f);
        EXPECT_NEAR(p.z, c.apart.z, 1e-4f);
    }
    view->Toggle();
    seconds(0.6f);
    EXPECT_FLOAT_EQ(view->amount, 0.f);
    EXPECT_EQ(pos("DoorL"), eng::vec3(-1, 0.5f, 0));
    EXPECT_EQ(pos("Tyre"), eng::vec3(0, 0, 0));

    // Another vehicle shown while apart: it starts together, and the next toggle opens it.
    view->Toggle();
    seconds(0.6f);
    world.destroy(car);
    world.step(1 / 60.f);
    car = model("Van");
    world.step(1 / 60.f);
    EXPECT_FALSE(view->exploded);
    EXPECT_FLOAT_EQ(view->amount, 0.f);
    view->Toggle();
    seconds(0.6f);
    EXPECT_NEAR(pos("DoorR").x, 1 + d, 1e-4f);
}

}  // namespace
