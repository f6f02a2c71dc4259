// Studio shading: the tone curve, the backdrop, the frosted lookups and the glass colour.
#include "panel/glass/glass_shading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelva {
namespace {

TEST(GlassShading, ToneCurve)
{
    struct Case {
        float x, expected, tolerance;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0.905492f, 1e-6f},
        {1e6f, 1, 0},
        {INFINITY, 1, 0},
        {NAN, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(toneMap(c.x), c.expected, c.tolerance) << c.x;
}

TEST(GlassShading, Backdrop)
{
    // The centre of a 101 x 101 image without glass.
    const Rgb centre = shadeBackground(50.5f / 101, 1 - 50.5f / 101, 1, false);
    const int expected[3] = {21, 19, 18};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::lround(255 * centre[k]), expected[k]) << k;
    EXPECT_NEAR(centre[0], 0.0816f, 1e-4f);

    // The service's images fade to the panel colour at their edges.
    const Rgb edge = shadeBackground(0.5f / 100, 0.5f, 1, true);
    EXPECT_NEAR(edge[0], 0.043f, 1e-4f);
    EXPECT_NEAR(edge[1], 0.043f, 1e-4f);
    EXPECT_NEAR(edge[2], 0.05f, 1e-4f);
    const Rgb unfaded = shadeBackground(0.5f / 100, 0.5f, 1, false);
    EXPECT_GT(std::abs(unfaded[0] - edge[0]), 1e-3f);
}

TEST(GlassShading, SoftBoxEdges)
{
    EXPECT_EQ(softBox({0, 0}, {0, 0}, {1, 1}, 0.1f), 1.0f);
    EXPECT_EQ(softBox({3, 0}, {0, 0}, {1, 1}, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(softBox({1, 0}, {0, 0}, {1, 1}, 0.1f), 0.5f); // halfway on the edge
}

TEST(GlassShading, BlurBelowTheThresholdIsOneLookup)
{
    const V3 dirs[] = {{0.1f, 0.2f, -1}, {-0.55f, 0.55f, -1}, {0.3f, -0.4f, 0.8f}, {0, 0, 1}};
    for (const V3& d : dirs) {
        EXPECT_EQ(studioEnvBlurred(d, 0.001f), studioEnv(d));
        EXPECT_EQ(studioEnvBlurred(d, 0), studioEnv(d));
    }
    // Toward a studio light the cone spreads the light.
    EXPECT_NE(studioEnvBlurred({-0.1f, 0.08f, -1}, 0.0011f), studioEnv({-0.1f, 0.08f, -1}));
}

TEST(GlassShading, LookingThroughShowsTheWindow)
{
    const Rgb window = studioEnv({-0.55f, 0.55f, -1});
    const Rgb dark = studioEnv({-1.2f, -1.2f, -1});
    EXPECT_GT(window[0], 2.0f);
    EXPECT_LT(dark[0], 0.05f);
}

// A triangle of flat glass facing the camera head-on, around the pixel (10, 10).
struct FlatGlass {
    ScreenVertex s[3];
    GlassVertex g[3];
    ShadeParams params;
    FlatGlass(float thickness, float interior)
    {
        const float xy[3][2] = {{0, 0}, {0, 20}, {20, 0}};
        for (int i = 0; i < 3; ++i) {
            s[i].x = xy[i][0];
            s[i].y = xy[i][1];
            s[i].invW = 0.2f;
            s[i].world = {xy[i][0] / 100, -xy[i][1] / 100, 0};
            s[i].worldNormal = {0, 0, 1};
            g[i].thickness = thickness;
            g[i].interior = interior;
        }
        params.cameraPos = {0.05f, -0.05f, 5};
        params.backAxis = {0, 0, -1};
    }
    Rgb radiance(float px = 5.5f, float py = 5.5f) const
    {
        const ScreenVertex* sp[3] = {&s[0], &s[1], &s[2]};
        const GlassVertex* gp[3] = {&g[0], &g[1], &g[2]};
        return glassRadiance(px, py, sp, gp, params);
    }
};

TEST(GlassShading, DimScalesAndHoverLiftsTheGlassBeforeTheCurve)
{
    FlatGlass glass(0.14f, 1);
    const Rgb plain = glass.radiance();
    glass.params.exposure = 0.38f;
    const Rgb dim = glass.radiance();
    glass.params.exposure = 1;
    glass.params.lift = 1;
    const Rgb hover = glass.radiance();
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(plain[k], 0.0f);
        EXPECT_FLOAT_EQ(dim[k], 0.38f * plain[k]);
        EXPECT_FLOAT_EQ(hover[k], plain[k] + 0.015f);
    }
}

TEST(GlassShading, HeadOnThroughFlatGlass)
{
    // Looking straight down -z through flat, untilted glass: c = 1, so the Fresnel term is
    // F0, nothing shimmers, no highlight reaches this angle, and the rays leave the back face
    // undeviated; without dispersion all three channels see the same direction.
    FlatGlass glass(0.14f, 1);
    glass.params.dispersion = 0;
    glass.params.tint = {0.9f, 0.8f, 0.7f};
    glass.params.cameraPos = {0.055f, -0.055f, 5}; // above the centre of pixel (5, 5)
    const Rgb seen = glass.radiance();
    const Rgb behind = studioEnv({0, 0, -1});
    const Rgb mirrored = studioEnv({0, 0, 1});
    const float f0 = (0.52f / 2.52f) * (0.52f / 2.52f);
    const float a = std::exp(-1.6f * 0.14f);
    const float keep[3] = {0.8f + 0.2f * a, 0.9f + 0.1f * a, 0.88f + 0.12f * a};
    for (int k = 0; k < 3; ++k) {
        const float transmitted = behind[k] * glass.params.tint[k] * keep[k];
        EXPECT_NEAR(seen[k], transmitted + (mirrored[k] - transmitted) * f0, 1e-5f) << k;
    }
    // Head-on, dispersion has no angle to split.
    glass.params.dispersion = 0.08f;
    EXPECT_EQ(glass.radiance(), seen);
}

TEST(GlassShading, AwayFromHeadOn)
{
    // The flat triangle around pixel (5, 5) with vertex normals that lean away from its own
    // (0, 0, 1), as on a curved surface, seen from the camera, with the material and rim of
    // each case. The values are worked out from the shading formulas; each case is one where
    // the term it names moves the colour by far more than the tolerance.
    const V3 leaning[3] = {{0.2860388f, 0.09534626f, 0.9534626f},
                           {0.3698001f, -0.09245003f, 0.9245003f},
                           {0.1958808f, 0.04897021f, 0.9794042f}};
    const V3 upright[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Each highlight's half vector normalised(L + V), with V the view direction at the pixel,
    // turned 4 degrees away, where the lobe's exponent shapes the highlight.
    const V3 nearFirst[3] = {{-0.3086068f, 0.4290119f, 0.8489468f},
                             {-0.3086068f, 0.4290119f, 0.8489468f},
                             {-0.3086068f, 0.4290119f, 0.8489468f}};
    const V3 nearSecond[3] = {{0.4204276f, 0.1541984f, 0.8941272f},
                              {0.4204276f, 0.1541984f, 0.8941272f},
                              {0.4204276f, 0.1541984f, 0.8941272f}};
    struct Case {
        const char* what;
        const V3* normals;
        float interior, thickness;
        V3 camera;
        float dispersion, blur;
        bool faceted;
        Rgb expected;
    };
    const V3 onAxis{0.05f, -0.05f, 5}, grazing{4, -0.05f, 1};
    const Case cases[] = {
        {"dispersion splits the channels at an angle", leaning, 1, 0.14f, onAxis, 0.05f, 0, false,
         {0.07798588f, 0.07488496f, 0.06791711f}},
        {"without dispersion they see almost the same", leaning, 1, 0.14f, onAxis, 0, 0, false,
         {0.07418687f, 0.07488331f, 0.07329286f}},
        {"shimmer at a grazing angle", upright, 1, 0.14f, grazing, 0.05f, 0, false,
         {0.03783615f, 0.008794468f, 0.03898516f}},
        {"faceted above 0.985: the triangle's own normal", leaning, 0.99f, 0.14f, onAxis, 0.02f, 0, true,
         {0.03881353f, 0.03918826f, 0.03891358f}},
        {"faceted at 0.98: the interpolated normal", leaning, 0.98f, 0.14f, onAxis, 0.02f, 0, true,
         {0.07611837f, 0.07520965f, 0.07148044f}},
        {"smooth at 0.99: the interpolated normal", leaning, 0.99f, 0.14f, onAxis, 0.02f, 0, false,
         {0.07592878f, 0.07504648f, 0.07131664f}},
        {"rim: internal reflection and shimmer weighted by 1 - interior", upright, 0.3f, 0.05f, grazing, 0.02f, 0, false,
         {0.05438642f, 0.02042572f, 0.05358165f}},
        {"the same away from the rim", upright, 1, 0.05f, grazing, 0.02f, 0, false, {0.02108178f, 0.008886031f, 0.021231f}},
        {"frosted: every lookup a cone", leaning, 1, 0.14f, onAxis, 0.02f, 0.45f, false,
         {0.08302353f, 0.08554847f, 0.08542729f}},
        {"near the first highlight", nearFirst, 1, 0.14f, onAxis, 0.02f, 0, false, {1.320149f, 1.280096f, 1.216023f}},
        {"near the second highlight", nearSecond, 1, 0.14f, onAxis, 0.02f, 0, false, {0.687763f, 0.6625194f, 0.6197062f}},
    };
    for (const Case& c : cases) {
        FlatGlass glass(c.thickness, c.interior);
        for (int i = 0; i < 3; ++i) {
            glass.s[i].worldNormal = c.normals[i];
            glass.g[i].pos[0] = glass.s[i].world.x;
            glass.g[i].pos[1] = glass.s[i].world.y;
        }
        glass.params.cameraPos = c.camera;
        glass.params.tint = {0.96f, 0.985f, 1.0f};
        glass.params.dispersion = c.dispersion;
        glass.params.blur = c.blur;
        glass.params.faceted = c.faceted;
        const Rgb seen = glass.radiance();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], c.expected[k], 2e-4f * c.expected[k]) << c.what << ", channel " << k;
    }
}

TEST(GlassShading, SliverWeightsNeverMakeNaN)
{
    // A sliver seen edge-on: its corners lie almost on one line, so a covered sample's pixel
    // centre extrapolates far outside it and the weights run into the hundreds.
    FlatGlass glass(0, 1);
    glass.s[0].x = 0, glass.s[0].y = 0;
    glass.s[1].x = 40, glass.s[1].y = 0;
    glass.s[2].x = 20, glass.s[2].y = -0.001f;
    glass.g[2].thickness = 0.3f; // thick at the apex, as on a rim seen edge-on
    glass.g[2].interior = 0;
    glass.params.faceted = true;
    for (float py : {0.5f, 1.5f, 3.5f, -2.5f})
        for (float px : {0.5f, 20.5f, 39.5f, 60.5f}) {
            for (float v : glass.radiance(px, py)) {
                EXPECT_TRUE(std::isfinite(v)) << px << " " << py;
                EXPECT_GE(v, 0.0f) << px << " " << py;
            }
        }
    // Weights that cannot be formed at all (every corner at the centre's line).
    glass.s[0].invW = glass.s[1].invW = glass.s[2].invW = 0;
    const Rgb c = glass.radiance();
    for (float v : c)
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace
} // namespace kelva
