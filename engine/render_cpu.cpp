// Every function of the kernel text is inlined into the row loops below, so each row function
// is one body the compiler can see whole: values that depend on the block alone (sines of the
// rotation and tilts, level sizes) are computed once instead of per tap, and the x86-64-v3
// copy runs all of it, not only the loop, with the wider instructions.
#define VGX_INLINE inline __attribute__((always_inline))
// The kernel text's host forms: vector texel blends and gathers in batches of taps.
#define VGX_HOST_BATCH 1
#include "render_cpu.h"

#include "frame_limits.h"
#include "row_bands.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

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

// A tile of a refracting glass: the texels its pixels read stay in a core's own cache.
constexpr int kTileColumns = 128;
constexpr int kTileRows = 16;

// The kernel text is inlined whole into the row loop, once for any x86-64 and once for
// x86-64-v3 (AVX2, FMA, BMI), picked on first use (see withRowCode). The arithmetic stays what
// it is in the generic copy: this file is built without FMA contraction, and the wider
// instructions give every IEEE operation the same rounding.
inline __attribute__((always_inline)) void renderRowsBody(const VgxParams& block, const float* src, const float* h,
                                                         float* dst, int y0, int y1)
{
    // A copy of the block no image write can alias, so the compiler may compute what depends on
    // the block alone (sines of the rotation and tilts, level sizes) once instead of per tap.
    const VgxParams P = block;
    const BlockValues B = vgx_block_values(P);
    const int x0 = P.winX1;
    const int x1 = P.winX1 + P.winW;
    // A refracting glass reads the source around where neighbouring pixels read it, in every
    // direction: a few rows at a time are shaded a tile of columns at a time, so the texels one
    // row reads are still in the cache for the next. Light and diffusion filters read in place
    // and stream best along whole rows.
    const int tileColumns = P.hiLevels > 0 ? P.winW : kTileColumns;
    for (int ty0 = y0, ty1; ty0 < y1; ty0 = ty1) {
        ty1 = y1 - ty0 > kTileRows ? ty0 + kTileRows : y1;
        for (int tx0 = x0, tx1; tx0 < x1; tx0 = tx1) {
            tx1 = x1 - tx0 > tileColumns ? tx0 + tileColumns : x1;
            for (int y = ty0; y < ty1; ++y) {
                float* row = dst + static_cast<std::ptrdiff_t>(y - P.dstY1) * P.dstRow;
                for (int x = tx0; x < tx1; ++x) {
                    const float4 c = vgx_shade_px_with(x, y, P, B, src, h, 1);
                    float* px = row + static_cast<std::ptrdiff_t>(x - P.dstX1) * 4;
                    px[0] = c.x;
                    px[1] = c.y;
                    px[2] = c.z;
                    px[3] = c.w;
                }
            }
        }
    }
}

