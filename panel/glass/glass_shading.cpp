#include "panel/glass/glass_shading.h"

#include <algorithm>
#include <cmath>

namespace kelva {
namespace {

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }

// Unit length when the vector has a length; the zero vector stays as it is.
V3 normalised(V3 a)
{
    const float len = length(a);
    return len > 0 ? (1.0f / len) * a : a;
}


float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

void addScaled(Rgb& out, float s, Rgb c)
{
    for (int k = 0; k < 3; ++k)
        out[k] += s * c[k];
}

// softBox, here where the studio calls it for every lookup. Far outside the box (or deep
// inside it) the smooth step is exactly 0 (or 1), so the distance is not needed.
inline float softBoxAt(V2 p, V2 centre, V2 halfSize, float softness)
{
    const float qx = std::abs(p.x - centre.x) - halfSize.x;
    const float qy = std::abs(p.y - centre.y) - halfSize.y;
    const float outermost = std::max(qx, qy);
    if (outermost >= softness)
        return 0.0f;
    if (outermost <= -softness)
        return 1.0f;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    const float sd = std::min(outermost, 0.0f) + std::sqrt(ox * ox + oy * oy);
    const float t = clamp01((sd + softness) / (2.0f * softness));
    return 1.0f - smooth(t);
}

// Refraction with ratio eta; the zero vector on total internal reflection.
V3 refract(V3 i, V3 n, float eta)
{
    const float ni = dot(n, i);
    const float kappa = 1.0f - eta * eta * (1.0f - ni * ni);
    if (kappa < 0)
        return {};
    return eta * i - (eta * ni + std::sqrt(kappa)) * n;
}

V3 reflect(V3 i, V3 n) { return i - 2.0f * dot(i, n) * n; }

struct StudioLight {
    V2 position;
    Rgb colour;
};

constexpr StudioLight kLights[9] = {
    {{-0.3f, -0.18f}, {1.0f, 0.72f, 0.4f}},  {{0.22f, 0.3f}, {0.55f, 0.75f, 1.0f}}, {{0.48f, -0.36f}, {1.0f, 0.55f, 0.45f}},
    {{-0.72f, -0.4f}, {0.95f, 0.85f, 0.65f}}, {{0.05f, 0.62f}, {0.7f, 0.6f, 1.0f}},  {{0.62f, 0.48f}, {1.0f, 0.8f, 0.55f}},
    {{-0.1f, 0.08f}, {0.85f, 0.95f, 1.0f}},   {{0.34f, -0.02f}, {1.0f, 0.65f, 0.35f}}, {{-0.48f, 0.18f}, {0.6f, 0.85f, 0.8f}},
};

const V3 kHighlight1 = normalised({-0.55f, 0.65f, 0.55f});
const V3 kHighlight2 = normalised({0.75f, 0.15f, 0.62f});

// Interpolation weights at the pixel centre, corrected for perspective. The centre may lie
// outside the triangle (a covered sample of a sliver): the weights then extrapolate, and where
// they cannot be formed at all the triangle's middle stands in.
std::array<float, 3> perspectiveWeights(float px, float py, const ScreenVertex* const s[3])
{
    const float area = (s[1]->x - s[0]->x) * (s[2]->y - s[0]->y) - (s[1]->y - s[0]->y) * (s[2]->x - s[0]->x);
    const float l0 = ((s[1]->x - px) * (s[2]->y - py) - (s[1]->y - py) * (s[2]->x - px)) / area;
    const float l1 = ((s[0]->y - py) * (s[2]->x - px) - (s[0]->x - px) * (s[2]->y - py)) / area;
    const float l2 = 1.0f - l0 - l1;
    const float a0 = l0 * s[0]->invW, a1 = l1 * s[1]->invW, a2 = l2 * s[2]->invW;
    const float sum = a0 + a1 + a2;
    const std::array<float, 3> w = {a0 / sum, a1 / sum, a2 / sum};
    if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2]))
        return {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    return w;
}

} // namespace

float softBox(V2 p, V2 centre, V2 halfSize, float softness) { return softBoxAt(p, centre, halfSize, softness); }

