// The glass catalogue: probes of the recipes where their shapes give a known value.
#include "panel/glass/glass_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kelva {
namespace {

float upperSurface(int kind, V2 p, std::size_t piece = 0)
{
    const GlassRecipe recipe = glassRecipe(kind);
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

TEST(GlassCatalogue, CrystalPlaneZero)
{
    const float alpha = 0.6f * fractSin(78.233f);
    EXPECT_NEAR(std::cos(alpha), 0.9977306f, 1e-6f);
    EXPECT_NEAR(std::sin(alpha), 0.0673318f, 1e-6f);
    EXPECT_FLOAT_EQ(0.25f * (0.25f + 0.75f * fractSin(156.466f)), 0.09033203f);
    EXPECT_FLOAT_EQ(0.16f + 0.12f * fractSin(234.699f), 0.17640625f);
    // The crystal's top never leaves its clamp.
    for (float x = -1; x <= 1; x += 0.125f)
        for (float y = -1; y <= 1; y += 0.125f) {
            const float top = glassRecipe(20).pieces[0].top({x, y});
            EXPECT_GE(top, 0.02f);
            EXPECT_LE(top, 0.24f);
        }
}

TEST(GlassCatalogue, SplitsAndPairs)
{
    // Filter 1 is filter 0 swept over the left half only.
    const GlassMesh ring = makeGlassMesh(0, false), half = makeGlassMesh(1, false);
    EXPECT_EQ(half.vertices.size(), 2u * 241 * 57);
    for (const GlassVertex& v : half.vertices)
        EXPECT_LE(v.pos[0], 1e-6f);
    EXPECT_EQ(ring.faceted, half.faceted);

    // Filter 17: each piece is the part of the unit disc beyond x = 0.24 on its side.
    const GlassRecipe split = glassRecipe(17);
    ASSERT_EQ(split.pieces.size(), 2u);
    GlassMesh left, right;
    split.pieces[0].build(left, false);
    split.pieces[1].build(right, false);
    float leftEdge = -10, rightEdge = 10;
    for (const GlassVertex& v : left.vertices)
        leftEdge = std::max(leftEdge, v.pos[0]);
    for (const GlassVertex& v : right.vertices)
        rightEdge = std::min(rightEdge, v.pos[0]);
    EXPECT_NEAR(rightEdge - leftEdge, 0.48f, 1e-4f);

    // Filter 24: the left disc lies 0.16 above the right one.
    const GlassRecipe twin = glassRecipe(24);
    ASSERT_EQ(twin.pieces.size(), 2u);
    EXPECT_FLOAT_EQ(twin.pieces[0].baseZ - twin.pieces[1].baseZ, 0.16f);
}

TEST(GlassCatalogue, FamiliesDifferOnlyInMaterial)
{
    const int families[][4] = {{29, 30, 31, 32}, {47, 48, 49, 49}, {36, 37, 37, 37}};
    for (const auto& family : families) {
        const GlassMesh first = makeGlassMesh(family[0], false);
        for (int kind : family) {
            const GlassMesh other = makeGlassMesh(kind, false);
            ASSERT_EQ(other.vertices.size(), first.vertices.size()) << kind;
            for (std::size_t i = 0; i < first.vertices.size(); ++i)
                ASSERT_EQ(std::memcmp(&first.vertices[i], &other.vertices[i], sizeof(GlassVertex)), 0) << kind << " " << i;
            EXPECT_EQ(other.indices, first.indices);
        }
    }
    struct Material {
        int kind;
        float dispersion, blur, tint[3];
    };
    const Material materials[] = {
        {29, 0.02f, 0, {0.96f, 0.985f, 1.0f}}, {30, 0.02f, 0, {1.0f, 0.86f, 0.66f}}, {31, 0.02f, 0, {0.8f, 0.9f, 1.0f}},
        {32, 0.05f, 0, {0.96f, 0.985f, 1.0f}}, {47, 0.02f, 0.25f, {0.96f, 0.985f, 1.0f}},
        {48, 0.02f, 0.45f, {0.96f, 0.985f, 1.0f}}, {49, 0.02f, 0.35f, {0.8f, 0.8f, 0.82f}},
        {22, 0.06f, 0, {0.96f, 0.985f, 1.0f}}, {41, 0.08f, 0, {0.96f, 0.985f, 1.0f}},
    };
    for (const Material& m : materials) {
        const GlassRecipe r = glassRecipe(m.kind);
        EXPECT_EQ(r.dispersion, m.dispersion) << m.kind;
        EXPECT_EQ(r.blur, m.blur) << m.kind;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.tint[k], m.tint[k]) << m.kind;
    }
}

TEST(GlassCatalogue, EveryRecipeBuildsAClosedGlassWithinReach)
{
    for (int kind = -1; kind <= 50; ++kind) {
        const GlassRecipe recipe = glassRecipe(kind);
        ASSERT_FALSE(recipe.pieces.empty()) << kind;
        GlassMesh mesh = makeGlassMesh(kind, false);
        for (const GlassVertex& v : mesh.vertices) {
            ASSERT_TRUE(std::isfinite(v.pos[0]) && std::isfinite(v.pos[1]) && std::isfinite(v.pos[2])) << kind;
            ASSERT_LT(std::abs(v.pos[0]) + std::abs(v.pos[1]), 2.0f) << kind;
            const float len = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
            ASSERT_NEAR(len, 1.0f, 1e-4f) << kind;
        }
    }
}

} // namespace
} // namespace kelva
