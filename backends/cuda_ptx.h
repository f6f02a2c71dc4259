// The PTX build of the kernel text (entries "kelva_highlights_cuda" and
// "kelva_render_cuda", target sm_52, 64-bit addresses), embedded by the build and
// NUL-terminated. Empty when the build had no CUDA-capable compiler.
#pragma once

#include <cstddef>

namespace vgx {

extern const char kCudaPtx[];
// Bytes before the terminating NUL; 0 when the build made no PTX.
extern const std::size_t kCudaPtxLength;

} // namespace vgx
