// Frames per second of the renderer at 1280 x 720 for a scene the size of one garage storey:
// about 600 meshes and 8 lights, through SDL's offscreen driver (llvmpipe on a machine with no
// GPU). Reports frames per second and the frame's share of a 60 Hz budget (a plain ratio); it never fails on time.
// RENDER_BENCH_SHOT=file.png writes the first frame, to see what was measured.
#include "engine/core/log.h"
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/platform/desktop.h"
#include "engine/render/render.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using namespace eng;

// Holds the world of one benchmark case. open() has to return true before anything else is used,
// because renderer stays null until the modules are installed. The counter meshes goes up only in
// add(), so lights, the camera and the empty object above each car's parts are not in it.
struct Storey {
    World world;
    Renderer* renderer = nullptr;
    int meshes = 0;

    bool open(int quality, bool post) {
        // The last argument is 0, so a driver already named in the environment wins. It is set
        // before installPlatform() because SDL reads the variable when its video part starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Log::get().setEcho(false);
        AppOptions o;
        o.headless = false;
        o.width = 1280;
        o.height = 720;
        // Waiting for the display's refresh would cap the frame rate and hide the renderer's real
        // cost.
        o.extra.emplace("vsync", "0");
        o.extra.emplace("quality", std::to_string(quality));
        installPlatform(world, o);
        // A quit request is how a failed platform start shows here. Stopping now keeps the
        // renderer from being installed, and frames() reports the case as skipped.
        if (world.quitRequested()) return false;
        installRender(world, o);
        renderer = world.service<Renderer>();
        if (!renderer) return false;
        build(post);
        return true;
    }

    Material* mat(const char* name, Color c, const char* shader = "Standard") {
        Material* m = world.service<AssetLibrary>()->material(name);
        m->color = c;
        m->shader = shader;
        return m;
    }
    // Position, angles and scale are local: a car's parts are placed relative to the car and turn
    // with it, while pieces without a parent are placed directly in the world.
    void add(const std::string& name, const char* mesh, Material* m, vec3 pos, vec3 scale, vec3 euler = vec3(0),
             GameObject* parent = nullptr) {
        GameObject* go = world.createObject(name, parent);
        go->transform().setLocalPosition(pos);
        go->transform().setLocalEulerAngles(euler);
        go->transform().setLocalScale(scale);
        auto* r = go->addComponent<MeshRenderer>();
        r->mesh = world.service<AssetLibrary>()->mesh(mesh);
        r->setMaterial(m);
        ++meshes;
    }

