// Source sampling, edge modes and the multi-tap gathers of the kernel text.

#include "params.h"
#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vgx;

namespace {

// A hand-made block: an 8 x 4 frame at (10, 20) with a source that covers it, spectral tables
// as the host fills them.
VgxParams frameBlock(int spectral = 6)
{
    VgxParams P;
    std::memset(&P, 0, sizeof P);
    P.frameX1 = 10.0f;
    P.frameY1 = 20.0f;
    P.frameW = 8.0f;
    P.frameH = 4.0f;
    P.srcX1 = 10;
    P.srcY1 = 20;
    P.srcW = 8;
    P.srcH = 4;
    P.srcRow = 8 * 4;
    P.spectral = spectral;
    for (int k = 0; k < spectral; ++k) {
        const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(spectral);
        P.specK[k] = vgx_dispersion(t, 1.0f) - 1.0f;
        const float3 w = vgx_spectrum(t);
        P.specW[3 * k] = w.x;
        P.specW[3 * k + 1] = w.y;
        P.specW[3 * k + 2] = w.z;
    }
    return P;
}

// Source pixel (i, j) of the frame holds red = i, green = j: what a read returns names the
// pixel it came from.
std::vector<float> indexImage()
{
    std::vector<float> img(8 * 4 * 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i) {
            float* px = &img[static_cast<std::size_t>(j * 8 + i) * 4];
            px[0] = static_cast<float>(i);
            px[1] = static_cast<float>(j);
            px[2] = 0.5f;
            px[3] = 1.0f;
        }
    return img;
}

// The frame-unit point at the centre of frame pixel (i, j); i and j may lie beyond the frame.
float2 pixelCentre(const VgxParams& P, float i, float j)
{
    return float2((i + 0.5f - P.frameW * 0.5f) / P.frameH, (j + 0.5f - P.frameH * 0.5f) / P.frameH);
}

TEST(EdgeModes, FoldFrameCoordinates)
{
    struct Case {
        int mode;
        float v, expected;
    } cases[] = {
        {VGX_EDGE_MIRROR, -1.0f, 1.0f},      {VGX_EDGE_MIRROR, 3.0f, 3.0f},  {VGX_EDGE_MIRROR, 9.0f, 7.0f},
        {VGX_EDGE_MIRROR, 17.0f, 1.0f},      {VGX_EDGE_REPEAT, 9.0f, 1.0f},  {VGX_EDGE_REPEAT, -1.0f, 7.0f},
        {VGX_EDGE_REPEAT, 16.0f, 0.0f},      {VGX_EDGE_CLAMP, -3.0f, 0.0f},  {VGX_EDGE_CLAMP, 11.0f, 8.0f},
        {VGX_EDGE_TRANSPARENT, 11.0f, 8.0f}, {VGX_EDGE_CLAMP, 2.5f, 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(vgx_edge(c.v, 8.0f, c.mode), c.expected) << "mode " << c.mode << " v " << c.v;
}

// Beyond the frame each edge mode reads the pixel it defines: mirror the reflected one,
// repeat the one from the far side, clamp the edge pixel, transparent nothing.
TEST(EdgeModes, SampleReadsWhatTheModeDefines)
{
    const std::vector<float> img = indexImage();
    struct Case {
        int mode;
        float i, j;         // frame pixel sampled (its centre)
        float red, green;   // the pixel read
        bool transparent;
    } cases[] = {
        {VGX_EDGE_MIRROR, -1, 1, 0, 1, false},   {VGX_EDGE_MIRROR, -2, 1, 1, 1, false},
        {VGX_EDGE_MIRROR, 9, 5, 6, 2, false},    {VGX_EDGE_REPEAT, -1, 1, 7, 1, false},
        {VGX_EDGE_REPEAT, 9, 5, 1, 1, false},    {VGX_EDGE_CLAMP, -3, 1, 0, 1, false},
        {VGX_EDGE_CLAMP, 12, -4, 7, 0, false},   {VGX_EDGE_TRANSPARENT, -1, 1, 0, 0, true},
        {VGX_EDGE_TRANSPARENT, 3, 4.2f, 0, 0, true}, {VGX_EDGE_TRANSPARENT, 5, 2, 5, 2, false},
    };
    for (const Case& c : cases) {
        VgxParams P = frameBlock();
        P.edgeMode = c.mode;
        const float4 s = vgx_sample(pixelCentre(P, c.i, c.j), P, img.data());
        const char* what = "edge mode case";
        if (c.transparent) {
            EXPECT_EQ(s.x, 0.0f) << what << " " << c.mode;
            EXPECT_EQ(s.w, 0.0f) << what << " " << c.mode;
        } else {
            EXPECT_NEAR(s.x, c.red, 1e-4f) << what << " " << c.mode << " at " << c.i << ", " << c.j;
            EXPECT_NEAR(s.y, c.green, 1e-4f) << what << " " << c.mode << " at " << c.i << ", " << c.j;
            EXPECT_EQ(s.w, 1.0f);
        }
    }
}

// Edge modes fold in frame coordinates; the fetch then clamps to a smaller source rectangle.
TEST(Sampling, FetchClampsToTheSourceRectangleAndPremultiplies)
{
    std::vector<float> img = indexImage();
    VgxParams P = frameBlock();
    P.srcX1 = 12; // the source starts two columns into the frame
    P.srcW = 6;
    img[3] = 0.5f; // pixel (0, 0) of the source, straight alpha 0.5
    float4 c = vgx_fetch(0, 0, P, img.data());
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.w, 0.5f);
    P.straightAlpha = 1;
    c = vgx_fetch(3, -7, P, img.data());
    EXPECT_EQ(c.z, 0.25f);
    EXPECT_EQ(c.w, 0.5f);
    c = vgx_fetch(1000, 1000, P, img.data());
    EXPECT_EQ(c.x, 5.0f);
    EXPECT_EQ(c.y, 3.0f);
}

// A straight-alpha pixel with alpha 0 contributes black, whatever colour it stores.
TEST(Sampling, TransparentStraightPixelsAreBlack)
{
    std::vector<float> img(8 * 4 * 4, 0.0f);
    for (std::size_t i = 0; i < img.size(); i += 4) {
        img[i] = 3.0f;
        img[i + 1] = 2.0f;
    }
    VgxParams P = frameBlock();
    P.straightAlpha = 1;
    const float4 g = vgx_gather(float2(0.1f, 0.0f), float2(0.05f, 0.0f), float2(0.2f, 0.1f), 0.3f, 0.5f, 12, P,
                                img.data(), 0.3f);
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_EQ(g.y, 0.0f);
    EXPECT_EQ(g.w, 0.0f);
}

// A channel whose spectral weights sum to 0 comes out as 0, not as an invalid number.
TEST(Gathers, ChannelWithoutWeightIsZero)
{
    std::vector<float> img(8 * 4 * 4, 0.7f);
    VgxParams P = frameBlock(3);
    for (int k = 0; k < 3; ++k)
        P.specW[3 * k + 2] = 0.0f;
    const float4 g = vgx_gather(float2(0.0f, 0.0f), float2(0.0f, 0.0f), float2(0.0f, 0.0f), 0.1f, 0.5f, 6, P,
                                img.data(), 0.0f);
    EXPECT_EQ(g.z, 0.0f);
    EXPECT_NEAR(g.x, 0.7f, 1e-6f);
}

// On a flat image every gather must give back the flat colour: spectral weights, tap weights
// and offsets may only move and weight reads, never tint or darken them.
TEST(Gathers, FlatColourComesBackUnchanged)
{
    const float flat[4] = {0.8125f, 0.3f, 0.05f, 0.6f};
    std::vector<float> img(8 * 4 * 4);
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = flat[i % 4];
    const float chromas[] = {0.0f, 0.048f, 0.3f, 2.5f};
    const int edgeModes[] = {VGX_EDGE_CLAMP, VGX_EDGE_MIRROR, VGX_EDGE_REPEAT};
    for (int spectral : {3, 6, 8}) {
        for (int edge : edgeModes) {
            for (float chroma : chromas) {
                for (bool straight : {false, true}) {
                    VgxParams P = frameBlock(spectral);
                    P.edgeMode = edge;
                    P.straightAlpha = straight ? 1 : 0;
                    P.strength = 1.0f;
                    P.magnify = 1.0f;
                    P.distortion = 1.0f;
                    P.facets = 0.0f;
                    P.irregular = 0.3f;
                    P.seed = 3.0f;
                    const float k = straight ? flat[3] : 1.0f;
                    const float2 p = float2(0.3f, -0.2f);
                    const float4 results[] = {
                        vgx_gather(p, float2(0.4f, 0.1f), float2(0.0f, 0.0f), 0.2f, chroma, 12, P, img.data(), 0.4f),
                        vgx_gather(p, float2(-0.9f, 0.3f), float2(0.6f, -0.2f), 0.05f, chroma, 24, P, img.data(), 0.9f),
                        vgx_gather_arc(p, float2(0.1f, 0.0f), float2(0.2f, 0.2f), 1.2f, 0.02f, chroma, 48, P, img.data(), 0.1f),
                        vgx_gather_footprint(p, float2(0.3f, 0.5f), vgx_ripple_local(float2(0.3f, 0.5f), P, 32u), 0.2f, 0.01f, chroma, 36, P, img.data(), 0.8f, 0.7f),
                        vgx_sample(float2(2.7f, -1.9f), P, img.data()),
                    };
                    for (const float4& r : results) {
                        const float got[4] = {r.x, r.y, r.z, r.w};
                        for (int c = 0; c < 4; ++c) {
                            const float expected = c < 3 ? flat[c] * k : flat[3];
                            ASSERT_NEAR(got[c], expected, 2e-6f * expected)
                                << "spectral " << spectral << " edge " << edge << " chroma " << chroma << " straight "
                                << straight << " channel " << c;
                        }
                    }
                }
            }
        }
    }
}

// A malformed spectral count cannot index past the block's eight-entry tables or divide by 0.
TEST(Gathers, SpectralCountIsHeldInsideTheTables)
{
    std::vector<float> img(8 * 4 * 4, 0.5f);
    for (int spectral : {0, -4, 9, 1000}) {
        VgxParams P = frameBlock(8);
        P.spectral = spectral;
        const float4 g = vgx_gather(float2(0.0f, 0.0f), float2(0.1f, 0.0f), float2(0.0f, 0.0f), 0.1f, 0.3f, 24, P,
                                    img.data(), 0.0f);
        EXPECT_NEAR(g.x, 0.5f, 1e-6f) << spectral;
    }
}

TEST(SpectralCurves, MatchTheirDefiningPoints)
{
    EXPECT_FLOAT_EQ(vgx_dispersion(0.5f, 0.3f), 1.0f);       // 550 nm
    EXPECT_NEAR(vgx_dispersion(0.0f, 1.0f), 2.0f, 0.01f);   // about 1 + chroma at 400 nm
    EXPECT_NEAR(vgx_dispersion(1.0f, 1.0f), 0.57f, 0.01f);  // about 1 - 0.43 chroma at 700 nm
    const float3 green = vgx_spectrum(0.5f);                 // 550 nm
    EXPECT_GT(green.y, 0.99f);
    const float3 red = vgx_spectrum(205.0f / 300.0f);        // 605 nm
    EXPECT_NEAR(red.x, 1.0f, 1e-3f);
    EXPECT_LT(red.z, 0.01f);
}

// The host's tables and the kernel's curves are the same curves.
TEST(SpectralCurves, AgreeWithTheTablesOfTheParameterBlock)
{
    vgx::Settings s;
    for (int q = 0; q < 3; ++q) {
        s.quality = q;
        vgx::FrameGeom g{};
        g.frameW = 64;
        g.frameH = 36;
        const VgxParams P = vgx::buildParams(s, g, 0.0);
        for (int k = 0; k < P.spectral; ++k) {
            const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(P.spectral);
            EXPECT_NEAR(P.specK[k], vgx_dispersion(t, 1.0f) - 1.0f, 1e-6f);
            const float3 w = vgx_spectrum(t);
            EXPECT_NEAR(P.specW[3 * k], w.x, 1e-6f);
            EXPECT_NEAR(P.specW[3 * k + 1], w.y, 1e-6f);
            EXPECT_NEAR(P.specW[3 * k + 2], w.z, 1e-6f);
        }
    }
}

// The CPU renderer's vector blend against the kernel text's channel-by-channel one, on texels
// the synthetic pictures never hold (NaN, infinities, signed zeros, subnormals, huge values),
// for every set of texels left out, both alpha conventions and fractions at and between the
// ends: the same bits every time. A NaN only has to stay a NaN: which NaN an operation on two
// of them keeps is the compiler's choice (it may swap the operands of a sum), and unoptimised
// builds do choose differently.
bool sameOrBothNaN(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TexelBlend, TheVectorFormGivesTheKernelTextsBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.25f, -0.0f, 0.0f, 1.0f, nan, inf, -inf, 1e-40f, -3.5e38f, 0.7f, 2.0f, -0.5f,
                            0.125f, 1e30f, 0.0f, 0.9f};
    std::vector<float> img(16);
    std::memcpy(img.data(), values, sizeof values);
    // Texel orders that reuse and swap the four texels, as clamped edge reads do.
    const int orders[][4] = {{0, 4, 8, 12}, {12, 8, 4, 0}, {4, 4, 4, 4}, {0, 0, 8, 8}};
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.999999f, 1.0f};
    for (const auto& o : orders)
        for (int keep = 0; keep < 16; ++keep)
            for (int straight = 0; straight < 2; ++straight)
                for (const float tx : fractions)
                    for (const float ty : fractions) {
                        const float4 a = vgx_host_blend4(img.data(), o[0], o[1], o[2], o[3], keep, tx, ty, straight);
                        const float4 b = vgx_blend4_texels(img.data(), o[0], o[1], o[2], o[3], keep, tx, ty, straight);
                        EXPECT_TRUE(sameOrBothNaN(a.x, b.x) && sameOrBothNaN(a.y, b.y) && sameOrBothNaN(a.z, b.z) &&
                                    sameOrBothNaN(a.w, b.w))
                            << "texels " << o[0] << " " << o[1] << " " << o[2] << " " << o[3] << ", keep " << keep
                            << ", straight " << straight << ", tx " << tx << ", ty " << ty;
                    }
}

} // namespace
