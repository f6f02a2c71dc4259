// Degenerate settings must not turn the optics into NaN or infinity: openings that
// reach or pass the rim, a zero-width band, negative distortion, huge facet counts.
#include "optics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace optics_test;

namespace {

// Points on the axes, on the rim, at the centre and on the clear edges where the
// openings put them, plus a coarse grid well beyond the glass.
std::vector<float2> probePoints(float opening)
{
    std::vector<float2> pts;
    const float radii[] = {0.0f,         1e-7f,         1e-5f,         0.5f,           1.0f, 1.2f, 40.0f,
                           0.22f * opening, 0.30f * opening, 0.34f * opening, 0.18f * opening,
                           0.26f * opening, 0.40f * opening};
    for (float r : radii)
        for (int i = 0; i < 4; ++i) {
            float a = float(i) * 0.78539816f;
            pts.push_back(float2(r * std::cos(a), r * std::sin(a)));
            pts.push_back(float2(-r * std::cos(a), -r * std::sin(a)));
        }
    for (int j = -3; j <= 3; ++j)
        for (int i = -3; i <= 3; ++i) pts.push_back(float2(0.71f * float(i), 0.53f * float(j)));
    return pts;
}

} // namespace

TEST(OpticsGuards, DegenerateSettingsStayFinite)
{
    // One setting at a time away from the defaults (the irregularity also with the
    // openings, since it bends the clear outlines).
    struct Variant {
        const char* what;
        float value;
        std::function<void(VgxParams&, float)> apply;
    };
    std::vector<Variant> variants;
    for (float opening : {0.0f, 1.0f, 3.0f, 1.0f / 0.30f, 1.0f / 0.22f, 1.0f / 0.34f, 1.0f / 0.55f, 7.0f, 1e4f})
        for (float irregular : {0.0f, 5.0f})
            variants.push_back({"opening", opening, [irregular](VgxParams& P, float v) {
                                    P.opening = v;
                                    P.irregular = irregular;
                                }});
    for (float distortion : {-10.0f, -1.0f / 0.55f, 0.0f, 4.0f, 1e3f})
        variants.push_back({"distortion", distortion, [](VgxParams& P, float v) { P.distortion = v; }});
    for (float facets : {1.0f, 48.0f, 1e6f})
        variants.push_back({"facets", facets, [](VgxParams& P, float v) { P.facets = v; }});

    for (int mode = 0; mode < VGX_MODE_COUNT; ++mode)
        for (const Variant& v : variants) {
            VgxParams P = defaultParams(mode);
            v.apply(P, v.value);
            for (const float2& u : probePoints(P.opening)) {
                Optic o = optic(u, P);
                ASSERT_TRUE(finite(o)) << "mode " << mode << " " << v.what << " " << v.value << " irregular " << P.irregular
                                       << " at (" << u.x << ", " << u.y << ")";
            }
        }
}

TEST(OpticsGuards, FacetCountsBeyondAnyIntStayDefined)
{
    // The counts become ints and moduli; the sanitizer build fails on an undefined conversion.
    const int modes[] = {VGX_SPLIT_PRISM, VGX_CRYSTAL,      VGX_MIRROR_KALEIDOSCOPE, VGX_FRACTURED_GLASS,
                         VGX_RADIAL_PRISM, VGX_ASYM_PRISM, VGX_FACETED_LENS};
    for (int mode : modes) {
        VgxParams P = defaultParams(mode);
        P.facets = 3e9f;
        for (const float2& u : probePoints(P.opening)) ASSERT_TRUE(finite(optic(u, P))) << mode;
    }
}

