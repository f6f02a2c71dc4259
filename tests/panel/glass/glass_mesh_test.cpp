// Glass meshes: the sweep's sizes and rim profile, normals, ray limits and the renderer's cache.
#include "panel/glass/glass_catalogue.h"
#include "panel/glass/glass_mesh.h"
#include "panel/glass/glass_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelva {
namespace {

// Checks how a Piece becomes a GlassMesh and how GlassRenderer caches the result. A build sweeps
// rows of samples from the inner to the outer radius, first for the upper surface and then, in the
// second half of the vertex and index arrays, for the lower one; several tests depend on that
// layout. Coarse rows hold 57 samples, with 384 rows in a full turn and 241 in a half. Simple
// pieces made by flatPiece and leftHalf have profiles that can be worked out by hand, and the
// cache tests then go through renderer.mesh and render.
float radial(const GlassVertex& v) { return std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1]); }

// Sets only the top and relies on the defaults of Piece for the rest. The tests below expect those
// to be a full unit disc at height 0, with half thickness 0.07 and bevel 0.06.
Piece flatPiece()
{
    Piece piece;
    piece.top = [](V2) { return 0.0f; };
    return piece;
}

// Takes the piece by value, so the caller's copy keeps its full sweep. The range of pi/2 to 3 pi/2
// leaves a straight cut along x = 0.
Piece leftHalf(Piece piece)
{
    piece.angleFrom = kPi / 2.0f;
    piece.angleTo = 3.0f * kPi / 2.0f;
    return piece;
}

TEST(GlassMesh, SizesFollowTheSweep)
{
    struct Case {
        const char* what;
        int kind;
        bool fine;
        std::size_t vertices, triangles;
    };
    // A closed coarse piece has 2 * 384 * 57 = 43776 vertices and 2 * 384 * 56 * 2 = 86016
    // triangles. Detail 4 with the fine flag multiplies both directions by four: 2 * 1536 * 225 =
    // 691200. A half piece has one row more than its steps, 241 coarse and 961 fine, because it
    // does not close on itself.
    const Case cases[] = {
        {"closed piece, coarse", 11, false, 43776, 86016},
        {"half piece, coarse: 241 rows", 1, false, 27474, 53760},
        {"closed piece of detail 4, fine", 2, true, 691200, 1376256},
        {"half piece of detail 4, fine", 18, true, 432450, 860160},
        {"detail 4 stays coarse without the fine flag", 2, false, 43776, 86016},
        {"detail 1 is the same fine or coarse", 11, true, 43776, 86016},
        {"two pieces", 17, false, 2 * 43776, 2 * 86016},
    };
    for (const Case& c : cases) {
        const GlassMesh mesh = makeGlassMesh(c.kind, c.fine);
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(mesh.indices.size(), 3 * c.triangles) << c.what;
        std::uint32_t highest = 0;
        for (std::uint32_t i : mesh.indices)
            highest = std::max(highest, i);
        EXPECT_LT(highest, mesh.vertices.size()) << c.what;
    }
}

TEST(GlassMesh, FlatDiscRoundsOffOverOneBevel)
{
    GlassMesh mesh;
    flatPiece().build(mesh, false);
    for (const GlassVertex& v : mesh.vertices) {
        const double rho = radial(v);
        ASSERT_LE(rho, 1.0 + 1e-6);
        // A quarter circle in profile: vertical at the rim, flat one bevel width inside.
        const double u = std::min((1.0 - rho) / 0.06, 1.0);
        // At radius 0.97, u is 0.5 and the value is sqrt(0.75) = 0.866. The wide tolerance is due
        // to the steep start of the curve: a rounding error of 1e-7 in the radius shifts u by
        // 1.7e-6, which at the rim already moves the result by about 1.8e-3.
        ASSERT_NEAR(v.interior, std::sqrt(std::max(1.0 - (1.0 - u) * (1.0 - u), 0.0)), 2e-3) << rho;
        ASSERT_NEAR(std::abs(v.pos[2]), 0.07f * v.interior, 1e-6f);
        ASSERT_NEAR(v.thickness, 0.14f * v.interior, 1e-6f);
    }

    // A ring from 0.94 to 1 puts its middle sample at 0.97, half a bevel from either rim.
    Piece ring = flatPiece();
    ring.rIn = [](float) { return 0.94f; };
    GlassMesh narrow;
    ring.build(narrow, false);
    // Sample 28 is the middle one of the first row, whose samples run from 0 at the inner rim to
    // 56 at the outer.
    const GlassVertex& middle = narrow.vertices[28];
    EXPECT_NEAR(radial(middle), 0.97f, 1e-6f);
    EXPECT_NEAR(middle.interior, 0.8660254f, 1e-4f);
    EXPECT_NEAR(middle.thickness, 0.14f * 0.8660254f, 1e-4f);
}

