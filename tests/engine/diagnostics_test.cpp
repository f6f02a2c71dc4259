// The diagnostic views and the return to straight alpha at the end of the pixel pipeline.

#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using vgx::float2;
using vgx::float3;
using vgx::float4;

namespace {

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits4(float4 a, float4 b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w);
}

vgx::VgxParams diagBlock(int view, int mode)
{
    vgx::VgxParams P;
    std::memset(&P, 0, sizeof P);
    P.diag = view;
    P.mode = mode;
    P.frameW = 64.0f;
    P.frameH = 36.0f;
    return P;
}

// View 7 is read by machines: mode, coverage and region, each in its own channel.
TEST(Diagnostics, MachineReadableView)
{
    vgx::Optic o = vgx::vgx_optic();
    o.cov = 0.375f;
    struct Case {
        int mode, region;
        float red, blue;
    } cases[] = {
        {0, 1, 0.5f / 64.0f, 1.5f / 64.0f},
        {49, 0, 49.5f / 64.0f, 0.5f / 64.0f},
        {7, 64, 7.5f / 64.0f, 0.5f / 64.0f},   // 64 encodes like 0
        {12, 130, 12.5f / 64.0f, 2.5f / 64.0f},
        {3, -1, 3.5f / 64.0f, 63.5f / 64.0f},  // negative ids stay inside the channel
    };
    for (const Case& c : cases) {
        o.region = c.region;
        const float4 v = vgx::vgx_diagnostic(float2(0.1f, 0.1f), float4(0.3f), o, float2(0.0f, 0.0f), 0.0f,
                                             diagBlock(7, c.mode));
        EXPECT_EQ(v.x, c.red) << "mode " << c.mode;
        EXPECT_EQ(v.y, 0.375f);
        EXPECT_EQ(v.z, c.blue) << "region " << c.region;
        EXPECT_EQ(v.w, 1.0f);
    }
}

TEST(Diagnostics, CoverageAndRegionViews)
{
    vgx::Optic o = vgx::vgx_optic();
    o.cov = 0.25f;
    o.covGlass = 1.0f; // a clear opening removed three quarters
    float4 v = vgx::vgx_diagnostic(float2(0.0f, 0.0f), float4(0.0f), o, float2(0.0f, 0.0f), 0.0f, diagBlock(2, 0));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.25f);
    EXPECT_EQ(v.z, 0.25f);
    o.covGlass = -1.0f; // same as cov: grey
    v = vgx::vgx_diagnostic(float2(0.0f, 0.0f), float4(0.0f), o, float2(0.0f, 0.0f), 0.0f, diagBlock(2, 0));
    EXPECT_EQ(v.x, 0.25f);

    o.cov = 0.02f; // regions show black at 0.02 coverage or less
    v = vgx::vgx_diagnostic(float2(0.0f, 0.0f), float4(1.0f), o, float2(0.0f, 0.0f), 0.0f, diagBlock(4, 0));
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);

    o.cov = 1.0f;
    o.streakW = 0.5f;
    o.wB = 0.25f;
    o.g2W = 3.0f;
    v = vgx::vgx_diagnostic(float2(0.0f, 0.0f), float4(0.0f), o, float2(0.0f, 0.0f), 0.0f, diagBlock(6, 0));
    EXPECT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 0.25f);
    EXPECT_EQ(v.z, 1.0f);

    v = vgx::vgx_diagnostic(float2(0.0f, 0.0f), float4(0.0f), o, float2(0.0f, 0.0f), 0.01f, diagBlock(5, 0));
    EXPECT_EQ(v.x, 0.5f);
}

