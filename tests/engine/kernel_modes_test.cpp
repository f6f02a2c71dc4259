// Optics of the replication, ghosting, ripple, halo and diopter filters (modes 0 to 17)
// and the mode dispatch of the kernel text.
#include "kernel_test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vgx;
using kelva_test::defaultOpticsBlock;
using kelva_test::opticFinite;
using kelva_test::sameOptic;

namespace {

// Tests that leave out ext evaluate the build without the extended modes. One that checks the
// extended dispatch must pass 1 or call vgx_eval_mode itself.
Optic eval(const VgxParams& P, float x, float y, int ext = 0)
{
    return vgx_eval_mode(float2(x, y), P, ext);
}

// A parameter block with every optical field drawn from the range the controls reach
// (and somewhat beyond), for the mode m.
VgxParams randomBlock(int m, std::mt19937& rng)
{
    // The generator comes in by reference, so each block continues the sequence of the one before.
    // Adding, removing or reordering a draw here changes the later blocks and sample points of the
    // tests that share the generator.
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    VgxParams P = defaultOpticsBlock(m);
    // facets and seed are whole numbers stored as floats, so they are drawn as integers and then
    // converted.
    P.facets = float(std::uniform_int_distribution<int>(0, 48)(rng));
    P.irregular = uni(0.0f, 1.0f);
    P.seed = float(std::uniform_int_distribution<int>(0, 9999)(rng));
    // An opening of 3 takes the clear centre past the rim: the halo's radius of 0.40 times the
    // opening becomes 1.2 on a glass of radius 1.
    P.opening = uni(0.0f, 3.0f);
    // feather and edgeSoft start above zero, so a ramp built from either keeps some width. A
    // zero-width ramp would divide zero by zero at its edge.
    P.feather = uni(0.0015f, 0.3f);
    P.edgeSoft = uni(0.002f, 0.4f);
    P.ghost = uni(0.0f, 2.0f);
    P.separation = uni(0.0f, 3.0f);
    P.distortion = uni(0.0f, 3.0f);
    // The range stops short of zero power, which ZeroPowerNeitherMagnifiesNorBlurs checks with
    // exact values.
    P.power = uni(0.01f, 10.0f);
    P.gap = uni(-0.15f, 0.3f);
    P.split = uni(-0.8f, 0.8f);
    return P;
}

} // namespace

// Bounds check over modes 0 to VGX_DOUBLE_SPLIT: 60 random blocks per mode and 40 points per
// block. The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
TEST(ModeOptics, AreFiniteAndInRangeForRandomPointsAndSettings)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    // Points that random draws would hardly ever hit: the exact centre, the rim on each axis, two
    // diagonals where quadrants meet, and two points so near the centre that a direction must come
    // from a tiny vector.
    const float2 special[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f},
                              {0.5f, 0.5f}, {-0.5f, 0.5f}, {1e-6f, 0.0f}, {0.0f, 1e-6f}};
    for (int m = 0; m <= VGX_DOUBLE_SPLIT; m++) {
        for (int n = 0; n < 60; n++) {
            VgxParams P = randomBlock(m, rng);
            for (int k = 0; k < 40; k++) {
                // The first nine points of a block are the special ones; the remaining 31 are
                // random and reach well outside the glass.
                float2 u = k < 9 ? special[k] : float2(coord(rng), coord(rng));
                // Odd blocks go through the extended build and even ones through the plain build,
                // so both dispatch paths get 30 blocks per mode.
                Optic o = vgx_eval_mode(u, P, n % 2);
                // Stops the test at the first non-finite record, because the range checks below
                // say nothing useful about a NaN.
                ASSERT_TRUE(opticFinite(o)) << "mode " << m << " at " << u.x << "," << u.y;
                EXPECT_GE(o.cov, 0.0f);
                EXPECT_LE(o.cov, 1.0f);
                // -1 is the value vgx_optic starts with and means that the mode set no separate
                // glass coverage. Where it is set, it leaves out the clear opening, which can only
                // take coverage away, so it may not be less than cov.
                EXPECT_TRUE(o.covGlass == -1.0f || (o.covGlass >= o.cov && o.covGlass <= 1.0f))
                    << "mode " << m << " covGlass " << o.covGlass << " cov " << o.cov;
                EXPECT_GE(o.streakW, 0.0f);
                EXPECT_LE(o.streakW, 1.0f);
                EXPECT_GE(o.wB, 0.0f);
                EXPECT_LE(o.wB, 1.0f);
                EXPECT_GE(o.region, 0);
                EXPECT_GE(o.soft, 0.0f);
            }
        }
    }
}

