// The pixel pipeline's own arithmetic, pinned with numbers worked out by hand: where the
// sampling vectors send a pixel (magnification, strength, tilt shift, glass rotation), the
// glass photometrics, the blend by coverage, the preserved centre and the clear zone, and the
// tap weights of a streak. Every GPU path runs this same text, so a slip here would agree with
// itself everywhere; only fixed numbers catch it.

#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vgx;

namespace {

constexpr int kSide = 16;

// A 16 x 16 frame at the origin, fully covered by the source, with a glass that does not
// refract by itself (the light-filter cover without its pyramid: off, streak, soft and the
// secondary image all 0), so only the pipeline moves the image. The glass (radius 1 frame
// unit, so glass-local units are frame units) is centred on the centre of pixel (8, 8) and
// covers the whole frame.
VgxParams pipelineBlock()
{
    VgxParams P;
    std::memset(&P, 0, sizeof P);
    P.srcW = kSide;
    P.srcH = kSide;
    P.srcRow = kSide * 4;
    P.frameW = static_cast<float>(kSide);
    P.frameH = static_cast<float>(kSide);
    P.mode = VGX_STREAK_NEUTRAL;
    P.taps = 4;
    P.spectral = 3;
    P.cx = 0.5f / static_cast<float>(kSide);
    P.cy = 0.5f / static_cast<float>(kSide);
    P.radius = 1.0f;
    P.edgeSoft = 0.01f;
    P.strength = 1.0f;
    P.magnify = 1.0f;
    P.chroma = 0.048f;
    P.softness = 1.0f;
    P.tintR = 1.0f;
    P.tintG = 1.0f;
    P.tintB = 1.0f;
    P.saturation = 1.0f;
    P.mix = 1.0f;
    return P;
}

// Pixel (i, j) holds red = i and green = j, so a bilinear read names the pixel-centre
// position it was taken at.
std::vector<float> rampImage()
{
    std::vector<float> img(static_cast<std::size_t>(kSide * kSide * 4));
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            float* px = &img[static_cast<std::size_t>(j * kSide + i) * 4];
            px[0] = static_cast<float>(i);
            px[1] = static_cast<float>(j);
            px[2] = 0.5f;
            px[3] = 1.0f;
        }
    return img;
}

std::vector<float> flatImage(float r, float g, float b, float a)
{
    std::vector<float> img(static_cast<std::size_t>(kSide * kSide * 4));
    for (std::size_t i = 0; i < img.size(); i += 4) {
        img[i] = r;
        img[i + 1] = g;
        img[i + 2] = b;
        img[i + 3] = a;
    }
    return img;
}

// The image point a pixel shows is seen at p - off: off = rot((u (1 - 1/magnify) + tilt shift)
// strength, rot) R, the tilt shift being (sin tiltY, sin tiltX) 0.10.
TEST(PixelPipeline, SamplingVectorsMoveThePixelWhereTheyShould)
{
    const float sinHalf = 0.52359878f; // sin = 0.5
    const struct {
        const char* name;
        int px, py;
        float magnify, strength, rot, tiltX, tiltY;
        float red, green; // the pixel-centre position the pixel shows
    } cases[] = {
        {"no glass power", 12, 5, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 12.0f, 5.0f},
        // 4 pixels right of the centre, magnified 2x: the scene 2 pixels right of it.
        {"magnify 2", 12, 8, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 10.0f, 8.0f},
        {"magnify 2 below", 8, 4, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 8.0f, 6.0f},
        {"magnify 4", 12, 8, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 9.0f, 8.0f},
        {"half strength", 12, 8, 2.0f, 0.5f, 0.0f, 0.0f, 0.0f, 11.0f, 8.0f},
        // Magnification is about the glass centre whatever the glass rotation.
        {"magnify 2 turned", 12, 8, 2.0f, 1.0f, 1.5707964f, 0.0f, 0.0f, 10.0f, 8.0f},
        // A tilted plate shifts the image by 0.10 R sin(tilt) frame units: 0.8 pixels here,
        // along the glass axes, which turn with the glass.
        {"tiltY", 8, 8, 1.0f, 1.0f, 0.0f, 0.0f, sinHalf, 7.2f, 8.0f},
        {"tiltX", 8, 8, 1.0f, 1.0f, 0.0f, sinHalf, 0.0f, 8.0f, 7.2f},
        {"tiltY turned", 8, 8, 1.0f, 1.0f, 1.5707964f, 0.0f, sinHalf, 8.0f, 7.2f},
        {"tiltY half strength", 8, 8, 1.0f, 0.5f, 0.0f, 0.0f, sinHalf, 7.6f, 8.0f},
    };
    const std::vector<float> img = rampImage();
    for (const auto& c : cases) {
        VgxParams P = pipelineBlock();
        P.magnify = c.magnify;
        P.strength = c.strength;
        P.rot = c.rot;
        P.tiltX = c.tiltX;
        P.tiltY = c.tiltY;
        const float4 r = vgx_shade(c.px, c.py, 0.5f, 0.5f, P, img.data(), img.data(), 1);
        EXPECT_NEAR(c.red, r.x, 2e-4f) << c.name;
        EXPECT_NEAR(c.green, r.y, 2e-4f) << c.name;
        EXPECT_NEAR(0.5f, r.z, 1e-6f) << c.name;
        EXPECT_NEAR(1.0f, r.w, 1e-6f) << c.name;
    }
}

