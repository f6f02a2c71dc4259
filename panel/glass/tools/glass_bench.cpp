// Benchmarks of the glass previews: the panel's glass view (coarse meshes at display scale 1
// and 2), a library thumbnail with its mesh build, the glass service's fine renders, and the
// cold build of every finely tessellated mesh. Renders are warm (the mesh already cached)
// unless the name says otherwise.

#include "panel/glass/glass_renderer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A clear lens, a faceted ring and a frosted disc, and the diffusion plates.
constexpr int kClear = 11;   // Ripple - Full
constexpr int kFaceted = 0;  // Kaleidoscope
constexpr int kFrosted = 28; // Dream Glass
const std::vector<int> kFinelyTessellated = {2, 3, 18, 25, 40, 42};

// Turned like the library's thumbnails, so the glass shows its facets and its rim.
kelva::GlassPose pose(int filter) { return kelva::thumbnailPose(filter); }

void label(benchmark::State& state, int filter, int w, int h)
{
    state.SetLabel("filter " + std::to_string(filter) + ", " + std::to_string(w) + " x " + std::to_string(h));
}

void renderWarm(benchmark::State& state, bool fine)
{
    const int filter = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    kelva::GlassRenderer renderer;
    renderer.fineMesh = fine;
    std::vector<std::uint8_t> rgba;
    renderer.render(pose(filter), w, h, rgba); // builds the mesh
    for (auto _ : state) {
        renderer.render(pose(filter), w, h, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    label(state, filter, w, h);
}

void BM_GlassViewCoarse(benchmark::State& state) { renderWarm(state, false); }
void BM_ServiceFine(benchmark::State& state) { renderWarm(state, true); }

// A thumbnail job on a renderer that has not built this filter's mesh yet.
void BM_ThumbnailWithMeshBuild(benchmark::State& state)
{
    const int filter = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> rgba;
    for (auto _ : state) {
        kelva::GlassRenderer renderer;
        renderer.render(pose(filter), 330, 330, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    label(state, filter, 330, 330);
}

void BM_FineMeshBuild(benchmark::State& state)
{
    const int filter = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kelva::GlassMesh mesh = kelva::makeGlassMesh(filter, true);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.SetLabel("filter " + std::to_string(filter));
}

void glassKinds(benchmark::internal::Benchmark* b, std::vector<std::pair<int, int>> sizes, std::vector<int> filters)
{
    for (const auto& size : sizes)
        for (int filter : filters)
            b->Args({filter, size.first, size.second});
}

BENCHMARK(BM_GlassViewCoarse)
    ->Apply([](benchmark::internal::Benchmark* b) {
        glassKinds(b, {{372, 272}, {744, 544}}, {kClear, kFaceted, kFrosted, 47, 48, 49});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ThumbnailWithMeshBuild)->Arg(kClear)->Arg(kFaceted)->Arg(kFrosted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServiceFine)
    ->Apply([](benchmark::internal::Benchmark* b) {
        glassKinds(b, {{744, 544}, {1600, 1200}}, {kClear, kFaceted, kFrosted, 2, 25});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FineMeshBuild)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int filter : kFinelyTessellated)
            b->Arg(filter);
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
