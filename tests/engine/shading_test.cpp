// Pixel shading through the renderer: subsample averaging, diagnostic views over the whole
// frame, and light over nearly transparent straight-alpha pixels.

#include "render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vgx_test;
using vgx::float2;
using vgx::float3;
using vgx::float4;

namespace {

bool sameBits4(float4 a, float4 b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w);
}

// ss 0, 1 or negative shades once at the pixel centre; ss n averages n x n samples at
// ((i + 0.5) / n, (j + 0.5) / n), row j outer.
TEST(Shading, SubsampleAveraging)
{
    Frame f(24, 16);
    vgx::Settings s = settingsFor(5);
    s.scale = 60;
    Block b = blockFor(s, f);
    vgx::VgxParams& P = b.P;
    const float* src = f.src.data();
    for (int px : {f.x1 + 3, f.x1 + 12}) {
        const int py = f.y1 + 8;
        const float4 centre = vgx::vgx_shade(px, py, 0.5f, 0.5f, P, src, src, 1);
        for (int ss : {0, 1, -2}) {
            P.ss = ss;
            EXPECT_TRUE(sameBits4(vgx::vgx_shade_px(px, py, P, src, src, 1), centre)) << "ss " << ss;
        }
        for (int n : {2, 3}) {
            P.ss = n;
            float4 sum(0.0f);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    sum = sum + vgx::vgx_shade(px, py, (static_cast<float>(i) + 0.5f) / static_cast<float>(n),
                                               (static_cast<float>(j) + 0.5f) / static_cast<float>(n), P, src, src, 1);
            const float4 mean = sum * (1.0f / (static_cast<float>(n) * static_cast<float>(n)));
            EXPECT_TRUE(sameBits4(vgx::vgx_shade_px(px, py, P, src, src, 1), mean)) << "ss " << n;
        }
        P.ss = 0;
    }
    // ss 2 takes its samples at 0.25 and 0.75.
    P.ss = 2;
    const int px = f.x1 + 12, py = f.y1 + 8;
    const float4 quarter = (vgx::vgx_shade(px, py, 0.25f, 0.25f, P, src, src, 1) +
                            vgx::vgx_shade(px, py, 0.75f, 0.25f, P, src, src, 1) +
                            vgx::vgx_shade(px, py, 0.25f, 0.75f, P, src, src, 1) +
                            vgx::vgx_shade(px, py, 0.75f, 0.75f, P, src, src, 1)) * 0.25f;
    EXPECT_TRUE(sameBits4(vgx::vgx_shade_px(px, py, P, src, src, 1), quarter));
}

// With a diagnostic view on, every pixel is opaque, outside the glass too; mix 0 still wins.
TEST(Diagnostics, ViewsCoverTheWholeFrame)
{
    for (int view = 1; view <= 7; ++view) {
        Frame f(20, 12);
        vgx::Settings s = settingsFor(2);
        s.scale = 30;
        s.diagnostic = view;
        renderWhole(blockFor(s, f), f);
        for (int y = f.y1; y < f.y1 + f.h; ++y)
            for (int x = f.x1; x < f.x1 + f.w; ++x)
                ASSERT_EQ(f.dstPx(x, y)[3], 1.0f) << "view " << view;
        s.mix = 0;
        f.clearDst();
        renderWhole(blockFor(s, f), f);
        EXPECT_TRUE(sameBits(f.dstPx(f.x1 + 4, f.y1 + 4)[0], f.srcPx(f.x1 + 4, f.y1 + 4)[0]));
    }
}

// The same through the whole pipeline: bloom over a straight-alpha frame whose alpha is
// nearly 0 everywhere.
TEST(Shading, BloomOverNearlyTransparentPixelsStaysFinite)
{
    for (int filter : {0, 5, 14, 29, 33, 47}) {
        // Opaque on the left, nearly transparent on the right: light and bloom from the bright
        // spots spill over onto pixels whose alpha cannot carry them.
        Frame f(24, 16);
        f.geom.straightAlpha = true;
        for (std::size_t i = 3; i < f.src.size(); i += 4)
            f.src[i] = (i / 4) % 24 < 12 ? 1.0f : 2e-6f;
        vgx::Settings s = settingsFor(filter);
        s.bloom = 100;
        s.diffusion = 10;
        renderWhole(blockFor(s, f), f);
        for (int y = f.y1; y < f.y1 + f.h; ++y)
            for (int x = f.x1; x < f.x1 + f.w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float v = f.dstPx(x, y)[c];
                    ASSERT_TRUE(std::isfinite(v)) << "filter " << filter;
                    ASSERT_LE(std::fabs(v), 1100.0f) << "filter " << filter;
                }
    }
}

} // namespace
