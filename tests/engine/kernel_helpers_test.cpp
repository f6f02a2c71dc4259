// The hashing, noise and shape helpers of the kernel text, in its CPU build.
// Reference values come from the integer algorithm (exact) and from the same
// formulas evaluated in double precision (noise, within single-precision error).
#include "vgx_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vgx;

TEST(KernelHash, GivesTheDefinedValues)
{
    const struct {
        uint in, out;
    } cases[] = {
        {0u, 0x0u},
        {1u, 0x688990c0u},
        {2u, 0xd1132181u},
        {42u, 0x172733c2u},
        {12345u, 0x912efcf7u},
        {0xdeadbeefu, 0xe628c683u},
        {0xffffffffu, 0x6768824au},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, vgx_hash(c.in)) << c.in;
}

TEST(KernelRand, MapsTheLow24BitsOntoTheClosedUnitRange)
{
    // Seeds found by inverting the hash: they make the low 24 bits of the final
    // hash all 0 (0x5a000000) or all 1 (0x12ffffff).
    EXPECT_EQ(0.0f, vgx_rand(0, 0, 3482884576u));
    EXPECT_EQ(1.0f, vgx_rand(0, 0, 2844088222u));

    const struct {
        int a, b;
        uint s;
        double expected;
    } cases[] = {
        {0, 0, 0u, 0.0},
        {1, 2, 3u, 0.3105817622293092},
        {-5, 7, 11u, 0.5417198861670426},
        {100, -100, 0xffffffffu, 0.34998758733198565},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(float(c.expected), vgx_rand(c.a, c.b, c.s)) << c.a << "," << c.b;
    EXPECT_EQ(vgx_rand(9, 17, 5u), vgx_rand1(9, 5u));
}

TEST(KernelNoise, MatchesTheGradientNoiseFormula)
{
    const struct {
        float x, y;
        uint s;
        double expected;
    } cases[] = {
        {0.25f, 0.75f, 11u, 0.3650706839621656},
        {3.5f, -2.25f, 7u, -0.3865906542960045},
        {-10.125f, 4.6f, 12345u, 0.2861347719263782},
        {100.3f, 200.7f, 0u, -0.5207912148523666},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.expected, vgx_noise(float2(c.x, c.y), c.s), 2e-6) << c.x << "," << c.y;
}

TEST(KernelNoise, IsZeroAtEveryLatticePoint)
{
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            for (uint s : {0u, 11u, 0xffffffffu}) EXPECT_EQ(0.0f, vgx_noise(float2(float(x), float(y)), s));
}

TEST(KernelNoise, AcceptsAnyCoordinateWithoutUndefinedConversions)
{
    // Huge, infinite and NaN coordinates reach the lattice index conversion; the
    // sanitizer build turns an undefined float-to-int conversion into a failure.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {3e9f, -3e9f, 1e38f, inf, -inf, nan}) {
        (void)vgx_noise(float2(v, 0.5f), 1u);
        (void)vgx_noise(float2(0.5f, v), 1u);
    }
    // Beyond 2^23 there is no fraction left, so the noise is 0 there as on any lattice point.
    EXPECT_EQ(0.0f, vgx_noise(float2(3e9f, -1e20f), 7u));
}

// Far from the origin a float holds only whole numbers, but every one of them that
// int can hold is still its own lattice cell: the noise there follows the formula
// with the true cell index (f.x = 0, so only the corner gradients' y parts remain).
TEST(KernelNoise, FarCoordinatesKeepTheirOwnLatticeCell)
{
    const struct {
        float x, y;
        uint s;
    } cases[] = {
        {10000000.0f, 0.25f, 7u},
        {10000001.0f, 0.25f, 7u},
        {-123456784.0f, 0.6f, 99u},
        {2147483520.0f, 0.4f, 3u},
    };
    for (const auto& c : cases) {
        const int ix = int(c.x);
        const double fy = double(c.y) - std::floor(double(c.y));
        const double a00 = double(vgx_rand(ix, 0, c.s)) * 6.2831853;
        const double a01 = double(vgx_rand(ix, 1, c.s)) * 6.2831853;
        const double uy = fy * fy * fy * (fy * (6 * fy - 15) + 10);
        const double c00 = std::sin(a00) * fy;
        const double c01 = std::sin(a01) * (fy - 1);
        EXPECT_NEAR((c00 + (c01 - c00) * uy) * 1.41, vgx_noise(float2(c.x, c.y), c.s), 2e-6) << c.x;
    }
    EXPECT_NE(vgx_noise(float2(10000000.0f, 0.25f), 7u), vgx_noise(float2(10000001.0f, 0.25f), 7u));
}

