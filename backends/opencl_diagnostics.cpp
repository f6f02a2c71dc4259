/*
 * Puts the OpenCL state into one line of text while holding gMutex, so the counts and the device
 * text belong to the same moment.
 */
#include "backends/opencl_render.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"

namespace vgx {

std::string openclDiagnostics() {
  std::lock_guard<std::mutex> lock(ocl::gMutex);
  const ocl::CL& api = ocl::cl();
  if (!api.ok) return "OpenCL runtime: not found";
  const ocl::State& s = ocl::state();
  std::string device;
  // A queue means the device opened; opened without one means the search failed with host.error.
  if (s.host.queue) device = s.host.name;
  else if (s.host.opened) device = "none (" + s.host.error + ")";
  else device = "not opened";
  return "OpenCL runtime: present; kernel builds=" + std::to_string(s.buildCount) + " (" +
         std::to_string(static_cast<long long>(s.buildMsTotal)) + " ms total); private device=" + device;
}

}  // namespace vgx
