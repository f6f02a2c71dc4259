// A drag through the real bridge pipes: the fake script answers every live "set" at once or
// 100 ms late, the panel moves the control 120 times a second for two seconds. Reports the live
// "set" requests a second, the last round trip (lastWriteMs) and the longest queue of waiting
// edits and pending requests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "pipe_platform.h"
#include "store.h"
#include "test_user_folders.h"

namespace {

void dragThroughPipes(benchmark::State& state) {
    const double setDelay = static_cast<double>(state.range(0)) / 1000.0;
    const std::string resources = kelvatest::fakeBridgeResources(setDelay);
    for (auto _ : state) {
        kelvatest::PipePlatform platform(resources);
        kelva::Store store(&platform);
        store.start();
        platform.runFor(5, [&] { return store.isConnected && !store.values.empty(); });
        if (!store.isConnected) {
            state.SkipWithError("the fake bridge did not connect");
            break;
        }
        store.beginGesture("Rotation");
        platform.runFor(0.2);
        const int before = platform.liveSets;
        const double start = platform.now();
        std::size_t longestQueue = 0, mostPending = 0;
        for (int move = 0; move < 240; ++move) {
            store.setLive({{"rotation", Json(move * 0.5)}});
            longestQueue = std::max(longestQueue, store.liveEdits.size());
            mostPending = std::max(mostPending, store.pending.size());
            platform.runFor(1.0 / 120.0);
        }
        const double seconds = platform.now() - start;
        const int sent = platform.liveSets - before;
        store.endGesture();
        platform.runFor(2, [&] { return !store.gestureActive; });
        state.SetIterationTime(seconds);
        state.counters["live_sets_per_s"] = sent / seconds;
        state.counters["lastWriteMs"] = store.lastWriteMs;
        state.counters["writesPerSecond"] = store.writesPerSecond;
        state.counters["longest_edit_queue"] = static_cast<double>(longestQueue);
        state.counters["most_pending"] = static_cast<double>(mostPending);
        store.stop();
    }
    std::error_code ignored;
    std::filesystem::remove_all(resources, ignored);
}
BENCHMARK(dragThroughPipes)->Arg(0)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The plug-in that supplies the definitions keeps its per-user files in the build tree.
int main(int argc, char** argv) {
    kelva_test::useOwnUserFolders(KELVA_TEST_DATA_DIR, KELVA_TEST_OPENCL_DEVICE_TYPE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