TEST(ModeOptics, LeaveEverythingBeyondTheGlassUncovered)
{
    // How far each mode's glass reaches (before the edge softness): a disc of radius 1,
    // or the plates of the rectangular and wedge modes.
    struct Reach {
        int mode;
        float x, y; // half extents of the box that holds all of the glass
    };
    // The boxes are centred on the origin, so a plate lying to one side is bounded only at its far
    // reach. The ghost plate, which starts at x = -0.15, is still tested on the left only beyond
    // the full half extent.
    const Reach reaches[] = {
        {0, 1.0f, 1.0f},   {1, 1.0f, 1.0f},   {2, 1.0f, 1.0f},   {3, 1.0f, 0.62f},  {4, 1.55f, 1.0f},
        {5, 1.55f, 1.0f},  {6, 1.0f, 1.0f},   {7, 1.0f, 1.0f},   {8, 1.0f, 1.0f},   {9, 1.0f, 1.0f},
        {10, 1.0f, 1.0f},  {11, 1.0f, 1.0f},  {12, 1.25f, 1.85f}, {13, 1.3f, 1.3f}, {14, 1.0f, 1.0f},
        {15, 1.0f, 1.0f},  {16, 1.0f, 1.0f},  {17, 1.0f, 1.0f},
    };
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-4.0f, 4.0f);
    for (const Reach& r : reaches) {
        for (int n = 0; n < 20; n++) {
            VgxParams P = randomBlock(r.mode, rng);
            float es = P.edgeSoft;
            for (int k = 0; k < 200; k++) {
                float2 u(coord(rng), coord(rng));
                // The radius test applies only to rows of 1 by 1, which stand for discs. With an
                // edge softness of 0.1, the point (0.8, 0.8) is inside the box limit of 1.1, but
                // its radius of 1.131 puts it beyond the disc.
                bool beyondDisc = length(u) >= 1.0f + es && r.x == 1.0f && r.y == 1.0f;
                bool beyondBox = std::fabs(u.x) >= r.x + es || std::fabs(u.y) >= r.y + es;
                if (!beyondDisc && !beyondBox) continue;
                Optic o = vgx_eval_mode(u, P, 0);
                // Coverage must be exactly zero and not merely small, so the soft edge has to end
                // at the reach plus edgeSoft.
                ASSERT_EQ(0.0f, o.cov) << "mode " << r.mode << " at " << u.x << "," << u.y;
            }
        }
    }
}

TEST(ModeDispatch, EachFamilyGetsItsOwnOptics)
{
    // Fields that only one family sets, probed inside the glass away from clear openings.
    struct Family {
        int mode;
        bool footprint, arc, streak;
        float chromaMul;
    };
    const Family families[] = {
        {0, false, false, false, 1.0f},  {1, false, false, false, 1.0f},  {2, false, false, false, 1.0f},
        {3, false, false, false, 1.0f},  {4, false, false, true, 1.0f},   {5, false, false, true, 1.0f},
        {6, false, false, true, 1.0f},   {7, false, false, true, 1.0f},   {8, false, false, true, 1.0f},
        {9, false, false, true, 1.0f},   {10, true, false, false, 0.5f},  {11, true, false, false, 0.5f},
        {12, true, false, false, 0.5f},  {13, true, false, false, 0.5f},  {14, false, true, false, 1.0f},
        {15, false, true, false, 1.0f},  {16, false, false, false, 0.35f}, {17, false, false, false, 0.35f},
    };
    VgxParams P;
    for (const Family& f : families) {
        P = defaultOpticsBlock(f.mode);
        // One probe has to hit the glass of all eighteen modes. Its radius of 0.875 is inside the
        // disc, |y| = 0.45 is inside the 0.62 half height of the rectangular prism, and the
        // negative y puts it below the horizontal cuts.
        Optic o = eval(P, 0.75f, -0.45f);
        EXPECT_GT(o.cov, 0.0f) << f.mode;
        // Comparing booleans checks both directions: a family must set its own field, and the
        // others must leave that field at zero.
        EXPECT_EQ(f.footprint, o.footprint > 0.0f) << f.mode;
        EXPECT_EQ(f.arc, o.arc > 0.0f) << f.mode;
        EXPECT_EQ(f.streak, length(o.streak) > 0.0f) << f.mode;
        EXPECT_EQ(f.chromaMul, o.chromaMul) << f.mode;
        // The halo's weight is that of the arc smear; the other families only weight streaks.
        EXPECT_EQ(f.streak || f.arc, o.streakW > 0.0f) << f.mode;
        EXPECT_EQ(0.0f, o.g2W) << f.mode;
        EXPECT_EQ(0.0f, o.hiOnly) << f.mode;
    }
}