// The texel ranges [first, end) of the non-empty levels, by first texel.
std::vector<std::pair<std::size_t, std::size_t>> levelRanges(const VgxParams& P)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (int l = 0; l < P.hiLevels; ++l) {
        if (P.hiW[l] < 1 || P.hiH[l] < 1)
            continue;
        const std::size_t first = static_cast<std::size_t>(P.hiOff[l]);
        ranges.emplace_back(first, first + static_cast<std::size_t>(P.hiW[l]) * static_cast<std::size_t>(P.hiH[l]));
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// Levels of at least this many texels are built on several threads.
constexpr long long kThreadedLevelTexels = 65536;

// Rows y0 .. y1 - 1 of pyramid level l, built like the render rows.
inline __attribute__((always_inline)) void buildLevelRowsBody(const VgxParams& block, int l, const float* src,
                                                             float* hi, int y0, int y1)
{
    const VgxParams P = block;
    const int w = P.hiW[l];
    for (int y = y0; y < y1; ++y) {
        float* row = hi + (static_cast<std::size_t>(P.hiOff[l]) + static_cast<std::size_t>(y) * w) * 4;
        for (int x = 0; x < w; ++x) {
            const float4 c = vgx_hi_texel(l, x, y, P, src, hi);
            row[x * 4 + 0] = c.x;
            row[x * 4 + 1] = c.y;
            row[x * 4 + 2] = c.z;
            row[x * 4 + 3] = c.w;
        }
    }
}

struct RowCode {
    void (*render)(const VgxParams&, const float*, const float*, float*, int, int);
    void (*level)(const VgxParams&, int, const float*, float*, int, int);
};

void renderRowsGeneric(const VgxParams& P, const float* src, const float* h, float* dst, int y0, int y1)
{
    renderRowsBody(P, src, h, dst, y0, y1);
}

void buildLevelRowsGeneric(const VgxParams& P, int l, const float* src, float* hi, int y0, int y1)
{
    buildLevelRowsBody(P, l, src, hi, y0, y1);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The instruction sets of x86-64-v3, named one by one: a target("arch=...") function may not
// inline code built for the default architecture, a wider instruction set on the same one may.
#define KELVA_V3_TARGET "avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe,popcnt,sse3,ssse3,sse4.1,sse4.2"
__attribute__((target(KELVA_V3_TARGET))) void renderRowsV3(const VgxParams& P, const float* src, const float* h,
                                                           float* dst, int y0, int y1)
{
    renderRowsBody(P, src, h, dst, y0, y1);
}

__attribute__((target(KELVA_V3_TARGET))) void buildLevelRowsV3(const VgxParams& P, int l, const float* src,
                                                               float* hi, int y0, int y1)
{
    buildLevelRowsBody(P, l, src, hi, y0, y1);
}
#endif

const RowCode kGenericRowCode{renderRowsGeneric, buildLevelRowsGeneric};
std::atomic<bool> gGenericOnly{false};

// Chosen once, on first use, rather than by the loader's ifunc resolvers (target_clones):
// those run before sanitizer runtimes are ready, and ThreadSanitizer builds crashed in them.
const RowCode& withRowCode()
{
    static const RowCode code = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("x86-64-v3"))
            return RowCode{renderRowsV3, buildLevelRowsV3};
#endif
        return kGenericRowCode;
    }();
    return gGenericOnly.load(std::memory_order_relaxed) ? kGenericRowCode : code;
}

void renderRows(const VgxParams& P, const float* src, const float* h, float* dst, int y0, int y1)
{
    withRowCode().render(P, src, h, dst, y0, y1);
}

void buildLevelRows(const VgxParams& P, int l, const float* src, float* hi, int y0, int y1)
{
    withRowCode().level(P, l, src, hi, y0, y1);
}

} // namespace

void buildHighlightsCPU(const VgxParams& P, const float* src, std::vector<float>& hi, int threads)
{
    checkPyramidLayout(P);
    if (!indicesFitInt(P))
        throw std::invalid_argument(kFrameTooLargeText);
    if (P.hiLevels > 0 && src == nullptr)
        throw std::invalid_argument("highlight pyramid: no source image");
    const std::size_t texels = static_cast<std::size_t>(std::max(P.hiTotal, 1));
    // Every texel of a level is written below, so only what lies outside the levels needs
    // its zero: a pyramid array reused from frame to frame is not cleared in full each time.
    hi.resize(texels * 4);
    const std::vector<std::pair<std::size_t, std::size_t>> levels = levelRanges(P);
    std::size_t at = 0;
    bool overlap = false;
    for (const auto& [first, end] : levels) {
        overlap = overlap || first < at;
        if (first > at)
            std::fill(hi.begin() + static_cast<std::ptrdiff_t>(at * 4), hi.begin() + static_cast<std::ptrdiff_t>(first * 4), 0.0f);
        at = std::max(at, end);
    }
    std::fill(hi.begin() + static_cast<std::ptrdiff_t>(at * 4), hi.end(), 0.0f);

    for (int l = 0; l < P.hiLevels; ++l) {
        const int w = P.hiW[l];
        const int h = P.hiH[l];
        if (w < 1 || h < 1)
            continue;
        // Small levels cost less than starting threads; levels that share texels (only in a
        // hand-made block) keep the one-thread order in which each reads what it overwrites.
        const bool spread = !overlap && static_cast<long long>(w) * h >= kThreadedLevelTexels;
        if (spread)
            forEachRowBand(h, threads, [&](int first, int end) { buildLevelRows(P, l, src, hi.data(), first, end); });
        else
            buildLevelRows(P, l, src, hi.data(), 0, h);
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
    if (!indicesFitInt(P))
        throw std::invalid_argument(kFrameTooLargeText);
    renderRows(P, src, hi != nullptr ? hi : src, dst, y0, y1);
}

void useGenericRowCodeOnly(bool on)
{
    gGenericOnly.store(on, std::memory_order_relaxed);
}

} // namespace vgx
