// Benchmarks of the CPU reference renderer on a UHD float RGBA frame: representative filters
// at Draft, Standard and High quality, on one thread and on every core, and the highlight
// pyramid build on its own, on one thread and on every core. After the runs it prints the scaling efficiency of each case:
// all-core throughput / (cores x one-core throughput).

#include "bench_frame.h"
#include "common/processors.h"
#include "render_cpu.h"
#include "settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using namespace vgx_bench;

// "Every core" below: those this process may run on, so a run under taskset measures its cores.
int cores()
{
    return static_cast<int>(kelva::usableProcessors());
}

// Seconds per frame of the fastest run, keyed by (filter, quality, threads).
std::map<std::tuple<int, int, int>, double> gBest;
std::mutex gBestLock;

void BM_Render(benchmark::State& state)
{
    const int filter = static_cast<int>(state.range(0));
    const int quality = static_cast<int>(state.range(1));
    const int threads = state.range(2) == 0 ? cores() : static_cast<int>(state.range(2));
    Frame& f = frame();
    const VgxParams P = blockFor(filter, quality);
    std::vector<float> hi;
    if (P.hiLevels > 0)
        vgx::buildHighlightsCPU(P, f.src.data(), hi);
    const float* h = P.hiLevels > 0 ? hi.data() : nullptr;
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        vgx::renderCPUParallel(P, f.src.data(), h, f.dst.data(), threads);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
        benchmark::DoNotOptimize(f.dst.data());
    }
    state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(kW) * kH * static_cast<double>(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.SetLabel(std::string(vgx::filterInfo(filter)->name) + ", " + kQualityNames[quality] + ", " +
                   std::to_string(threads) + " thread" + (threads == 1 ? "" : "s"));
    std::lock_guard<std::mutex> hold(gBestLock);
    gBest[{filter, quality, state.range(2) == 0 ? 0 : 1}] = best;
}

void renderArgs(benchmark::internal::Benchmark* b)
{
    for (int filter : kFilters)
        for (int quality = 0; quality < 3; ++quality)
            for (int threads : {1, 0}) // 0: every core
                b->Args({filter, quality, threads});
}
BENCHMARK(BM_Render)->Apply(renderArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The highlight pyramid a light or diffusion filter builds once per frame, before any band
// renders: on one thread and on every core.
void BM_Pyramid(benchmark::State& state)
{
    const int filter = static_cast<int>(state.range(0));
    const int threads = state.range(1) == 0 ? cores() : static_cast<int>(state.range(1));
    Frame& f = frame();
    const VgxParams P = blockFor(filter, 1);
    std::vector<float> hi;
    for (auto _ : state) {
        vgx::buildHighlightsCPU(P, f.src.data(), hi, threads);
        benchmark::DoNotOptimize(hi.data());
    }
    state.SetLabel(std::string(vgx::filterInfo(filter)->name) + ", " + std::to_string(threads) + " thread" +
                   (threads == 1 ? "" : "s"));
}
BENCHMARK(BM_Pyramid)->ArgsProduct({{29, 48}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void printScaling()
{
    const int n = cores();
    std::printf("\nScaling efficiency on %d cores (all-core throughput / (cores x one-core throughput)):\n", n);
    for (int filter : kFilters) {
        for (int quality = 0; quality < 3; ++quality) {
            const auto one = gBest.find({filter, quality, 1});
            const auto all = gBest.find({filter, quality, 0});
            if (one == gBest.end() || all == gBest.end() || all->second <= 0)
                continue;
            std::printf("  %-26s %-8s %6.1f%%\n", vgx::filterInfo(filter)->name, kQualityNames[quality],
                        100.0 * one->second / (all->second * n));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printScaling();
    return 0;
}
