// The ext-only glass modes of the kernel text (magnifier, refraction, prisms and the
// light-filter cover), evaluated directly.
#include "optics_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace optics_test;

// The radii run from the centre past the rim at 1, so the cover must bend nothing outside the lens
// either, and its coverage has to be exactly the plain soft disk of radius 1.
TEST(LightCover, CoversTheLensWithoutRefracting)
{
    VgxParams P = defaultParams(VGX_STREAK_NEUTRAL);
    for (float r : {0.0f, 0.5f, 0.99f, 1.2f}) {
        Optic o = optic(float2(r, 0.0f), P);
        EXPECT_EQ(0.0f, o.chromaMul);
        EXPECT_EQ(0.0f, o.off.x);
        EXPECT_EQ(0.0f, o.off.y);
        EXPECT_EQ(0.0f, o.slope);
        EXPECT_EQ(0.0f, o.g2W);
        EXPECT_EQ(0.0f, o.streakW);
        EXPECT_EQ(vgx_disk(r, 1.0f, P.edgeSoft), o.cov);
    }
}

// Offset divided by radius is the local strength of the magnification. A uniform magnifier would
// give the same quotient at 0.3 and 0.7.
TEST(MagnifyingGlass, MagnifiesMoreTowardTheRimAndBendsTheRimWithoutPower)
{
    VgxParams P = defaultParams(VGX_MAGNIFIER);
    float inner = length(optic(float2(0.3f, 0.0f), P).off) / 0.3f;
    float outer = length(optic(float2(0.7f, 0.0f), P).off) / 0.7f;
    EXPECT_GT(outer, inner);
    EXPECT_EQ(2, optic(float2(0.95f, 0.0f), P).region);
    EXPECT_EQ(1, optic(float2(0.5f, 0.0f), P).region);

    // Without power the middle must not shift at all, while the rim keeps a bend and a glow of its
    // own.
    P.power = 0.0f;
    EXPECT_EQ(0.0f, length(optic(float2(0.5f, 0.0f), P).off));
    Optic rim = optic(float2(0.95f, 0.0f), P);
    EXPECT_GT(rim.off.x, 0.05f);
    EXPECT_GT(rim.edgeGlow, 0.2f);
}

TEST(TiltedGlass, IsARectangularPlateShiftedByItsTilt)
{
    VgxParams P = defaultParams(VGX_TILTED_GLASS);
    EXPECT_EQ(1.0f, optic(float2(0.5f, 0.3f), P).cov);
    EXPECT_EQ(0.0f, optic(float2(0.5f, 0.7f), P).cov);
    EXPECT_EQ(0.0f, optic(float2(0.9f, 0.0f), P).cov);

    // Subtracting the untilted offset at the same point leaves the part due to tiltY alone, 0.22 *
    // sin(0.5) = 0.1055.
    Optic flat = optic(float2(0.0f, 0.0f), P);
    P.tiltY = 0.5f;
    Optic tilted = optic(float2(0.0f, 0.0f), P);
    EXPECT_NEAR(0.22f * std::sin(0.5f), tilted.off.x - flat.off.x, 1e-6f);
    EXPECT_EQ(1, tilted.region);
    // The plate edges bend like a prism and glow.
    Optic edge = optic(float2(0.79f, 0.0f), P);
    // The point lies 0.01 inside the plate's side edge at 0.8, so it belongs to the bevel, region
    // 2, instead of the flat plate, region 1.
    EXPECT_EQ(2, edge.region);
    EXPECT_GT(edge.edgeGlow, 0.4f);
}

// A count of 0 selects five facets, and other counts are held to 2 .. 12. The 4e9 case exceeds a
// 32-bit int, so the limit has to apply before any conversion to one.
TEST(AsymmetricPrism, ClampsItsFacetCountAndKeepsFacetsUnequal)
{
    const struct {
        float facets;
        int expected;
    } cases[] = {{0.0f, 5}, {1.0f, 2}, {2.0f, 2}, {7.0f, 7}, {12.0f, 12}, {30.0f, 12}, {4e9f, 12}};
    for (const auto& c : cases) {
        VgxParams P = defaultParams(VGX_ASYM_PRISM);
        P.facets = c.facets;
        std::set<int> regions;
        // Steps of 0.18 degrees around a circle near the rim are fine enough to meet every facet.
        // Comparing whole sets also rejects region numbers outside 1 .. count.
        for (int i = 0; i < 2000; ++i) {
            float a = float(i) * (6.2831853f / 2000.0f);
            regions.insert(optic(float2(0.9f * std::cos(a), 0.9f * std::sin(a)), P).region);
        }
        std::set<int> expected;
        for (int k = 1; k <= c.expected; ++k) expected.insert(k);
        EXPECT_EQ(expected, regions) << c.facets;
    }

    // Without irregularity the facets still differ in width and deviation.
    VgxParams P = defaultParams(VGX_ASYM_PRISM);
    P.irregular = 0.0f;
    std::set<float> shifts;
    for (int i = 0; i < 360; ++i) {
        float a = float(i) * (6.2831853f / 360.0f);
        shifts.insert(length(optic(float2(0.8f * std::cos(a), 0.8f * std::sin(a)), P).off));
    }
    EXPECT_GE(shifts.size(), 5u);
}

