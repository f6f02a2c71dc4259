// The CPU renderer's vector read of the highlight pyramid, and its vector highlight glow, against
// the kernel text's scalar forms.
// This file sees the kernel text as the renderer does (its host forms switched on), with every
// function of it local to the file, so the other tests keep the portable forms.
#define VGX_INLINE static inline
#define VGX_HOST_BATCH 1
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vgx_test;
using vgx::float2;
using vgx::float3;
using vgx::float4;

namespace {

bool sameOrBothNaN(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || sameBits(a, b);
}

// The kernel text's trilinear read: two scalar bilinear reads and their mix.
float4 scalarSample(float2 p, vgx::VgxHiPick k, const vgx::VgxParams& P, const float* hi)
{
    const float4 c = vgx::vgx_hi_bilinear(p, k.l0, P, hi);
    if (k.l1 == k.l0 || k.t == 0.0f)
        return c;
    return vgx::mix(c, vgx::vgx_hi_bilinear(p, k.l1, P, hi), k.t);
}

// Points inside, on and beyond every edge of the frame, far beyond it and not numbers at all,
// at every pair of neighbouring levels and one level alone, for light (nothing beyond the
// level) and diffusion (the edge texel): the same bits every time.
TEST(PyramidLanes, TheVectorReadGivesTheKernelTextsBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float2> points;
    for (float y = -0.8f; y <= 0.8f; y += 0.0625f)
        for (float x = -1.1f; x <= 1.1f; x += 0.0437f)
            points.push_back(float2(x, y));
    for (float v : {1e30f, -1e30f, inf, -inf, nan, 0.0f, -0.0f})
        for (float w : {0.3f, -0.51f, 1e30f, nan})
            points.push_back(float2(v, w)), points.push_back(float2(w, v));
    for (int filter : {29, 48}) {
        Frame f(61, 37);
        const vgx::VgxParams P = vgx::buildParams(settingsFor(filter), f.geom, 0.0);
        ASSERT_GT(P.hiLevels, 2);
        std::vector<float> hi;
        vgx::buildHighlightsCPU(P, f.src.data(), hi);
        for (int l0 = 0; l0 < P.hiLevels; ++l0)
            for (int l1 : {l0, l0 + 1 < P.hiLevels ? l0 + 1 : l0})
                for (float t : {0.0f, 0.3f, 0.999f}) {
                    vgx::VgxHiPick k;
                    k.l0 = l0;
                    k.l1 = l1;
                    k.t = t;
                    k = vgx::vgx_hi_pick_lanes(k, P);
                    for (const float2& p : points) {
                        const vgx::vgx_lanes a = vgx::vgx_hi_sample_lanes(p, k, P, hi.data());
                        const float4 b = scalarSample(p, k, P, hi.data());
                        EXPECT_TRUE(sameOrBothNaN(a[0], b.x) && sameOrBothNaN(a[1], b.y) && sameOrBothNaN(a[2], b.z) &&
                                    sameOrBothNaN(a[3], b.w))
                            << "filter " << filter << ", levels " << l0 << " " << l1 << ", t " << t << ", point "
                            << p.x << " " << p.y;
                    }
                }
    }
}

// Colours below, at and above the knee and display white, HDR, negative channels, signed zeros,
// infinities and NaNs, three at a time with thresholds across their range: the vector glow of
// every triple has the bits of three scalar extracts, weighted and summed.
TEST(PyramidLanes, TheVectorGlowGivesTheKernelTextsBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values = {0.0f, -0.0f, 0.2f, 0.5f, 0.84f, 0.85f, 0.99f, 1.0f, 1.0001f, 2.5f,
                                       40.0f, 1e30f, -0.3f, -1e30f, inf, -inf, nan};
    std::vector<float3> colours;
    for (std::size_t i = 0; i < values.size(); ++i)
        colours.push_back(float3(values[i], values[(i * 7 + 3) % values.size()], values[(i * 5 + 11) % values.size()]));
    for (float v : {0.9f, 1.6f, 12.0f})
        colours.push_back(float3(v, v, v));
    for (float T : {0.0f, 0.35f, 0.85f, 0.99f, 1.0f, 1.5f}) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const float3 a = colours[i];
            const float3 b = colours[(i + 1) % colours.size()];
            const float3 c = colours[(i * 3 + 2) % colours.size()];
            const float3 lanes = vgx::vgx_hi_glow3_lanes(a, b, c, T, 0.45f, 0.35f, 0.25f);
            const float3 scalar = vgx::vgx_hi_extract(a, T) * 0.45f + vgx::vgx_hi_extract(b, T) * 0.35f +
                                  vgx::vgx_hi_extract(c, T) * 0.25f;
            EXPECT_TRUE(sameOrBothNaN(lanes.x, scalar.x) && sameOrBothNaN(lanes.y, scalar.y) &&
                        sameOrBothNaN(lanes.z, scalar.z))
                << "threshold " << T << ", colours " << i << " " << (i + 1) % colours.size() << " "
                << (i * 3 + 2) % colours.size();
        }
    }
}

} // namespace
