#pragma once
// The engine's kernel text as the OpenCL programs get it, and the size of the
// parameter block it declares (part of the program cache key).
#include <cstddef>

namespace vgx {
namespace ocl {

const char* embeddedKernelText();
std::size_t embeddedKernelTextLength();
std::size_t embeddedParamsBytes();

}  // namespace ocl
}  // namespace vgx