// wB is the neighbour's share of the mix. It stops at one half because at an edge the two facets
// swap roles, and only equal shares look the same from both sides. The minimum of 0 shows that the
// inside of a facet has no fade.
TEST(AsymmetricPrism, CrossFadesIntoTheNeighbourAtFacetEdgesOnly)
{
    VgxParams P = defaultParams(VGX_ASYM_PRISM);
    float maxW = 0.0f, minW = 1.0f;
    for (int i = 0; i < 4000; ++i) {
        float a = float(i) * (6.2831853f / 4000.0f);
        Optic o = optic(float2(0.7f * std::cos(a), 0.7f * std::sin(a)), P);
        maxW = std::fmax(maxW, o.wB);
        minW = std::fmin(minW, o.wB);
        ASSERT_LE(o.wB, 0.5f);
    }
    EXPECT_GT(maxW, 0.4f);
    EXPECT_EQ(0.0f, minW);
}

TEST(FacetedLens, EachFacetRefractsItsOwnCopy)
{
    VgxParams P = defaultParams(VGX_FACETED_LENS);
    std::set<int> regions;
    std::set<float> shifts;
    // A grid of 17 by 17 points from -0.8 to 0.8 in both directions.
    for (int j = -8; j <= 8; ++j)
        for (int i = -8; i <= 8; ++i) {
            Optic o = optic(float2(0.1f * float(i), 0.1f * float(j)), P);
            ASSERT_GE(o.region, 1);
            ASSERT_LE(o.region, 997);
            regions.insert(o.region);
            // Takes out the part of the shift that grows with x, 0.12 times the position. Left in,
            // it alone would give a different value in each column, and counting distinct shifts
            // would say nothing about the facets.
            shifts.insert(o.off.x - 0.12f * 0.1f * float(i));
        }
    EXPECT_GT(regions.size(), 3u);
    EXPECT_GT(shifts.size(), 3u);
}

TEST(OrganicSurround, LeavesAFreeFormCentreClear)
{
    VgxParams P = defaultParams(VGX_ORGANIC_SURROUND);
    EXPECT_EQ(0.0f, optic(float2(0.0f, 0.05f), P).cov);
    EXPECT_EQ(0, optic(float2(0.0f, 0.05f), P).region);
    EXPECT_GT(optic(float2(0.0f, 0.9f), P).cov, 0.9f);
    EXPECT_EQ(1, optic(float2(0.0f, 0.9f), P).region);
    // The clear outline depends on the direction.
    std::set<float> edges;
    // Sixteen directions, pi / 8 apart, make a full turn. In each one the walk goes outward in
    // steps of 0.005 until coverage reaches one half, or stops near 1 if it never does. A round
    // opening would give a single radius.
    for (int i = 0; i < 16; ++i) {
        float a = float(i) * 0.3926991f;
        float r = 0.0f;
        while (r < 1.0f && optic(float2(r * std::cos(a), r * std::sin(a)), P).cov < 0.5f)
            r += 0.005f;
        edges.insert(r);
    }
    EXPECT_GT(edges.size(), 3u);
}

TEST(StretchGlass, StretchesOneSideAndCompressesTheOther)
{
    VgxParams P = defaultParams(VGX_STRETCH_GLASS);
    // The point sees the scene at u - off: farther out on the left, nearer on the right.
    float2 left(-0.5f, 0.0f), right(0.5f, 0.0f);
    // Both offsets point to the right: subtracting them moves the left point away from the centre
    // and the right point toward it, though not across it.
    float seenLeft = (left - optic(left, P).off).x;
    float seenRight = (right - optic(right, P).off).x;
    EXPECT_LT(seenLeft, -0.5f);
    EXPECT_LT(seenRight, 0.5f);
    EXPECT_GT(seenRight, 0.0f);
    EXPECT_EQ(1, optic(left, P).region);
    EXPECT_EQ(2, optic(right, P).region);

    P.distortion = 0.0f;
    EXPECT_NEAR(0.0f, length(optic(float2(0.3f, 0.2f), P).off), 1e-7f);
}

