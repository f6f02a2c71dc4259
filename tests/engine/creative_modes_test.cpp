// The creative glass modes (18 to 28) of the kernel text, evaluated directly.
#include "optics_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace optics_test;

namespace {

// Regions met on a circle of radius r around the glass centre.
std::set<int> regionsOnCircle(const VgxParams& P, float r)
{
    std::set<int> seen;
    // The half-step offset puts the samples at quarter and three-quarter degrees, from -179.75 to
    // 179.75, so none falls on a seam at a whole or half degree, such as those of 3 or 6 sectors.
    for (int i = 0; i < 720; ++i) {
        float a = -3.14159265f + (float(i) + 0.5f) * (6.2831853f / 720.0f);
        seen.insert(optic(float2(r * std::cos(a), r * std::sin(a)), P).region);
    }
    return seen;
}

std::set<int> oneTo(int n)
{
    std::set<int> s;
    for (int i = 1; i <= n; ++i) s.insert(i);
    return s;
}

} // namespace

// Set equality fails on a missing region as well as on an extra one. The first check leaves the
// facet control as defaultParams sets it; the count of 7 matches neither default, so a control
// that is ignored shows up.
TEST(SectorModes, UseTheirDefaultCountsAndTheFacetControl)
{
    const struct {
        const char* name;
        int mode, defaultCount;
    } modes[] = {
        {"split prism", VGX_SPLIT_PRISM, 3},
        {"mirror kaleidoscope", VGX_MIRROR_KALEIDOSCOPE, 6},
    };
    for (const auto& m : modes) {
        VgxParams P = defaultParams(m.mode);
        EXPECT_EQ(oneTo(m.defaultCount), regionsOnCircle(P, 0.6f)) << m.name;
        P.facets = 1.0f;
        EXPECT_EQ(oneTo(1), regionsOnCircle(P, 0.6f)) << m.name;
        P.facets = 7.0f;
        EXPECT_EQ(oneTo(7), regionsOnCircle(P, 0.6f)) << m.name;
    }
}

TEST(SplitPrism, ShiftsEachSectorOutwardAndCrossFadesAtTheSeams)
{
    VgxParams P = defaultParams(VGX_SPLIT_PRISM);
    // Sector 0 spans angles [0, 120) degrees; its middle lies at 60 degrees.
    const float mid = 3.14159265f / 3.0f;
    const float2 u(0.5f * std::cos(mid), 0.5f * std::sin(mid));
    Optic o = optic(u, P);
    // The shift is 0.3 give or take 15 % of itself times the irregularity: at an irregularity of 1
    // that allows 0.255 to 0.345.
    EXPECT_NEAR(0.3f, length(o.off), 0.3f * 0.3f * 0.5f * P.irregular + 1e-6f);
    EXPECT_NEAR(1.0f, dot(normalize(o.off), normalize(u)), 1e-5f);
    EXPECT_EQ(0.0f, o.wB);
    EXPECT_FLOAT_EQ(1.6f, o.chromaMul);

    // On a seam the neighbouring sector's image takes half the weight.
    Optic seam = optic(float2(0.5f, 1e-7f), P);
    EXPECT_NEAR(0.5f, seam.wB, 1e-3f);
    // The shift belongs to the sector and not to the point: two images fading into each other at
    // one point must have clearly different offsets, or the half weight would blend equal
    // pictures.
    EXPECT_GT(length(seam.offB - seam.off), 0.1f);
}