TEST(KernelNoise, AngularNoiseJoinsAcrossTheBranchCut)
{
    for (uint s : {1u, 99u})
        for (float f : {1.0f, 2.5f})
            for (float y : {0.0f, 0.7f}) {
                EXPECT_NEAR(vgx_noise_ang(3.14159265f, f, y, s), vgx_noise_ang(-3.14159265f, f, y, s), 1e-5f);
                // Farther than 0.5 rad from the cut it is plain noise.
                for (float a : {0.0f, 1.5f, -2.6f, 3.14159265f - 0.5f})
                    EXPECT_EQ(vgx_noise(float2(a * f, y), s), vgx_noise_ang(a, f, y, s)) << a;
            }
}

TEST(KernelNoise, FractalNoiseIsNormalisedOctaveSum)
{
    EXPECT_NEAR(-0.1251958275985173, vgx_fbm(float2(0.3f, 0.4f), 2, 18u), 2e-6);
    EXPECT_NEAR(-0.08214852442699076, vgx_fbm(float2(5.5f, -1.25f), 3, 99u), 2e-6);
    // One octave is the noise itself.
    EXPECT_FLOAT_EQ(vgx_noise(float2(1.3f, 2.7f), 5u), vgx_fbm(float2(1.3f, 2.7f), 1, 5u));
    // No octaves: no signal, rather than 0/0.
    EXPECT_EQ(0.0f, vgx_fbm(float2(1.3f, 2.7f), 0, 5u));
}

TEST(KernelWrapIndex, ReducesIntoTheSectorRange)
{
    const struct {
        int k, lo, n, expected;
    } cases[] = {
        {5, 2, 3, 2},    // lo + n -> lo
        {1, 2, 3, 4},    // lo - 1 -> lo + n - 1
        {3, 2, 3, 3},    // already inside
        {-3, -3, 6, -3}, // inside at the low end
        {3, -3, 6, -3},  // one past the top
        {-4, -3, 6, 2},
        {-20, 0, 7, 1},
        {0, 0, 1, 0},
        {7, 2, 0, 7}, // no sectors: index unchanged
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, vgx_wrap_index(c.k, c.lo, c.n)) << c.k << " " << c.lo << " " << c.n;
}

TEST(KernelShapes, DiskBoxAndRotation)
{
    EXPECT_EQ(1.0f, vgx_disk(0.5f, 1.0f, 0.1f));
    EXPECT_EQ(0.0f, vgx_disk(1.2f, 1.0f, 0.1f));
    EXPECT_FLOAT_EQ(0.5f, vgx_disk(1.0f, 1.0f, 0.1f));
    EXPECT_FLOAT_EQ(1.0f - 0.15625f, vgx_disk(0.95f, 1.0f, 0.1f));

    EXPECT_EQ(1.0f, vgx_box(float2(0.2f, -0.3f), float2(1.0f, 0.62f), 0.05f));
    EXPECT_EQ(0.0f, vgx_box(float2(0.2f, -0.9f), float2(1.0f, 0.62f), 0.05f));
    EXPECT_NEAR(0.25f, vgx_box(float2(-1.0f, 0.62f), float2(1.0f, 0.62f), 0.05f), 1e-6f);

    const float2 r = vgx_rot(float2(1.0f, 0.0f), 1.5707964f);
    EXPECT_NEAR(0.0f, r.x, 1e-7f);
    EXPECT_FLOAT_EQ(1.0f, r.y);
    const float2 q = vgx_rot(float2(2.0f, 1.0f), -0.5f);
    EXPECT_NEAR(2.0 * std::cos(-0.5) - std::sin(-0.5), q.x, 1e-6);
    EXPECT_NEAR(2.0 * std::sin(-0.5) + std::cos(-0.5), q.y, 1e-6);
}

TEST(KernelRecords, OpticStartsNeutral)
{
    const Optic o = vgx_optic();
    EXPECT_EQ(0.0f, o.cov);
    EXPECT_EQ(0.0f, o.off.x);
    EXPECT_EQ(0.0f, o.streak.y);
    EXPECT_EQ(0.0f, o.streakW);
    EXPECT_EQ(0.0f, o.g2W);
    EXPECT_EQ(1.0f, o.chromaMul);
    EXPECT_EQ(0.0f, o.wB);
    EXPECT_EQ(0.0f, o.footprint);
    EXPECT_EQ(-1.0f, o.covGlass);
    EXPECT_EQ(1, o.region);
}

// The disc gathers look their tap directions up in a per-process table; every direction must
// be the very bits the golden-angle formula gives, inside the table and beyond it.
TEST(KernelTapDirections, LookUpTheBitsTheFormulaGives)
{
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i : {0, 1, 2, 7, 12, 63, 95, 127, 128, 129, 300, 4095, -1}) {
        const float angle = float(i) * 2.39996323f;
        const float2 d = vgx_tap_dir(i);
        EXPECT_TRUE(same(std::cos(angle), d.x) && same(std::sin(angle), d.y)) << "tap " << i;
    }
}
