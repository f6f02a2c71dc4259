#pragma once
// One frame's kernel launches on a queue, the render grid and the own device's buffers.
#include "backends/opencl_params.h"
#include "backends/opencl_runtime.h"

#include <cstddef>
#include <string>

namespace vgx {
namespace ocl {

struct LocalSize {
  std::size_t x;
  std::size_t y;
};

// Work-group shape of the render kernel: 16 x 8, or for a kernel whose device
// limit g is 1 to 127, min(g, 16) wide and as tall as fits.
LocalSize localSizeFor(std::size_t groupLimit);

// n rounded up to a multiple of m (m >= 1).
std::size_t roundUp(std::size_t n, std::size_t m);

// The pyramid levels, then the render kernel, enqueued without waiting on an
// in-order queue. On an out-of-order queue each launch waits for the commands
// before it and the call returns once the frame is finished, since no event can
// order the host's later commands after it. The caller holds gMutex.
bool launch(const CL& api, cl_command_queue queue, cl_context context, cl_device_id device,
            const VgxParams& params, cl_mem src, cl_mem dst, std::string& error);

// Keeps `mem` when it holds at least `need` bytes, else replaces it; buffers never shrink.
bool grow(const CL& api, cl_context context, cl_mem& mem, std::size_t& cap, std::size_t need,
          cl_mem_flags flags, std::string& error);

}  // namespace ocl
}  // namespace vgx
