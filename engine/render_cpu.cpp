#include "render_cpu.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace vgx {

namespace {

// The pyramid array is sized from hiTotal, so every level the block names must lie inside it;
// a block that says otherwise would have the builder write past the array.
void checkPyramidLayout(const VgxParams& P)
{
    if (P.hiLevels > VGX_HI_LEVELS)
        throw std::invalid_argument("highlight pyramid: more levels than the parameter block holds");
    const long long total = P.hiTotal;
    for (int l = 0; l < P.hiLevels; ++l) {
        if (P.hiW[l] < 1 || P.hiH[l] < 1)
            continue;
        const long long end = static_cast<long long>(P.hiOff[l]) + static_cast<long long>(P.hiW[l]) * P.hiH[l];
        if (P.hiOff[l] < 0 || end > total)
            throw std::invalid_argument("highlight pyramid: a level lies outside hiTotal texels");
        // A level reads the one below it, which must have been built first.
        if (l > 0 && (P.hiW[l - 1] < 1 || P.hiH[l - 1] < 1))
            throw std::invalid_argument("highlight pyramid: a level reads an empty level below it");
    }
}

// The kernel text is inlined whole into the row loop (flatten), once for any x86-64 and once
// for x86-64-v3 (AVX2, FMA, BMI), picked when the program starts. The arithmetic stays
// what it is in the generic copy: this file is built without FMA contraction, and the
// wider instructions give every IEEE operation the same rounding.
__attribute__((flatten, target_clones("arch=x86-64-v3", "default")))
void renderRows(const VgxParams& P, const float* src, const float* h, float* dst, int y0, int y1)
{
    const int x0 = P.winX1;
    const int x1 = P.winX1 + P.winW;
    for (int y = y0; y < y1; ++y) {
        float* row = dst + static_cast<std::ptrdiff_t>(y - P.dstY1) * P.dstRow;
        for (int x = x0; x < x1; ++x) {
            const float4 c = vgx_shade_px(x, y, P, src, h, 1);
            float* px = row + static_cast<std::ptrdiff_t>(x - P.dstX1) * 4;
            px[0] = c.x;
            px[1] = c.y;
            px[2] = c.z;
            px[3] = c.w;
        }
    }
}

} // namespace

void buildHighlightsCPU(const VgxParams& P, const float* src, std::vector<float>& hi)
{
    checkPyramidLayout(P);
    if (P.hiLevels > 0 && src == nullptr)
        throw std::invalid_argument("highlight pyramid: no source image");
    const std::size_t texels = static_cast<std::size_t>(std::max(P.hiTotal, 1));
    hi.assign(texels * 4, 0.0f);
    for (int l = 0; l < P.hiLevels; ++l) {
        const int w = P.hiW[l];
        const int h = P.hiH[l];
        if (w < 1 || h < 1)
            continue;
        for (int y = 0; y < h; ++y) {
            float* row = hi.data() + (static_cast<std::size_t>(P.hiOff[l]) + static_cast<std::size_t>(y) * w) * 4;
            for (int x = 0; x < w; ++x) {
                const float4 c = vgx_hi_texel(l, x, y, P, src, hi.data());
                row[x * 4 + 0] = c.x;
                row[x * 4 + 1] = c.y;
                row[x * 4 + 2] = c.z;
                row[x * 4 + 3] = c.w;
            }
        }
    }
}

void renderCPU(const VgxParams& P, const float* src, const float* hi, float* dst, int y0, int y1)
{
    if (y0 >= y1 || P.winW < 1)
        return;
    if (src == nullptr || dst == nullptr)
        throw std::invalid_argument("renderCPU: no source or destination image");
    if (hi == nullptr && P.hiLevels > 0)
        throw std::invalid_argument("renderCPU: the filter needs its highlight pyramid");
    renderRows(P, src, hi != nullptr ? hi : src, dst, y0, y1);
}

} // namespace vgx