TEST(MirrorKaleidoscope, FoldsEveryPointIntoTheFirstHalfSectorAtTheSameRadius)
{
    VgxParams P = defaultParams(VGX_MIRROR_KALEIDOSCOPE);
    const float halfSector = 6.2831853f / 6.0f * 0.5f;
    // One sweep varies angle and radius together: the angle runs from -3.1 to 3.044, nearly the
    // full turn, while the radius grows from 0.3 to 0.876, outside the clear centre throughout.
    for (int i = 0; i < 97; ++i) {
        float a = -3.1f + 0.064f * float(i);
        float r = 0.3f + 0.006f * float(i);
        float2 u(r * std::cos(a), r * std::sin(a));
        // An offset is subtracted from a point to get the place in the scene that it shows. With
        // six sectors that place must lie between 0 and 30 degrees, whatever the point's own
        // angle.
        float2 seen = u - optic(u, P).off;
        EXPECT_NEAR(r, length(seen), 1e-5f);
        float sa = std::atan2(seen.y, seen.x);
        EXPECT_GE(sa, -1e-5f);
        EXPECT_LE(sa, halfSector + 1e-5f);
    }
    // The clear centre has no glass.
    EXPECT_EQ(0.0f, optic(float2(0.05f, 0.0f), P).cov);
    // The clear centre is taken out of cov alone; covGlass keeps the coverage from before that.
    EXPECT_EQ(1.0f, optic(float2(0.05f, 0.0f), P).covGlass);
}

TEST(RadialPrism, RingsShiftOutwardOneStepMorePerRing)
{
    VgxParams P = defaultParams(VGX_RADIAL_PRISM);
    // Irregularity scales the twist of the rings. At zero the shift is purely radial, so points on
    // the y axis must get no x offset.
    P.irregular = 0.0f;
    // Default 4 rings between the clear centre (0.22) and the rim.
    const float cs = 0.22f, w = (1.0f - cs) / 4.0f;
    for (int k = 0; k < 4; ++k) {
        // Sampling 0.4 of the way into a ring keeps clear of its edges. Rings are 0.195 wide, so k
        // = 0 samples radius 0.298 and expects 0.11, and k = 3 samples 0.883 and expects 0.44.
        float r = cs + (float(k) + 0.4f) * w;
        Optic o = optic(float2(0.0f, r), P);
        EXPECT_EQ(1 + k, o.region);
        EXPECT_NEAR(0.11f * float(k + 1), length(o.off), 1e-5f) << k;
        EXPECT_NEAR(0.0f, o.off.x, 1e-6f);
    }
    // Inside the clear centre the ring number is negative: shift and region stay at ring 0.
    Optic inside = optic(float2(0.05f, 0.0f), P);
    EXPECT_EQ(0.0f, inside.cov);
    EXPECT_EQ(1, inside.region);
    EXPECT_NEAR(0.11f, length(inside.off), 1e-6f);
}

TEST(RadialPrism, TwistFollowsTheUnclampedRingNumber)
{
    VgxParams P = defaultParams(VGX_RADIAL_PRISM);
    P.irregular = 1.0f;
    // Two points of the clear centre in different (negative) rings: clamped for the
    // shift, but each keeps its own twist. Rings are (1 - 0.22) / 4 wide.
    float2 a = optic(float2(0.1f, 0.0f), P).off;  // ring -1
    float2 b = optic(float2(0.01f, 0.0f), P).off; // ring -2
    // Both points lie on the positive x axis, where outward is angle 0, so the angle of the offset
    // is the twist itself, at most 0.03 radians either way.
    float twistA = std::atan2(a.y, a.x), twistB = std::atan2(b.y, b.x);
    EXPECT_NEAR(0.06f * (vgx_rand1(-1, 1u) - 0.5f), twistA, 1e-5f);
    EXPECT_NEAR(0.06f * (vgx_rand1(-2, 1u) - 0.5f), twistB, 1e-5f);
    EXPECT_NE(twistA, twistB);

    // Far outside the glass the ring number runs into the millions; each ring there still
    // draws its own twist, for as far as int reaches.
    P.opening = 1.0f;
    const float w = (1.0f - 0.22f) / 4.0f;
    for (float x : {1000.0f, 3.0e5f, -4.0e6f, 2.0e8f}) {
        float2 off = optic(float2(x, 0.0f), P).off;
        // The ring is worked out in float on purpose to match: at 2.0e8 it is about 1.03e9, still
        // within int, but floats there are 64 apart, so another precision or order of operations
        // could name a different ring.
        int ring = int(std::floor((std::fabs(x) - 0.22f) / w));
        float outward = x > 0.0f ? 0.0f : 3.14159265f;
        // On the negative x axis outward is pi, where atan2 jumps between pi and -pi. The
        // remainder undoes the jump: an angle of -3.12 less 3.1416 is -6.2616, which becomes a
        // twist of 0.0216.
        float twist = std::remainder(std::atan2(off.y, off.x) - outward, 6.2831853f);
        EXPECT_NEAR(0.06f * (vgx_rand1(ring, 1u) - 0.5f), twist, 1e-5f) << x;
    }
}

