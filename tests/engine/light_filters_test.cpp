// The light and diffusion filters of the kernel text on highlight pyramids whose
// texels the tests set themselves.
#include "optics_fixture.h"

#include <gtest/gtest.h>

using namespace optics_test;

namespace {

const int kLightModes[] = {VGX_STREAK_NEUTRAL, VGX_STREAK_AMBER, VGX_STREAK_BLUE, VGX_STREAK_SPECTRUM,
                           VGX_STAR_4,         VGX_STAR_6,       VGX_STAR_8,      VGX_RIBBON_CLEAR,
                           VGX_RIBBON_AMBER,   VGX_DIFFRACTION};
const int kDiffusionModes[] = {VGX_DIFFUSION_CLEAR, VGX_DIFFUSION_SOFT, VGX_DIFFUSION_BLACK};

float3 rgb(float4 c) { return float3(c.x, c.y, c.z); }

// The light a filter adds at p over a black pixel.
float3 lightAt(const VgxParams& P, const Pyramid& pyr, float2 p, float dither = 0.5f)
{
    return rgb(vgx_light(p, float4(0.0f, 0.0f, 0.0f, 1.0f), P, pyr.data(), dither));
}

float lum(float3 c) { return vgx_lum3(c); }

} // namespace

TEST(LightColour, SpectrumHuesAreNormalisedToTheirBrightestChannel)
{
    for (int i = 0; i <= 20; ++i) {
        float3 c = vgx_spec_rgb(float(i) / 20.0f);
        EXPECT_FLOAT_EQ(1.0f, std::fmax(c.x, std::fmax(c.y, c.z))) << i;
    }
    // Short wavelengths are blue, long ones red.
    EXPECT_EQ(1.0f, vgx_spec_rgb(0.15f).z);
    EXPECT_EQ(1.0f, vgx_spec_rgb(0.7f).x);
}

TEST(LightColour, TintKeepsTheLuma)
{
    const float3 c(0.9f, 0.7f, 0.5f);
    const float3 amber(1.0f, 0.58f, 0.24f);
    EXPECT_EQ(c.x, vgx_tinted(c, amber, 0.0f).x);
    for (float amount : {0.3f, 0.85f, 1.0f}) EXPECT_NEAR(lum(c), lum(vgx_tinted(c, amber, amount)), 1e-6f);
    float3 full = vgx_tinted(c, amber, 1.0f);
    EXPECT_NEAR(amber.y / amber.x, full.y / full.x, 1e-6f);
    EXPECT_NEAR(amber.z / amber.x, full.z / full.x, 1e-6f);
    // A black tint does not divide by zero.
    EXPECT_TRUE(finite(vgx_tinted(c, float3(0.0f, 0.0f, 0.0f), 0.5f)));
}

TEST(LightFilters, LeaveTheImageUnchangedAtGhostZero)
{
    const float4 col(0.3f, 0.6f, 0.9f, 0.75f);
    for (int mode : kLightModes) {
        VgxParams P = defaultParams(mode);
        Pyramid pyr(P, 1);
        pyr.set(60, 30, float4(4.0f, 3.0f, 2.0f, 1.0f));
        pyr.set(61, 30, float4(4.0f, 3.0f, 2.0f, 1.0f));
        pyr.finish();
        // A point that does receive light: on the first grating order, else along the axis.
        const float2 p = mode == VGX_DIFFRACTION ? pyr.centreOf(60, 30) + float2(0.10f, 0.0f) : pyr.centreOf(64, 30);
        ASSERT_GT(lum(lightAt(P, pyr, p)), 0.0f) << mode;
        P.ghost = 0.0f;
        float4 out = vgx_light(p, col, P, pyr.data(), 0.5f);
        EXPECT_EQ(col.x, out.x) << mode;
        EXPECT_EQ(col.y, out.y) << mode;
        EXPECT_EQ(col.z, out.z) << mode;
        EXPECT_EQ(col.w, out.w) << mode;
    }
    for (int mode : kDiffusionModes) {
        VgxParams P = defaultParams(mode);
        Pyramid pyr(P, 2);
        pyr.fill(float4(0.8f, 0.8f, 0.8f, 1.0f));
        pyr.set(10, 10, float4(6.0f, 5.0f, 4.0f, 1.0f));
        pyr.finish();
        P.ghost = 0.0f;
        for (float2 p : {pyr.centreOf(10, 10), pyr.centreOf(40, 20)}) {
            float4 out = vgx_diffuse(p, col, P, vgx_block_values(P), pyr.data());
            EXPECT_EQ(col.x, out.x) << mode;
            EXPECT_EQ(col.y, out.y) << mode;
            EXPECT_EQ(col.z, out.z) << mode;
            EXPECT_EQ(col.w, out.w) << mode;
        }
    }
}