TEST(ModeDispatch, VariantsDifferWhereTheirGlassDiffers)
{
    VgxParams P = defaultOpticsBlock(0);
    // Only the mode changes between calls, so two results differ through the dispatch and not
    // through their settings. The block keeps the defaults made for mode 0.
    auto at = [&](int m, float x, float y) {
        P.mode = m;
        return eval(P, x, y);
    };
    // Circular against rectangular linear prism: only the glass outline differs.
    EXPECT_GT(at(VGX_LINEAR_CIRCULAR, 0.5f, 0.8f).cov, 0.5f);
    // At (0.5, 0.8) the radius is 0.943, inside the disc, while y exceeds the 0.62 half height of
    // the rectangle.
    EXPECT_EQ(0.0f, at(VGX_LINEAR_RECT, 0.5f, 0.8f).cov);
    // Here the reverse holds: the radius of 1.158 is past the circular rim although y = -0.6 is
    // still within the rectangle's height.
    EXPECT_EQ(0.0f, at(VGX_LINEAR_CIRCULAR, 0.99f, -0.6f).cov);
    EXPECT_GT(at(VGX_LINEAR_RECT, 0.8f, -0.4f).cov, 0.9f);
    // The full variants streak farther and stronger.
    const int pairs[][2] = {{VGX_GHOST_SUBTLE, VGX_GHOST_FULL}, {VGX_PHANTOM_HALF, VGX_PHANTOM_FULL}};
    for (const auto& pr : pairs) {
        Optic weak = at(pr[0], 0.6f, 0.2f), strong = at(pr[1], 0.6f, 0.2f);
        EXPECT_GT(length(strong.streak), length(weak.streak)) << pr[0];
        EXPECT_GT(strong.streakW, weak.streakW) << pr[0];
        EXPECT_GT(strong.soft, weak.soft) << pr[0];
    }
    // Ripple Core has a clear centre, Ripple Full none.
    EXPECT_EQ(0.0f, at(VGX_RIPPLE_CORE, 0.05f, 0.05f).cov);
    EXPECT_EQ(1.0f, at(VGX_RIPPLE_FULL, 0.05f, 0.05f).cov);
    // Split Halo: smaller clear centre, glass only below the split, longer arcs.
    EXPECT_EQ(0.0f, at(VGX_HALO, 0.3f, -0.1f).cov);
    // The radius of 0.316 lies between Split Halo's clear radius of 0.22 and Halo's 0.40, so this
    // one point tells the two openings apart.
    EXPECT_GT(at(VGX_SPLIT_HALO, 0.3f, -0.1f).cov, 0.9f);
    EXPECT_EQ(0.0f, at(VGX_SPLIT_HALO, 0.3f, 0.5f).cov);
    EXPECT_GT(at(VGX_SPLIT_HALO, 0.8f, -0.4f).arc, at(VGX_HALO, 0.8f, -0.4f).arc);
}

TEST(ModeDispatch, IdsWithoutACaseOfTheirOwnFallToDreamGlass)
{
    VgxParams dream = defaultOpticsBlock(VGX_DREAM_GLASS);
    const float2 points[] = {{0.2f, 0.1f}, {0.7f, -0.5f}, {-0.3f, 0.9f}};
    // The list mixes ids from 29 up, which the build without ext does not know, with ids outside
    // the mode range such as 1000 and -1. Each must end in the same fallback, so a stray id still
    // gives defined optics.
    for (int m : {29, 33, 38, 41, 46, 47, 49, 50, 60, 1000, -1, -50}) {
        VgxParams P = defaultOpticsBlock(m);
        for (float2 u : points)
            EXPECT_TRUE(sameOptic(vgx_eval_mode(u, dream, 0), vgx_eval_mode(u, P, 0))) << "mode " << m;
    }
}

TEST(ModeDispatch, ExtendedBuildGivesTheSameOpticsForTheFirstModes)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-1.5f, 1.5f);
    for (int m = 0; m < VGX_MODE_COUNT_V12; m++) {
        // Random blocks make the two builds agree away from the defaults too, where a branch that
        // reads another field could still look the same.
        VgxParams P = randomBlock(m, rng);
        for (int k = 0; k < 30; k++) {
            float2 u(coord(rng), coord(rng));
            EXPECT_TRUE(sameOptic(vgx_eval_mode(u, P, 0), vgx_eval_mode(u, P, 1))) << "mode " << m;
        }
    }
}

TEST(ModeDispatch, LightAndDiffusionFiltersShareOneCoverInTheExtendedBuild)
{
    VgxParams first = defaultOpticsBlock(VGX_STREAK_NEUTRAL);
    const float2 points[] = {{0.2f, 0.1f}, {0.7f, -0.5f}, {0.99f, 0.0f}, {1.5f, 0.0f}};
    // Ids past the last mode, such as 50 and 77, share this cover as well. The fallback therefore
    // depends on ext: id 50 gets Dream Glass optics with ext 0 and the light cover with ext 1.
    for (int m : {30, 31, 32, 33, 34, 35, 36, 37, 41, 47, 48, 49, 50, 77}) {
        VgxParams P = defaultOpticsBlock(m);
        for (float2 u : points)
            EXPECT_TRUE(sameOptic(vgx_eval_mode(u, first, 1), vgx_eval_mode(u, P, 1))) << "mode " << m;
    }
}

