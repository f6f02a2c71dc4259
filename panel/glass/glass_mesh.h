#pragma once
// The triangle mesh of a filter's virtual glass: pieces swept around a centre into an upper
// and a lower surface that meet at a rounded rim. Model units: x right, y up, z toward the
// viewer; most glasses fill the unit disc.
#include <cstdint>
#include <functional>
#include <vector>

namespace kelva {

struct V2 {
    float x = 0, y = 0;
};

struct GlassVertex {
    float pos[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float thickness = 0; // glass thickness at this point of the outline
    float interior = 0;  // rim profile: 0 on the rim, 1 one bevel width inside it
};

struct GlassMesh {
    std::vector<GlassVertex> vertices;
    std::vector<std::uint32_t> indices; // triangles, counter-clockwise seen from the side they face
    float ior = 1.52f;
    float dispersion = 0.02f;      // spread of the index between red and blue
    float blur = 0;                // frosting: width of the averaged cone
    float tint[3] = {0.96f, 0.985f, 1.0f};
    bool faceted = false;          // shade flat interiors with the triangle's own normal
    float radius = 0;              // largest vertex distance from the origin (set by the cache)

    void computeNormals();
};

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

// One swept part of a glass. Shape functions take points in model units (not relative to
// `center`) and sweep angles in radians.
struct Piece {
    V2 center;
    float angleFrom = 0;
    float angleTo = kTwoPi;
    std::function<float(float)> rIn = [](float) { return 0.0f; };
    std::function<float(float)> rOut = [](float) { return 1.0f; };
    std::function<float(V2)> top; // every recipe sets it
    std::function<float(V2)> bottom = [](V2) { return 0.0f; };
    float halfThickness = 0.07f;
    float bevel = 0.06f;
    float baseZ = 0;
    float detail = 1; // tessellation factor when fine meshes are asked for

    // Appends this piece's vertices and triangles (upper surface first).
    void build(GlassMesh& mesh, bool fine) const;
};

// Distance from `center` along (cos a, sin a) to the edge of the region where `inside` holds,
// for outlines that are not circles; 2.6 when the whole ray up to 2.6 is inside.
std::function<float(float)> rayLimit(V2 center, std::function<bool(V2)> inside);

// The mesh of filter `kind` with normals; kinds without a recipe of their own get the default
// frosted disc. `fine` tessellates detailed pieces more finely. `radius` stays 0.
GlassMesh makeGlassMesh(int kind, bool fine);

} // namespace kelva
