// One thread's work in each CUDA entry point, written against the kernel text's CPU
// branch. The PTX build wraps these in the two entries; the test driver runs the
// very same functions over the launch grid on the host, so both execute one body.
#pragma once

#include "vgx_kernel.h"

namespace vgx {

// One texel of pyramid level `level`; items outside the level do nothing.
VGX_INLINE void vgx_cuda_highlight_item(int gx, int gy, VGX_PARAMS P, VGX_DEVICE float* src, float* hi,
                                        unsigned int level)
{
    if (level >= VGX_HI_LEVELS) return;
    int l = int(level);
    if (gx >= P.hiW[l] || gy >= P.hiH[l]) return;
    float4 c = vgx_hi_texel(l, gx, gy, P, src, hi);
    int i = (P.hiOff[l] + gy * P.hiW[l] + gx) * 4;
    hi[i] = c.x;
    hi[i + 1] = c.y;
    hi[i + 2] = c.z;
    hi[i + 3] = c.w;
}

// One pixel of the render window; ext selects the shading path of modes above 28.
VGX_INLINE void vgx_cuda_render_item(int gx, int gy, VGX_PARAMS P, VGX_DEVICE float* src, float* dst,
                                     VGX_DEVICE float* hi, unsigned int ext)
{
    if (gx >= P.winW || gy >= P.winH) return;
    int x = P.winX1 + gx;
    int y = P.winY1 + gy;
    float4 c = vgx_shade_px(x, y, P, src, hi, ext != 0u ? 1 : 0);
    int i = (y - P.dstY1) * P.dstRow + (x - P.dstX1) * 4;
    dst[i] = c.x;
    dst[i + 1] = c.y;
    dst[i + 2] = c.z;
    dst[i + 3] = c.w;
}

} // namespace vgx
