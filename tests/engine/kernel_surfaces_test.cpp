// Shared glass surfaces of the kernel text: cell search, ripple relief, faceted ring.
#include "kernel_test_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>

using namespace vgx;
using kelva_test::defaultOpticsBlock;

namespace {

// Checks three groups of vgx functions against answers the tests work out themselves: a cell
// search for the nearest jittered point, a ripple whose slope must match its height, and a ring of
// bevelled facets. The cell tests rebuild ids and feature points with two local helpers and
// compare them with the search's results, mostly bit for bit. The ripple tests differentiate a
// double-precision height numerically. The ring tests start from a default parameter block, change
// a few fields and compare results under rotation, reflection and changed counts. Random inputs
// come from fixed generator seeds, and no state passes between tests.
constexpr float kTwoPi = 6.2831853f;

int wrappedCellId(long long cx, long long cy)
{
    // Converting to unsigned first makes the products and the sum wrap modulo 2^32, where signed
    // int arithmetic would be undefined on overflow. Cell (2, 2) gives 15838 + 209458 = 225296;
    // cell (-1, 0) wraps to 4294959377.
    std::uint32_t id = static_cast<std::uint32_t>(cx) * 7919u + static_cast<std::uint32_t>(cy) * 104729u;
    int out;
    // Copying the bits gives the signed id without a value conversion of numbers above the int
    // range: 4294959377 reads back as -7919.
    std::memcpy(&out, &id, sizeof out);
    return out;
}

float2 featurePoint(int cx, int cy, uint s, float jitter)
{
    // Jitter scales the random shift away from the cell centre, so 0 gives the centre exactly and
    // 1 gives a shift of up to half a cell for random values from 0 to 1. The y coordinate uses
    // seed s + 7 so that it does not repeat the x value. The exact comparisons below depend on
    // this order of float operations.
    return float2(float(cx) + 0.5f + (vgx_rand(cx, cy, s) - 0.5f) * jitter,
                  float(cy) + 0.5f + (vgx_rand(cx, cy, s + 7u) - 0.5f) * jitter);
}

} // namespace

TEST(Voronoi, WithoutJitterFindsTheCentreOfTheContainingCell)
{
    // Negative coordinates tell floor from truncation: -0.01 belongs to cell -1 with centre -0.5,
    // and -7.25 to cell -8 with centre -7.5.
    const float2 points[] = {{0.2f, 0.3f}, {3.99f, -0.01f}, {-2.5f, -7.25f}, {10.2f, 10.9f}, {-0.001f, 0.999f}};
    for (float2 p : points) {
        Vor v = vgx_voronoi(p, 42u, 0.0f);
        float cx = std::floor(p.x), cy = std::floor(p.y);
        EXPECT_FLOAT_EQ(cx + 0.5f, v.pt.x) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(cy + 0.5f, v.pt.y) << p.x << "," << p.y;
        // A point is at most half a cell diagonal from its own centre, sqrt(0.5) = 0.707107,
        // reached at a corner.
        EXPECT_LE(v.f1, 0.70711f);
        EXPECT_GE(v.f2, v.f1);
        EXPECT_EQ(wrappedCellId((long long)cx, (long long)cy), v.id);
    }
}

TEST(Voronoi, TiesGoToTheFirstCellOfTheScan)
{
    // On the border between cells (2, 2) and (3, 2): both centres are 0.5 away and
    // the left one comes first in the scan.
    Vor v = vgx_voronoi(float2(3.0f, 2.5f), 5u, 0.0f);
    EXPECT_EQ(2.5f, v.pt.x);
    EXPECT_EQ(2.5f, v.pt.y);
    // floor(3.0) is 3, so the containing cell is (3, 2), yet cell (2, 2) is visited earlier and an
    // equal distance does not replace it. The tied cell still counts as the runner-up, which is
    // why f2 is 0.5 as well. All these values are exact in binary, so plain equality works.
    EXPECT_EQ(0.5f, v.f1);
    EXPECT_EQ(0.5f, v.f2);
    EXPECT_EQ(wrappedCellId(2, 2), v.id);
}