TEST(GhostStreak, ScalesByTheSeparationAndWeightsByTheGhost)
{
    VgxParams P = defaultOpticsBlock(VGX_GHOST_FULL);
    // The streak is direction times length times separation, and the weight is w times ghost, held
    // to at most 1. In the second row 0.6 * 0.5 * 2 gives x = 0.6 and 0.6 * 0.5 gives the weight
    // 0.3; in the fourth 0.7 * 2 = 1.4 is cut to 1.
    const struct {
        float separation, ghost, len, w;
        float sx, sy, weight;
    } cases[] = {
        {1.0f, 1.0f, 0.5f, 0.6f, 0.3f, 0.4f, 0.6f},
        {2.0f, 0.5f, 0.5f, 0.6f, 0.6f, 0.8f, 0.3f},
        {0.0f, 1.0f, 0.5f, 0.6f, 0.0f, 0.0f, 0.6f},
        {1.0f, 2.0f, 0.5f, 0.7f, 0.3f, 0.4f, 1.0f},
        {1.0f, 0.0f, 0.5f, 0.6f, 0.3f, 0.4f, 0.0f},
    };
    for (const auto& c : cases) {
        P.separation = c.separation;
        P.ghost = c.ghost;
        Optic o = vgx_optic();
        o.off = float2(0.1f, 0.2f);
        o = vgx_ghost_streak(o, float2(0.6f, 0.8f), c.len, c.w, P);
        EXPECT_FLOAT_EQ(c.sx, o.streak.x);
        EXPECT_FLOAT_EQ(c.sy, o.streak.y);
        EXPECT_FLOAT_EQ(c.weight, o.streakW);
        // The displacement set before the call must come through unchanged, since the helper takes
        // a record that a mode has already partly filled.
        EXPECT_EQ(0.1f, o.off.x);
    }
}

TEST(SplitModes, SplitLineBeyondTheGlassKeepsOrRemovesAllOfIt)
{
    // Each split mode against the same glass without a split.
    const struct {
        // A value of 0 or more names the unsplit mode to compare with. -1 stands for a plain soft
        // disc and -2 for the halo, whose clear centre has to be rebuilt by hand.
        int split, whole;
    } pairs[] = {{VGX_SPLIT_KALEIDOSCOPE, VGX_KALEIDOSCOPE}, {VGX_SPLIT_PHANTOM, -1}, {VGX_SPLIT_DIOPTER, -1},
                 {VGX_SPLIT_HALO, -2}};
    const float2 points[] = {{0.6f, 0.5f}, {-0.2f, 0.85f}, {0.7f, -0.6f}, {-0.55f, 0.1f}, {0.1f, 0.96f}};
    for (const auto& pr : pairs) {
        VgxParams P = defaultOpticsBlock(pr.split);
        for (float2 u : points) {
            // The cut lies above the glass together with its soft rim, so it should take nothing
            // away even at y = 0.96.
            P.split = 1.0f + P.edgeSoft;
            Optic kept = vgx_eval_mode(u, P, 0);
            float whole;
            if (pr.whole >= 0) {
                VgxParams W = P;
                W.mode = pr.whole;
                whole = vgx_eval_mode(u, W, 0).cov;
            } else if (pr.whole == -1) {
                whole = vgx_disk(length(u), 1.0f, P.edgeSoft);
            } else {
                // covGlass is the coverage before the clear centre is taken out, so it is
                // multiplied by the ramp around radius 0.22. That fixed radius holds only at the
                // default opening.
                whole = kept.covGlass * smoothstep(0.22f - P.feather, 0.22f + P.feather, length(u));
            }
            // Exact equality requires the split factor to be precisely 1 here; a remnant of its
            // ramp would show.
            EXPECT_EQ(whole, kept.cov) << "mode " << pr.split << " at " << u.x << "," << u.y;
            P.split = -1.0f - P.edgeSoft;
            EXPECT_EQ(0.0f, vgx_eval_mode(u, P, 0).cov) << "mode " << pr.split;
        }
    }
}

