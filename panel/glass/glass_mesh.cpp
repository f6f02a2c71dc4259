/*
 * Turns a glass recipe into one triangle mesh. makeGlassMesh copies the material values, lets each
 * piece append its vertices and indices, and computes the normals last because they need the
 * finished triangles. Piece::build samples the outline in polar coordinates and lays a top and a
 * bottom surface over the same samples. rayLimit supplies rim radii for outlines that are given as
 * an inside test.
 */
#include "panel/glass/glass_mesh.h"

#include "panel/glass/glass_catalogue.h"

#include <algorithm>
#include <cmath>

namespace kelva {
namespace {

// What both surfaces of one outline sample share.
struct Sample {
    float x, y;
    float top, bottom;
    float s; // rim profile
};

} // namespace

void Piece::build(GlassMesh& mesh, bool fine) const
{
    const float d = fine ? detail : 1.0f;
    const int n = static_cast<int>(56.0f * d);
    const float span = angleTo - angleFrom;
    const bool closed = span >= 6.28308535f; // a full turn, give or take rounding
    const int m = static_cast<int>((closed ? 384.0f : 240.0f) * d);
    // A closed outline omits the last row, which would repeat the first; an open one needs it for
    // its second cut edge.
    const int rows = closed ? m : m + 1;
    const int perRow = n + 1;

    // Radial fractions crowd toward both rims, where the profile bends.
    std::vector<float> t(static_cast<std::size_t>(perRow));
    for (int k = 0; k <= n; ++k)
        t[k] = 0.5f - 0.5f * std::cos(kPi * static_cast<float>(k) / static_cast<float>(n));

    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(rows) * perRow);
    // Keeps the division below defined when a piece has no bevel.
    const float bevelWidth = std::max(bevel, 0.0001f);
    for (int i = 0; i < rows; ++i) {
        const float theta = angleFrom + span * static_cast<float>(i) / static_cast<float>(m);
        const float a = rIn(theta);
        const float b = rOut(theta);
        const float c = std::cos(theta), sn = std::sin(theta);
        // Sine of the angle to the nearer cut; multiplied by the radius it gives the perpendicular
        // distance to that cut.
        const float toCut = std::sin(std::min(angleTo - theta, theta - angleFrom));
        for (int k = 0; k <= n; ++k) {
            const float rho = a + (b - a) * t[k];
            const V2 p{center.x + rho * c, center.y + rho * sn};
            // With a = 0 there is no hole, so the centre must not count as a rim, or the surface
            // would dip to zero there.
            float e = a > 0 ? std::min(rho - a, b - rho) : std::min(99.0f, b - rho);
            if (!closed)
                e = std::min(e, rho * toCut); // distance to the straight cut edges
            float s = 0;
            if (e > 0) {
                const float u = std::min(e / bevelWidth, 1.0f);
                // Quarter circle profile: 0 at the rim, 0.866 at half the bevel width and 1 from
                // the full width inward.
                s = std::sqrt(std::max(1.0f - (1.0f - u) * (1.0f - u), 0.0f));
            }
            samples.push_back({p.x, p.y, top(p), bottom(p), s});
        }
    }

    const std::size_t base = mesh.vertices.size();
    mesh.vertices.reserve(base + 2 * samples.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (const Sample& q : samples) {
            GlassVertex v;
            v.pos[0] = q.x;
            v.pos[1] = q.y;
            // At the rim s is 0, so both surfaces end at baseZ and meet without a side wall. Their
            // vertices stay separate, so normals are not averaged across the rim.
            v.pos[2] = pass == 0 ? baseZ + (halfThickness + q.top) * q.s : baseZ - (halfThickness + q.bottom) * q.s;
            v.thickness = (2.0f * halfThickness + q.top + q.bottom) * q.s;
            v.interior = q.s;
            mesh.vertices.push_back(v);
        }
    }

