/*
 * Describes the glass of each filter as data and functions: height functions over the plane, rim
 * radii by angle, and material values. Small helpers build shapes that several kinds share, and
 * glassRecipe selects and adjusts them. The height and rim functions are stored here and evaluated
 * later by Piece::build, after these calls have returned, which is why the lambdas capture what
 * they need by value. Seeds and planes of the irregular glasses come from fractSin, so a kind
 * looks the same each time it is built.
 */
#include "panel/glass/glass_catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelva {
namespace {

float length(V2 p) { return std::sqrt(p.x * p.x + p.y * p.y); }
float angleOf(V2 p) { return std::atan2(p.y, p.x); }
V2 unit(float a) { return {std::cos(a), std::sin(a)}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }

// Keeps the angles from 90 to 270 degrees, the side where x is negative for a piece centred on the
// origin. The span is then less than a full turn, so Piece::build also bevels the straight cut.
Piece leftHalf(Piece piece)
{
    piece.angleFrom = kPi / 2.0f;
    piece.angleTo = 3.0f * kPi / 2.0f;
    return piece;
}

Piece withTop(std::function<float(V2)> top)
{
    Piece piece;
    piece.top = std::move(top);
    return piece;
}

// Outline of a rounded rectangle around the origin: half sides hx, hy, corner radius rc.
std::function<float(float)> roundedRectangle(float hx, float hy, float rc)
{
    return rayLimit({0, 0}, [hx, hy, rc](V2 p) {
        // Measures how far the point lies beyond the half sides, with 0 for a coordinate within
        // them. The outline therefore reaches rc further than hx and hy: 0.86, 0.48 and 0.14 give
        // a shape that ends at x = 1.0 and y = 0.62.
        return length({std::max(std::abs(p.x) - hx, 0.0f), std::max(std::abs(p.y) - hy, 0.0f)}) < rc;
    });
}

float ripple(V2 p)
{
    // The inner sine bends the grooves along x. The lowest possible height is 0.075 - 0.03 - 0.008
    // = 0.037, so the surface stays above zero.
    return 0.075f + 0.03f * std::sin(15.0f * p.y + 0.7f * std::sin(3.2f * p.x)) + 0.008f * std::sin(41.0f * p.y + 2.0f * p.x);
}

// Eight flat facets around a hole.
Piece kaleidoscope()
{
    Piece piece = withTop([](V2 p) {
        // Snaps the angle to the nearest multiple of 45 degrees, so phi is constant within a
        // sector and the height there is a flat plane. A point at 50 degrees uses the facet at 45.
        const float phi = std::round(angleOf(p) / (kPi / 4.0f)) * (kPi / 4.0f);
        return 0.17f - 0.15f * dot(p, unit(phi));
    });
    piece.rIn = [](float) { return 0.4f; };
    return piece;
}

Piece linearPrism()
{
    // Both branches give 0.14 at |x| = 0.33, so the surface has a crease there but no step. At |x|
    // = 0.53 it has dropped to 0.056.
    Piece piece = withTop([](V2 p) { return std::abs(p.x) < 0.33f ? 0.14f : 0.14f - 0.42f * (std::abs(p.x) - 0.33f); });
    // Piece::build multiplies its grid counts by this for fine meshes, which keeps creases narrow:
    // 224 radial steps instead of 56 at a detail of 1. The triangle count grows with its square,
    // here 16 times.
    piece.detail = 4;
    return piece;
}

Piece ghost(float a, float b)
{
    // The first term is a wedge that rises from 0.02 at x = -1 to 0.02 + a at x = 1. The second
    // adds slanted grooves of amplitude b, about 0.137 apart.
    return withTop([a, b](V2 p) { return 0.02f + 0.5f * a * (p.x + 1.0f) + b * std::sin(46.0f * (0.94f * p.y - 0.34f * p.x)); });
}

// Flat on the right and sloping down to the left; both sides give 0.2 at x = 0, so they meet in a
// fold.
float phantomHalf(V2 p) { return p.x >= 0 ? 0.2f : 0.2f + 0.26f * p.x; }

Piece halo()
{
    Piece piece = withTop([](V2 p) {
        const float r = length(p), th = angleOf(p);
        // The factors of th are whole numbers, so the waves match where atan2 jumps from pi to
        // -pi. A fractional factor would leave a step along that ray.
        return 0.1f + 0.012f * std::sin(18.0f * th + 11.0f * r) + 0.02f * std::sin(7.0f * th - 4.0f * r);
    });
    // The hole reaches at most 0.615 and the outer rim at least 0.982, so the ring cannot close
    // up.
    piece.rIn = [](float th) { return 0.56f + 0.035f * std::sin(6.0f * th + 1.3f) + 0.02f * std::sin(3.0f * th); };
    piece.rOut = [](float th) { return 1.0f + 0.018f * std::sin(5.0f * th + 0.4f); };
    piece.halfThickness = 0.08f;
    piece.bevel = 0.14f;
    return piece;
}

Piece splitRipple(std::function<bool(V2)> region)
{
    Piece piece = withTop(ripple);
    // The centre moves into the region because rayLimit walks outward from it. The piece and its
    // limit need the same centre, since Piece::build measures the radius from there.
    piece.center = {-0.45f, 0};
    piece.rOut = rayLimit(piece.center, std::move(region));
    return piece;
}

// Planes of a crystal, each cutting the dome at its own angle, depth and slope.
Piece crystal()
{
    struct Plane {
        V2 direction;
        float delta, kappa;
    };
    std::array<Plane, 15> planes;
    for (int i = 0; i < 15; ++i) {
        const float fi = 12.9898f * static_cast<float>(i);
        // Three different offsets give three unrelated values from 0 to 1 for each plane. That
        // puts delta between 0.0625 and 0.25 and kappa between 0.16 and 0.28.
        const float h1 = fractSin(fi + 78.233f), h2 = fractSin(fi + 156.466f), h3 = fractSin(fi + 234.699f);
        planes[i] = {unit(0.6f * h1 + 2.39996f * static_cast<float>(i)), 0.25f * (0.25f + 0.75f * h2), 0.16f + 0.12f * h3};
    }
    return withTop([planes](V2 p) {
        // The lowest plane wins at each point, and edges form where two planes cross. The start
        // value 0.24 cuts a flat top: at the origin the planes lie between 0.23 and 0.29. The
        // floor of 0.02 keeps the outer parts from dropping through.
        float lowest = 0.24f;
        for (const Plane& q : planes)
            lowest = std::min(lowest, 0.3f - (q.delta + dot(p, q.direction)) * q.kappa);
        return std::max(0.02f, lowest);
    });
}

// One tilted plane per cell around thirteen seeds.
Piece fracturedGlass()
{
    struct Cell {
        V2 seed;
        float height, gx, gy;
    };
    std::array<Cell, 13> cells;
    for (int j = 0; j < 13; ++j) {
        const float fj = 12.9898f * static_cast<float>(j);
        // The first seed is fixed near the middle; the others lie at radii from 0.25 to 0.95,
        // turned 2.4 radians from one to the next.
        V2 seed{0.15f, -0.1f};
        if (j > 0) {
            const float rho = 0.25f + 0.7f * fractSin(fj + 391.165f);
            const V2 u = unit(2.4f * static_cast<float>(j));
            seed = {rho * u.x, rho * u.y};
        }
        // Heights fall between 0.1 and 0.112 and both slopes between -0.1 and 0.1, so the cells
        // differ slightly in level and tilt.
        cells[j] = {seed, 0.1f + 0.012f * fractSin(fj + 704.09705f), 0.2f * (fractSin(fj + 547.631f) - 0.5f),
                    0.2f * (fractSin(fj + 625.864f) - 0.5f)};
    }
    Piece piece = withTop([cells](V2 p) {
        // Finds the closest seed and uses that cell's plane alone. Neighbouring planes need not
        // agree at the border, which leaves a step like a crack. Squared distances suffice for
        // comparing, and a tie keeps the lower index.
        std::size_t nearest = 0;
        float best = 0;
        for (std::size_t j = 0; j < cells.size(); ++j) {
            const float dx = p.x - cells[j].seed.x, dy = p.y - cells[j].seed.y;
            const float d2 = dx * dx + dy * dy;
            if (j == 0 || d2 < best) {
                best = d2;
                nearest = j;
            }
        }
        const Cell& c = cells[nearest];
        return c.height + c.gx * (p.x - c.seed.x) + c.gy * (p.y - c.seed.y);
    });
    piece.detail = 4;
    return piece;
}

// Tangent planes of a dome at fifteen seeds.
Piece facetedLens()
{
    std::array<V2, 15> seeds;
    seeds[0] = {0.05f, 0.04f};
    for (int i = 1; i < 15; ++i) {
        const float fi = 12.9898f * static_cast<float>(i);
        const float rho = 0.3f + 0.62f * fractSin(fi + 469.398f);
        const V2 u = unit(2.4f * static_cast<float>(i) + fractSin(fi + 312.932f));
        seeds[i] = {rho * u.x, rho * u.y};
    }
    Piece piece = withTop([seeds](V2 p) {
        float lowest = 1.0f;
        // Tangent plane at s of the dome 0.2 * (1 - r * r), whose slope at s is -0.4 * s. The dome
        // curves downward, so each plane touches it from above and the lowest one forms a facet.
        // For the seed (0.05, 0.04) the plane height at the seed is 0.2 * (1 - 0.0041) = 0.19918.
        for (const V2& s : seeds)
            lowest = std::min(lowest, 0.2f * (1.0f - dot(s, s)) - 0.4f * dot(s, {p.x - s.x, p.y - s.y}));
        return std::max(0.02f, lowest);
    });
    piece.detail = 4;
    return piece;
}

Piece thinGlass(std::function<float(V2)> top)
{
    Piece piece = withTop(std::move(top));
    piece.halfThickness = 0.05f;
    return piece;
}

void setTint(GlassRecipe& recipe, float r, float g, float b)
{
    recipe.tint[0] = r;
    recipe.tint[1] = g;
    recipe.tint[2] = b;
}

// The faceted flag is merely passed on to the mesh; computeNormals averages normals whether it is
// set or not.
GlassRecipe single(Piece piece, bool faceted = false)
{
    GlassRecipe recipe;
    recipe.pieces.push_back(std::move(piece));
    recipe.faceted = faceted;
    return recipe;
}

} // namespace