TEST(Voronoi, CellIdsWrapInUnsignedArithmetic)
{
    // 30000 * 104729 and -30000 * 104729 leave the int range; the id keeps the low 32 bits.
    const struct {
        float x, y;
        // The cell is written out by hand as the floor of each coordinate, so -20000.5 is in cell
        // -20001. The .5 fractions put each point on a cell centre, which leaves no doubt about
        // the nearest cell.
        long long cx, cy;
    } cases[] = {
        {40000.5f, 30000.5f, 40000, 30000},
        {-20000.5f, -30000.5f, -20001, -30001},
        {1000000.5f, -1000000.5f, 1000000, -1000001},
    };
    for (const auto& c : cases) {
        Vor v = vgx_voronoi(float2(c.x, c.y), 3u, 0.0f);
        // For cell (40000, 30000) the sum is 316760000 + 3141870000 = 3458630000, which reads as
        // -836337296 in a signed int.
        EXPECT_EQ(wrappedCellId(c.cx, c.cy), v.id) << c.x << "," << c.y;
    }
}

TEST(Voronoi, FarCellsAreTheCellsOfTheirPoint)
{
    // Beyond 2^23 every float is whole, but each whole value is still its own cell for
    // as far as int reaches: the search must scan the 3 x 3 cells around floor(p), in
    // order, exactly as near the origin.
    const float2 points[] = {{9000000.0f, 3.25f}, {-12000001.0f, 0.5f}, {3.0e8f, -4.5e8f},
                             {2.1e9f, -2.1e9f}, {-7.5f, 1.6e7f}};
    // Without jitter, rounding creates real ties out here: 8999999 + 0.5 and 9000000 + 0.5 both
    // round to 9000000 as floats, so the scan order alone decides which cell wins.
    for (float jitter : {0.0f, 1.0f}) {
        for (float2 p : points) {
            Vor v = vgx_voronoi(p, 21u, jitter);
            // The points in this list stay far enough inside the int range that both the
            // conversion and the neighbours at plus or minus 1 fit. The points beyond it, further
            // down, never go through this conversion.
            int ix = int(std::floor(p.x)), iy = int(std::floor(p.y));
            Vor want;
            want.f1 = want.f2 = 1e9f;
            want.id = 0;
            for (int j = -1; j <= 1; j++)
                for (int i = -1; i <= 1; i++) {
                    float2 fp = featurePoint(ix + i, iy + j, 21u, jitter);
                    float d = length(fp - p);
                    // The strict comparison keeps the earlier cell on a tie, so the loops must run
                    // row by row, with i innermost, to give the expected id.
                    if (d < want.f1) {
                        // The old nearest distance has to move to second place before it is
                        // overwritten, otherwise f2 would just repeat f1.
                        want.f2 = want.f1;
                        want.f1 = d;
                        want.pt = fp;
                        want.id = wrappedCellId(ix + i, iy + j);
                    } else if (d < want.f2) {
                        want.f2 = d;
                    }
                }
            // Equality is exact because the reference repeats the scan in the same float
            // arithmetic; a tolerance would hide a different choice between tied cells.
            EXPECT_EQ(want.id, v.id) << p.x << "," << p.y << " jitter " << jitter;
            EXPECT_EQ(want.pt.x, v.pt.x) << p.x << "," << p.y;
            EXPECT_EQ(want.pt.y, v.pt.y) << p.x << "," << p.y;
            EXPECT_EQ(want.f1, v.f1) << p.x << "," << p.y;
            EXPECT_EQ(want.f2, v.f2) << p.x << "," << p.y;
        }
    }
    // Past the int range (and for infinities and NaN) the search stays defined.
    const float2 beyond[] = {{4.0e9f, 0.0f}, {-1e30f, 1e30f}, {INFINITY, 0.0f}, {NAN, 2.0f}};
    for (float2 p : beyond) {
        Vor v = vgx_voronoi(p, 21u, 1.0f);
        // No particular cell is expected here. Comparisons with NaN are false, so this also fails
        // if either distance comes back as NaN.
        EXPECT_GE(v.f2, v.f1) << p.x << "," << p.y;
    }
}