TEST(AnamorphicStretch, StretchesOnlyInsideTheBand)
{
    VgxParams P = defaultParams(VGX_ANAMORPHIC);
    Optic axis = optic(float2(0.5f, 0.0f), P);
    // A stretch by 1.45 makes the point at 0.5 show the scene at 0.5 / 1.45 = 0.345, an offset of
    // 0.155.
    EXPECT_NEAR(0.5f * (1.0f - 1.0f / 1.45f), axis.off.x, 1e-6f);
    Optic outside = optic(float2(0.5f, 0.56f), P);
    EXPECT_EQ(0.0f, outside.off.x);
    EXPECT_EQ(0.0f, outside.off.y);

    // A band of zero width stretches nothing, on the axis itself included.
    P.opening = 0.0f;
    for (float y : {0.0f, 1e-7f, 0.3f}) {
        Optic o = optic(float2(0.5f, y), P);
        // A NaN compares unequal to zero, so these checks also catch a division by the zero width.
        EXPECT_EQ(0.0f, o.off.x) << y;
        EXPECT_EQ(0.0f, o.off.y) << y;
        EXPECT_FLOAT_EQ(0.002f, o.soft) << y;
    }
}

TEST(SecondImageModes, WeighTheSecondImageByGhost)
{
    const struct {
        const char* name;
        int mode;
        float weightPerGhost;
    } modes[] = {
        {"crystal", VGX_CRYSTAL, 0.32f},
        {"rainbow prism", VGX_RAINBOW_PRISM, 1.6f},
        {"double vision", VGX_DOUBLE_VISION, 0.42f},
        {"dream glass", VGX_DREAM_GLASS, 0.30f},
    };
    for (const auto& m : modes) {
        VgxParams P = defaultParams(m.mode);
        P.ghost = 1.5f;
        // The weight is not capped at 1: rainbow prism reaches 1.5 x 1.6 = 2.4.
        EXPECT_FLOAT_EQ(1.5f * m.weightPerGhost, optic(float2(0.4f, 0.2f), P).g2W) << m.name;
        P.ghost = 0.0f;
        EXPECT_EQ(0.0f, optic(float2(0.4f, 0.2f), P).g2W) << m.name;
    }
}

TEST(RainbowPrism, IsAStronglyDispersiveHighlightFlare)
{
    VgxParams P = defaultParams(VGX_RAINBOW_PRISM);
    P.separation = 2.0f;
    Optic o = optic(float2(0.1f, 0.3f), P);
    EXPECT_EQ(7.0f, o.chromaMul);
    EXPECT_EQ(1.0f, o.hiOnly);
    EXPECT_FLOAT_EQ(0.48f, o.g2off.x);
    EXPECT_EQ(0.0f, o.g2off.y);
}

TEST(DoubleVision, LeavesTheDirectImageInPlace)
{
    VgxParams P = defaultParams(VGX_DOUBLE_VISION);
    Optic o = optic(float2(0.2f, -0.4f), P);
    EXPECT_EQ(0.0f, o.off.x);
    EXPECT_EQ(0.0f, o.off.y);
    EXPECT_FLOAT_EQ(0.13f + 0.01f, o.g2off.x);
    EXPECT_FLOAT_EQ(0.05f - 0.02f, o.g2off.y);
}

