// The highlight pyramid: which filters need it, and what its texels hold.

#include "render_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vgx_test;
using vgx::float2;
using vgx::float3;
using vgx::float4;

namespace {

TEST(Highlights, UsedByTheLightAndDiffusionFiltersOnly)
{
    for (int mode : {29, 33, 37, 41, 47, 49, 60})
        EXPECT_TRUE(vgx::usesHighlights(mode)) << mode;
    for (int mode : {0, 17, 28, 38, 40, 42, 46, -1})
        EXPECT_FALSE(vgx::usesHighlights(mode)) << mode;
}

TEST(Highlights, NoLevelsLeaveFourZeros)
{
    Frame f(16, 8);
    const vgx::VgxParams P = vgx::buildParams(settingsFor(0), f.geom, 0.0);
    ASSERT_EQ(P.hiLevels, 0);
    std::vector<float> hi(100, 7.0f);
    vgx::buildHighlightsCPU(P, f.src.data(), hi);
    EXPECT_EQ(hi, std::vector<float>(4, 0.0f));
}

// One frame of 40 x 24 with a black source that covers only part of it and one bright pixel.
struct PyramidFrame : Frame {
    PyramidFrame() : Frame(40, 24)
    {
        geom.srcX1 = x1 + 8;
        geom.srcY1 = y1 + 4;
        geom.srcW = 24;
        geom.srcH = 16;
        geom.srcRow = 24 * 4;
        src.assign(24 * 16 * 4, 0.0f);
        for (std::size_t i = 3; i < src.size(); i += 4)
            src[i] = 1.0f;
    }
    void setSource(int x, int y, float r, float g, float b)
    {
        float* px = src.data() + static_cast<std::size_t>(y - geom.srcY1) * geom.srcRow + static_cast<std::size_t>(x - geom.srcX1) * 4;
        px[0] = r;
        px[1] = g;
        px[2] = b;
    }
};

float4 texel(const vgx::VgxParams& P, const std::vector<float>& hi, int l, int x, int y)
{
    const float* t = hi.data() + static_cast<std::size_t>(P.hiOff[l] + y * P.hiW[l] + x) * 4;
    return float4(t[0], t[1], t[2], t[3]);
}

// A light filter keeps the maximum: a single bright pixel gives the same texel at every level
// above it, so a small light draws as strong a streak as a large one.
TEST(Highlights, LightKeepsOneBrightPixelAtEveryLevel)
{
    PyramidFrame f;
    const int bx = f.x1 + 21, by = f.y1 + 13;
    f.setSource(bx, by, 3.0f, 2.0f, 1.0f);
    const vgx::VgxParams P = vgx::buildParams(settingsFor(29), f.geom, 0.0);
    ASSERT_EQ(P.hiSource, 1);
    ASSERT_GE(P.hiLevels, 2);
    std::vector<float> hi;
    vgx::buildHighlightsCPU(P, f.src.data(), hi);
    ASSERT_EQ(hi.size(), static_cast<std::size_t>(P.hiTotal) * 4);

    const float3 e = vgx::vgx_hi_extract(float3(3.0f, 2.0f, 1.0f), P.threshold);
    for (int l = 0; l < P.hiLevels; ++l) {
        const int span = 2 << l;
        const int tx = (bx - f.x1) / span, ty = (by - f.y1) / span;
        const float4 t = texel(P, hi, l, tx, ty);
        EXPECT_EQ(t.x, e.x) << "level " << l;
        EXPECT_EQ(t.y, e.y) << "level " << l;
        EXPECT_EQ(t.z, e.z) << "level " << l;
        EXPECT_EQ(t.w, 1.0f) << "level " << l;
    }
    // Frame areas without source pixels hold nothing, for alpha too.
    const float4 outside = texel(P, hi, 0, 0, 0);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.w, 0.0f);
}

// Diffusion averages the whole image; frame cells without source count as 0.
TEST(Highlights, DiffusionAveragesAndCountsMissingSourceAsZero)
{
    PyramidFrame f;
    for (int y = f.geom.srcY1; y < f.geom.srcY1 + f.geom.srcH; ++y)
        for (int x = f.geom.srcX1; x < f.geom.srcX1 + f.geom.srcW; ++x)
            f.setSource(x, y, 0.5f, static_cast<float>(x & 1), 0.25f);
    const vgx::VgxParams P = vgx::buildParams(settingsFor(48), f.geom, 0.0);
    ASSERT_EQ(P.hiSource, 2);
    std::vector<float> hi;
    vgx::buildHighlightsCPU(P, f.src.data(), hi);

    // Level 0 texel (4, 2) covers frame pixels 8..9 x 4..5: all inside the source.
    float4 t = texel(P, hi, 0, 4, 2);
    EXPECT_EQ(t.x, 0.5f);
    EXPECT_EQ(t.y, 0.5f);
    EXPECT_EQ(t.w, 1.0f);
    // Level 1 texel (1, 0) covers frame pixels 4..7 x 0..3: none inside the source.
    t = texel(P, hi, 1, 1, 0);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.w, 0.0f);
    // Level 1 texel (2, 1) covers frame pixels 8..11 x 4..7: all inside.
    t = texel(P, hi, 1, 2, 1);
    EXPECT_EQ(t.z, 0.25f);
    EXPECT_EQ(t.w, 1.0f);
    // Level 2 texel (1, 0) covers frame pixels 8..15 x 0..7: the upper half inside.
    t = texel(P, hi, 2, 1, 0);
    EXPECT_EQ(t.x, 0.25f);
    EXPECT_EQ(t.w, 0.5f);
}

