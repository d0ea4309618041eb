// A committed store write on a real file (WAL, synchronous=NORMAL). The median comes from the
// repetitions; "of_budget" is the time per write against the 100 us we allow ourselves.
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
BENCHMARK(BM_CommittedWrite)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_Read(benchmark::State& state) {
    eng::Prefs prefs;
    prefs.setInt("Coins", 5);
    for (auto _ : state) benchmark::DoNotOptimize(prefs.getInt("Coins"));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