TEST(LightFilters, AddLightInProportionToGhostAndKeepAlpha)
{
    for (int mode : kLightModes) {
        VgxParams P = defaultParams(mode);
        Pyramid pyr(P, 1);
        pyr.set(60, 30, float4(2.0f, 2.0f, 2.0f, 1.0f));
        pyr.finish();
        const float2 p = pyr.centreOf(63, 30);
        const float4 col(0.1f, 0.2f, 0.3f, 0.5f);
        P.ghost = 1.0f;
        float4 one = vgx_light(p, col, P, pyr.data(), 0.5f);
        P.ghost = 2.0f;
        float4 two = vgx_light(p, col, P, pyr.data(), 0.5f);
        EXPECT_EQ(0.5f, one.w);
        EXPECT_GE(one.x, col.x);
        EXPECT_GE(one.y, col.y);
        EXPECT_GE(one.z, col.z);
        EXPECT_NEAR(2.0f * (one.y - col.y), two.y - col.y, 1e-5f) << mode;
    }
}

// On a uniform highlight field every line sample reads the same texel value, so the
// light is that value times the strongest falloff weight among the samples: the
// streak and ribbon samples nearest the pixel sit at |s| = 1/K when the dither is 0.5.
TEST(LightFilters, StreakAndRibbonGainsAndTints)
{
    const float E = 1.5f;
    const struct {
        int mode;
        float fall, gain;
        float3 tint;
        float amount;
    } cases[] = {
        {VGX_STREAK_NEUTRAL, 2.2f, 0.8f, float3(1.0f, 1.0f, 1.0f), 0.0f},
        {VGX_STREAK_AMBER, 2.2f, 0.8f, float3(1.0f, 0.58f, 0.24f), 0.85f},
        {VGX_STREAK_BLUE, 2.2f, 0.8f, float3(0.30f, 0.58f, 1.0f), 0.85f},
        {VGX_RIBBON_CLEAR, 1.8f, 0.7f, float3(1.0f, 1.0f, 1.0f), 0.0f},
        {VGX_RIBBON_AMBER, 1.8f, 0.7f, float3(1.0f, 0.55f, 0.22f), 0.8f},
    };
    for (const auto& c : cases) {
        VgxParams P = defaultParams(c.mode);
        Pyramid pyr(P, 1);
        pyr.fill(float4(E, E, E, 1.0f));
        pyr.finish();
        const float K = 3.0f * float(P.taps);
        float3 grey = float3(E, E, E) * std::exp(-c.fall / K);
        float3 expected = vgx_tinted(grey, c.tint, c.amount) * c.gain;
        float3 got = lightAt(P, pyr, pyr.centreOf(64, 32));
        EXPECT_NEAR(expected.x, got.x, 1e-5f) << c.mode;
        EXPECT_NEAR(expected.y, got.y, 1e-5f) << c.mode;
        EXPECT_NEAR(expected.z, got.z, 1e-5f) << c.mode;
    }
}

TEST(LightFilters, StarburstGainAndTheHoleAtTheSource)
{
    const float E = 1.0f;
    VgxParams P = defaultParams(VGX_STAR_4);
    Pyramid pyr(P, 1);
    pyr.fill(float4(E, E, E, 1.0f));
    pyr.finish();
    // Star samples at |s| = (2j + 1) / K, K = 2 taps; the weight is the falloff times
    // the hole ramp, strongest a little away from the source.
    const int K = 2 * P.taps;
    float best = 0.0f;
    for (int j = 0; j < K / 2; ++j) {
        float as = float(2 * j + 1) / float(K);
        best = std::fmax(best, std::exp(-2.6f * as) * smoothstep(0.0f, 0.3f + 1e-4f, as));
    }
    float3 got = lightAt(P, pyr, pyr.centreOf(64, 32));
    EXPECT_NEAR(0.9f * best * E, got.x, 1e-5f);
    EXPECT_EQ(got.x, got.z); // neutral rays at the default chroma
    P.chroma = 0.048f * 3.0f;
    got = lightAt(P, pyr, pyr.centreOf(64, 32));
    EXPECT_NE(got.x, got.z); // spectral rays above it
}

