#pragma once
// Checks of a host-memory frame shared by the plug-in's own GPU paths (the OpenCL
// own device and pooled CUDA): the same frame is refused with the same text on
// either path, before anything is uploaded.
#include "vgx_kernel.h"

#include <cstddef>

namespace vgx {

// Byte range [start, end) of the destination rows the render window covers.
// False when the window does not lie inside a destination of `dstBytes` bytes.
bool windowRows(const VgxParams& params, std::size_t dstBytes, std::size_t& start, std::size_t& end);

// Whether `srcBytes` hold every pixel of the block's source rectangle (the
// kernels may read any of them).
bool sourceFits(const VgxParams& params, std::size_t srcBytes);

// Why the frame cannot be rendered from and into these images, or null when it
// can; on success [start, end) are the destination bytes of the window's rows.
const char* hostFrameRefusal(const VgxParams& params, const float* src, std::size_t srcBytes, const float* dst,
                             std::size_t dstBytes, std::size_t& start, std::size_t& end);

}  // namespace vgx