// Tint, then exposure in stops, then saturation about the Rec. 709 luma; the result is blended
// with the source by mix times coverage, and a straight source is returned straight.
TEST(PixelPipeline, PhotometricsAndTheBlendByCoverage)
{
    // Source (0.5, 0.25, 0.125): luma 0.1063 + 0.1788 + 0.009025 = 0.294125.
    const struct {
        const char* name;
        float tint[3];
        float exposure, saturation, mix;
        float expected[3];
    } cases[] = {
        {"neutral", {1, 1, 1}, 0, 1, 1, {0.5f, 0.25f, 0.125f}},
        {"one stop up", {1, 1, 1}, 1, 1, 1, {1.0f, 0.5f, 0.25f}},
        {"two stops down", {1, 1, 1}, -2, 1, 1, {0.125f, 0.0625f, 0.03125f}},
        {"tint", {2, 1, 0.5f}, 0, 1, 1, {1.0f, 0.25f, 0.0625f}},
        {"grey", {1, 1, 1}, 0, 0, 1, {0.294125f, 0.294125f, 0.294125f}},
        {"double saturation", {1, 1, 1}, 0, 2, 1, {0.705875f, 0.205875f, -0.044125f}},
        // The tint is applied before the luma is taken.
        {"tinted grey", {2, 1, 0.5f}, 0, 0, 1, {0.3959125f, 0.3959125f, 0.3959125f}},
        {"half mix", {1, 1, 1}, 1, 1, 0.5f, {0.75f, 0.375f, 0.1875f}},
    };
    const std::vector<float> opaque = flatImage(0.5f, 0.25f, 0.125f, 1.0f);
    const std::vector<float> straight = flatImage(0.5f, 0.25f, 0.125f, 0.5f);
    for (const auto& c : cases) {
        VgxParams P = pipelineBlock();
        P.tintR = c.tint[0];
        P.tintG = c.tint[1];
        P.tintB = c.tint[2];
        P.exposure = c.exposure;
        P.saturation = c.saturation;
        P.mix = c.mix;
        const float4 r = vgx_shade(5, 9, 0.5f, 0.5f, P, opaque.data(), opaque.data(), 1);
        EXPECT_NEAR(c.expected[0], r.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.expected[1], r.y, 1e-5f) << c.name;
        EXPECT_NEAR(c.expected[2], r.z, 1e-5f) << c.name;
        EXPECT_NEAR(1.0f, r.w, 1e-6f) << c.name;

        // The same colour stored straight with alpha 0.5: worked on premultiplied, handed back
        // straight, so the colour comes out as for the opaque source and the alpha is kept.
        P.straightAlpha = 1;
        const float4 s = vgx_shade(5, 9, 0.5f, 0.5f, P, straight.data(), straight.data(), 1);
        EXPECT_NEAR(c.expected[0], s.x, 1e-5f) << c.name << " straight";
        EXPECT_NEAR(c.expected[1], s.y, 1e-5f) << c.name << " straight";
        EXPECT_NEAR(c.expected[2], s.z, 1e-5f) << c.name << " straight";
        EXPECT_NEAR(0.5f, s.w, 1e-6f) << c.name << " straight";
    }
}