TEST(Voronoi, NearestPointMatchesAWideBruteForceSearch)
{
    // With jitter up to 0.6 no feature point two cells away can beat the point of p's
    // own cell, so the 3 x 3 search must find the true nearest point.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    // At jitter 0.6 a point strays at most 0.3 from its centre. The own cell's point is then at
    // most 0.8 away on each axis, about 1.13 in all, while a point two cells away is at least 1.2
    // off. A larger jitter would break that bound, and the wide search could then disagree with
    // the 3 x 3 one.
    for (float jitter : {0.0f, 0.3f, 0.6f}) {
        for (int n = 0; n < 300; n++) {
            float2 p(coord(rng), coord(rng));
            uint s = uint(n) * 31u + 9u;
            Vor v = vgx_voronoi(p, s, jitter);
            int ix = int(std::floor(p.x)), iy = int(std::floor(p.y));
            float best = 1e9f;
            float2 bestPt;
            int bestId = 0;
            // The 5 x 5 window adds the outer cells that the search itself skips, so a nearer
            // point there would show up as a mismatch.
            for (int j = -2; j <= 2; j++)
                for (int i = -2; i <= 2; i++) {
                    float2 fp = featurePoint(ix + i, iy + j, s, jitter);
                    float d = length(fp - p);
                    if (d < best) {
                        best = d;
                        bestPt = fp;
                        bestId = wrappedCellId(ix + i, iy + j);
                    }
                }
            ASSERT_EQ(best, v.f1) << "jitter " << jitter << " at " << p.x << "," << p.y;
            EXPECT_EQ(bestPt.x, v.pt.x);
            EXPECT_EQ(bestPt.y, v.pt.y);
            EXPECT_EQ(bestId, v.id);
            // f2, the border measure of seams and cracks, is the second nearest of the
            // 3 x 3 cells the search covers.
            float dists[9];
            // This n indexes dists and hides the sample counter of the outer loop; it runs from 0
            // to 8.
            for (int j = -1, n = 0; j <= 1; j++)
                for (int i = -1; i <= 1; i++, n++) dists[n] = length(featurePoint(ix + i, iy + j, s, jitter) - p);
            std::sort(dists, dists + 9);
            // After sorting, entry 0 is the nearest distance and entry 1 the second. The wider
            // window is not used, since an outer cell may hold a closer second point.
            EXPECT_EQ(dists[1], v.f2) << "jitter " << jitter << " at " << p.x << "," << p.y;
        }
    }
}

TEST(Voronoi, FullJitterPlacesPointsAnywhereInTheirCellAndFollowsTheSeed)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
    int moved = 0;
    for (int n = 0; n < 200; n++) {
        float2 p(coord(rng), coord(rng));
        Vor a = vgx_voronoi(p, 1u, 1.0f);
        Vor b = vgx_voronoi(p, 2u, 1.0f);
        // The same point and seed are searched twice to show that the result depends on the
        // arguments alone.
        Vor again = vgx_voronoi(p, 1u, 1.0f);
        EXPECT_EQ(a.pt.x, again.pt.x);
        EXPECT_EQ(a.f2, again.f2);
        // The point lies inside the cell its id names.
        float cx = std::floor(a.pt.x), cy = std::floor(a.pt.y);
        // At full jitter a point still does not leave its cell, so flooring the returned point
        // recovers the cell and therefore its id.
        EXPECT_EQ(wrappedCellId((long long)cx, (long long)cy), a.id);
        EXPECT_LE(std::fabs(cx - std::floor(p.x)), 1.0f);
        EXPECT_LE(std::fabs(cy - std::floor(p.y)), 1.0f);
        // A search that ignored the seed would leave this count at 0. The limit of 150 out of 200
        // tolerates some chance matches.
        if (a.pt.x != b.pt.x || a.pt.y != b.pt.y) moved++;
    }
    EXPECT_GT(moved, 150);
}