TEST(LightFilters, StreaksRunAlongTheGlassAxis)
{
    VgxParams P = defaultParams(VGX_STREAK_NEUTRAL);
    Pyramid pyr(P, 1);
    pyr.set(60, 30, float4(3.0f, 3.0f, 3.0f, 1.0f));
    pyr.finish();
    const float2 along = pyr.centreOf(72, 30), across = pyr.centreOf(60, 42);
    EXPECT_GT(lum(lightAt(P, pyr, along)), 0.1f);
    EXPECT_EQ(0.0f, lum(lightAt(P, pyr, across)));
    P.rot = 3.14159265f * 0.5f;
    EXPECT_EQ(0.0f, lum(lightAt(P, pyr, along)));
    EXPECT_GT(lum(lightAt(P, pyr, across)), 0.1f);
}

TEST(LightFilters, StarPointsFollowTheFacetControl)
{
    // Light arriving at angle a from a small source in the middle of the frame.
    auto rayLight = [](float facets, int mode, float angleDeg) {
        VgxParams P = defaultParams(mode);
        P.facets = facets;
        P.taps = 24; // High quality: fine enough to tell the points apart close to the source
        Pyramid pyr(P, 1);
        for (int j = -1; j <= 0; ++j)
            for (int i = -1; i <= 0; ++i) pyr.set(64 + i, 32 + j, float4(4.0f, 4.0f, 4.0f, 1.0f));
        pyr.finish();
        float a = angleDeg * 3.14159265f / 180.0f;
        return lum(lightAt(P, pyr, float2(std::cos(a), std::sin(a)) * 0.12f));
    };
    struct Case {
        float facets;
        int mode;
        float onRay, offRay;
    };
    const Case cases[] = {
        // Without a facet count mode 33 has two lines: points every 90 degrees.
        {0.0f, VGX_STAR_4, 90.0f, 45.0f},
        {1.0f, VGX_STAR_4, 270.0f, 60.0f},
        {0.0f, VGX_STAR_6, 60.0f, 90.0f},
        {0.0f, VGX_STAR_8, 45.0f, 22.5f},
        // Facets 6: three lines, six points every 60 degrees, whatever the mode's own count.
        {6.0f, VGX_STAR_4, 60.0f, 90.0f},
        {6.0f, VGX_STAR_8, 240.0f, 30.0f},
        // Facets 20 and above: capped at eight lines (16 points, every 22.5 degrees).
        {20.0f, VGX_STAR_6, 22.5f, 11.25f},
        {48.0f, VGX_STAR_6, 157.5f, 168.75f},
        {1e9f, VGX_STAR_4, 22.5f, 11.25f},
    };
    for (const Case& c : cases) {
        float on = rayLight(c.facets, c.mode, c.onRay), off = rayLight(c.facets, c.mode, c.offRay);
        EXPECT_GT(on, 0.05f) << c.facets << " " << c.mode;
        EXPECT_GT(on, 4.0f * off) << c.facets << " " << c.mode << " " << on << " " << off;
    }
}

TEST(LightFilters, DiffractionWithoutChromaRepeatsNeutralCopies)
{
    VgxParams P = defaultParams(VGX_DIFFRACTION);
    P.chroma = 0.0f;
    Pyramid pyr(P, 1);
    const float4 source(2.0f, 1.0f, 0.5f, 1.0f);
    pyr.set(64, 32, source);
    pyr.finish();
    // The first order lies one grating spacing (0.10 separation) away along the axis.
    float2 first = pyr.centreOf(64, 32) + float2(0.10f, 0.0f);
    float3 c = lightAt(P, pyr, first);
    ASSERT_GT(c.x, 0.1f);
    EXPECT_NEAR(0.5f, c.y / c.x, 1e-5f);
    EXPECT_NEAR(0.25f, c.z / c.x, 1e-5f);

    // With chroma the orders spread into spectra: the copies are coloured differently.
    P.chroma = 0.048f;
    float3 s = lightAt(P, pyr, first);
    EXPECT_GT(std::fabs(s.y / s.x - 0.5f), 0.01f);
}

