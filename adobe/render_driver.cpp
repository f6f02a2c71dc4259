/*
 * Renders one frame from host image to host image through two float buffers. Sizes and image
 * layouts are checked first, then rows are converted in, a backend fills the destination buffer,
 * and rows are converted out. The GPU attempt reports failure only as a false return, which sends
 * the same source buffer to the CPU. The last backend used is remembered across frames so that the
 * log records changes rather than every frame.
 */
#include "render_driver.h"

#include <atomic>

#include "adobe_log.h"
#include "backends/cuda_render.h"
#include "backends/opencl_render.h"
#include "frame_buffers.h"
#include "parallel_rows.h"
#include "plugin_clock.h"
#include "render_cpu.h"
#include "render_state.h"

namespace kelva_adobe {

namespace {

enum Backend { kNone = -1, kCpu = 0, kGpu = 1 };
// exchange() stores the new backend and returns the old in one step, so of several frames
// switching at once only one logs the change.
std::atomic<int> gLastBackend{kNone};

void fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

// The own GPU paths; false (and the back-off started) when neither renders.
bool renderOnOwnGpu(const VgxParams& params, const float* src, float* dst, std::size_t bytes) {
  std::string why;  // the reason stays here: a GPU failure never fails the frame
  bool done = false;
  // Without a CUDA device this attempt is skipped and the reason stays empty, leaving OpenCL's to
  // be logged.
  if (vgx::cudaDeviceCount(nullptr) > 0)
    done = vgx::renderCUDAHostPooled(params, src, bytes, dst, bytes, true, nullptr, &why);
  if (!done) {
    std::string openclWhy;
    done = vgx::renderOpenCLHost(params, src, bytes, dst, bytes, true, nullptr, &openclWhy);
    // OpenCL's reason wins as the last one tried, then CUDA's, then the fixed text.
    if (!done) why = openclWhy.empty() ? (why.empty() ? "no reason given" : why) : openclWhy;
  }
  if (!done) {
    // Starts the wait that renderCPU checks, so following frames do not repeat both failed
    // attempts.
    backOffOwnGpu(steadyWholeSeconds());
    logLine("host-memory GPU path unavailable, rendering on the CPU: " + why);
    return false;
  }
  if (gLastBackend.exchange(kGpu) != kGpu)
    logLine("render backend: private GPU context: " + vgx::cudaDiagnostics() + " | " + vgx::openclDiagnostics());
  return true;
}

void renderOnCpu(const VgxParams& params, const float* src, float* dst, int height) {
  if (gLastBackend.exchange(kCpu) != kCpu) logLine("render backend: CPU");
  std::vector<float> pyramid;
  // Built once before the rows are split, because all workers read the same pyramid; with no
  // levels they get a null pointer.
  if (params.hiLevels > 0) vgx::buildHighlightsCPU(params, src, pyramid);
  const float* hi = pyramid.empty() ? nullptr : pyramid.data();
  parallelRows(height, [&](int first, int end) { vgx::renderCPU(params, src, hi, dst, first, end); });
}

}  // namespace

bool renderCPU(const vgx::Settings& settings, double seconds, const HostImage& source, const HostImage& destination,
               std::string* error, int renderStep) {
  const int width = source.width;
  const int height = source.height;
  // Checked before any allocation, so the size product below starts from positive numbers.
  if (width < 1 || height < 1 || width != destination.width || height != destination.height) {
    fail(error, "frame size mismatch");
    return false;
  }
  for (const HostImage* image : {&source, &destination}) {
    const std::string problem = imageProblem(*image);
    if (!problem.empty()) {
      fail(error, problem);
      return false;
    }
  }

  // Not zero-filled: every value is written before it is read.
  const std::size_t floats = std::size_t(width) * std::size_t(height) * 4;
  const FrameBuffers buffers(floats);
  float* const src = buffers.source();
  float* const dst = buffers.destination();
  parallelRows(height, [&](int first, int end) { convertIn(source, src, first, end); });

  VgxParams params = vgx::buildParams(settings, fullFrameGeom(width, height, source.straightAlpha != 0), seconds);
  // Set after buildParams, which returns the whole block and would otherwise replace it.
  params.ss = renderStep;

  // The back-off is tested first, so during it no GPU call is made at all.
  const bool onGpu =
      !ownGpuBackedOff(steadyWholeSeconds()) && renderOnOwnGpu(params, src, dst, floats * sizeof(float));
  // The CPU covers every row from 0 to height, overwriting whatever a failed GPU attempt left in
  // dst.
  if (!onGpu) renderOnCpu(params, src, dst, height);

  parallelRows(height, [&](int first, int end) { convertOut(dst, destination, first, end); });
  return true;
}

void resetRenderDriverForTests() { gLastBackend.store(kNone); }

}  // namespace kelva_adobe
