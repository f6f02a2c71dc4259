// One tick of the library's thumbnail job through the real panel: a card asks for its glass
// thumbnail, the timer runs the job, which renders it through the panel's renderer (the mesh
// already built, as for every card after the first look) and stores it. At display scale 1
// (165 px) and 2 (330 px). Run by hand: build/tests/panel/ui/kelva_library_bench
#include <benchmark/benchmark.h>

#include "panel.h"
#include "quiet_platform.h"

namespace {

// A clear lens, a faceted ring and a frosted disc.
constexpr int kFilters[] = {11, 0, 28};

void BM_ThumbnailTick(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int filter = kFilters[state.range(1)];
    kelvatest::QuietPlatform platform;
    kelva::Panel panel(&platform);
    panel.libraryOpen = true;
    panel.glassThumb(filter, size);  // builds the mesh
    platform.runTimers(0.01);
    for (auto _ : state) {
        panel.thumbs.erase(filter);  // so every tick renders
        panel.glassThumb(filter, size);
        platform.runTimers(0.01);
        if (!panel.thumbs.count(filter)) state.SkipWithError("the job rendered nothing");
    }
    state.SetLabel("filter " + std::to_string(filter) + ", " + std::to_string(size) + " px");
}
BENCHMARK(BM_ThumbnailTick)
    ->ArgsProduct({{165, 330}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