// The preserved centre ramps the glass in from 0.05 to 0.40 frame units around the frame
// centre (a smoothstep); the clear zone cuts the glass around its own point in glass-local
// units, its width divided by the aspect.
TEST(PixelPipeline, PreservedCentreAndClearZoneWeights)
{
    const std::vector<float> img = flatImage(0.5f, 0.25f, 0.125f, 1.0f);
    // One stop up: full glass gives red 1.0, none 0.5, so red - 0.5 is 0.5 times the weight.
    const auto weight = [&](const VgxParams& P, int px, int py) {
        return (vgx_shade(px, py, 0.5f, 0.5f, P, img.data(), img.data(), 1).x - 0.5f) / 0.5f;
    };
    // Pixel centres at length(p) 0.0442, 0.1593, 0.2380, 0.2830, 0.3776 and 0.4075 frame units
    // from the frame centre.
    const struct {
        int px, py;
        float expected;
    } centre[] = {
        {8, 8, 0.0f}, {10, 8, 0.2318208f}, {11, 9, 0.5555816f}, {12, 8, 0.7393967f}, {13, 10, 0.9882313f}, {14, 8, 1.0f},
    };
    VgxParams P = pipelineBlock();
    P.exposure = 1.0f;
    P.preserveCenter = 1.0f;
    for (const auto& c : centre)
        EXPECT_NEAR(c.expected, weight(P, c.px, c.py), 1e-5f) << c.px << ", " << c.py;
    P.preserveCenter = 0.5f; // half of the glass is kept at the very centre
    EXPECT_NEAR(0.5f, weight(P, 8, 8), 1e-5f);

    // Clear zone of size 0.4, softness 0.1 (a ramp from 0.3 to 0.5), aspect 2, at glass-local
    // (0.25, 0): 4 pixels right of the glass centre.
    P = pipelineBlock();
    P.exposure = 1.0f;
    P.clearOn = 1.0f;
    P.clearSize = 0.4f;
    P.clearSoft = 0.1f;
    P.clearAspect = 2.0f;
    P.clearX = 0.25f;
    P.clearY = 0.0f;
    const struct {
        int px, py;
        float expected;
    } zone[] = {
        {12, 8, 0.0f},        // the zone's own point
        {4, 8, 0.0f},         // 0.5 left: 0.25 after the aspect, inside
        {0, 8, 0.3164063f},   // 0.75 left: 0.375
        {12, 14, 0.3164063f}, // 0.375 up
        {14, 13, 0.0245633f}, // (0.125, 0.3125): 0.3187
        {12, 15, 0.7680664f}, // 0.4375 up
        {12, 0, 1.0f},        // 0.5 down: the outer edge of the ramp
    };
    for (const auto& c : zone) {
        EXPECT_NEAR(c.expected, weight(P, c.px, c.py), 1e-5f) << c.px << ", " << c.py;
        if (c.expected == 0.0f) {
            const float4 r = vgx_shade(c.px, c.py, 0.5f, 0.5f, P, img.data(), img.data(), 1);
            EXPECT_EQ(0.5f, r.x);
            EXPECT_EQ(0.25f, r.y);
            EXPECT_EQ(0.125f, r.z);
            EXPECT_EQ(1.0f, r.w);
        }
    }
}

// A gather with a streak (here only a directional blur) triples its taps and weights tap i by
// 0.35 + 1.3 sp², sp = fract(0.6180339887 i + 0.31 + dither / taps), taps counted after the
// tripling; on the ramp the result names the weighted mean position along the streak.
TEST(PixelPipeline, StreakTapsAreTripledAndWeightedTowardTheFarEnd)
{
    const std::vector<float> img = rampImage();
    VgxParams P = pipelineBlock();
    const float2 p = float2(0.0f, 0.0f);       // pixel-centre position (7.5, 7.5)
    const float2 streak = float2(0.25f, 0.0f); // 4 pixels
    const struct {
        int taps;
        float dither;
        float meanSp; // sum of w sp / sum of w over the tripled taps
    } cases[] = {
        // taps 1 reads 3 taps at sp 0.31, 0.9280340, 0.5460680 with weights 0.4749300,
        // 1.4696206, 0.7376470; without the tripling the one tap would sit at sp 0.31.
        {1, 0.0f, 0.7135536f},
        // dither 0.75 over 3 taps adds 0.25: sp 0.56, 0.1780340, 0.7960680.
        {1, 0.75f, 0.6149696f},
        {2, 0.3f, 0.6990964f},
    };
    for (const auto& c : cases) {
        const float4 g = vgx_gather(p, float2(0.0f, 0.0f), streak, 0.0f, 0.0f, c.taps, P, img.data(), c.dither);
        EXPECT_NEAR(7.5f - 4.0f * c.meanSp, g.x, 2e-5f) << c.taps << " taps, dither " << c.dither;
        EXPECT_NEAR(7.5f, g.y, 1e-6f) << c.taps << " taps, dither " << c.dither;
    }

    // Colour weights are the tap weights alone when the gather does not disperse: chroma at
    // or below 0 gives one wavelength and reads exactly what chroma 0 reads.
    P.spectral = 8;
    const float4 none = vgx_gather(p, float2(0.05f, 0.1f), streak, 0.02f, 0.0f, 6, P, img.data(), 0.3f);
    const float4 negative = vgx_gather(p, float2(0.05f, 0.1f), streak, 0.02f, -0.4f, 6, P, img.data(), 0.3f);
    EXPECT_EQ(0, std::memcmp(&none, &negative, sizeof none));
}

} // namespace
