// Committed store writes on a real file (WAL). A commit returns once the system holds its pages;
// the store's own thread then flushes them to the disk. The medians come from the repetitions, in
// wall-clock time. "of_budget" is the main thread's time per commit against what we allow: 1 ms
// for a group (a level's completion: five writes in one Batch). The "until durable" rows add the
// wait for the disk flush, to show what the thread takes off the frame. Frames write nothing
// (level_frame_bench reports 0 store writes per frame), so durability costs no frame anything.
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string benchFile() {
    return (std::filesystem::temp_directory_path() / ("prefs_bench_" + std::to_string(getpid()) + ".db")).string();
}

void removeStore(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

void BM_CommittedWrite(benchmark::State& state) {
    eng::Log::get().setEcho(false);
    std::string path = benchFile();
    removeStore(path);
    {
        eng::Prefs prefs(path);
        int i = 0;
        for (auto _ : state) prefs.setInt("Coins", ++i);
        state.counters["of_budget"] =
            benchmark::Counter(double(state.iterations()) * 100e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    removeStore(path);
}
BENCHMARK(BM_CommittedWrite)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

void BM_CommittedGroup(benchmark::State& state) {
    eng::Log::get().setEcho(false);
    std::string path = benchFile();
    removeStore(path);
    {
        eng::Prefs prefs(path);
        int i = 0;
        for (auto _ : state) {
            eng::Prefs::Batch group(prefs);
            prefs.setFloat("CarMinutes3", 1.f);
            prefs.setFloat("CarSeconds3", float(++i % 60));
            prefs.setInt("Stars3", 3);
            prefs.setInt("CarLevelNum", 4 + i % 2);
            prefs.setInt("Coins", i);
        }
        state.counters["of_budget"] =
            benchmark::Counter(double(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        prefs.checkpoint();
    }
    removeStore(path);
}
BENCHMARK(BM_CommittedGroup)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

void BM_GroupUntilDurable(benchmark::State& state) {
    eng::Log::get().setEcho(false);
    std::string path = benchFile();
    removeStore(path);
    {
        eng::Prefs prefs(path);
        int i = 0;
        for (auto _ : state) {
            {
                eng::Prefs::Batch group(prefs);
                prefs.setInt("Stars3", 3);
                prefs.setInt("Coins", ++i);
            }
            prefs.waitUntilDurable();
        }
    }
    removeStore(path);
}
BENCHMARK(BM_GroupUntilDurable)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// A level's group, then the checkpoint the engine asks for as the next scene loads: what the
// frame of that load pays (the call; the store's thread does the copy) and, for comparison, the
// call with the wait until the copy and its syncs are done (what that frame paid when the
// checkpoint ran on it).
void BM_CheckpointAtSceneLoad(benchmark::State& state, bool wait) {
    eng::Log::get().setEcho(false);
    std::string path = benchFile();
    removeStore(path);
    {
        eng::Prefs prefs(path);
        int i = 0;
        for (auto _ : state) {
            state.PauseTiming();
            {
                eng::Prefs::Batch group(prefs);
                prefs.setFloat("CarSeconds3", float(++i % 60));
                prefs.setInt("Stars3", 3);
                prefs.setInt("Coins", i);
            }
            prefs.waitUntilDurable();
            state.ResumeTiming();
            prefs.checkpoint();
            if (wait) prefs.waitUntilDurable();
        }
    }
    removeStore(path);
}
BENCHMARK_CAPTURE(BM_CheckpointAtSceneLoad, on_the_frame, false)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_CheckpointAtSceneLoad, until_done, true)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Read(benchmark::State& state) {
    eng::Prefs prefs;
    prefs.setInt("Coins", 5);
    for (auto _ : state) benchmark::DoNotOptimize(prefs.getInt("Coins"));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