TEST(GlassMesh, SamplesOnRimsAndCutsHaveNoThickness)
{
    Piece half = leftHalf(flatPiece());
    half.baseZ = 0.3f;
    Piece annulus = flatPiece();
    annulus.rIn = [](float) { return 0.4f; };
    annulus.baseZ = -0.2f;

    // Steps along a row, so each row takes n + 1 vertices.
    const int n = 56;
    GlassMesh halfMesh;
    half.build(halfMesh, false);
    // The lower surface starts here, with the same rows in the same order.
    const std::size_t halfPass = halfMesh.vertices.size() / 2;
    for (std::size_t row = 0; row < 241; ++row) {
        for (std::size_t pass : {std::size_t{0}, halfPass}) {
            // Sample 0 of each row is the disc's centre, which on a half piece lies on the cut.
            // Both surfaces must therefore meet there at baseZ.
            const GlassVertex& centre = halfMesh.vertices[pass + row * (n + 1)];
            EXPECT_EQ(centre.interior, 0.0f) << row;
            EXPECT_FLOAT_EQ(centre.pos[2], 0.3f) << row;
        }
    }
    // The straight edge is rounded like the outer rim: the first and last rows lie on it.
    for (int k = 0; k <= n; ++k) {
        EXPECT_EQ(halfMesh.vertices[k].interior, 0.0f);
        EXPECT_EQ(halfMesh.vertices[240 * (n + 1) + k].interior, 0.0f);
    }
    // Row 120 of 0 to 240 points straight left. Its middle sample is far more than one bevel from
    // the cut and from the rim, so it has nearly full thickness.
    EXPECT_GT(halfMesh.vertices[120 * (n + 1) + n / 2].interior, 0.99f);

    GlassMesh ring;
    annulus.build(ring, false);
    // Steps from row to row through both surfaces; the first and last sample of each row lie on
    // the inner and outer rim.
    for (std::size_t first = 0; first < ring.vertices.size(); first += n + 1) {
        for (int k : {0, n}) {
            const GlassVertex& v = ring.vertices[first + k];
            EXPECT_EQ(v.interior, 0.0f);
            EXPECT_FLOAT_EQ(v.pos[2], -0.2f);
            EXPECT_NEAR(radial(v), k == 0 ? 0.4f : 1.0f, 1e-5f);
        }
    }
}

TEST(GlassMesh, UpperTrianglesFaceUpAndLowerDown)
{
    const GlassMesh mesh = makeGlassMesh(28, false);
    const std::size_t half = mesh.indices.size() / 2;
    // Looks at every 97th triangle; the step must stay a multiple of 3 to begin at a triangle's
    // first index.
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3 * 97) {
        const float* a = mesh.vertices[mesh.indices[i]].pos;
        const float* b = mesh.vertices[mesh.indices[i + 1]].pos;
        const float* c = mesh.vertices[mesh.indices[i + 2]].pos;
        // The z part of the cross product of two edges, positive when the corners run
        // counter-clockwise seen from above.
        const float nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (nz != 0) { // triangles at the centre collapse to a line
            EXPECT_EQ(nz > 0, i < half) << i;
        }
    }
    EXPECT_NEAR(mesh.vertices[0].normal[2], 1.0f, 1e-4f); // the upper centre looks up
    EXPECT_NEAR(mesh.vertices[mesh.vertices.size() / 2].normal[2], -1.0f, 1e-4f);
}

