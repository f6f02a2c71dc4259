// The two CUDA entry points over the kernel text, compiled ahead of time to PTX
// (sm_52, 64-bit addressing) by clang's CUDA mode without the CUDA toolkit headers:
// the kernel text needs none of them, only the thread indices below and libdevice's
// math, which the build links in.
#include "vgx_vec_cuda.h"

// The kernel text's CPU branch takes its vector header and function marker from here.
#define VGX_VEC_HEADER "vgx_vec_cuda.h"
#define VGX_INLINE __attribute__((device)) inline
#include "cuda_items.h"

namespace {

__attribute__((device)) inline int itemX()
{
    return int(__nvvm_read_ptx_sreg_ctaid_x() * __nvvm_read_ptx_sreg_ntid_x() + __nvvm_read_ptx_sreg_tid_x());
}

__attribute__((device)) inline int itemY()
{
    return int(__nvvm_read_ptx_sreg_ctaid_y() * __nvvm_read_ptx_sreg_ntid_y() + __nvvm_read_ptx_sreg_tid_y());
}

} // namespace

// The parameter block travels by value (520 bytes in the kernel's parameter space),
// so a launch needs no constant buffer.
extern "C" __attribute__((global)) void kelva_highlights_cuda(VgxParams params, const float* src, float* hi,
                                                              unsigned int level)
{
    vgx::vgx_cuda_highlight_item(itemX(), itemY(), params, src, hi, level);
}

extern "C" __attribute__((global)) void kelva_render_cuda(VgxParams params, const float* src, float* dst,
                                                          const float* hi, unsigned int ext)
{
    vgx::vgx_cuda_render_item(itemX(), itemY(), params, src, dst, hi, ext);
}
