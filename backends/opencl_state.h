#pragma once
// Process-wide state of the OpenCL backend, all guarded by gMutex: the program
// map, the build counters and the plug-in's own device. Nothing here is ever
// released; OpenCL objects live until the process ends.
#include "backends/opencl_api.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vgx {
namespace ocl {

// The kernels of one (context, device) pair. Ready when `render` is set,
// failed when it is null and `error` is not empty, untried otherwise.
struct Compiled {
  cl_kernel render = nullptr;      // "kelva_render", modes 0 to 28
  cl_kernel highlights = nullptr;  // "kelva_highlights", one pyramid level
  cl_kernel renderExt = nullptr;   // "kelva_render_ext", modes 29 and above
  std::size_t groupRender = 0;     // device work-group limit of `render`, 0 when unknown
  std::size_t groupExt = 0;        // the same for `renderExt`
  std::string error;
};

// The plug-in's own device for host-memory renders; the search runs once.
struct Host {
  bool opened = false;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;  // set only when the path is usable
  cl_device_id device = nullptr;
  std::string name;
  std::string error;
  cl_mem src = nullptr;
  cl_mem dst = nullptr;
  std::size_t srcCap = 0;
  std::size_t dstCap = 0;
};

// Ordered by the context pointer value, then the device pointer value.
using ProgramKey = std::pair<std::uintptr_t, std::uintptr_t>;

struct State {
  std::map<ProgramKey, Compiled> programs;
  int buildCount = 0;          // build attempts, cache loads included
  double buildMsTotal = 0.0;   // their summed duration
  double lastBuildMs = 0.0;    // duration of the latest attempt
  int sourceBuilds = 0;        // compiles from the kernel text (tests tell cache hits by it)
  Host host;
};

extern std::mutex gMutex;
State& state();  // caller holds gMutex

// Tests only: empties the program map, the counters and the own device (under gMutex).
void resetStateForTests();

}  // namespace ocl
}  // namespace vgx
