// The CPU renderer's UHD frames through OpenCL in the same run: for each case the
// all-core CPU render and the host-memory OpenCL render (the plug-ins' own-device
// path), then a table of the CPU / OpenCL ratio and of where the OpenCL time goes
// (the one-time program build, upload, kernels, download).
//
// The own-device search takes GPUs only unless KELVA_OPENCL_DEVICE_TYPE says
// otherwise; when it is unset this tool lets it take any device, so that PoCL's
// CPU device serves on machines without a GPU.

#include "backends/opencl_render.h"
#include "bench_frame.h"
#include "render_cpu.h"
#include "settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vgx_bench;

struct Result {
  double cpuMs = 0;
  vgx::HostTiming gpu;
  bool gpuOk = false;
};
std::map<std::pair<int, int>, Result> gResults;
double gBuildMs = -1;
std::string gDevice, gError;

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A frame on the CPU as a host renders it: the pyramid, then every core.
void BM_CPU(benchmark::State& state) {
  const int filter = int(state.range(0)), quality = int(state.range(1));
  Frame& f = frame();
  const VgxParams P = blockFor(filter, quality);
  std::vector<float> hi;
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (P.hiLevels > 0) vgx::buildHighlightsCPU(P, f.src.data(), hi);
    vgx::renderCPUParallel(P, f.src.data(), P.hiLevels > 0 ? hi.data() : nullptr, f.dst.data(), 0);
    best = std::min(best, msSince(t0));
    benchmark::DoNotOptimize(f.dst.data());
  }
  state.SetLabel(std::string(vgx::filterInfo(filter)->name) + ", " + kQualityNames[quality] + ", CPU");
  gResults[{filter, quality}].cpuMs = best;
}

// The same frame through the own-device OpenCL path, whole frame, no destination upload.
void BM_OpenCL(benchmark::State& state) {
  const int filter = int(state.range(0)), quality = int(state.range(1));
  Frame& f = frame();
  const VgxParams P = blockFor(filter, quality);
  const std::size_t bytes = f.src.size() * sizeof(float);
  Result& r = gResults[{filter, quality}];
  std::string error;
  // The first frame of each entry kernel builds (or loads) the program, sizes the
  // device buffers and lets the runtime finish compiling that kernel: not timed.
  static bool warmed[2] = {false, false};
  if (!warmed[P.mode > 28]) {
    vgx::HostTiming warm;
    warm.buildMs = -1;
    if (!vgx::renderOpenCLHost(P, f.src.data(), bytes, f.dst.data(), bytes, true, &warm, &error)) {
      gError = error;
      state.SkipWithError(error.c_str());
      return;
    }
    warmed[P.mode > 28] = true;
    if (warm.buildMs >= 0) gBuildMs = warm.buildMs;
    gDevice = warm.device;
  }
  double best = 1e30;
  for (auto _ : state) {
    vgx::HostTiming t;
    const auto t0 = std::chrono::steady_clock::now();
    r.gpuOk = vgx::renderOpenCLHost(P, f.src.data(), bytes, f.dst.data(), bytes, true, &t, &error);
    const double ms = msSince(t0);
    if (!r.gpuOk) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (ms < best) {
      best = ms;
      r.gpu = t;
    }
    benchmark::DoNotOptimize(f.dst.data());
  }
  state.SetLabel(std::string(vgx::filterInfo(filter)->name) + ", " + kQualityNames[quality] + ", OpenCL");
}

// Every filter at Standard; Draft and High for one filter of each entry kernel.
void args(benchmark::internal::Benchmark* b) {
  for (int filter : kFilters) {
    if (filter == 0 || filter == 29) b->Args({filter, 0});
    b->Args({filter, 1});
    if (filter == 0 || filter == 29) b->Args({filter, 2});
  }
}
BENCHMARK(BM_CPU)->Apply(args)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OpenCL)->Apply(args)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void printComparison() {
  std::printf("\nUHD %dx%d, CPU (all cores) against OpenCL host memory on %s\n", kW, kH,
              gDevice.empty() ? "no device" : gDevice.c_str());
  if (!gError.empty()) std::printf("OpenCL: %s\n", gError.c_str());
  if (gBuildMs >= 0) std::printf("Program build or cache load, once per process: %.0f ms\n", gBuildMs);
  std::printf("  %-26s %-8s %9s %9s %7s | %8s %8s %8s\n", "filter", "quality", "CPU ms", "OpenCL ms", "ratio",
              "upload", "kernel", "download");
  for (const auto& entry : gResults) {
    const Result& r = entry.second;
    if (!r.gpuOk || r.cpuMs <= 0) continue;
    const double gpu = r.gpu.uploadMs + r.gpu.kernelMs + r.gpu.downloadMs;
    std::printf("  %-26s %-8s %9.1f %9.1f %6.2fx | %8.1f %8.1f %8.1f\n", vgx::filterInfo(entry.first.first)->name,
                kQualityNames[entry.first.second], r.cpuMs, gpu, gpu > 0 ? r.cpuMs / gpu : 0.0, r.gpu.uploadMs,
                r.gpu.kernelMs, r.gpu.downloadMs);
  }
  std::printf("  (ratio = CPU time / OpenCL time; above 1 means OpenCL is faster)\n%s\n",
              vgx::openclDiagnostics().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists: let PoCL's CPU device serve where there is no GPU.
  ::setenv("KELVA_OPENCL_DEVICE_TYPE", "all", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printComparison();
  return 0;
}