TEST(RippleRelief, WaveNumberFollowsTheFacetCount)
{
    const struct {
        // A count of 0.4 is treated like no count and gives the fallback 40; otherwise k is three
        // times the count, as in 48 to 144.
        float facets, k;
    } cases[] = {{0.0f, 40.0f}, {0.4f, 40.0f}, {1.0f, 3.0f}, {10.0f, 30.0f}, {48.0f, 144.0f}};
    for (const auto& c : cases) {
        VgxParams P = defaultOpticsBlock(VGX_RIPPLE_FULL);
        P.facets = c.facets;
        Ripple r = vgx_ripple_local(float2(0.3f, -0.2f), P, 18u);
        EXPECT_EQ(c.k, r.k) << c.facets;
        EXPECT_EQ(0.3f, r.u0.x);
        EXPECT_EQ(-0.2f, r.u0.y);
    }
}

// The height of the linearised relief, h = amp (0.65 sin(phi) + 0.35 sin(1.9 phi + ph)) / k.
static double linearisedHeight(const Ripple& r, double x, double y)
{
    const double k = r.k, w = r.w, gwx = r.gw.x, gwy = r.gw.y, u0x = r.u0.x, u0y = r.u0.y;
    const double amp = r.amp, ph = r.ph;
    // The warp is w at u0 and changes linearly with slope gw away from it, so at u0 the phase is
    // just k (x + w).
    double phase = k * (x + w + gwx * (x - u0x) + gwy * (y - u0y));
    // Dividing by k cancels the factor k that differentiating the phase brings out, so the slope's
    // size does not grow with the wave number. The second wave contributes 0.35 * 1.9 = 0.665 to
    // the slope.
    return amp * (0.65 * std::sin(phase) + 0.35 * std::sin(1.9 * phase + ph)) / k;
}

TEST(RippleRelief, SlopeIsTheGradientOfTheLinearisedRelief)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    // Sampling a little away from u0 brings the gw terms of the phase into play; at u0 itself they
    // vanish from the height.
    std::uniform_real_distribution<float> near(-0.05f, 0.05f);
    for (float facets : {0.0f, 7.0f}) {
        for (float irregular : {0.0f, 1.0f}) {
            VgxParams P = defaultOpticsBlock(VGX_RIPPLE_FULL);
            P.facets = facets;
            P.irregular = irregular;
            for (int n = 0; n < 40; n++) {
                float2 u0(coord(rng), coord(rng));
                Ripple r = vgx_ripple_local(u0, P, 25u);
                float2 u(u0.x + near(rng), u0.y + near(rng));
                float2 g = vgx_ripple_grad_at(r, u);
                // The step relies on the height being computed in double: near 1.0 floats are
                // about 1e-7 apart, which would swamp a difference over 1e-6.
                const double h = 1e-6;
                const double x = u.x, y = u.y;
                double gx = (linearisedHeight(r, x + h, y) - linearisedHeight(r, x - h, y)) / (2 * h);
                double gy = (linearisedHeight(r, x, y + h) - linearisedHeight(r, x, y - h)) / (2 * h);
                // The tolerance grows with the slope, and the 1.0 keeps it from shrinking to
                // nothing at crests. Slopes of 0.5 and 0.1 allow an error of 0.0032.
                double scale = 1.0 + std::fabs(gx) + std::fabs(gy);
                EXPECT_NEAR(gx, double(g.x), 2e-3 * scale);
                EXPECT_NEAR(gy, double(g.y), 2e-3 * scale);
            }
        }
    }
}

TEST(RippleRelief, RidgesStayOrganicWithoutIrregularity)
{
    VgxParams P = defaultOpticsBlock(VGX_RIPPLE_FULL);
    P.irregular = 0.0f;
    std::set<float> waviness, amplitude;
    for (int i = 0; i < 8; i++) {
        Ripple r = vgx_ripple_local(float2(-0.9f + 0.25f * float(i), 0.37f * float(i) - 1.0f), P, 11u);
        waviness.insert(r.w);
        amplitude.insert(r.amp);
    }
    // The sets hold distinct values only, so a constant waviness or amplitude would give size 1.
    // Seven of eight allows one coincidence.
    EXPECT_GE(waviness.size(), 7u);
    EXPECT_GE(amplitude.size(), 7u);
}

