// Loading a scene of 2,000 objects from JSON text: parse, build, set fields, wake.
// "of_budget" is the time per load against the 50 ms we allow a scene.
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/data/scene_library.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Gives the loader one field of each of four kinds: a number, a vector, a string and a reference
// to another object, which the text gives as a name.
struct Prop : eng::Component {
    float weight = 1;
    eng::vec3 offset{0, 0, 0};
    std::string label;
    eng::Ref<eng::GameObject> anchor;
};

// 200 rows of a parent and nine children, each with a component that points at its row.
std::string sceneText() {
    // Each of the 200 rows is one parent and nine children, 2000 objects in all; the check after
    // the load expects exactly that number.
    std::string s = "{\"objects\": [";
    for (int r = 0; r < 200; ++r) {
        std::string row = "Row" + std::to_string(r);
        // The comma goes before each row but the first, as JSON allows none at the end. The
        // std::string() is needed because two plain literals can't be joined with +.
        s += (r ? "," : "") + std::string("{\"name\": \"") + row + "\", \"tag\": \"Road\", \"position\": [" +
             std::to_string(r) + ", 0, 0], \"children\": [";
        for (int c = 0; c < 9; ++c) {
            s += (c ? "," : "") + std::string("{\"name\": \"Item") + std::to_string(c) +
                 "\", \"position\": [0, " + std::to_string(c) + ", 1], \"rotation\": [0, 45, 0], \"scale\": [1, 2, 1]," +
                 "\"components\": [{\"type\": \"BenchProp\", \"weight\": 2.5, \"offset\": [1, 2, 3], \"label\": \"x\"," +
                 "\"anchor\": \"" + row + "\"}]}";
        }
        s += "]}";
    }
    return s + "]}";
}

void BM_LoadScene2000(benchmark::State& state) {
    eng::Log::get().setEcho(false);
    // The registration has to come before the load, and the names must match the keys written by
    // sceneText().
    eng::TypeRegistry::global().add<Prop>("BenchProp", [](auto& t) {
        t.field("weight", &Prop::weight);
        t.field("offset", &Prop::offset);
        t.field("label", &Prop::label);
        t.field("anchor", &Prop::anchor);
    });
    const std::string text = sceneText();
    eng::SceneLibrary library;
    for (auto _ : state) {
        // Creating the world is kept off the clock, so that buildText() is what gets measured.
        state.PauseTiming();
        auto world = std::make_unique<eng::World>();
        state.ResumeTiming();
        bool ok = library.buildText(*world, text, "bench.json");
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        if (!ok || world->objectCount() != 2000) state.SkipWithError("the scene did not build");
        // The world is destroyed while the timer is still paused; otherwise tearing down 2000
        // objects would count as loading.
        world.reset();
        state.ResumeTiming();
    }
    // The inverted rate is time divided by (loads x 0.05 s): 25 ms per load shows as 0.5.
    state.counters["of_budget"] =
        benchmark::Counter(double(state.iterations()) * 50e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadScene2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
