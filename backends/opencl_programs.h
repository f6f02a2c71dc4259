#pragma once
// One program and its three kernels per (context, device) pair, built from the
// kernel text on first use (or loaded from the program cache) and kept for the
// life of the process. A failed pair stays failed with its reason.
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"

#include <cstddef>
#include <string>

namespace vgx {
namespace ocl {

// The text programs are built from: the engine's kernel text unless a test swapped it.
struct KernelSource {
  const char* text;
  std::size_t length;  // bytes before the terminating NUL
};
KernelSource kernelSource();

// Tests only: build later pairs from `text` (NUL-terminated); null restores the kernel text.
void setKernelSourceForTests(const char* text);

// Options every program is built with.
constexpr const char* kBuildOptions = "-cl-single-precision-constant";

// Longest part of a build log that goes into a failure text.
constexpr std::size_t kMaxLogChars = 2000;

// "OpenCL build failed (code): " + the log up to its first NUL, cut to kMaxLogChars.
std::string buildFailureText(cl_int code, const char* log, std::size_t logSize);

// The pair's entry, built on first use. The caller holds gMutex; the reference
// stays valid for the life of the process.
Compiled& kernelFor(const CL& api, cl_context context, cl_device_id device);

}  // namespace ocl
}  // namespace vgx