TEST(MirrorGlass, ReflectsAboveTheLineOnly)
{
    VgxParams P = defaultParams(VGX_MIRROR_GLASS);
    P.split = 0.2f;
    // Below the line: only the direct image, slightly shifted.
    Optic below = optic(float2(0.3f, -0.4f), P);
    // The second image has no weight here, so its offset is irrelevant. The direct shift is 3 % of
    // the position: 0.3 gives 0.009 and -0.4 gives -0.012.
    EXPECT_EQ(0.0f, below.g2W);
    EXPECT_FLOAT_EQ(0.009f, below.off.x);
    EXPECT_FLOAT_EQ(-0.012f, below.off.y);
    EXPECT_EQ(1, below.region);

    // Above it: the point sees its mirror image about the line, without a sideways
    // shift at separation 1.
    const float2 u(0.3f, 0.5f);
    Optic above = optic(u, P);
    EXPECT_FLOAT_EQ(0.85f, above.g2W);
    // The reflection at y = 0.5 about the line at 0.2 shows the scene at y = -0.1, so the second
    // offset is (0, 0.6).
    float2 seen = u - above.g2off;
    EXPECT_FLOAT_EQ(0.3f, seen.x);
    EXPECT_FLOAT_EQ(2.0f * 0.2f - 0.5f, seen.y);
    EXPECT_EQ(2, above.region);

    // Separation moves the reflection sideways by 0.2 here, half of its excess of 0.4 over 1.
    P.separation = 1.4f;
    EXPECT_FLOAT_EQ(0.3f + 0.2f, (u - optic(u, P).g2off).x);
}

TEST(Swirl, TurnsMoreTowardTheEdgeInTheDirectionOfTheTwist)
{
    VgxParams P = defaultParams(VGX_SWIRL);
    P.irregular = 0.0f;
    // Angle of the scene point seen at u, relative to u itself. The points used lie on the
    // positive x axis, far from the jump of atan2 at pi, so the difference needs no unwrapping.
    auto turn = [&](float2 u) {
        float2 seen = u - optic(u, P).off;
        return std::atan2(seen.y, seen.x) - std::atan2(u.y, u.x);
    };
    float mid = turn(float2(0.6f, 0.0f)), rim = turn(float2(0.95f, 0.0f));
    EXPECT_LT(mid, 0.0f); // a positive twist shows the scene turned by -th
    EXPECT_LT(rim, mid);
    EXPECT_NEAR(0.0f, turn(float2(0.2f, 0.0f)), 1e-7f); // the clear centre

    // Flipping the sign of the default twist, 0.6, must mirror the turn exactly, without a change
    // in size.
    P.twist = -0.6f;
    EXPECT_NEAR(-mid, turn(float2(0.6f, 0.0f)), 1e-6f);
    P.twist = 0.0f;
    EXPECT_EQ(0.0f, length(optic(float2(0.6f, 0.3f), P).off));
}