TEST(OpticsGuards, RampIsSmoothstepForOrderedEdgesAndAnEdgeAtTheOutlineOtherwise)
{
    for (float x : {-1.0f, 0.1f, 0.3f, 0.5f, 0.99f, 1.0f, 2.0f}) {
        EXPECT_EQ(smoothstep(0.3f, 1.0f, x), vgx_ramp(0.3f, 1.0f, x)) << x;
        EXPECT_EQ(smoothstep(-0.5f, 0.2f, x), vgx_ramp(-0.5f, 0.2f, x)) << x;
    }
    // Equal edges: 0 up to the edge, 1 just past it, never 0/0.
    EXPECT_EQ(0.0f, vgx_ramp(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(0.0f, vgx_ramp(1.0f, 1.0f, 0.5f));
    EXPECT_EQ(1.0f, vgx_ramp(1.0f, 1.0f, 1.002f));
    // Reversed edges (an outline e0 past the rim e1) make the same edge at e0 as equal edges,
    // whatever e1 is: 0 up to the outline, 1 just beyond it.
    for (float e0 : {0.99995f, 1.0f, 1.00005f, 1.5f, 1e6f})
        for (float e1 : {1.0f, 0.5f, -3.0f}) {
            if (e1 > e0) continue;
            for (float x : {-1.0f, 0.5f, 0.9999f, 1.0f, 1.00002f, 1.0001f, 1.4f, 1.5f, 1.6f, 1e6f, 1.001e6f})
                EXPECT_EQ(vgx_ramp(e0, e0, x), vgx_ramp(e0, e1, x)) << e0 << " " << e1 << " " << x;
            EXPECT_EQ(0.0f, vgx_ramp(e0, e1, e0)) << e0 << " " << e1;
            EXPECT_EQ(0.0f, vgx_ramp(e0, e1, 0.5f)) << e0 << " " << e1;
            EXPECT_EQ(1.0f, vgx_ramp(e0, e1, e0 * 1.001f + 1e-3f)) << e0 << " " << e1;
        }
    // An outline moving through the rim: the ramp narrows to that edge and keeps it, so nudging
    // the outline across the rim changes every value by little.
    float largest = 0.0f;
    for (float x = 0.999f; x <= 1.001f; x += 1e-6f)
        largest = fmax(largest, fabs(vgx_ramp(1.0f - 1e-7f, 1.0f, x) - vgx_ramp(1.0f + 1e-7f, 1.0f, x)));
    EXPECT_LE(largest, 0.01f);
}

// Where a point lies on the ramp from a clear centre, read back from the look the ramp sets:
// Halo's blur grows from 0.010 to 0.032 over it, Spectre's streak (along x on the x axis) from
// 0.20 to 0.60 of the separation.
float rampOf(int mode, const Optic& o)
{
    return mode == VGX_SPECTRE ? (o.streak.x - 0.20f) / 0.40f : (o.soft - 0.010f) / 0.022f;
}

TEST(OpticsGuards, ClearCentreRampNarrowsToTheRimAndIsAnEdgeAboutAPixelWidePastIt)
{
    // Inside the rim the ramp spans from the clear centre out to the rim, never below a hair;
    // past it, an edge that widens from the hair as the outline moves on, without a jump, and is
    // one pixel of the render wide by the time the outline is a quarter of a pixel past the rim.
    const VgxParams halo = defaultParams(VGX_HALO);
    const float pixel = 1.0f / (halo.frameH * halo.radius);
    for (float cs : {0.0f, 0.4f, 0.9f, 0.9998f}) EXPECT_EQ(1.0f - cs, vgx_ramp_span(cs, halo)) << cs;
    for (float cs : {0.99995f, 1.0f}) EXPECT_EQ(1e-4f, vgx_ramp_span(cs, halo)) << cs;
    float before = 1e-4f;
    for (int k = 1; k <= 250; ++k) {
        const float span = vgx_ramp_span(1.0f + 1e-3f * float(k) * pixel, halo);
        EXPECT_TRUE(span >= before && span - before <= 0.1f * pixel) << k << " thousandths of a pixel past the rim";
        before = span;
    }
    for (float cs : {1.0f + 0.25f * pixel, 1.0f + pixel, 1.5f, 1e6f})
        EXPECT_FLOAT_EQ(pixel, vgx_ramp_span(cs, halo)) << cs;
    VgxParams taller = halo;
    taller.frameH *= 2.0f;
    EXPECT_FLOAT_EQ(0.5f * pixel, vgx_ramp_span(1.5f, taller));
    VgxParams empty = halo;
    empty.frameH = 0.0f;
    empty.radius = 0.0f;
    const float span = vgx_ramp_span(1.5f, empty);
    EXPECT_TRUE(std::isfinite(span) && span >= 1e-4f) << span;

    const struct {
        int mode;
        float size; // the clear centre's size per unit of opening
    } cases[] = {{VGX_HALO, 0.40f}, {VGX_SPLIT_HALO, 0.22f}, {VGX_SPECTRE, 0.26f}};
    for (const auto& c : cases) {
        // Glass points inside a centre a hair within the rim lie at the start of the ramp; a
        // centre grown past the rim leaves them there, instead of turning the ramp round.
        VgxParams inside = defaultParams(c.mode);
        inside.opening = 0.99995f / c.size;
        for (float past : {1.0f, 1.00005f, 1.01f, 2.0f}) {
            VgxParams P = inside;
            P.opening = past / c.size;
            for (float2 u : {float2(0.5f, 0.0f), float2(-0.6f, -0.7f), float2(0.1f, -0.98f)}) {
                const Optic a = optic(u, inside), b = optic(u, P);
                EXPECT_EQ(a.soft, b.soft) << c.mode << " " << past << " " << u.x << "," << u.y;
                EXPECT_EQ(a.arc, b.arc) << c.mode << " " << past << " " << u.x << "," << u.y;
                EXPECT_EQ(a.streak.x, b.streak.x) << c.mode << " " << past << " " << u.x << "," << u.y;
                EXPECT_EQ(a.streak.y, b.streak.y) << c.mode << " " << past << " " << u.x << "," << u.y;
            }
        }
        // The soft edge: with the outline two and ten pixels past the rim, the ramp climbs from
        // 0 at the outline to 1 a pixel beyond, in proportion.
        for (float pixelsPast : {2.0f, 10.0f}) {
            VgxParams P = defaultParams(c.mode);
            P.opening = (1.0f + pixelsPast * pixel) / c.size;
            const float cs = c.size * P.opening;
            for (float f : {-0.5f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f}) {
                const float2 u(cs + f * pixel, 0.0f);
                EXPECT_NEAR(std::fmin(std::fmax(f, 0.0f), 1.0f), rampOf(c.mode, optic(u, P)), 2e-3f)
                    << c.mode << ", outline " << pixelsPast << " pixels past the rim, " << f << " pixel beyond it";
            }
        }
    }
}

TEST(OpticsGuards, OpeningsPastTheRimLeaveOnlyClearGlass)
{
    // The clear centres of Swirl, Radial Prism and Organic Surround swallow the
    // whole disc once they pass the rim (feather small against the excess).
    const struct {
        int mode;
        float opening;
    } cases[] = {
        {VGX_SWIRL, 4.0f},
        {VGX_RADIAL_PRISM, 5.0f},
        {VGX_ORGANIC_SURROUND, 6.0f},
    };
    for (const auto& c : cases) {
        VgxParams P = defaultParams(c.mode);
        P.opening = c.opening;
        for (float r : {0.0f, 0.5f, 0.9f, 0.99f}) EXPECT_EQ(0.0f, optic(float2(r, 0.0f), P).cov) << c.mode << " " << r;
    }
}
