// The plug-in's own work on a UHD frame, around the engine's render: the two
// float buffers (kept between frames, as renders keep them), the conversion in
// (with the row flip) and the conversion back out, on the row workers as a
// render runs them. Target: within 60 ms a frame.
// And what stays kept after UHD and 8K frames: the UHD pair (265 MB), nothing
// after 8K (its 1 GB pair is over the cap).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame_buffers.h"
#include "host_image.h"
#include "parallel_rows.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

void ownWork(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const int pixel = kelva_adobe::pixelBytes(depth);
  std::vector<std::uint8_t> in(std::size_t(kWidth) * kHeight * pixel, 0x40), out(in.size());
  kelva_adobe::HostImage source;
  source.pixels = in.data();
  source.width = kWidth;
  source.height = kHeight;
  source.rowBytes = kWidth * pixel;
  source.depth = depth;
  kelva_adobe::HostImage destination = source;
  destination.pixels = out.data();
  for (auto _ : state) {
    const kelva_adobe::FrameBuffers buffers(std::size_t(kWidth) * kHeight * 4);
    float* const src = buffers.source();
    float* const dst = buffers.destination();
    kelva_adobe::parallelRows(kHeight, [&](int a, int b) { kelva_adobe::convertIn(source, src, a, b); });
    // The render writes every destination value; a copy stands in for it here.
    kelva_adobe::parallelRows(kHeight, [&](int a, int b) {
      std::copy(src + std::size_t(a) * kWidth * 4, src + std::size_t(b) * kWidth * 4, dst + std::size_t(a) * kWidth * 4);
    });
    kelva_adobe::parallelRows(kHeight, [&](int a, int b) { kelva_adobe::convertOut(dst, destination, a, b); });
    benchmark::DoNotOptimize(out.data());
  }
}

// One frame's buffers of a size, filled as a render fills them; reports the
// bytes kept once the frame is done.
void retainedAfterFrame(benchmark::State& state) {
  const std::size_t floats = std::size_t(state.range(0)) * std::size_t(state.range(1)) * 4;
  kelva_adobe::releaseRetainedFrameBuffers();
  for (auto _ : state) {
    const kelva_adobe::FrameBuffers buffers(floats);
    std::fill(buffers.source(), buffers.source() + floats, 0.25f);
    std::fill(buffers.destination(), buffers.destination() + floats, 0.5f);
    benchmark::DoNotOptimize(buffers.destination());
  }
  state.counters["retained_bytes"] = double(kelva_adobe::retainedFrameBytes());
  state.counters["frame_pair_bytes"] = double(floats * 2 * sizeof(float));
  kelva_adobe::releaseRetainedFrameBuffers();
}

}  // namespace

BENCHMARK(retainedAfterFrame)->ArgNames({"width", "height"})->Args({3840, 2160})->Args({7680, 4320})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ownWork)->ArgName("depth")->Arg(kelva_adobe::kDepth8)->Arg(kelva_adobe::kDepthFloat)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