namespace {

Optic ring(float2 u, const VgxParams& P, float defN = 8.0f)
{
    // Every call starts from a fresh record, so nothing carries over between the results being
    // compared.
    return vgx_facet_ring(u, P, vgx_optic(), defN);
}

} // namespace

TEST(FacetRing, TurningByOneFacetMovesToTheNextFacet)
{
    // Without irregularity every facet is the same bevel turned by one sector.
    const float2 points[] = {{0.55f, 0.08f}, {0.71f, -0.13f}, {0.3f, 0.1f}, {0.92f, 0.05f}, {0.45f, -0.2f}};
    for (float facets : {0.0f, 5.0f, 12.0f}) {
        VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
        P.irregular = 0.0f;
        P.facets = facets;
        // Mirrors the fallback of the ring: a count of 0.5 or less means the default, which is 8
        // here.
        int N = facets > 0.5f ? int(facets) : 8;
        float seg = kTwoPi / float(N);
        for (float2 u : points) {
            Optic a = ring(u, P);
            for (int step = 1; step < N; step++) {
                float2 v = vgx_rot(u, seg * float(step));
                Optic b = ring(v, P);
                // The offset is a vector and has to turn with its facet, while coverage, mix
                // weight and glow are scalars and stay the same.
                float2 offTurned = vgx_rot(a.off, seg * float(step));
                EXPECT_NEAR(a.cov, b.cov, 2e-5f);
                EXPECT_NEAR(a.wB, b.wB, 2e-5f);
                EXPECT_NEAR(a.edgeGlow, b.edgeGlow, 2e-5f);
                EXPECT_NEAR(offTurned.x, b.off.x, 2e-5f);
                EXPECT_NEAR(offTurned.y, b.off.y, 2e-5f);
                // Regions count from 1, so the step is added to a number starting at 0 and
                // wrapped: with 8 facets, region 8 plus one step gives (7 + 1) % 8 + 1 = 1.
                if (a.region != 0) EXPECT_EQ((a.region - 1 + step) % N + 1, b.region) << N << " " << step;
                else EXPECT_EQ(0, b.region);
            }
        }
    }
}

TEST(FacetRing, IsMirrorSymmetricAboutAFacetNormal)
{
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    P.irregular = 0.0f;
    // All points lie within 22.5 degrees of the x axis, inside facet 1 of the default eight.
    // Further out, the mirror image would fall in another facet and the regions would differ.
    const float2 points[] = {{0.6f, 0.1f}, {0.8f, 0.3f}, {0.35f, 0.02f}, {0.9f, 0.2f}};
    for (float2 u : points) {
        Optic a = ring(u, P);
        Optic b = ring(float2(u.x, -u.y), P);
        EXPECT_EQ(a.cov, b.cov);
        EXPECT_EQ(a.region, b.region);
        EXPECT_NEAR(a.off.x, b.off.x, 1e-6f);
        EXPECT_NEAR(a.off.y, -b.off.y, 1e-6f);
        EXPECT_NEAR(a.offB.x, b.offB.x, 1e-6f);
        EXPECT_NEAR(a.offB.y, -b.offB.y, 1e-6f);
        EXPECT_NEAR(a.wB, b.wB, 1e-6f);
    }
}