Rgb studioEnv(V3 dir)
{
    const V3 d = normalised(dir);
    const float e = smooth(clamp01((d.y + 0.7f) / 1.6f));
    const Rgb sky = {0.006f + 0.024f * e, 0.006f + 0.023f * e, 0.008f + 0.023f * e};

    if (d.z >= -0.05f) { // toward the viewer's side: soft boxes and the floor
        const float depth = std::max(d.z, 0.05f);
        const V2 p{d.x / depth, d.y / depth};
        const float key = 1.4f * softBoxAt(p, {-0.15f, 1.15f}, {0.95f, 0.42f}, 0.35f);
        const float left = softBoxAt(p, {-1.35f, 0}, {0.05f, 1.1f}, 0.06f);
        const float right = softBoxAt(p, {1.45f, 0.2f}, {0.04f, 0.9f}, 0.05f);
        const float floor = smooth(clamp01(0.2f - d.y));
        Rgb c = sky;
        addScaled(c, key, {1.05f, 1.02f, 1.0f});
        addScaled(c, left, {1.25f, 0.95f, 0.65f});
        addScaled(c, right, {0.6f, 0.8f, 1.15f});
        addScaled(c, floor, {0.08f, 0.05f, 0.03f});
        return c;
    }

    // Through the glass: the backdrop with its window, strip, horizon and small lights.
    const V2 p{d.x / -d.z, d.y / -d.z};
    const float glow = std::exp(-5.0f * ((p.x - 0.6f) * (p.x - 0.6f) + (p.y + 0.3f) * (p.y + 0.3f)));
    const float centre = std::exp(-4.0f * (p.x * p.x + p.y * p.y));
    const float window = softBoxAt(p, {-0.55f, 0.55f}, {0.38f, 0.22f}, 0.2f);
    const float strip = softBoxAt(p, {0.82f, 0.05f}, {0.025f, 0.75f}, 0.05f);
    const float horizon = softBoxAt(p, {0, -0.55f}, {1.6f, 0.012f}, 0.1f);
    Rgb c = {0.3f * sky[0], 0.3f * sky[1], 0.3f * sky[2]};
    addScaled(c, centre, {0.016f, 0.012f, 0.009f});
    addScaled(c, glow, {0.008f, 0.011f, 0.015f});
    addScaled(c, window, {2.6f, 1.75f, 0.95f});
    addScaled(c, strip, {0.55f, 0.85f, 1.25f});
    addScaled(c, horizon, {0.35f, 0.3f, 0.26f});
    for (const StudioLight& light : kLights) {
        const float dx = p.x - light.position.x, dy = p.y - light.position.y;
        const float q2 = dx * dx + dy * dy;
        // Skipping what cannot change a bit of the sum: every channel already holds at least
        // 0.3 x the darkest sky (0.0018, half a unit in its last place is above 5e-11), and
        // beyond q2 = 0.3 a light adds at most 0.1 x exp(-25), about 1.4e-12. The narrow core
        // likewise vanishes against the wide glow beyond q2 = 0.03.
        if (q2 > 0.3f)
            continue;
        const float wide = 0.1f * std::exp(-q2 / 0.012f);
        addScaled(c, q2 > 0.03f ? wide : 1.6f * std::exp(-q2 / 0.0011f) + wide, light.colour);
    }
    return c;
}

Rgb studioEnvBlurred(V3 dir, float blur)
{
    if (blur <= 0.001f)
        return studioEnv(dir);
    const V3 t1 = normalised(cross(dir, {0.3f, 1.0f, 0.2f}));
    const V3 t2 = cross(dir, t1);
    static constexpr float kTaps[6][2] = {{1, 0}, {0.5f, 0.87f}, {-0.5f, 0.87f}, {-1, 0}, {-0.5f, -0.87f}, {0.5f, -0.87f}};
    const Rgb centre = studioEnv(dir);
    Rgb taps = {0, 0, 0};
    for (const auto& cs : kTaps)
        addScaled(taps, 1.0f, studioEnv(normalised(dir + (0.35f * blur) * (cs[0] * t1 + cs[1] * t2))));
    Rgb out;
    for (int k = 0; k < 3; ++k)
        out[k] = 0.28f * centre[k] + 0.12f * taps[k];
    return out;
}