TEST(ReplicationModes, RegionsNameTheOpticalParts)
{
    const struct {
        int mode;
        float x, y;
        int region;
    } cases[] = {
        // Linear prism: the band, the right and the left prism.
        {VGX_LINEAR_CIRCULAR, 0.05f, 0.3f, 2},
        {VGX_LINEAR_CIRCULAR, 0.7f, 0.3f, 3},
        {VGX_LINEAR_CIRCULAR, -0.7f, 0.3f, 1},
        {VGX_LINEAR_RECT, -0.7f, 0.3f, 1},
        // Spectre: right, top, left, bottom quadrants.
        {VGX_SPECTRE, 0.7f, 0.2f, 1},
        {VGX_SPECTRE, 0.2f, 0.7f, 2},
        {VGX_SPECTRE, -0.7f, 0.2f, 3},
        {VGX_SPECTRE, 0.2f, -0.7f, 4},
        // Halves: 2 on the right, 1 on the left.
        {VGX_PHANTOM_HALF, 0.5f, 0.1f, 2},
        {VGX_PHANTOM_FULL, -0.5f, 0.1f, 1},
        {VGX_SPLIT_PHANTOM, 0.0f, -0.5f, 2},
        {VGX_SPLIT_PHANTOM, -0.1f, -0.5f, 1},
        {VGX_DOUBLE_SPLIT, 0.6f, 0.0f, 2},
        {VGX_DOUBLE_SPLIT, -0.6f, 0.0f, 1},
        // Kaleidoscope facets, counted from +x.
        {VGX_KALEIDOSCOPE, 0.0f, 0.8f, 3},
        {VGX_SPLIT_KALEIDOSCOPE, 0.0f, -0.8f, 7},
    };
    // The points of the split modes have a negative y or avoid the cut, so they fall on glass. For
    // Split Phantom x = 0 already counts as the right half, while -0.1 is the left.
    for (const auto& c : cases) {
        VgxParams P = defaultOpticsBlock(c.mode);
        EXPECT_EQ(c.region, eval(P, c.x, c.y).region) << "mode " << c.mode << " at " << c.x << "," << c.y;
    }
}

TEST(ReplicationModes, LinearPrismSidesShiftSidewaysAndTheCentreLineDoesNot)
{
    VgxParams P = defaultOpticsBlock(VGX_LINEAR_CIRCULAR);
    // Without irregularity the seed no longer varies the prism sizes, so the shifts are exactly
    // 0.5 to either side.
    P.irregular = 0.0f;
    Optic centre = eval(P, 0.0f, 0.4f);
    EXPECT_EQ(0.0f, centre.offB.x);
    EXPECT_EQ(0.0f, centre.offB.y);
    Optic right = eval(P, 0.7f, 0.0f), left = eval(P, -0.7f, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, right.offB.x);
    EXPECT_FLOAT_EQ(-0.5f, left.offB.x);
    EXPECT_EQ(1.0f, right.wB);
    EXPECT_EQ(0.0f, eval(P, 0.0f, 0.4f).wB);
    // Each side draws its own size from the seed; the centre line draws index 3.
    P.irregular = 1.0f;
    for (float seed : {1.0f, 5.0f}) {
        P.seed = seed;
        Optic r = eval(P, 0.7f, 0.0f);
        // vgx_rand1 returns 0 to 1, so the factor runs from 0.9 to 1.1 and the sideways shift from
        // 0.45 to 0.55. The right side draws index 4. The vertical shift of 0.04 does not follow
        // the seed.
        float j = 1.0f + 0.2f * (vgx_rand1(4, uint(seed)) - 0.5f);
        EXPECT_FLOAT_EQ(0.5f * j, r.offB.x);
        EXPECT_FLOAT_EQ(0.04f, r.offB.y);
    }
}

TEST(GhostModes, WithoutGhostOrSeparationTheStreakFades)
{
    for (int m : {4, 5, 6, 7, 8, 9}) {
        VgxParams P = defaultOpticsBlock(m);
        P.ghost = 0.0f;
        Optic o = eval(P, 0.5f, -0.3f);
        EXPECT_GT(o.cov, 0.0f) << m;
        EXPECT_EQ(0.0f, o.streakW) << m;
        // The ghost goes back to 1 before the separation drops to 0, so each control is seen
        // alone: ghost scales only the weight, and separation only the length.
        P.ghost = 1.0f;
        P.separation = 0.0f;
        o = eval(P, 0.5f, -0.3f);
        EXPECT_EQ(0.0f, o.streak.x) << m;
        EXPECT_EQ(0.0f, o.streak.y) << m;
        EXPECT_GT(o.streakW, 0.0f) << m;
    }
}

TEST(GhostModes, GhostStreakLengthensAcrossTheWedge)
{
    VgxParams P = defaultOpticsBlock(VGX_GHOST_SUBTLE);
    P.irregular = 0.0f;
    // Starting from zero also requires the first streak, just inside the plate's edge, to have a
    // length, which the division below relies on.
    float previous = 0.0f;
    for (float x : {-0.1f, 0.2f, 0.5f, 0.8f, 1.1f}) {
        Optic o = eval(P, x, 0.0f);
        float len = length(o.streak);
        EXPECT_GT(len, previous) << x;
        EXPECT_NEAR(1.0f, o.streak.x / len, 1e-6f); // no wobble without irregularity
        previous = len;
    }
    // The plate starts at x = -0.15 and reaches past the rim.
    EXPECT_EQ(0.0f, eval(P, -0.4f, 0.0f).cov);
    // x = 1.3 is well past radius 1, so full coverage here shows that the plate is not cut to the
    // disc.
    EXPECT_EQ(1.0f, eval(P, 1.3f, 0.0f).cov);
}

