// The glass catalogue: probes of the recipes where their shapes give a known value.
#include "panel/glass/glass_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace kelva {
namespace {

// Probes the recipes that glassRecipe(kind) returns: their pieces, whose top, bottom, rIn and rOut
// are functions sampled at single points, and their material values. The first tests compare such
// samples with worked values; later ones build meshes through Piece::build or makeGlassMesh and
// check what the recipes turn into. The tests share no state, since recipes and meshes are made
// anew inside each of them. upperSurface adds base height, half thickness and relief but leaves
// out the bevel, so it gives the height of the recipe and not that of a mesh vertex near a rim.
float upperSurface(int kind, V2 p, std::size_t piece = 0)
{
    const GlassRecipe recipe = glassRecipe(kind);
    // at() throws for a piece the recipe does not have, so a wrong index fails the test instead of
    // reading past the vector.
    const Piece& q = recipe.pieces.at(piece);
    return q.baseZ + q.halfThickness + q.top(p);
}

TEST(GlassCatalogue, SurfaceProbes)
{
    struct Case {
        const char* what;
        int kind;
        V2 p;
        float expected;
    };
    // Sums are spelled out as base height where it is not zero, half thickness, then relief. The
    // prism flank at x = 0.6 comes to 0.07 + 0.14 - 0.1134 = 0.0966. The sloped side of filter 6
    // falls by 0.26 per unit of x: 0.13 at x = -0.5 here, and 0.0806 at x = -0.31 in the table of
    // the next test, which leaves 0.1194 of its 0.2.
    const Case cases[] = {
        {"kaleidoscope facet at (0.7, 0)", 0, {0.7f, 0}, 0.135f},
        {"kaleidoscope: the facet turns every eighth of a turn", 0, {0, 0.7f}, 0.135f},
        {"linear prism ridge", 2, {0.2f, 0.3f}, 0.07f + 0.14f},
        {"linear prism flank", 2, {0.6f, 0}, 0.07f + 0.14f - 0.42f * 0.27f},
        {"phantom half: flat side", 6, {0.5f, 0}, 0.07f + 0.2f},
        {"phantom half: sloped side", 6, {-0.5f, 0}, 0.07f + 0.2f - 0.13f},
        {"dream glass dome centre", 28, {0, 0}, 0.07f + 0.12f},
        {"magnifier dome centre", 38, {0, 0}, 0.04f + 0.26f},
        {"mirror kaleidoscope apex", 21, {0, 0}, 0.07f + 0.22f},
        {"double vision, left disc", 24, {-0.3f, 0}, 0.06f + 0.05f + 0.1f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(upperSurface(c.kind, c.p), c.expected, 1e-6f) << c.what;
}

// Every filter's pieces: their build values, and their surfaces and outlines at a point off
// every axis and diagonal, so that a swapped coordinate, a wrong sign or a term left out moves
// the value. The values are worked out from each recipe's formula (the hashed seeds and
// planes of 20, 25 and 42 in single precision, the ray-limited outlines by bisection of their
// regions).
TEST(GlassCatalogue, EveryPieceOfEveryFilter)
{
    // One row per piece. The point p is given in the coordinates of the whole glass, while rIn and
    // rOut are distances from the piece's own centre along the angle.
    struct Case {
        int kind, piece;
        bool faceted;
        int detail;
        float halfThickness, bevel;
        V2 p;
        float top, bottom;
        float angle, rIn, rOut;
    };
    // Filter 24 shows the two frames. Its left disc is centred at x = -0.3, so p = (-0.2, 0.15) is
    // 0.0325 away squared, and the top is 0.1 * (1 - 0.0325 / 0.49) = 0.0933673. For radii, piece
    // 0 of filter 17 starts at x = -0.62: 0.4319 along angle 2.5 ends near (-0.966, 0.258), on the
    // unit circle. Pieces swept over the left half only are probed at angle 2.5, which lies inside
    // their range of 1.57 to 4.71; 0.7 would not.
    const Case cases[] = {
        {0, 0, true, 1, 0.07f, 0.06f, {0.55f, 0.3f}, 0.07984389f, 0.0f, 0.7f, 0.4f, 1.0f},
        {1, 0, true, 1, 0.07f, 0.06f, {-0.38f, -0.55f}, 0.0713586f, 0.0f, 2.5f, 0.4f, 1.0f},
        {2, 0, true, 4, 0.07f, 0.06f, {0.6f, -0.3f}, 0.0266f, 0.0f, 0.7f, 0.0f, 1.0f},
        {3, 0, true, 4, 0.07f, 0.06f, {0.6f, -0.3f}, 0.0266f, 0.0f, 0.7f, 0.0f, 0.9624076f},
        {4, 0, false, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.0656962f, 0.0f, 0.7f, 0.0f, 1.0f},
        {5, 0, false, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.1047655f, 0.0f, 0.7f, 0.0f, 1.0f},
        {6, 0, true, 1, 0.07f, 0.06f, {-0.31f, -0.47f}, 0.1194f, 0.0f, 0.7f, 0.0f, 1.0f},
        {7, 0, true, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.1194f, 0.0f, 0.7f, 0.0f, 1.0f},
        {8, 0, true, 1, 0.07f, 0.06f, {0.35f, -0.45f}, 0.092f, 0.0f, 0.7f, 0.2f, 1.0f},
        {9, 0, true, 1, 0.07f, 0.06f, {-0.38f, -0.55f}, 0.1012f, 0.0f, 2.5f, 0.0f, 1.0f},
        {10, 0, false, 1, 0.07f, 0.06f, {0.52f, -0.49f}, 0.06256281f, 0.0f, 0.7f, 0.3126502f, 1.0f},
        {11, 0, false, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.0711905f, 0.0f, 0.7f, 0.0f, 1.0f},
        {12, 0, false, 1, 0.07f, 0.06f, {-0.3f, 0.2f}, 0.1024125f, 0.0f, 0.7f, 0.0f, 0.9801637f},
        {13, 0, false, 1, 0.07f, 0.06f, {-0.3f, 0.2f}, 0.1024125f, 0.0f, 0.7f, 0.0f, 0.7978532f},
        {14, 0, false, 1, 0.08f, 0.14f, {0.52f, -0.49f}, 0.08702664f, 0.0f, 0.7f, 0.5525703f, 0.9876202f},
        {15, 0, false, 1, 0.08f, 0.14f, {-0.38f, -0.55f}, 0.1117065f, 0.0f, 2.5f, 0.5592282f, 1.005895f},
        {16, 0, false, 1, 0.05f, 0.05f, {-0.38f, -0.55f}, 0.16593f, 0.0f, 2.5f, 0.0f, 1.0f},
        {17, 0, false, 1, 0.05f, 0.06f, {-0.55f, 0.2f}, 0.2204073f, 0.0f, 2.5f, 0.0f, 0.4319028f},
        {17, 1, false, 1, 0.05f, 0.06f, {0.5f, -0.3f}, 0.1944436f, 0.0f, 0.7f, 0.0f, 0.4425681f},
        {18, 0, true, 4, 0.07f, 0.06f, {-0.38f, -0.55f}, 0.08337918f, 0.0f, 2.5f, 0.0f, 1.0f},
        {19, 0, false, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.1806762f, 0.0683f, 0.7f, 0.0f, 1.0f},
        {20, 0, true, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.08581105f, 0.0f, 0.7f, 0.0f, 1.0f},
        {21, 0, true, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.1132139f, 0.0f, 0.7f, 0.0f, 1.0f},
        {22, 0, true, 1, 0.1f, 0.06f, {0.2f, -0.15f}, 0.18f, 0.0f, 0.7f, 0.0f, 0.5586697f},
        {23, 0, false, 1, 0.07f, 0.06f, {0.4f, -0.25f}, 0.1691494f, 0.0f, 0.7f, 0.0f, 0.686834f},
        {24, 0, false, 1, 0.05f, 0.06f, {-0.2f, 0.15f}, 0.09336735f, 0.0f, 2.2f, 0.0f, 0.7f},
        {24, 1, false, 1, 0.05f, 0.06f, {0.35f, -0.2f}, 0.09132653f, 0.0f, 0.7f, 0.0f, 0.7f},
        {25, 0, true, 4, 0.07f, 0.06f, {0.31f, -0.47f}, 0.1137484f, 0.0f, 0.7f, 0.0f, 1.0f},
        {26, 0, false, 1, 0.07f, 0.06f, {0.4f, 0.3f}, 0.2679121f, 0.0f, 0.7f, 0.0f, 1.0f},
        {27, 0, true, 1, 0.07f, 0.06f, {0.5f, -0.3f}, 0.1529325f, 0.0f, 0.7f, 0.16f, 1.0f},
        {28, 0, false, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.08196f, 0.0f, 0.7f, 0.0f, 1.0f},
        {29, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03102184f, 0.0f, 0.7f, 0.0f, 1.0f},
        {30, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03102184f, 0.0f, 0.7f, 0.0f, 1.0f},
        {31, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03102184f, 0.0f, 0.7f, 0.0f, 1.0f},
        {32, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03102184f, 0.0f, 0.7f, 0.0f, 1.0f},
        {33, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03140274f, 0.0f, 0.7f, 0.0f, 1.0f},
        {34, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03024828f, 0.0f, 0.7f, 0.0f, 1.0f},
        {35, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03115987f, 0.0f, 0.7f, 0.0f, 1.0f},
        {36, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03177224f, 0.0f, 0.7f, 0.0f, 1.0f},
        {37, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03177224f, 0.0f, 0.7f, 0.0f, 1.0f},
        {38, 0, false, 1, 0.04f, 0.08f, {0.3f, -0.2f}, 0.1999111f, 0.1537778f, 0.7f, 0.0f, 0.75f},
        {39, 0, true, 1, 0.04f, 0.04f, {0.31f, -0.47f}, 0.02f, 0.02f, 0.7f, 0.0f, 0.9003168f},
        {40, 0, true, 4, 0.07f, 0.06f, {0.31f, -0.47f}, 0.172156f, 0.0f, 0.7f, 0.0f, 1.0f},
        {41, 0, false, 1, 0.05f, 0.06f, {0.31f, -0.47f}, 0.03057411f, 0.0f, 0.7f, 0.0f, 1.0f},
        {42, 0, true, 4, 0.07f, 0.06f, {0.31f, -0.47f}, 0.1403494f, 0.0f, 0.7f, 0.0f, 1.0f},
        {43, 0, false, 1, 0.07f, 0.12f, {0.62f, -0.49f}, 0.113123f, 0.0f, 0.7f, 0.4328619f, 0.9982488f},
        {44, 0, false, 1, 0.07f, 0.06f, {0.3f, 0.2f}, 0.1629104f, 0.0f, 0.7f, 0.0f, 0.8765268f},
        {45, 0, true, 1, 0.05f, 0.06f, {-0.38f, -0.55f}, 0.079f, 0.0f, 2.5f, 0.0f, 1.0f},
        {46, 0, false, 1, 0.07f, 0.06f, {0.31f, -0.47f}, 0.03349674f, 0.0f, 0.7f, 0.0f, 1.0f},
        {47, 0, false, 1, 0.04f, 0.05f, {0.31f, -0.47f}, 0.02f, 0.02f, 0.7f, 0.0f, 1.0f},
        {48, 0, false, 1, 0.04f, 0.05f, {0.31f, -0.47f}, 0.02f, 0.02f, 0.7f, 0.0f, 1.0f},
        {49, 0, false, 1, 0.04f, 0.05f, {0.31f, -0.47f}, 0.02f, 0.02f, 0.7f, 0.0f, 1.0f},
    };
    // Rows seen so far for each filter; the index is the kind, so the size must match the number
    // of filters.
    int covered[50] = {};
    for (const Case& c : cases) {
        const GlassRecipe recipe = glassRecipe(c.kind);
        // A fatal check, because the next line indexes without bounds checking. The cast also
        // turns a negative piece number into a huge one, which fails here too.
        ASSERT_LT(static_cast<std::size_t>(c.piece), recipe.pieces.size()) << c.kind;
        const Piece& piece = recipe.pieces[c.piece];
        EXPECT_EQ(recipe.faceted, c.faceted) << c.kind;
        EXPECT_EQ(piece.detail, static_cast<float>(c.detail)) << c.kind;
        // Build values are compared exactly. The surfaces and outlines below come out of
        // single-precision arithmetic or bisection and get a tolerance of 1e-5.
        EXPECT_EQ(piece.halfThickness, c.halfThickness) << c.kind;
        EXPECT_EQ(piece.bevel, c.bevel) << c.kind;
        EXPECT_NEAR(piece.top(c.p), c.top, 1e-5f) << c.kind << " piece " << c.piece;
        EXPECT_NEAR(piece.bottom(c.p), c.bottom, 1e-5f) << c.kind << " piece " << c.piece;
        EXPECT_NEAR(piece.rIn(c.angle), c.rIn, 1e-5f) << c.kind << " piece " << c.piece;
        EXPECT_NEAR(piece.rOut(c.angle), c.rOut, 1e-5f) << c.kind << " piece " << c.piece;
        ++covered[c.kind];
        // On the row of a recipe's last piece, the count must equal the number of pieces. For
        // filter 17, row 0 raises it to 1 and row 1 to 2; without row 0 it would be 1 where 2 is
        // expected.
        if (c.piece + 1 == static_cast<int>(recipe.pieces.size())) {
            EXPECT_EQ(covered[c.kind], c.piece + 1) << c.kind << ": every piece, in order";
        }
    }
    // Catches a filter that has no row at all, which the loop above would pass over silently.
    for (int kind = 0; kind < 50; ++kind)
        EXPECT_GT(covered[kind], 0) << kind;
}

TEST(GlassCatalogue, SweepsCentresAndHeights)
{
    // Filters whose sweep runs from a quarter turn to three quarters, which leaves only x <= 0.
    // Filters 6 and 7 have one flat and one sloped side but still sweep the full turn, so they are
    // not listed.
    const std::set<int> leftHalves = {1, 9, 15, 16, 18, 45};
    for (int kind = 0; kind < 50; ++kind) {
        const GlassRecipe recipe = glassRecipe(kind);
        // Only filters 17 and 24 are made of two pieces.
        EXPECT_EQ(recipe.pieces.size(), kind == 17 || kind == 24 ? 2u : 1u) << kind;
        for (const Piece& piece : recipe.pieces) {
            const bool half = leftHalves.count(kind) > 0;
            EXPECT_FLOAT_EQ(piece.angleFrom, half ? kPi / 2 : 0) << kind;
            EXPECT_FLOAT_EQ(piece.angleTo, half ? 3 * kPi / 2 : kTwoPi) << kind;
        }
    }
    struct Placed {
        int kind;
        std::size_t piece;
        V2 center;
        float baseZ;
    };
    // Filters with a piece moved off the origin, and filter 11 as an example of one that is not.
    // The two heights of filter 24 differ by 0.06 + 0.1 = 0.16, which SplitsAndPairs checks again
    // as a difference.
    const Placed placed[] = {{12, 0, {-0.45f, 0}, 0},    {13, 0, {-0.45f, 0}, 0},     {17, 0, {-0.62f, 0}, 0},
                             {17, 1, {0.62f, 0}, 0},     {24, 0, {-0.3f, 0}, 0.06f}, {24, 1, {0.3f, 0}, -0.1f},
                             {11, 0, {0, 0}, 0}};
    for (const Placed& p : placed) {
        const GlassRecipe recipe = glassRecipe(p.kind);
        const Piece& piece = recipe.pieces.at(p.piece);
        EXPECT_EQ(piece.center.x, p.center.x) << p.kind << " " << p.piece;
        EXPECT_EQ(piece.center.y, p.center.y) << p.kind << " " << p.piece;
        EXPECT_EQ(piece.baseZ, p.baseZ) << p.kind << " " << p.piece;
    }
}

TEST(GlassCatalogue, CrystalPlaneZero)
{
    // The three arguments of fractSin in this test are one, two and three times 78.233. The
    // formulas are repeated here, so these lines pin the single-precision results of fractSin,
    // while the row of filter 20 in the big table samples the recipe itself.
    const float alpha = 0.6f * fractSin(78.233f);
    EXPECT_NEAR(std::cos(alpha), 0.9977306f, 1e-6f);
    EXPECT_NEAR(std::sin(alpha), 0.0673318f, 1e-6f);
    // fractSin gives 0.1484375 here, so the value is 0.25 * (0.25 + 0.75 * 0.1484375) = 0.25 *
    // 0.361328 = 0.09033203. A change in the precision of fractSin would show up in these digits.
    EXPECT_FLOAT_EQ(0.25f * (0.25f + 0.75f * fractSin(156.466f)), 0.09033203f);
    EXPECT_FLOAT_EQ(0.16f + 0.12f * fractSin(234.699f), 0.17640625f);
    // The crystal's top never leaves its clamp.
    for (float x = -1; x <= 1; x += 0.125f)
        for (float y = -1; y <= 1; y += 0.125f) {
            // The step of 0.125 is exact in binary, so both loops reach 1 and probe 17 x 17
            // points. The corners lie outside the unit circle, and the bounds must hold there as
            // well.
            const float top = glassRecipe(20).pieces[0].top({x, y});
            EXPECT_GE(top, 0.02f);
            EXPECT_LE(top, 0.24f);
        }
}

TEST(GlassCatalogue, SplitsAndPairs)
{
    // Filter 1 is filter 0 swept over the left half only.
    const GlassMesh ring = makeGlassMesh(0, false), half = makeGlassMesh(1, false);
    // Two surfaces of 241 rows with 57 samples each. An open sweep needs one row more than its 240
    // steps, because its last row does not coincide with the first.
    EXPECT_EQ(half.vertices.size(), 2u * 241 * 57);
    // The tolerance is for the first and last rows, where the cosine of a rounded quarter turn
    // need not be exactly zero.
    for (const GlassVertex& v : half.vertices)
        EXPECT_LE(v.pos[0], 1e-6f);
    EXPECT_EQ(ring.faceted, half.faceted);

    // Filter 17: each piece is the part of the unit disc beyond x = 0.24 on its side.
    const GlassRecipe split = glassRecipe(17);
    ASSERT_EQ(split.pieces.size(), 2u);
    GlassMesh left, right;
    split.pieces[0].build(left, false);
    split.pieces[1].build(right, false);
    // Starting values lie far outside the glass on the wrong side, so the first vertex replaces
    // them.
    float leftEdge = -10, rightEdge = 10;
    for (const GlassVertex& v : left.vertices)
        leftEdge = std::max(leftEdge, v.pos[0]);
    for (const GlassVertex& v : right.vertices)
        rightEdge = std::min(rightEdge, v.pos[0]);
    // The inner edges lie at x = -0.24 and x = 0.24, hence 0.48. This holds only if build adds the
    // piece's centre to the vertex positions.
    EXPECT_NEAR(rightEdge - leftEdge, 0.48f, 1e-4f);

    // Filter 24: the left disc lies 0.16 above the right one.
    const GlassRecipe twin = glassRecipe(24);
    ASSERT_EQ(twin.pieces.size(), 2u);
    EXPECT_FLOAT_EQ(twin.pieces[0].baseZ - twin.pieces[1].baseZ, 0.16f);
}

TEST(GlassCatalogue, FamiliesDifferOnlyInMaterial)
{
    // Rows need equal length, so shorter families repeat their last filter; the repeats, like the
    // first filter against itself, cost time but change nothing.
    const int families[][4] = {{29, 30, 31, 32}, {47, 48, 49, 49}, {36, 37, 37, 37}};
    for (const auto& family : families) {
        const GlassMesh first = makeGlassMesh(family[0], false);
        for (int kind : family) {
            const GlassMesh other = makeGlassMesh(kind, false);
            // Must be fatal: the loop below indexes both vertex arrays by the size of the first.
            ASSERT_EQ(other.vertices.size(), first.vertices.size()) << kind;
            for (std::size_t i = 0; i < first.vertices.size(); ++i)
                ASSERT_EQ(std::memcmp(&first.vertices[i], &other.vertices[i], sizeof(GlassVertex)), 0) << kind << " " << i;
            EXPECT_EQ(other.indices, first.indices);
        }
    }
    // Every material that differs from the default; all other filters keep it.
    struct Material {
        int kind;
        float dispersion, blur, tint[3];
    };
    const Material materials[] = {
        {22, 0.06f, 0, {0.96f, 0.985f, 1.0f}},    {28, 0.02f, 0.55f, {0.96f, 0.985f, 1.0f}},
        {30, 0.02f, 0, {1.0f, 0.86f, 0.66f}},     {31, 0.02f, 0, {0.8f, 0.9f, 1.0f}},
        {32, 0.05f, 0, {0.96f, 0.985f, 1.0f}},    {37, 0.02f, 0, {1.0f, 0.84f, 0.62f}},
        {41, 0.08f, 0, {0.96f, 0.985f, 1.0f}},    {45, 0.02f, 0, {0.86f, 0.88f, 0.9f}},
        {47, 0.02f, 0.25f, {0.96f, 0.985f, 1.0f}}, {48, 0.02f, 0.45f, {0.96f, 0.985f, 1.0f}},
        {49, 0.02f, 0.35f, {0.8f, 0.8f, 0.82f}},
    };
    for (int kind = 0; kind < 50; ++kind) {
        // Starts from the default material and is replaced when the filter is listed above.
        // Filters 29 and 36, the first of their families, are not listed and so must keep the
        // default.
        Material m{kind, 0.02f, 0, {0.96f, 0.985f, 1.0f}};
        for (const Material& listed : materials)
            if (listed.kind == kind)
                m = listed;
        const GlassRecipe r = glassRecipe(kind);
        EXPECT_EQ(r.dispersion, m.dispersion) << kind;
        EXPECT_EQ(r.blur, m.blur) << kind;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.tint[k], m.tint[k]) << kind;
    }
}

TEST(GlassCatalogue, EveryRecipeBuildsAClosedGlassWithinReach)
{
    // Runs one past each end of the 0 to 49 range, since glassRecipe and makeGlassMesh do not
    // clamp and must still give a usable glass there.
    for (int kind = -1; kind <= 50; ++kind) {
        const GlassRecipe recipe = glassRecipe(kind);
        ASSERT_FALSE(recipe.pieces.empty()) << kind;
        GlassMesh mesh = makeGlassMesh(kind, false);
        for (const GlassVertex& v : mesh.vertices) {
            ASSERT_TRUE(std::isfinite(v.pos[0]) && std::isfinite(v.pos[1]) && std::isfinite(v.pos[2])) << kind;
            // On the unit circle |x| + |y| peaks at about 1.414, halfway between the axes, so a
            // limit of 2 leaves room for pieces that reach slightly beyond it.
            ASSERT_LT(std::abs(v.pos[0]) + std::abs(v.pos[1]), 2.0f) << kind;
            // A zero or NaN normal fails the length check as well, so collapsed triangles at a
            // centre must not leave a vertex without a direction.
            const float len = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
            ASSERT_NEAR(len, 1.0f, 1e-4f) << kind;
        }
    }
}

} // namespace
} // namespace kelva
