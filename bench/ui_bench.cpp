// The UI's CPU cost per frame for a driving panel of 40 controls and 20 texts: laying it out and
// building the batched draw list (glyphs come from the cached atlas), and routing a held finger.
#include "engine/core/module.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

namespace ui = eng::ui;

// Built once per benchmark before its clock starts, so creating the objects, the first layout and
// the atlas baking stay out of the timings.
struct Panel {
    eng::World world;
    ui::UiSystem* system = nullptr;

    Panel() {
        eng::AppOptions o;
        o.headless = true;
        const char* assets = std::getenv("PARKING_ASSETS");
        o.assetsDir = assets ? assets : "assets";
        system = &ui::installUi(world, o);
        auto* canvas = world.createObject("Canvas");
        canvas->addComponent<ui::Canvas>();
        for (int i = 0; i < 40; ++i) {
            auto* go = world.createObject("Control" + std::to_string(i), canvas);
            auto* rt = go->addComponent<ui::RectTransform>();
            // Eight columns by five rows; i / 8 is an integer division and gives the row. For i =
            // 11 the column is 3 and the row 1, so both anchors sit at (0.435, 0.3).
            rt->anchorMin = rt->anchorMax = eng::vec2((i % 8) / 8.f + 0.06f, (i / 8) / 5.f + 0.1f);
            rt->sizeDelta = eng::vec2(120, 80);
            go->addComponent<ui::Image>()->color = eng::Color(0.1f, 0.1f, 0.12f, 0.8f);
            go->addComponent<ui::Button>();
            if (i % 2 == 0) {
                auto* label = world.createObject("Label", go);
                auto* lrt = label->addComponent<ui::RectTransform>();
                lrt->anchorMin = eng::vec2(0);
                lrt->anchorMax = eng::vec2(1);
                lrt->sizeDelta = eng::vec2(0);
                auto* t = label->addComponent<ui::Text>();
                // Only even i get here, so the texts alternate: i = 0, 4, 8 give the bold time and
                // i = 2, 6, 10 the regular BRAKE, ten of each, which brings both font weights into
                // the draw list.
                t->setText(i % 4 ? "BRAKE" : "Best Time : 01:23");
                t->fontSize = 26;
                t->bold = i % 4 == 0;
            }
        }
        world.step(1 / 60.f);
        system->buildDrawList(world);  // bakes the two atlases once
    }
};

void report(benchmark::State& state, double seconds) {
    // Average time per iteration as a share of a 60 fps frame: 0.5 s over 3000 iterations is 0.167
    // ms each, or 1% of 16.67 ms.
    state.counters["frame_share_pct"] = seconds / double(state.iterations()) / (1 / 60.0) * 100.0;
}

void BM_UiDrivingPanelDrawList(benchmark::State& state) {
    Panel p;
    size_t quads = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        quads = p.system->buildDrawList(p.world).quadCount();
        benchmark::DoNotOptimize(quads);
    }
    report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.counters["quads"] = double(quads);
    // Includes the bakes made while the Panel was set up, so a value above those means the timed
    // loop baked too.
    state.counters["atlas_bakes"] = p.system->fonts().bakeCount();
}
BENCHMARK(BM_UiDrivingPanelDrawList)->Unit(benchmark::kMicrosecond);

void BM_UiHeldFingerRaycast(benchmark::State& state) {
    Panel p;
    auto t0 = std::chrono::steady_clock::now();
    float x = 100;
    for (auto _ : state) {
        // Moves the finger between raycasts: 107, 114 and so on up to 1206, then back to 100, at a
        // fixed y of 300.
        x = x > 1200 ? 100 : x + 7;
        benchmark::DoNotOptimize(p.system->raycast(p.world, eng::vec2(x, 300)).object);
    }
    report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}
BENCHMARK(BM_UiHeldFingerRaycast)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