TEST(LightFilters, ReadNoHighlightsBeyondTheFrame)
{
    VgxParams P = defaultParams(VGX_STREAK_NEUTRAL);
    Pyramid pyr(P, 1);
    pyr.fill(float4(2.0f, 2.0f, 2.0f, 1.0f));
    pyr.finish();
    // Far outside the frame every line sample misses it.
    EXPECT_EQ(0.0f, lum(lightAt(P, pyr, float2(3.0f, 0.0f))));
    EXPECT_GT(lum(lightAt(P, pyr, float2(0.0f, 0.0f))), 0.0f);
}

// On a uniform diffusion field every read returns the field itself (mist = c), so only
// the halation term adds, with each filter's own gain.
TEST(DiffusionFilters, HalationGains)
{
    const float3 c(1.4f, 1.2f, 1.0f);
    const struct {
        int mode;
        float gain;
    } cases[] = {{VGX_DIFFUSION_CLEAR, 1.2f}, {VGX_DIFFUSION_SOFT, 0.6f}, {VGX_DIFFUSION_BLACK, 0.9f}};
    for (const auto& k : cases) {
        VgxParams P = defaultParams(k.mode);
        P.ghost = 0.5f;
        Pyramid pyr(P, 2);
        pyr.fill(float4(c.x, c.y, c.z, 1.0f));
        pyr.finish();
        float3 glow = vgx_hi_extract(c, 0.85f * P.threshold) * (0.45f + 0.35f + 0.25f);
        float4 out = vgx_diffuse(pyr.centreOf(30, 20), float4(c.x, c.y, c.z, 1.0f), P, vgx_block_values(P), pyr.data());
        EXPECT_NEAR(c.x + glow.x * k.gain * 0.5f, out.x, 1e-5f) << k.mode;
        EXPECT_NEAR(c.z + glow.z * k.gain * 0.5f, out.z, 1e-5f) << k.mode;
    }
}

TEST(DiffusionFilters, MistLiftsDarkDetailExceptWithBlackDiffusion)
{
    // A dark pixel in a mid-grey surround whose luma stays below the black filter's knee.
    const float4 dark(0.02f, 0.02f, 0.02f, 1.0f);
    auto lifted = [&](int mode, float surround) {
        VgxParams P = defaultParams(mode);
        Pyramid pyr(P, 2);
        pyr.fill(float4(surround, surround, surround, 1.0f));
        pyr.finish();
        return vgx_diffuse(pyr.centreOf(30, 20), dark, P, vgx_block_values(P), pyr.data()).y - dark.y;
    };
    EXPECT_GT(lifted(VGX_DIFFUSION_CLEAR, 0.2f), 0.0f);
    EXPECT_GT(lifted(VGX_DIFFUSION_SOFT, 0.2f), lifted(VGX_DIFFUSION_CLEAR, 0.2f));
    EXPECT_EQ(0.0f, lifted(VGX_DIFFUSION_BLACK, 0.2f));
    // Around brighter surroundings the black filter softens highlights into the dark.
    EXPECT_GT(lifted(VGX_DIFFUSION_BLACK, 0.7f), 0.0f);
}

TEST(DiffusionFilters, ClarityKeepsMoreDetail)
{
    VgxParams P = defaultParams(VGX_DIFFUSION_SOFT);
    Pyramid pyr(P, 2);
    pyr.fill(float4(0.5f, 0.5f, 0.5f, 1.0f));
    pyr.finish();
    const float4 detail(0.1f, 0.1f, 0.1f, 1.0f);
    P.softness = 0.0f; // full clarity
    float crisp = vgx_diffuse(pyr.centreOf(30, 20), detail, P, vgx_block_values(P), pyr.data()).x;
    P.softness = 2.0f; // no clarity
    float soft = vgx_diffuse(pyr.centreOf(30, 20), detail, P, vgx_block_values(P), pyr.data()).x;
    EXPECT_GT(soft, crisp);
    EXPECT_GT(crisp, detail.x);
}