TEST(FacetRing, FacetAcrossTheBranchCutIsOneFacet)
{
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    // Full irregularity gives the facets different turns and sizes, so picking the wrong facet on
    // one side of the cut shows up in the offsets.
    P.irregular = 1.0f;
    const float r = 0.8f;
    for (float seed : {1.0f, 2.0f, 77.0f}) {
        P.seed = seed;
        // Eight facets: facet 4 straddles the cut; both sides take its random turn and size.
        P.facets = 8.0f;
        Optic above = ring(float2(r * std::cos(3.14f), r * std::sin(3.14f)), P);
        Optic below = ring(float2(r * std::cos(-3.14f), r * std::sin(-3.14f)), P);
        EXPECT_EQ(above.region, below.region);
        // The cut lies at 180 degrees, four sectors of 45 degrees from facet 0, and regions are
        // one higher than facet numbers.
        EXPECT_EQ(5, above.region);
        EXPECT_NEAR(above.off.x, below.off.x, 1e-5f);
        EXPECT_NEAR(above.off.y, below.off.y, 1e-5f);
        // Five facets: the cut is a seam; each side's neighbour is the facet across it.
        P.facets = 5.0f;
        Optic left = ring(float2(r * std::cos(3.1f), r * std::sin(3.1f)), P);
        Optic right = ring(float2(r * std::cos(-3.1f), r * std::sin(-3.1f)), P);
        // With five sectors of 72 degrees, facet 2 is centred at 144 degrees and ends at 180,
        // where facet 3 begins. The second image on one side must therefore be the first image on
        // the other.
        EXPECT_NEAR(left.offB.x, right.off.x, 1e-5f);
        EXPECT_NEAR(left.offB.y, right.off.y, 1e-5f);
        EXPECT_NEAR(right.offB.x, left.off.x, 1e-5f);
        EXPECT_NEAR(right.offB.y, left.off.y, 1e-5f);
    }
}

TEST(FacetRing, RegionsNumberTheFacetsAroundTheRing)
{
    const struct {
        float x, y;
        // Sectors are centred on multiples of 45 degrees: (0, 0.8) is at 90 degrees, hence region
        // 3, and (0, -0.8) is two sectors back from region 1, hence 7.
        int region;
    } cases[] = {
        {0.8f, 0.0f, 1},  {0.0f, 0.8f, 3},   {-0.8f, 0.001f, 5}, {-0.8f, -0.001f, 5},
        {0.0f, -0.8f, 7}, {0.56f, 0.56f, 2}, {0.56f, -0.56f, 8}, {0.1f, 0.05f, 0},
    };
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    for (const auto& c : cases) EXPECT_EQ(c.region, ring(float2(c.x, c.y), P).region) << c.x << "," << c.y;

    // Every facet count gives regions 1 to N around the ring (0 is the clear polygon).
    P.opening = 0.5f;
    for (float facets : {1.0f, 3.0f, 8.0f, 13.0f, 48.0f}) {
        P.facets = facets;
        std::set<int> seen;
        for (int i = 0; i < 2000; i++) {
            // The half step keeps samples off the ends of the angle range. Even 48 facets get
            // about 41 samples each, enough for every one to be hit.
            float a = -3.14159f + 6.28318f * (float(i) + 0.5f) / 2000.0f;
            int region = ring(float2(0.8f * std::cos(a), 0.8f * std::sin(a)), P).region;
            if (region != 0) seen.insert(region);
        }
        EXPECT_EQ(size_t(facets), seen.size()) << facets;
        EXPECT_EQ(1, *seen.begin());
        // N distinct values with a minimum of 1 and a maximum of N can only be the whole run from
        // 1 to N, with no gaps.
        EXPECT_EQ(int(facets), *seen.rbegin());
    }
}

TEST(FacetRing, DefaultCountAppliesOnlyWithoutAFacetCount)
{
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    VgxParams P5 = P;
    P5.facets = 5.0f;
    const float2 points[] = {{0.6f, 0.2f}, {-0.4f, 0.7f}, {0.1f, -0.9f}};
    for (float2 u : points) {
        // An unset count with default 5 must equal an explicit 5, and the next check shows that an
        // explicit count ignores the default. Both compare bit for bit.
        EXPECT_TRUE(kelva_test::sameOptic(ring(u, P, 5.0f), ring(u, P5, 8.0f)));
        EXPECT_TRUE(kelva_test::sameOptic(ring(u, P5, 5.0f), ring(u, P5, 12.0f)));
    }
}