    mesh.indices.reserve(mesh.indices.size() + 12 * static_cast<std::size_t>(m) * n);
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t passBase = base + static_cast<std::size_t>(pass) * samples.size();
        auto v = [&](int r, int k) { return static_cast<std::uint32_t>(passBase + static_cast<std::size_t>(r) * perRow + k); };
        for (int j = 1; j <= m; ++j) {
            const int r0 = j - 1;
            // The last strip of a closed outline joins back to row 0.
            const int r1 = closed ? j % m : j;
            for (int k = 0; k < n; ++k) {
                const std::uint32_t q00 = v(r0, k), q01 = v(r0, k + 1), q11 = v(r1, k + 1), q10 = v(r1, k);
                // The bottom uses the reverse winding so that its computed normals point down
                // while those of the top point up.
                if (pass == 0)
                    mesh.indices.insert(mesh.indices.end(), {q00, q01, q11, q00, q11, q10});
                else
                    mesh.indices.insert(mesh.indices.end(), {q00, q11, q01, q00, q10, q11});
            }
        }
    }
}

void GlassMesh::computeNormals()
{
    std::vector<float> sums(vertices.size() * 3, 0.0f);
    const std::size_t count = vertices.size();
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        const float* p0 = vertices[i0].pos;
        const float* p1 = vertices[i1].pos;
        const float* p2 = vertices[i2].pos;
        const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
        const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
        // Unnormalised: larger triangles weigh more.
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        for (std::uint32_t v : {i0, i1, i2}) {
            sums[3 * v] += nx;
            sums[3 * v + 1] += ny;
            sums[3 * v + 2] += nz;
        }
    }
    for (std::size_t v = 0; v < count; ++v) {
        const float x = sums[3 * v], y = sums[3 * v + 1], z = sums[3 * v + 2];
        const float len = std::sqrt(x * x + y * y + z * z);
        float* n = vertices[v].normal;
        // Triangles without area add nothing to the sums, so a vertex that has no others gets the
        // fallback normal along z instead of a division by zero.
        if (len > 1e-12f) {
            n[0] = x / len;
            n[1] = y / len;
            n[2] = z / len;
        } else {
            n[0] = 0;
            n[1] = 0;
            n[2] = 1;
        }
    }
}

std::function<float(float)> rayLimit(V2 center, std::function<bool(V2)> inside)
{
    // Walks outward in steps of 0.01625 to the first sample outside, then halves that interval 20
    // times. The centre is taken to be inside, parts beyond the first exit are ignored, and a gap
    // narrower than a step can be missed. A ray that never leaves the region returns 2.6.
    return [center, inside](float angle) {
        const float c = std::cos(angle), s = std::sin(angle);
        auto at = [&](float r) { return V2{center.x + r * c, center.y + r * s}; };
        float lo = 0, hi = 0;
        bool left = false;
        for (int i = 1; i <= 160; ++i) {
            const float r = static_cast<float>(i) * 2.6f / 160.0f;
            if (!inside(at(r))) {
                lo = static_cast<float>(i - 1) * 2.6f / 160.0f;
                hi = r;
                left = true;
                break;
            }
        }
        if (!left)
            return 2.6f;
        for (int i = 0; i < 20; ++i) {
            const float mid = (lo + hi) / 2.0f;
            if (inside(at(mid)))
                lo = mid;
            else
                hi = mid;
        }
        // lo is the last radius known to be inside, so the rim does not overshoot the region.
        return lo;
    };
}

GlassMesh makeGlassMesh(int kind, bool fine)
{
    const GlassRecipe recipe = glassRecipe(kind);
    GlassMesh mesh;
    mesh.dispersion = recipe.dispersion;
    mesh.blur = recipe.blur;
    std::copy(recipe.tint, recipe.tint + 3, mesh.tint);
    mesh.faceted = recipe.faceted;
    for (const Piece& piece : recipe.pieces)
        piece.build(mesh, fine);
    mesh.computeNormals();
    return mesh;
}

} // namespace kelva