// The closed-form glasses at chosen points, against values worked out from their formulas.
// Behaviour tests above show the direction of each effect; these fix its size, which every
// render path shares.
TEST(RefractionModes, ClosedFormOpticsAtChosenPoints)
{
    // The table rows fill this by position, so a new field has to go into each row at the same
    // place.
    struct Expect {
        const char* name;
        int mode;
        float2 u;
        float2 off;
        float chromaMul, soft, slope, edgeGlow;
        int region;
    };
    // Magnifying Glass at power 2 (mg 1.44); Tilted Glass at tiltY 0.3, tiltX -0.2, where
    // u.x = 0.78 and u.y = -0.53 lie 0.02 inside an edge (bevel 0.7407407).
    const Expect cases[] = {
        {"magnifier inside", VGX_MAGNIFIER, float2(0.5f, 0.0f), float2(0.1642361f, 0.0f), 0.85f, 0.002f, 0.15f,
         0.0f, 1},
        {"magnifier rim", VGX_MAGNIFIER, float2(0.0f, 0.9f), float2(0.0f, 0.364325f), 2.082f, 0.007f, 0.5f, 0.0875f,
         1},
        {"magnifier diagonal", VGX_MAGNIFIER, float2(0.6f, -0.6f), float2(0.2242485f, -0.2242485f), 1.884f,
         0.0034805f, 0.2536370f, 0.0076719f, 1},
        {"tilted plate", VGX_TILTED_GLASS, float2(0.5f, 0.3f), float2(0.1820144f, 0.0066927f), 1.0f, 0.003f, 0.3f,
         0.0f, 1},
        {"tilted side bevel", VGX_TILTED_GLASS, float2(0.78f, 0.1f), float2(0.2562663f, -0.0093073f), 1.0f, 0.003f,
         1.0407407f, 0.3703704f, 2},
        {"tilted bottom bevel", VGX_TILTED_GLASS, float2(-0.2f, -0.53f), float2(0.1260144f, -0.1115591f), 1.0f,
         0.003f, 1.0407407f, 0.3703704f, 2},
    };
    for (const auto& c : cases) {
        VgxParams P = defaultParams(c.mode);
        // These four are set for the magnifier rows too, whose expected values do not depend on
        // them. The tilted offsets fit 0.22 tl + 0.08 u, plus 0.07 times the bevel outward at a
        // near edge. With tl.x = 0.6455, the side bevel gives 0.1420 + 0.0624 + 0.0519 = 0.2563.
        P.tiltY = 0.3f;
        P.tiltX = -0.2f;
        P.separation = 1.5f;
        P.ghost = 0.5f;
        const Optic o = optic(c.u, P);
        EXPECT_NEAR(c.off.x, o.off.x, 2e-6f) << c.name;
        EXPECT_NEAR(c.off.y, o.off.y, 2e-6f) << c.name;
        EXPECT_NEAR(c.chromaMul, o.chromaMul, 2e-6f) << c.name;
        EXPECT_NEAR(c.soft, o.soft, 2e-6f) << c.name;
        EXPECT_NEAR(c.slope, o.slope, 2e-6f) << c.name;
        EXPECT_NEAR(c.edgeGlow, o.edgeGlow, 2e-6f) << c.name;
        EXPECT_EQ(c.region, o.region) << c.name;
        // One set of numbers serves all three plate rows because the reflection ignores u.
        // Separation 1.5 gives 0.55 * 0.6455 * 1.5 = 0.5326, and ghost 0.5 gives 0.28 * 0.5 =
        // 0.14.
        if (c.mode == VGX_TILTED_GLASS) {
            // The internal reflection follows the tilt alone: 0.55 tl separation, weight 0.28 ghost.
            EXPECT_NEAR(0.5325542f, o.g2off.x, 2e-6f) << c.name;
            EXPECT_NEAR(-0.0649022f, o.g2off.y, 2e-6f) << c.name;
            EXPECT_NEAR(0.14f, o.g2W, 1e-7f) << c.name;
            EXPECT_EQ(0.006f, o.g2soft) << c.name;
        }
    }

    // Swirl without irregularity: the scene turns by -0.6 * 0.9 * t² * 0.8 radians, t rising
    // from the clear centre (0.3) to the rim; the centre fades in over 0.24 .. 0.36.
    const struct {
        // Here t is a smoothstep over 0.3 .. 1, not a straight ramp. At 0.65 it is 0.5 and the
        // turn -0.432 * 0.25 = -0.108; at 0.9 it is 0.9446 and the turn -0.3855. The softness
        // follows as 0.002 + 0.025 t.
        float r, turn, soft, cov;
    } swirl[] = {
        {0.3f, 0.0f, 0.002f, 0.5f},
        {0.65f, -0.108f, 0.0145f, 1.0f},
        {0.9f, -0.3854655f, 0.0256152f, 1.0f},
    };
    VgxParams P = defaultParams(VGX_SWIRL);
    P.irregular = 0.0f;
    for (const auto& c : swirl) {
        // (0.6, 0.8) has length 1, so r is the radius of the point. The direction off both axes
        // checks the two components together.
        const float2 u(c.r * 0.6f, c.r * 0.8f);
        const Optic o = optic(u, P);
        const float2 seen = u - o.off;
        EXPECT_NEAR(c.turn, std::atan2(seen.y, seen.x) - std::atan2(u.y, u.x), 2e-6f) << c.r;
        // A swirl only turns, so the point seen must keep its distance from the centre.
        EXPECT_NEAR(c.r, length(seen), 2e-6f) << c.r;
        EXPECT_NEAR(c.soft, o.soft, 2e-6f) << c.r;
        EXPECT_NEAR(c.cov, o.cov, 2e-6f) << c.r;
    }
}
