// Interim until the engine's kernel text lands.
#include "backends/opencl_kernel_text.h"

namespace vgx {
namespace ocl {

const char* embeddedKernelText() { return ""; }
std::size_t embeddedKernelTextLength() { return 0; }
std::size_t embeddedParamsBytes() { return 520; }

}  // namespace ocl
}  // namespace vgx