Rgb glassRadiance(float px, float py, const ScreenVertex* screen[3], const GlassVertex* mesh[3], const ShadeParams& params)
{
    const std::array<float, 3> w = perspectiveWeights(px, py, screen);
    V3 position, normal;
    float mx = 0, my = 0, thickness = 0, interior = 0;
    for (int i = 0; i < 3; ++i) {
        position = position + w[i] * screen[i]->world;
        normal = normal + w[i] * screen[i]->worldNormal;
        mx += w[i] * mesh[i]->pos[0];
        my += w[i] * mesh[i]->pos[1];
        thickness += w[i] * mesh[i]->thickness;
        interior += w[i] * mesh[i]->interior;
    }
    // Extrapolated weights of a sliver can overshoot: glass is never thinner than nothing,
    // and the rim profile stays a profile.
    thickness = thickness > 0 ? thickness : 0.0f;
    interior = interior > 0 ? std::min(interior, 1.0f) : 0.0f;

    const V3 view = normalised(params.cameraPos - position);
    V3 n = normalised(normal);
    if (params.faceted && interior > 0.985f) {
        V3 flat = normalised(cross(screen[1]->world - screen[0]->world, screen[2]->world - screen[0]->world));
        if (dot(flat, normal) < 0)
            flat = -flat;
        n = flat;
    }
    if (dot(n, view) < 0)
        n = -n;
    const float c = clamp01(dot(n, view));

    const float f0 = ((params.ior - 1.0f) / (params.ior + 1.0f)) * ((params.ior - 1.0f) / (params.ior + 1.0f));
    const float fresnel = f0 + (1.0f - f0) * std::pow(1.0f - c, 5.0f);

    const V3 incident = -view;
    const V3 back = -params.backAxis;
    const Rgb reflected = studioEnvBlurred(reflect(incident, n), 0.6f * params.blur);

    Rgb through;
    for (int k = 0; k < 3; ++k) {
        const float iorK = params.ior + static_cast<float>(k - 1) * params.dispersion;
        const V3 inside = refract(incident, n, 1.0f / iorK);
        V3 out = refract(inside, back, iorK);
        if (out.x == 0 && out.y == 0 && out.z == 0)
            out = reflect(inside, back);
        through[k] = studioEnvBlurred(out, params.blur)[k];
    }

    const float absorbed = std::exp(-1.6f * thickness / std::max(0.25f, c));
    const Rgb transmitted = {through[0] * params.tint[0] * (0.8f + 0.2f * absorbed),
                             through[1] * params.tint[1] * (0.9f + 0.1f * absorbed),
                             through[2] * params.tint[2] * (0.88f + 0.12f * absorbed)};

    const V3 h1 = normalised(kHighlight1 + view), h2 = normalised(kHighlight2 + view);
    const float spec = 2.2f * std::pow(clamp01(dot(n, h1)), 220.0f) + 1.4f * std::pow(clamp01(dot(n, h2)), 320.0f);

    const float shimmerAmount =
        std::clamp(params.dispersion / 0.02f, 1.0f, 4.0f) * 0.09f * std::pow(1.0f - c, 3.0f);
    const float phase = 6.2832f * (1.7f * c + 0.3f * mx + 0.2f * my);
    static constexpr float kShimmerPhase[3] = {0, 2.1f, 4.2f};
    static constexpr float kSpecTint[3] = {1, 0.97f, 0.92f};

    const V3 inner = refract(incident, n, 1.0f / params.ior);
    const Rgb internal = studioEnvBlurred(reflect(inner, back), params.blur);

    const float rim = 1.0f - interior;
    Rgb x;
    for (int k = 0; k < 3; ++k) {
        const float shimmer = clamp01(0.5f * std::sin(phase + kShimmerPhase[k]) + 0.5f) * shimmerAmount;
        x[k] = (transmitted[k] + (reflected[k] - transmitted[k]) * fresnel + spec * kSpecTint[k] + shimmer * (0.4f + rim) +
                (0.55f * internal[k] + 0.25f * reflected[k]) * rim) *
                   params.exposure +
               0.015f * params.lift;
    }
    return x;
}

Rgb shadeGlass(float px, float py, const ScreenVertex* screen[3], const GlassVertex* mesh[3], const ShadeParams& params)
{
    const Rgb x = glassRadiance(px, py, screen, mesh, params);
    return {toneMap(x[0]), toneMap(x[1]), toneMap(x[2])};
}

Rgb shadeBackground(float u, float v, float aspect, bool fineMesh)
{
    const float w = (u - 0.5f) * aspect;
    const float b = std::exp(-5.5f * ((v - 0.42f) * (v - 0.42f) + w * w));
    const float o = 0.82f + 0.18f * smooth(clamp01(2.0f * v));
    Rgb c = {(0.043f + 0.04f * b) * o, (0.043f + 0.032f * b) * o, (0.05f + 0.022f * b) * o};
    if (fineMesh) { // the service's larger images fade into the panel colour at their edges
        const float e = std::min({u, 1.0f - u, v, 1.0f - v});
        const float t = smooth(clamp01(e / 0.22f));
        static constexpr float kPanel[3] = {0.043f, 0.043f, 0.05f};
        for (int k = 0; k < 3; ++k)
            c[k] = t * c[k] + (1.0f - t) * kPanel[k];
    }
    return c;
}

float toneMap(float x)
{
    float y = x * (2.51f * x + 0.03f) / (x * (2.43f * x + 0.59f) + 0.14f);
    if (std::isnan(y)) // infinity over infinity: an unbounded light is white, a broken one black
        y = x > 0 ? 1.0f : 0.0f;
    return std::pow(clamp01(y), 0.45454544f);
}

} // namespace kelva