    // Lays out 605 meshes: 1 floor, 4 walls, 40 pillars, 192 bay markings and stops, 288 car parts
    // and 80 ceiling panels. Changing a loop bound changes the load, so results from before and
    // after no longer compare.
    void build(bool post) {
        Material* floor = mat("Floor", {0.45f, 0.45f, 0.47f, 1});
        Material* pillar = mat("Pillar", {0.8f, 0.78f, 0.74f, 1});
        Material* line = mat("Line", {0.95f, 0.8f, 0.2f, 1}, "Unlit");
        Material* tyre = mat("Tyre", {0.08f, 0.08f, 0.08f, 1}, "Mobile/Diffuse");
        Material* glass = mat("Glass", {0.3f, 0.4f, 0.5f, 0.6f});
        glass->transparent = true;
        Material* paints[] = {mat("Red", {0.8f, 0.1f, 0.1f, 1}), mat("Blue", {0.1f, 0.3f, 0.8f, 1}),
                              mat("White", {0.9f, 0.9f, 0.9f, 1}), mat("Black", {0.1f, 0.1f, 0.12f, 1})};
        add("Floor", "Plane", floor, {0, 0, 0}, {80, 1, 50});
        // Walls 0 and 1 stand at x -40 and 40 and run 50 along z; walls 2 and 3 stand at z -25 and
        // 25 and run 80 along x.
        for (int i = 0; i < 4; ++i)
            add("Wall" + std::to_string(i), "Cube", pillar, {i < 2 ? (i ? 40.f : -40.f) : 0.f, 1.5f, i >= 2 ? (i == 3 ? 25.f : -25.f) : 0.f},
                i < 2 ? vec3(0.4f, 3, 50) : vec3(80, 3, 0.4f));
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 5; ++z) add("Pillar", "Cube", pillar, {-35.f + x * 10, 1.5f, -20.f + z * 10}, {0.6f, 3, 0.6f});
        int car = 0;
        // Four rows of 24 bays, 3 apart: x runs from -34.5 to 34.5 and z is -15, -5, 5 or 15.
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 24; ++k) {
                float x = -34.5f + k * 3, z = -15.f + row * 10;
                // Raised 0.01 above the floor, since two surfaces at the same height would flicker
                // through each other.
                add("LineL", "Plane", line, {x - 1.45f, 0.01f, z}, {0.12f, 1, 5.5f});
                add("Stop", "Cube", pillar, {x, 0.06f, z + (row % 2 ? -2.4f : 2.4f)}, {1.6f, 0.12f, 0.2f});
                // Cars stand in even bays only, 12 to a row and 48 in all. The line and the stop
                // above are made for each bay, taken or not.
                if (k % 2 || car >= 58) continue;
                GameObject* body = world.createObject("Car" + std::to_string(car));
                body->transform().setPosition({x, 0, z});
                // Odd rows turn round, and their stop moves to the other side to match. The body
                // reaches 2.1 from the bay's centre and the stop begins at 2.3, so they don't
                // touch.
                body->transform().setEulerAngles({0, row % 2 ? 180.f : 0.f, 0});
                add("Body", "RoundedBox", paints[car % 4], {0, 0.7f, 0}, {1.8f, 0.7f, 4.2f}, vec3(0), body);
                add("Cabin", "RoundedBox", glass, {0, 1.25f, -0.2f}, {1.6f, 0.5f, 2.2f}, vec3(0), body);
                // Odd wheels go to +x and wheels 0 and 1 to the +z end. The height 0.34 is half of
                // the 0.68 scale, which rests a wheel of unit size on the floor.
                for (int wheel = 0; wheel < 4; ++wheel)
                    add("Wheel", "Wheel", tyre, {wheel % 2 ? 0.85f : -0.85f, 0.34f, wheel < 2 ? 1.35f : -1.35f}, {0.24f, 0.68f, 0.68f},
                        vec3(0), body);
                ++car;
            }
        Material* glow = mat("Glow", {1, 0.97f, 0.9f, 1}, "Emissive");
        glow->colors["_EmissionColor"] = {0.6f, 0.6f, 0.55f, 1};
        // The panels only look lit: they carry an emissive material and no Light, so they add
        // draws but not lights.
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 5; ++z) add("Panel", "Cube", glow, {-37.5f + x * 5, 3.2f, -20.f + z * 10}, {1.2f, 0.05f, 0.3f});
        GameObject* sun = world.createObject("Sun");
        sun->transform().setEulerAngles({50, 30, 0});
        Light* s = sun->addComponent<Light>();
        s->type = LightType::Directional;
        s->shadows = true;
        s->intensity = 0.8f;
        // Seven lamps and the sun make the 8 lights. Even lamps are points (4) and odd ones spots
        // (3); the tilt and the cone angle matter only to the spots.
        for (int i = 0; i < 7; ++i) {
            GameObject* lamp = world.createObject("Lamp" + std::to_string(i));
            lamp->transform().setPosition({-30.f + i * 10, 2.8f, 0});
            Light* l = lamp->addComponent<Light>();
            l->type = i % 2 ? LightType::Spot : LightType::Point;
            lamp->transform().setEulerAngles({90, 0, 0});
            l->range = 14;
            l->spotAngle = 70;
            l->color = {1, 0.95f, 0.85f, 1};
        }
        world.createObject("Settings")->addComponent<RenderSettings>()->fog = true;
        GameObject* cam = world.createObject("Camera");
        cam->setTag("MainCamera");
        cam->transform().setPosition({-12, 7, -24});
        cam->transform().lookAt({0, 0, 0});
        cam->addComponent<Camera>()->background = {0.5f, 0.6f, 0.7f, 1};
        if (post) cam->addComponent<PostEffect>();
    }
};

// The library may call this several times while it looks for an iteration count that fills the
// minimum time, and each call opens a window and builds the storey afresh, outside the measured
// loop.
void frames(benchmark::State& state) {
    Storey s;
    if (!s.open(int(state.range(0)), state.range(1) != 0)) {
        state.SkipWithError("no GL window (SDL offscreen driver unavailable)");
        return;
    }
    if (const char* shot = std::getenv("RENDER_BENCH_SHOT")) s.renderer->requestScreenshot(shot);
    // One frame is drawn before the clock starts, so work done only once, and the screenshot if
    // one was requested, stay out of the average.
    s.world.step(1 / 60.f);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) s.world.step(1 / 60.f);
    // Mean time of a frame in seconds; the max() keeps the divisor from being zero. A frame of
    // 0.02 gives 50 fps and 1.2 of the budget.
    double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                   double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["fps"] = frame > 0 ? 1 / frame : 0;
    // The frame's share of a 60 Hz budget, a plain number (1 is the whole 16.7 ms).
    state.counters["of_budget"] = frame * 60;
    state.counters["meshes"] = s.meshes;
    state.counters["draws"] = s.renderer->stats.drawCalls;
    state.counters["lights"] = s.renderer->stats.lights;
    state.counters["shadows"] = s.renderer->stats.shadows;
}
// Arguments: quality level, post effect on. A weak machine is best imitated with
// LP_NUM_THREADS=2 (llvmpipe's rasteriser threads).
BENCHMARK(frames)->Args({5, 0})->Args({3, 1})->Args({3, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