TEST(CellModes, RegionIdsLieWithinTheirRange)
{
    for (int mode : {VGX_CRYSTAL, VGX_FRACTURED_GLASS}) {
        VgxParams P = defaultParams(mode);
        std::set<int> regions;
        for (int j = -20; j <= 20; ++j)
            for (int i = -20; i <= 20; ++i) {
                float2 u(0.05f * float(i), 0.05f * float(j));
                Optic o = optic(u, P);
                // ASSERT ends the test at the first bad id, which avoids up to 1681 failures per
                // mode from the 41 x 41 grid over -1 to 1.
                ASSERT_GE(o.region, 1);
                ASSERT_LE(o.region, 997);
                regions.insert(o.region);
            }
        EXPECT_GT(regions.size(), 5u) << mode; // many cells, each with its own id
    }
}

TEST(FracturedGlass, CracksGlowAndBendMoreThanShardInteriors)
{
    VgxParams P = defaultParams(VGX_FRACTURED_GLASS);
    float maxGlow = 0.0f, minGlow = 1.0f;
    // Steps of 0.00045 along one line from -0.9 to 0.9 are fine enough to land inside narrow
    // cracks as well as shards.
    for (int i = 0; i < 4000; ++i) {
        Optic o = optic(float2(-0.9f + 0.00045f * float(i), 0.1f), P);
        maxGlow = std::fmax(maxGlow, o.edgeGlow);
        minGlow = std::fmin(minGlow, o.edgeGlow);
        // Slope follows the glow at every sample, from 0.4 where there is none to above 1.3 at the
        // brightest crack.
        ASSERT_FLOAT_EQ(0.4f + o.edgeGlow, o.slope);
    }
    EXPECT_GT(maxGlow, 0.9f);
    EXPECT_EQ(0.0f, minGlow);
}

TEST(CreativeModes, OnlyLiquidGlassMovesWithTime)
{
    // The loop relies on the creative modes having consecutive numbers with these two at the ends.
    // Only the offset is compared, exactly, so a time-dependent change in another field would go
    // unnoticed.
    for (int mode = VGX_SPLIT_PRISM; mode <= VGX_DREAM_GLASS; ++mode) {
        VgxParams P = defaultParams(mode);
        const float2 u(0.35f, -0.25f);
        Optic still = optic(u, P);
        P.time = 2.5f;
        Optic later = optic(u, P);
        bool moved = still.off.x != later.off.x || still.off.y != later.off.y;
        EXPECT_EQ(mode == VGX_LIQUID_GLASS, moved) << mode;
    }
}

TEST(DistortedLens, SqueezesTowardTheCentreWithoutDistortion)
{
    VgxParams P = defaultParams(VGX_DISTORTED_LENS);
    P.distortion = 0.0f;
    Optic o = optic(float2(0.5f, 0.0f), P);
    // The point sees the scene farther out: the centre is squeezed.
    EXPECT_NEAR(-0.4f * 0.22f * 0.75f, o.off.x, 1e-6f);
    EXPECT_EQ(0.0f, o.off.y);
}

TEST(DreamGlass, HasAWideSoftClearCentre)
{
    VgxParams P = defaultParams(VGX_DREAM_GLASS);
    EXPECT_EQ(0.0f, optic(float2(0.1f, 0.0f), P).cov);
    // The bounds on both sides place 0.25 in the lower half of the ramp without fixing its exact
    // shape.
    EXPECT_GT(optic(float2(0.25f, 0.0f), P).cov, 0.0f);
    EXPECT_LT(optic(float2(0.25f, 0.0f), P).cov, 0.5f);
    EXPECT_NEAR(1.0f, optic(float2(0.9f, 0.0f), P).cov, 1e-6f);
}