// The builder writes only into the array it sized from hiTotal, so a block whose levels lie
// outside it is refused rather than written past the array's end.
TEST(Highlights, RefusesALayoutOutsideTheArray)
{
    PyramidFrame f;
    vgx::VgxParams P = vgx::buildParams(settingsFor(29), f.geom, 0.0);
    std::vector<float> hi;
    vgx::VgxParams bad = P;
    bad.hiTotal = P.hiTotal - 1;
    EXPECT_THROW(vgx::buildHighlightsCPU(bad, f.src.data(), hi), std::invalid_argument);
    bad = P;
    bad.hiOff[1] = -3;
    EXPECT_THROW(vgx::buildHighlightsCPU(bad, f.src.data(), hi), std::invalid_argument);
    bad = P;
    bad.hiLevels = VGX_HI_LEVELS + 1;
    EXPECT_THROW(vgx::buildHighlightsCPU(bad, f.src.data(), hi), std::invalid_argument);
    EXPECT_THROW(vgx::buildHighlightsCPU(P, nullptr, hi), std::invalid_argument);
}

// Pyramid reads: light sees nothing beyond the frame, diffusion the edge texel.
TEST(Highlights, ReadsBeyondTheFrame)
{
    PyramidFrame f;
    for (int y = f.geom.srcY1; y < f.geom.srcY1 + f.geom.srcH; ++y)
        for (int x = f.geom.srcX1; x < f.geom.srcX1 + f.geom.srcW; ++x)
            f.setSource(x, y, 2.0f, 2.0f, 2.0f);
    for (int filter : {29, 48}) {
        vgx::Settings s = settingsFor(filter);
        PyramidFrame g = f;
        g.geom.srcX1 = g.x1; // the source now covers the frame's full width
        g.geom.srcW = g.w;
        g.geom.srcRow = g.w * 4;
        g.src.assign(static_cast<std::size_t>(g.w) * 16 * 4, 2.0f);
        const vgx::VgxParams P = vgx::buildParams(s, g.geom, 0.0);
        std::vector<float> hi;
        vgx::buildHighlightsCPU(P, g.src.data(), hi);
        const float4 far = vgx::vgx_hi_sample(float2(5.0f, 0.0f), 0.5f, P, hi.data());
        const float4 edge = vgx::vgx_hi_bilinear(float2(0.83f, 0.0f), 0, P, hi.data());
        if (filter == 29) {
            EXPECT_EQ(far.x, 0.0f);
        } else {
            EXPECT_GT(far.x, 0.0f);
            EXPECT_EQ(far.x, vgx::vgx_hi_sample(float2(0.83f, 0.0f), 0.5f, P, hi.data()).x);
        }
        EXPECT_TRUE(std::isfinite(edge.x));
        // Positions no integer can hold still read a defined texel.
        const float4 wild = vgx::vgx_hi_sample1(float2(1e30f, -1e30f), 1e30f, 0.5f, P, hi.data());
        EXPECT_TRUE(std::isfinite(wild.x));
    }
}

TEST(Highlights, LevelOfAFootprint)
{
    vgx::VgxParams P;
    std::memset(&P, 0, sizeof P);
    P.frameH = 1080.0f;
    EXPECT_FLOAT_EQ(vgx::vgx_hi_lod(1.0f / 1080.0f, P), 0.0f); // 2 pixels or less: level 0
    EXPECT_FLOAT_EQ(vgx::vgx_hi_lod(4.0f / 1080.0f, P), 1.0f);
    EXPECT_FLOAT_EQ(vgx::vgx_hi_lod(64.0f / 1080.0f, P), 5.0f);
}

TEST(Highlights, ExtractMapsDisplayWhiteToFourFifths)
{
    for (float T : {0.25f, 0.5f, 0.85f, 0.98f}) {
        const float3 e = vgx::vgx_hi_extract(float3(1.0f, 1.0f, 1.0f), T);
        EXPECT_NEAR(e.x, 0.8f, 1e-5f) << T;
        const float3 dark = vgx::vgx_hi_extract(float3(0.99f * T, 0.99f * T, 0.99f * T), T);
        EXPECT_EQ(dark.y, 0.0f) << T;
    }
}

// The knee between the threshold and display white, the logarithmic term above 1, negative
// channels held at 0, and the floor of the knee's width near a threshold of 1.
TEST(Highlights, ExtractKneeAndHdrTerm)
{
    const struct {
        float3 c;
        float T;
        float3 expected;
    } cases[] = {
        {float3(0.75f, 0.75f, 0.75f), 0.5f, float3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f)}, // u = 0.5
        {float3(4.0f, 4.0f, 4.0f), 0.5f, float3(1.8f, 1.8f, 1.8f)},                         // (0.8 + 1) / 4
        {float3(0.0f, 2.0f, 0.0f), 0.5f, float3(0.0f, 1.4795992f, 0.0f)},
        {float3(2.0f, 0.0f, 0.0f), 0.5f, float3(0.0f, 0.0f, 0.0f)}, // luma 0.4252, below
        {float3(16.0f, 8.0f, -1.0f), 0.8f, float3(4.2232480f, 2.1116240f, 0.0f)},
        {float3(1.0f, 1.0f, 1.0f), 0.995f, float3(0.125f, 0.125f, 0.125f)}, // knee width 0.02
    };
    for (const auto& c : cases) {
        const float3 e = vgx::vgx_hi_extract(c.c, c.T);
        EXPECT_NEAR(c.expected.x, e.x, 2e-6f) << c.c.x << " " << c.T;
        EXPECT_NEAR(c.expected.y, e.y, 2e-6f) << c.c.y << " " << c.T;
        EXPECT_NEAR(c.expected.z, e.z, 2e-6f) << c.c.z << " " << c.T;
    }
}

} // namespace