TEST(FacetRing, OpeningShapesTheClearPolygon)
{
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    // The centre: no seam distance, so both facet images mix half and half; clear.
    for (float opening : {0.0f, 1.0f, 2.0f}) {
        P.opening = opening;
        Optic c = ring(float2(0.0f, 0.0f), P);
        EXPECT_EQ(0.5f, c.wB);
        EXPECT_EQ(0, c.region);
    }
    // Without an opening the glass reaches the centre: ring is 1 wherever dn > feather.
    P.opening = 0.0f;
    for (float x : {0.05f, 0.2f, 0.6f}) {
        Optic o = ring(float2(x, 0.01f), P);
        // Equal coverages mean that the clear polygon takes nothing away from the glass, even
        // close to the centre.
        EXPECT_NEAR(o.covGlass, o.cov, 1e-6f);
        EXPECT_NE(0, o.region);
    }
    // With the default opening the polygon's inradius is 0.4.
    P.opening = 1.0f;
    // The points at 0.3 and 0.5 are 0.1 from the polygon's edge, well past the 0.03 feather, so
    // coverage is exactly 0 and 1. On the edge itself it is half.
    EXPECT_EQ(0.0f, ring(float2(0.3f, 0.0f), P).cov);
    EXPECT_EQ(1.0f, ring(float2(0.5f, 0.0f), P).cov);
    EXPECT_NEAR(0.5f, ring(float2(0.4f, 0.0f), P).cov, 1e-6f);
}

TEST(FacetRing, FieldsStayInRangeAndOthersAreLeftAsTheyCame)
{
    Optic in = vgx_optic();
    // The values are distinctive so that a ring that reset or overwrote one of these fields would
    // be caught.
    in.streak = float2(0.1f, 0.2f);
    in.streakW = 0.7f;
    in.g2off = float2(0.3f, 0.4f);
    in.g2W = 0.4f;
    in.g2soft = 0.02f;
    in.hiOnly = 1.0f;
    in.chromaMul = 2.0f;
    in.footprint = 0.3f;
    in.arc = 0.2f;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-1.5f, 1.5f);
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    P.irregular = 1.0f;
    for (int n = 0; n < 500; n++) {
        // Counts run from 0 to 12, so the fallback to eight is exercised too.
        P.facets = float(n % 13);
        P.seed = float(n);
        float2 u(coord(rng), coord(rng));
        Optic o = vgx_facet_ring(u, P, in, 8.0f);
        ASSERT_TRUE(kelva_test::opticFinite(o));
        EXPECT_GE(o.cov, 0.0f);
        // The opening can only remove coverage from the glass, never add to it.
        EXPECT_LE(o.cov, o.covGlass);
        EXPECT_LE(o.covGlass, 1.0f);
        EXPECT_GE(o.wB, 0.0f);
        EXPECT_LE(o.wB, 0.5f);
        EXPECT_GE(o.edgeGlow, 0.0f);
        EXPECT_LE(o.edgeGlow, 0.5f);
        float mag = length(o.off);
        // Full irregularity varies the offset length by up to 17.5 percent around 0.55, giving
        // 0.45375 to 0.64625; the 1e-5 absorbs rounding.
        EXPECT_GE(mag, 0.55f * (1.0f - 0.175f) - 1e-5f);
        EXPECT_LE(mag, 0.55f * (1.0f + 0.175f) + 1e-5f);
        int N = P.facets > 0.5f ? int(P.facets) : 8;
        EXPECT_GE(o.region, 0);
        EXPECT_LE(o.region, N);
        EXPECT_EQ(0.1f, o.streak.x);
        EXPECT_EQ(0.7f, o.streakW);
        EXPECT_EQ(0.4f, o.g2off.y);
        EXPECT_EQ(0.4f, o.g2W);
        EXPECT_EQ(0.02f, o.g2soft);
        EXPECT_EQ(1.0f, o.hiOnly);
        EXPECT_EQ(2.0f, o.chromaMul);
        EXPECT_EQ(0.3f, o.footprint);
        EXPECT_EQ(0.2f, o.arc);
    }
}

TEST(FacetRing, FractionalFacetCountBelowOneStaysDefined)
{
    // Only a hand-made block can hold this; it must not divide by zero.
    VgxParams P = defaultOpticsBlock(VGX_KALEIDOSCOPE);
    // 0.7 passes the 0.5 threshold and so counts as given, yet truncating it to int yields 0. The
    // expected region 1 shows it acting as a single facet.
    P.facets = 0.7f;
    Optic o = ring(float2(0.7f, 0.3f), P);
    EXPECT_TRUE(kelva_test::opticFinite(o));
    EXPECT_EQ(1, o.region);
}