TEST(GlassMesh, NormalsIgnoreCollapsedTrianglesAndDefaultUpward)
{
    GlassMesh mesh;
    mesh.vertices.resize(5);
    const float pos[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {7, 7, 7}};
    for (int i = 0; i < 5; ++i)
        std::copy(pos[i], pos[i] + 3, mesh.vertices[i].pos);
    mesh.indices = {0, 1, 2,  // faces +z
                    3, 3, 4,  // a repeated vertex adds nothing
                    0, 2};    // an incomplete triple is ignored
    mesh.computeNormals();
    for (int i : {0, 1, 2})
        EXPECT_FLOAT_EQ(mesh.vertices[i].normal[2], 1.0f);
    // These two vertices belong to no triangle with an area, so their summed normal is zero and
    // cannot be normalised; they must get (0, 0, 1) instead.
    for (int i : {3, 4}) {
        EXPECT_EQ(mesh.vertices[i].normal[0], 0.0f);
        EXPECT_EQ(mesh.vertices[i].normal[1], 0.0f);
        EXPECT_EQ(mesh.vertices[i].normal[2], 1.0f);
    }
}

TEST(GlassMesh, RayLimitFindsTheOutline)
{
    const auto everywhere = rayLimit({0, 0}, [](V2) { return true; });
    // With no outline to find, the search returns its full reach of 2.6, hence the exact
    // comparison.
    EXPECT_EQ(everywhere(0.3f), 2.6f);
    const auto disc = rayLimit({0, 0}, [](V2 p) { return p.x * p.x + p.y * p.y < 1.0f; });
    for (float angle : {0.0f, 0.7f, 2.0f, -2.5f, 3.14159f})
        EXPECT_NEAR(disc(angle), 1.0f, 1e-7f) << angle;
    // From an off-centre start toward a square's edge.
    const auto square = rayLimit({0.2f, 0}, [](V2 p) { return std::abs(p.x) < 0.5f && std::abs(p.y) < 0.5f; });
    // The radius counts from the start point: from x = 0.2 it is 0.3 to the edge at 0.5 and 0.7 to
    // the one at -0.5.
    EXPECT_NEAR(square(0), 0.3f, 1e-5f);
    EXPECT_NEAR(square(kPi), 0.7f, 1e-5f);
}

TEST(GlassMeshCache, ClampsFiltersAndKeepsMeshes)
{
    GlassRenderer renderer;
    // This reference is taken before the second mesh is built and compared afterwards, so the
    // cache must not move its entries when it grows.
    const GlassMesh& low = renderer.mesh(-3);
    const GlassMesh& high = renderer.mesh(77);
    ASSERT_EQ(renderer.meshes.size(), 2u);
    EXPECT_EQ(&low, &renderer.meshes.at(0));
    EXPECT_EQ(&high, &renderer.meshes.at(49));
    EXPECT_EQ(&renderer.mesh(0), &low); // built once
    EXPECT_NEAR(low.radius, 1.0f, 1e-5f); // the rim, where both surfaces meet at z = 0

    // makeGlassMesh itself does not clamp: 77 is the default disc of filter 28.
    const GlassMesh outside = makeGlassMesh(77, false);
    const GlassMesh dream = makeGlassMesh(28, false);
    ASSERT_EQ(outside.vertices.size(), dream.vertices.size());
    EXPECT_EQ(outside.blur, 0.55f);
    // The radius stays 0 here although the same shape has an extent: it is filled in for meshes
    // that come through renderer.mesh, as checked for filter 0 above.
    EXPECT_EQ(outside.radius, 0.0f);
    for (std::size_t i = 0; i < dream.vertices.size(); i += 101)
        EXPECT_EQ(outside.vertices[i].pos[2], dream.vertices[i].pos[2]);
}

TEST(GlassMeshCache, FineFlagAppliesToMeshesBuiltAfterIt)
{
    GlassRenderer renderer;
    std::vector<std::uint8_t> rgba;
    GlassPose pose;
    pose.filter = 5;
    renderer.render(pose, 8, 8, rgba);
    renderer.fineMesh = true;
    renderer.render(pose, 8, 8, rgba);
    EXPECT_EQ(renderer.meshes.at(5).vertices.size(), 43776u);
    // Filter 2 has detail 4 and is first built after the flag was set, so it gets the fine count.
    EXPECT_EQ(renderer.mesh(2).vertices.size(), 691200u);
}

} // namespace
} // namespace kelva