TEST(GhostModes, SpectreStreaksAlongTheAxesAndBlendsOnTheDiagonals)
{
    VgxParams P = defaultOpticsBlock(VGX_SPECTRE);
    const struct {
        float x, y, dx, dy;
    } cases[] = {
        {0.7f, 0.1f, 1.0f, 0.0f},
        {-0.1f, 0.7f, 0.0f, 1.0f},
        {-0.7f, -0.1f, -1.0f, 0.0f},
        {0.1f, -0.7f, 0.0f, -1.0f},
        {0.5f, 0.5f, 0.70711f, 0.70711f},
        {-0.5f, -0.5f, -0.70711f, -0.70711f},
        {0.0f, 0.0f, 1.0f, 0.0f}, // the small x term keeps the centre defined
    };
    for (const auto& c : cases) {
        Optic o = eval(P, c.x, c.y);
        // normalize needs a streak of non-zero length, and that includes the centre, although the
        // glass is clear there.
        float2 dir = normalize(o.streak);
        EXPECT_NEAR(c.dx, dir.x, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(c.dy, dir.y, 1e-4f) << c.x << "," << c.y;
        // The displacement follows the same blended direction with length 0.02, so on the diagonal
        // its x part is 0.0141.
        EXPECT_NEAR(0.02f * c.dx, o.off.x, 1e-5f);
    }
    // The clear square, 0.26 on each side of the centre.
    EXPECT_EQ(0.0f, eval(P, 0.2f, 0.2f).cov);
    // The larger coordinate decides: 0.35 is past 0.26. The point (0.2, 0.2) above is clear
    // although its radius of 0.283 exceeds 0.26, which a round opening would not give.
    EXPECT_GT(eval(P, 0.2f, 0.35f).cov, 0.9f);
}

TEST(RippleModes, FootprintIsAboutOneRidgePeriod)
{
    const struct {
        float facets, footprint;
    } cases[] = {{0.0f, 1.15f * 6.2831853f / 40.0f}, {10.0f, 1.15f * 6.2831853f / 30.0f}, {2.0f, 1.15f * 6.2831853f / 6.0f}};
    for (int m = VGX_RIPPLE_CORE; m <= VGX_SPLIT_RIPPLE_WAVE; m++) {
        // The ridge frequency is three per facet, and 0 facets selects 40. Ten facets give 7.2257
        // / 30 = 0.241, two give 7.2257 / 6 = 1.204, and the default gives 0.181.
        for (const auto& c : cases) {
            VgxParams P = defaultOpticsBlock(m);
            P.facets = c.facets;
            Optic o = eval(P, 0.6f, -0.5f);
            EXPECT_FLOAT_EQ(c.footprint, o.footprint) << m;
            EXPECT_EQ(0.004f, o.soft);
        }
        // Without distortion there is no ripple displacement, but still a footprint.
        VgxParams P = defaultOpticsBlock(m);
        P.distortion = 0.0f;
        Optic o = eval(P, 0.6f, -0.5f);
        EXPECT_EQ(0.0f, o.off.x);
        EXPECT_EQ(0.0f, o.off.y);
        EXPECT_GT(o.footprint, 0.0f);
    }
}

TEST(RippleModes, RidgesDisplaceTheImageSidewaysByVaryingAmounts)
{
    VgxParams P = defaultOpticsBlock(VGX_RIPPLE_FULL);
    float lo = 1e9f, hi = -1e9f, maxAcross = 0.0f;
    for (int i = 0; i < 200; i++) {
        // Samples run from x = -0.8 to 0.792 in steps of 0.008, fine enough to meet both flanks of
        // the ridges.
        Optic o = eval(P, -0.8f + 0.008f * float(i), 0.1f);
        lo = std::fmin(lo, o.off.x);
        hi = std::fmax(hi, o.off.x);
        maxAcross = std::fmax(maxAcross, std::fabs(o.off.x));
        // slope is the displacement relative to its scale of 0.085 times the distortion, halved:
        // at distortion 1, a shift of 0.085 gives 0.5. The check divides by the distortion, so the
        // block must not have it at zero.
        EXPECT_NEAR(0.5f * length(o.off) / (0.085f * P.distortion), o.slope, 1e-5f);
    }
    // Displacement must go clearly both ways, as a ridge bends the image to opposite sides on its
    // two flanks.
    EXPECT_LT(lo, -0.02f);
    EXPECT_GT(hi, 0.02f);
}

TEST(RippleModes, SplitPlatesFollowTheirEdges)
{
    VgxParams P = defaultOpticsBlock(VGX_SPLIT_RIPPLE_ARC);
    // The arc cut: a round clear hole of radius 0.62 at the middle of the plate's top edge.
    EXPECT_EQ(0.0f, eval(P, 0.0f, 0.0f).cov);
    EXPECT_EQ(1.0f, eval(P, 0.9f, -0.3f).cov);
    // covGlass is read here because it shows the plate itself, before the round hole is taken out
    // of cov.
    EXPECT_EQ(1.0f, eval(P, 0.0f, -0.5f).covGlass);
    EXPECT_EQ(0.0f, eval(P, 0.0f, 0.6f).covGlass);
    EXPECT_EQ(0.0f, eval(P, 0.0f, -1.3f).covGlass);
    // The wave: glass below a wavy line near the split, none above it.
    P.mode = VGX_SPLIT_RIPPLE_WAVE;
    // The probes sit 0.8 above and below the middle, far enough that the wave's height cannot
    // change the answer.
    for (float x : {-1.0f, -0.3f, 0.4f, 1.1f}) {
        EXPECT_EQ(1.0f, eval(P, x, -0.8f).cov) << x;
        EXPECT_EQ(0.0f, eval(P, x, 0.8f).cov) << x;
    }
    // The wave's phase follows the seed.
    VgxParams Q = P;
    Q.seed = 2.0f;
    int differs = 0;
    // Fifty samples run along y = 0.05, close to the wavy edge, where a shifted phase swaps glass
    // and no glass. More than half must change, so a tiny shift would not pass.
    for (int i = 0; i < 50; i++) {
        float x = -1.0f + 0.04f * float(i);
        if (eval(P, x, 0.05f).cov != eval(Q, x, 0.05f).cov) differs++;
    }
    EXPECT_GT(differs, 25);
}

TEST(HaloModes, SmearAlongArcsThatGrowTowardTheRim)
{
    VgxParams P = defaultOpticsBlock(VGX_HALO);
    P.irregular = 0.0f;
    Optic inner = eval(P, 0.5f, 0.0f), outer = eval(P, 0.9f, 0.0f);
    EXPECT_GT(outer.arc, inner.arc);
    EXPECT_GT(outer.soft, inner.soft);
    // A halo leaves the straight streak at zero and uses streakW to weight its arc instead.
    EXPECT_EQ(0.0f, outer.streak.x);
    EXPECT_EQ(0.0f, outer.streak.y);
    EXPECT_FLOAT_EQ(0.85f, outer.streakW);
    // The radial bulge points away from the centre.
    Optic o = eval(P, 0.0f, -0.7f);
    EXPECT_NEAR(0.0f, o.off.x, 1e-7f);
    EXPECT_LT(o.off.y, 0.0f);
    // Without separation there is no arc, only the blurrier copy weighted by the ghost.
    P.separation = 0.0f;
    o = eval(P, 0.8f, 0.2f);
    EXPECT_EQ(0.0f, o.arc);
    EXPECT_GT(o.streakW, 0.0f);
    // At the very centre the direction falls back to (1, 0).
    P.opening = 0.0f;
    // With no opening the centre belongs to the glass, so the missing direction matters there. The
    // separation is still 0 from the step above.
    EXPECT_TRUE(opticFinite(eval(P, 0.0f, 0.0f)));
}

TEST(HaloModes, OpeningAsLargeAsTheGlassStaysFinite)
{
    // An opening of 250 % makes the clear centre exactly the glass radius; the ramp
    // across the ring must not divide zero by zero on the rim (whether such a NaN is
    // clamped away differs between devices).
    VgxParams P = defaultOpticsBlock(VGX_HALO);
    P.opening = 2.5f;
    // Confirms that the product rounds to exactly 1 in single precision. Otherwise the points
    // below would miss the degenerate ring and the test would pass without checking it.
    ASSERT_EQ(1.0f, 0.40f * P.opening);
    // The first three points lie on the rim, with (0.6, 0.8) reaching it off the axes; the last is
    // just inside.
    for (float2 u : {float2(1.0f, 0.0f), float2(0.0f, 1.0f), float2(0.6f, 0.8f), float2(0.99f, 0.0f)}) {
        Optic o = vgx_eval_mode(u, P, 0);
        EXPECT_TRUE(opticFinite(o)) << u.x << "," << u.y;
    }
    VgxParams S = defaultOpticsBlock(VGX_SPECTRE);
    // The quotient may round to a neighbour, so the loop moves the opening one float at a time, up
    // while the product is below 1 and down while above. A step changes the product by about
    // 6.2e-8, less than the 8.9e-8 wide range that rounds to 1, so it cannot jump over the target.
    S.opening = 1.0f / 0.26f;
    while (0.26f * S.opening != 1.0f) S.opening = std::nextafter(S.opening, 0.26f * S.opening < 1.0f ? 10.0f : 0.0f);
    EXPECT_TRUE(opticFinite(vgx_eval_mode(float2(1.0f, 0.0f), S, 0)));
}

TEST(DiopterModes, MagnifyAboutTheirCentres)
{
    VgxParams P = defaultOpticsBlock(VGX_SPLIT_DIOPTER);
    // Magnification is 1 plus 0.11 per unit of power, here 1.22 for power 2. A point then shifts
    // by 1 - 1/1.22 = 0.180 of its distance from the centre, so x = 0.4 gives 0.072.
    const float mg = 1.0f + 0.11f * 2.0f;
    Optic o = eval(P, 0.4f, -0.7f);
    EXPECT_FLOAT_EQ(0.4f * (1.0f - 1.0f / mg), o.off.x);
    // A tolerance is needed because the bevel never quite reaches zero: at y = -0.7 it still adds
    // 0.05 * exp(-11.67), about 4.3e-7.
    EXPECT_NEAR(-0.7f * (1.0f - 1.0f / mg), o.off.y, 1e-6f);
    EXPECT_FLOAT_EQ(0.068f, o.soft);
    // The bevel at the cut bends the image down.
    Optic cut = eval(P, 0.4f, -0.01f);
    // Close to the cut the bevel dominates: 0.05 * exp(-0.167) is 0.042, against 0.002 from the
    // magnification.
    EXPECT_NEAR(-0.01f * (1.0f - 1.0f / mg) - 0.05f * std::exp(-0.01f / 0.06f), cut.off.y, 1e-6f);

    P.mode = VGX_DOUBLE_SPLIT;
    // Half the width of the gap at the default settings. Each half magnifies about its own inner
    // edge at x = g or -g, so x = 0.6 counts as a distance of 0.44, while y is measured from 0.
    const float g = 0.16f;
    Optic right = eval(P, 0.6f, 0.3f), left = eval(P, -0.6f, 0.3f);
    EXPECT_FLOAT_EQ((0.6f - g) * (1.0f - 1.0f / mg), right.off.x);
    EXPECT_FLOAT_EQ(-(0.6f - g) * (1.0f - 1.0f / mg), left.off.x);
    EXPECT_FLOAT_EQ(0.3f * (1.0f - 1.0f / mg), right.off.y);
    EXPECT_EQ(0.0f, eval(P, 0.0f, 0.3f).cov);
}

TEST(DiopterModes, ZeroPowerNeitherMagnifiesNorBlurs)
{
    VgxParams P = defaultOpticsBlock(VGX_SPLIT_DIOPTER);
    P.power = 0.0f;
    Optic o = eval(P, 0.4f, -0.3f);
    EXPECT_EQ(0.0f, o.off.x);
    // The bevel does not depend on the power, so it is the only displacement left: 0.05 * exp(-5),
    // about 0.0003 downward.
    EXPECT_FLOAT_EQ(-0.05f * std::exp(-0.3f / 0.06f), o.off.y);
    EXPECT_EQ(0.0f, o.soft);
    P.mode = VGX_DOUBLE_SPLIT;
    o = eval(P, 0.6f, 0.3f);
    EXPECT_EQ(0.0f, o.off.x);
    EXPECT_EQ(0.0f, o.off.y);
    EXPECT_EQ(0.0f, o.soft);
}

TEST(DiopterModes, DoubleSplitGapWiderThanTheGlassLeavesNoGlass)
{
    VgxParams P = defaultOpticsBlock(VGX_DOUBLE_SPLIT);
    // The half gap is 0.16 times the opening plus the gap setting, so an opening of 3 contributes
    // 0.48.
    P.opening = 3.0f;
    P.gap = 0.3f;
    EXPECT_GT(eval(P, 0.95f, 0.0f).cov, 0.0f); // g = 0.78: a sliver stays
    // g = 1 + feather: nothing within the glass radius; only the soft rim reaches past it.
    P.gap = 1.0f - 0.48f + P.feather;
    for (float x = -1.0f; x <= 1.0f; x += 0.05f) EXPECT_EQ(0.0f, eval(P, x, 0.1f).cov) << x;
    P.gap += P.edgeSoft;
    // With g at 1 + feather + edgeSoft, the ramp of the cut starts where the soft rim has already
    // ended, so nothing remains out to 1.2 either.
    for (float x = -1.2f; x <= 1.2f; x += 0.05f) EXPECT_EQ(0.0f, eval(P, x, 0.0f).cov) << x;
}
