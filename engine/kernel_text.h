// The kernel text as the run-time compilers get it: vgx_kernel.h byte for byte,
// embedded by the build and NUL-terminated. Backends use this string, never a
// copy of their own, so every path compiles exactly what the CPU build includes.
#pragma once

#include <cstddef>

namespace vgx {

extern const char kKernelText[];
// Bytes before the terminating NUL.
extern const std::size_t kKernelTextLength;

} // namespace vgx