float fractSin(float v)
{
    // Subtracting the floor also brings negative values into the range 0 to 1: -0.25 becomes 0.75.
    // The large factor magnifies rounding too, so a change of 6e-8 in the sine moves the result by
    // about 0.003. Changing the constant would rearrange every glass that uses seeds.
    const float w = std::sin(v) * 43758.547f;
    return w - std::floor(w);
}

GlassRecipe defaultGlassRecipe()
{
    GlassRecipe recipe = single(withTop([](V2 p) { return 0.12f * (1.0f - p.x * p.x - p.y * p.y); }));
    recipe.blur = 0.55f;
    return recipe;
}

// The case numbers are the filter numbers callers pass in, so renumbering a case changes which
// glass a filter shows. Each case sets what differs from the defaults of Piece and GlassRecipe.
GlassRecipe glassRecipe(int kind)
{
    switch (kind) {
    case 0: // Kaleidoscope
        return single(kaleidoscope(), true);
    case 1: // Split Kaleidoscope
        return single(leftHalf(kaleidoscope()), true);
    case 2: // Linear Prism - Circular
        return single(linearPrism(), true);
    case 3: { // Linear Prism - Rectangular
        Piece piece = linearPrism();
        piece.rOut = roundedRectangle(0.86f, 0.48f, 0.14f);
        return single(piece, true);
    }
    case 4: // Ghost - Subtle
        return single(ghost(0.07f, 0.004f));
    case 5: // Ghost - Full
        return single(ghost(0.13f, 0.01f));
    case 6: // Phantom - Half
        return single(withTop(phantomHalf), true);
    case 7: // Phantom - Full
        return single(withTop([](V2 p) { return 0.2f - 0.26f * std::abs(p.x); }), true);
    case 8: { // Spectre
        // Lines of equal height are diamonds, which makes four flat faces with creases on the
        // axes: (0.5, 0) and (0.25, 0.25) both give 0.14.
        Piece piece = withTop([](V2 p) { return 0.22f - 0.16f * (std::abs(p.x) + std::abs(p.y)); });
        piece.rIn = [](float) { return 0.2f; };
        return single(piece, true);
    }
    case 9: // Split Phantom
        // The cut removes the flat side of phantomHalf and leaves the slope.
        return single(leftHalf(withTop(phantomHalf)), true);
    case 10: { // Ripple - Core: an elliptic hole
        Piece piece = withTop(ripple);
        piece.rIn = [](float th) {
            // Polar form of an ellipse: the radius is 0.34 along x and 0.34 / 1.2, about 0.283,
            // along y.
            const float c = std::cos(th), s = 1.2f * std::sin(th);
            return 0.34f / std::sqrt(c * c + s * s);
        };
        return single(piece);
    }
    case 11: // Ripple - Full
        return single(withTop(ripple));
    case 12: // Split Ripple - Arc
        // The unit disc minus a large circle around x = 2.25. That circle crosses the x axis at
        // 2.25 - 2.05 = 0.2, which is where the curved edge lies.
        return single(splitRipple([](V2 p) { return length(p) < 1.0f && length({p.x - 2.25f, p.y}) > 2.05f; }));
    case 13: // Split Ripple - Wave
        return single(splitRipple([](V2 p) { return length(p) < 1.0f && p.x < 0.12f + 0.13f * std::sin(5.5f * p.y); }));
    case 14: // Halo
        return single(halo());
    case 15: // Split Halo
        return single(leftHalf(halo()));
    case 16: { // Split Diopter (+2)
        Piece piece = leftHalf(withTop([](V2 p) { return 0.3f * (1.0f - dot(p, p)); }));
        piece.halfThickness = 0.05f;
        piece.bevel = 0.05f;
        return single(piece);
    }
    case 17: { // Double Split (2x +1): two half lenses with a gap between them
        GlassRecipe recipe;
        // The sign s mirrors one lens into the other. Each keeps the part of the unit disc with s
        // * x above 0.24, which leaves a gap 0.48 wide, and its centre at 0.62 lies inside that
        // part as rayLimit needs.
        for (float s : {-1.0f, 1.0f}) {
            const float cx = 0.62f * s;
            Piece piece = thinGlass([cx](V2 p) {
                return 0.24f * std::max(1.0f - ((p.x - cx) * (p.x - cx) + p.y * p.y) / 0.55f, 0.0f);
            });
            piece.center = {cx, 0};
            piece.rOut = rayLimit(piece.center, [s](V2 p) { return length(p) < 1.0f && s * p.x > 0.24f; });
            recipe.pieces.push_back(piece);
        }
        return recipe;
    }
    case 18: { // Creative - Split Prism: three facets
        Piece piece = leftHalf(withTop([](V2 p) {
            float th = angleOf(p);
            // atan2 returns negative angles for the lower left quarter; adding a full turn makes
            // the angle run on from 90 to 270 degrees across the half.
            if (th < 0)
                th += kTwoPi;
            // Numbers the three 60 degree sectors. At 200 degrees, 110 / 60 gives k = 1 and a
            // facet direction of 180 degrees. The clamp catches the cut edges, where exactly 270
            // degrees would give k = 3.
            const float k = std::clamp(std::floor((th - kPi / 2.0f) / (kPi / 3.0f)), 0.0f, 2.0f);
            const float phi = (k + 0.5f) * (kPi / 3.0f) + kPi / 2.0f;
            return 0.17f - 0.13f * dot(p, unit(phi));
        }));
        piece.detail = 4;
        return single(piece, true);
    }
    case 19: { // Creative - Distorted Lens
        Piece piece = withTop([](V2 p) {
            return 0.24f * (1.0f - dot(p, p)) + 0.035f * std::sin(3.0f * p.x + 1.0f) * std::cos(2.2f * p.y);
        });
        // The bottom height is measured downward in Piece::build, so a positive value bulges out
        // on the far side.
        piece.bottom = [](V2 p) { return 0.1f * (1.0f - dot(p, p)); };
        return single(piece);
    }
    case 20: // Creative - Crystal
        return single(crystal(), true);
    case 21: // Creative - Mirror Kaleidoscope: a hexagonal pyramid
        return single(withTop([](V2 p) {
                          float most = -1.0f;
                          for (int k = 0; k < 6; ++k)
                              most = std::max(most, dot(p, unit(static_cast<float>(k) * kPi / 3.0f)));
                          return 0.22f - 0.19f * most;
                      }),
                      true);
    case 22: { // Creative - Rainbow Prism: a triangle
        std::array<V2, 3> w;
        // The side normals point to -90, 30 and 150 degrees. With the sides 0.55 from the centre,
        // the corners lie at 1.1.
        for (int i = 0; i < 3; ++i)
            w[i] = unit(kTwoPi * static_cast<float>(i) / 3.0f - kPi / 2.0f);
        Piece piece = withTop([w](V2 p) {
            const float most = std::max({dot(p, w[0]), dot(p, w[1]), dot(p, w[2])});
            // The largest of the three projections is 0 at the centre and 0.55 at a side, so the
            // height falls from 0.225 to 0.06.
            return 0.24f - 0.3f * std::max(most + 0.05f, 0.0f);
        });
        piece.rOut = rayLimit({0, 0}, [w](V2 p) { return dot(p, w[0]) < 0.55f && dot(p, w[1]) < 0.55f && dot(p, w[2]) < 0.55f; });
        piece.halfThickness = 0.1f;
        GlassRecipe recipe = single(piece, true);
        recipe.dispersion = 0.06f;
        return recipe;
    }
    case 23: { // Creative - Anamorphic Stretch
        // Curved across y alone, like a cylinder lens. The 0.52 also appears in the outline below,
        // and the two have to change together for the profile to reach zero at the tips of the
        // ellipse.
        Piece piece = withTop([](V2 p) { return 0.22f * std::max(1.0f - (p.y / 0.52f) * (p.y / 0.52f), 0.0f); });
        piece.rOut = rayLimit({0, 0}, [](V2 p) { return p.x * p.x + (p.y / 0.52f) * (p.y / 0.52f) < 1.0f; });
        return single(piece);
    }
    case 24: { // Creative - Double Vision: two overlapping discs at two heights
        GlassRecipe recipe;
        // Here x is the disc's centre on the x axis and y is its depth, which goes to baseZ, not a
        // position in the plane.
        for (const V2 cz : {V2{-0.3f, 0.06f}, V2{0.3f, -0.1f}}) {
            const float c = cz.x;
            // The divisor 0.49 is the square of the rim radius 0.7, so the dome ends at the rim.
            Piece piece = thinGlass([c](V2 p) { return 0.1f * std::max(1.0f - ((p.x - c) * (p.x - c) + p.y * p.y) / 0.49f, 0.0f); });
            piece.center = {c, 0};
            piece.baseZ = cz.y;
            piece.rOut = [](float) { return 0.7f; };
            recipe.pieces.push_back(piece);
        }
        return recipe;
    }
    case 25: // Creative - Fractured Glass
        return single(fracturedGlass(), true);
    case 26: // Creative - Liquid Glass
        return single(withTop([](V2 p) {
            return 0.12f + 0.085f * std::sin(2.6f * p.x + 1.7f * std::sin(2.1f * p.y)) +
                   0.055f * std::sin(3.4f * p.y - 1.2f * p.x + 0.8f) + 0.025f * std::sin(7.0f * p.x * p.y);
        }));
    case 27: { // Creative - Radial Prism: 24 sawtooth facets
        Piece piece = withTop([](V2 p) {
            // fmod keeps the sign of its argument, so negative angles are shifted up by one tooth:
            // -0.25 becomes 0.75. Each tooth then climbs the same way around the disc, from 0.05
            // towards 0.16 over 15 degrees, before it drops.
            float f = std::fmod(24.0f * angleOf(p) / kTwoPi, 1.0f);
            if (f < 0)
                f += 1.0f;
            return 0.05f + 0.11f * f;
        });
        piece.rIn = [](float) { return 0.16f; };
        return single(piece, true);
    }
    case 29: case 30: case 31: case 32: { // Spectral Streak - Neutral, Amber, Blue, Spectrum
        // The four kinds share this grooved plate; 29 keeps the default tint and dispersion, and
        // the others change one of them.
        GlassRecipe recipe = single(thinGlass([](V2 p) { return 0.03f + 0.0016f * std::sin(52.0f * p.y); }));
        if (kind == 30)
            setTint(recipe, 1.0f, 0.86f, 0.66f);
        if (kind == 31)
            setTint(recipe, 0.8f, 0.9f, 1.0f);
        if (kind == 32)
            recipe.dispersion = 0.05f;
        return recipe;
    }
    case 33: case 34: case 35: { // Starburst - 4, 6, 8 Point: crossed gratings
        // Kinds 33, 34 and 35 give 2, 3 and 4 gratings. Their directions are spread over half a
        // turn, because opposite directions describe the same set of grooves; three gratings lie
        // at 0, 60 and 120 degrees.
        const int n = kind - 31;
        return single(thinGlass([n](V2 p) {
            float h = 0.03f;
            for (int k = 0; k < n; ++k)
                h += 0.0011f * std::sin(48.0f * dot(p, unit(static_cast<float>(k) * kPi / static_cast<float>(n))));
            return h;
        }));
    }
    case 36: case 37: { // Solar Ribbon - Clear, Amber
        // The x * x term bends the grooves into parabolas.
        GlassRecipe recipe = single(thinGlass([](V2 p) { return 0.03f + 0.0018f * std::sin(40.0f * (p.y + 0.35f * p.x * p.x)); }));
        if (kind == 37)
            setTint(recipe, 1.0f, 0.84f, 0.62f);
        return recipe;
    }
    case 38: { // Magnifying Glass
        // 0.5625 is the square of the rim radius 0.75 set below, so the dome reaches zero at the
        // rim. Changing one without the other leaves a flat border or a raised edge.
        auto dome = [](float height) { return [height](V2 p) { return height * std::max(1.0f - dot(p, p) / 0.5625f, 0.0f); }; };
        Piece piece = withTop(dome(0.26f));
        piece.bottom = dome(0.2f);
        piece.rOut = [](float) { return 0.75f; };
        piece.halfThickness = 0.04f;
        piece.bevel = 0.08f;
        return single(piece);
    }
    case 39: { // Tilted Glass: a flat plate
        Piece piece = withTop([](V2) { return 0.02f; });
        piece.bottom = [](V2) { return 0.02f; };
        piece.rOut = roundedRectangle(0.84f, 0.5f, 0.08f);
        piece.halfThickness = 0.04f;
        piece.bevel = 0.04f;
        return single(piece, true);
    }
    case 40: { // Asymmetric Prism
        Piece piece = withTop([](V2 p) {
            // Moves the peak to (0.16, -0.1), where all projections are zero and the height is
            // 0.22. The six directions have uneven angles and slopes, and the steepest rise at a
            // point selects its facet.
            const V2 q{p.x - 0.16f, p.y + 0.1f};
            const float m = std::max({-1.0f, 0.13f * dot(q, unit(0.0f)), 0.2f * dot(q, unit(0.85f)), 0.1f * dot(q, unit(2.05f)),
                                      0.17f * dot(q, unit(2.75f)), 0.24f * dot(q, unit(3.95f)), 0.12f * dot(q, unit(5.15f))});
            return std::max(0.02f, 0.22f - m);
        });
        piece.detail = 4;
        return single(piece, true);
    }
    case 41: { // Diffraction Glass
        GlassRecipe recipe = single(thinGlass([](V2 p) { return 0.03f + 0.002f * std::sin(70.0f * p.x); }));
        recipe.dispersion = 0.08f;
        return recipe;
    }
    case 42: // Faceted Lens
        return single(facetedLens(), true);
    case 43: { // Organic Surround
        Piece piece = withTop([](V2 p) {
            return 0.06f + 0.06f * length(p) + 0.04f * std::sin(1.3f * p.x + 0.4f) + 0.03f * std::sin(2.1f * p.y - 1.0f) +
                   0.012f * std::sin(9.0f * p.x * p.y);
        });
        piece.rIn = [](float th) {
            // The hole stays between 0.23 and 0.61, well inside the outer rim, which is never
            // below 0.97.
            return 0.42f + 0.1f * std::sin(2.0f * th + 0.5f) + 0.06f * std::sin(3.0f * th + 2.1f) + 0.03f * std::sin(7.0f * th);
        };
        piece.rOut = [](float th) { return 1.0f + 0.03f * std::sin(3.0f * th + 1.1f); };
        piece.bevel = 0.12f;
        return single(piece);
    }
    case 44: { // Stretch Glass
        // A bent and scaled y coordinate that is -1 and 1 at the edges for x = 0. Height and
        // outline share it, so the dome follows the warped shape.
        auto w = [](V2 p) { return (p.y - 0.1f * p.x * p.x) / (0.62f + 0.12f * p.x); };
        Piece piece = withTop([w](V2 p) { return (0.16f + 0.06f * p.x) * std::max(1.0f - w(p) * w(p), 0.0f); });
        piece.rOut = rayLimit({0, 0}, [w](V2 p) { return p.x * p.x + w(p) * w(p) < 1.0f; });
        return single(piece);
    }
    case 45: { // Mirror Glass
        // In the left half x is negative, so the height grows from 0.06 at the cut to 0.11 at x =
        // -1.
        GlassRecipe recipe = single(leftHalf(thinGlass([](V2 p) { return 0.06f - 0.05f * p.x; })), true);
        setTint(recipe, 0.86f, 0.88f, 0.9f);
        return recipe;
    }
    case 46: // Swirl
        return single(withTop([](V2 p) {
            const float r = length(p);
            // The clamp fades the six arms in between r = 0.22 and r = 0.52. Without it they would
            // crowd together at the centre, where the angle has no meaning.
            return 0.06f + 0.035f * std::sin(6.0f * angleOf(p) + 9.0f * r) * std::clamp((r - 0.22f) / 0.3f, 0.0f, 1.0f);
        }));
    case 47: case 48: case 49: { // Optical Diffusion - Clear, Soft, Black: frosted plates
        Piece piece = withTop([](V2) { return 0.02f; });
        piece.bottom = [](V2) { return 0.02f; };
        piece.halfThickness = 0.04f;
        piece.bevel = 0.05f;
        // All three plates have this shape and differ in blur, and for kind 49 in tint.
        GlassRecipe recipe = single(piece);
        recipe.blur = kind == 47 ? 0.25f : kind == 48 ? 0.45f : 0.35f;
        if (kind == 49)
            setTint(recipe, 0.8f, 0.8f, 0.82f);
        return recipe;
    }
    default: // 28 Creative - Dream Glass, and anything outside the catalogue
        return defaultGlassRecipe();
    }
}

} // namespace kelva