TEST(Diagnostics, SevenSegmentDigits)
{
    // Points inside each segment: top, upper right, lower right, bottom, lower left, upper left,
    // middle.
    const float2 seg[7] = {float2(0.5f, 1.95f), float2(0.95f, 1.5f), float2(0.95f, 0.5f), float2(0.5f, 0.05f),
                           float2(0.05f, 0.5f), float2(0.05f, 1.5f), float2(0.5f, 1.0f)};
    const int bits[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    for (int d = 0; d < 10; ++d)
        for (int s = 0; s < 7; ++s)
            EXPECT_EQ(vgx::vgx_digit(d, seg[s]), (bits[d] >> s) & 1 ? 1.0f : 0.0f) << "digit " << d << " segment " << s;
    EXPECT_EQ(vgx::vgx_digit(8, float2(0.5f, 0.5f)), 0.0f); // the hole of the lower loop
    EXPECT_EQ(vgx::vgx_digit(8, float2(0.5f, 2.0f)), 0.0f); // comparisons are strict
}

// View 1 prints the mode number, two digits, in yellow on a black box near the top left.
TEST(Diagnostics, ModeLabel)
{
    const vgx::VgxParams P = diagBlock(1, 7);
    const float aspect = P.frameW / P.frameH;
    auto at = [&](float qx, float qy) {
        const float2 p((qx * 0.05f) - 0.5f * aspect + 0.03f, qy * 0.05f + 0.5f - 0.15f);
        vgx::Optic o = vgx::vgx_optic();
        return vgx::vgx_diagnostic(p, float4(1.0f), o, float2(0.0f, 0.0f), 0.0f, P);
    };
    // Leading 0: its upper-left segment is lit.
    float4 v = at(0.05f, 1.5f);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.9f, 1e-6f);
    EXPECT_NEAR(v.z, 0.2f, 1e-6f);
    // 7 has no upper-left segment; inside the box that is black.
    v = at(1.3f + 0.05f, 1.5f);
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    // 7's upper right segment is lit.
    v = at(1.3f + 0.95f, 1.5f);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    // Outside the box: the dimmed source, 0.5 of its luma.
    v = at(5.0f, 1.0f);
    EXPECT_NEAR(v.x, 0.5f, 1e-6f);
    EXPECT_EQ(v.w, 1.0f);
}

// Light added over a nearly transparent straight-alpha pixel: the straight colour stays
// bounded (the alpha carries what it cannot), and the premultiplied colour is kept exactly.
TEST(Shading, ReturnToStraightAlphaCannotExplode)
{
    struct Case {
        float4 premul;
    } cases[] = {
        {float4(0.5f, 0.2f, 0.1f, 1e-5f)},   // light over a nearly transparent pixel
        {float4(3e38f, 1.0f, 0.0f, 2e-6f)},  // would overflow to infinity
        {float4(0.0f, 0.0f, 0.0f, 0.0f)},    // nothing at all
        {float4(0.9f, 0.1f, 0.3f, 1e-7f)},   // at or below 1e-6 alpha before the lift
        {float4(-2.0f, 0.5f, 0.5f, 1e-4f)},
    };
    for (const Case& c : cases) {
        const float4 s = vgx::vgx_unpremultiply(c.premul);
        for (float v : {s.x, s.y, s.z, s.w})
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_LE(std::fabs(s.x), 1024.0f + std::fabs(c.premul.x));
        EXPECT_LE(s.w, 1.0f);
        if (s.w > 1e-6f) {
            EXPECT_NEAR(s.x * s.w, c.premul.x, 1e-6f * (1.0f + std::fabs(c.premul.x)));
            EXPECT_NEAR(s.y * s.w, c.premul.y, 1e-6f * (1.0f + std::fabs(c.premul.y)));
        }
    }
    // Inside the normal range the division is the plain one, bit for bit.
    const float4 normal(0.3f, 0.2f, 0.9f, 0.45f);
    const float4 s = vgx::vgx_unpremultiply(normal);
    EXPECT_TRUE(sameBits4(s, float4(0.3f / 0.45f, 0.2f / 0.45f, 0.9f / 0.45f, 0.45f)));
    const float4 hdr(40.0f, 2.0f, 0.5f, 0.5f);
    EXPECT_TRUE(sameBits4(vgx::vgx_unpremultiply(hdr), float4(80.0f, 4.0f, 1.0f, 0.5f)));
}

} // namespace
