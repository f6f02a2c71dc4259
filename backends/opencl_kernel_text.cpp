/*
 * Supplies the kernel text, its length and the compiled size of VgxParams, for building programs
 * and keying their cache.
 */
#include "backends/opencl_kernel_text.h"

#include "backends/opencl_params.h"
#include "kernel_text.h"

namespace vgx {
namespace ocl {

const char* embeddedKernelText() { return kKernelText; }
std::size_t embeddedKernelTextLength() { return kKernelTextLength; }
std::size_t embeddedParamsBytes() { return sizeof(VgxParams); }

}  // namespace ocl
}  // namespace vgx
