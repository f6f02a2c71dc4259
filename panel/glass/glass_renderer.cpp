#include "panel/glass/glass_renderer.h"

#include "common/processors.h"
#include "panel/glass/glass_shading.h"

#include <algorithm>
#include <cmath>

namespace kelva {
namespace {

constexpr float kTan14 = 0.2493280f;      // half the vertical field of view of 28 degrees
constexpr float kFocal = 4.0107808f;      // 1 / tan 14 degrees
constexpr float kDepthScale = -1.0050251f; // near 0.1, far 20, depth 0..1
constexpr float kDepthOffset = -0.10050251f;
constexpr float kFarLimit = 0.999f;        // the depth buffer's starting value
// View distance at which depth reaches kFarLimit with near 0.1 and far 20 (about 16.7).
const float kFarLimitDistance = kDepthOffset / (kFarLimit + kDepthScale);

// Sample positions inside a pixel.
constexpr float kSampleX[4] = {0.375f, 0.875f, 0.125f, 0.625f};
constexpr float kSampleY[4] = {0.125f, 0.375f, 0.625f, 0.875f};

float degrees(double a) { return static_cast<float>(a) * (kPi / 180.0f); }

Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

Mat4 identity()
{
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

// M x (x, y, z, w)
void apply(const Mat4& m, const float v[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2] + m.m[i][3] * v[3];
}

V3 normalisedOrZero(V3 a)
{
    const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return len > 0 ? V3{a.x / len, a.y / len, a.z / len} : a;
}

struct ScreenTri {
    std::uint32_t v[3];
    float minX, minY, maxX, maxY;
};

// Everything one render shares between its bands; workers only read it, apart from the
// sample buffers and bytes of their own rows.
struct Frame {
    int width = 0, height = 0;
    float aspect = 1;
    bool fineMesh = false;
    const GlassMesh* mesh = nullptr;
    std::vector<ScreenVertex> screen;
    std::vector<ScreenTri> tris;
    std::vector<int> bandOfRow;                     // which band draws each row
    std::vector<std::vector<std::uint32_t>> bandTris; // per band, the triangles that may reach it, in order
    ShadeParams shade;
    std::vector<float> depth; // four a pixel
    std::vector<std::int32_t> ids;
    std::uint8_t* out = nullptr;
};

// Edge weights of a screen point in a triangle, as the shading forms them at the pixel centre.
void barycentric(const ScreenVertex& s0, const ScreenVertex& s1, const ScreenVertex& s2, float area, float sx, float sy,
                 float& l0, float& l1, float& l2)
{
    l0 = ((s1.x - sx) * (s2.y - sy) - (s1.y - sy) * (s2.x - sx)) / area;
    l1 = ((s0.y - sy) * (s2.x - sx) - (s0.x - sx) * (s2.y - sy)) / area;
    l2 = 1.0f - l0 - l1;
}

float triangleArea(const ScreenVertex& s0, const ScreenVertex& s1, const ScreenVertex& s2)
{
    return (s1.x - s0.x) * (s2.y - s0.y) - (s1.y - s0.y) * (s2.x - s0.x);
}

std::uint8_t channelByte(float v)
{
    if (!(v > 0)) // NaN too: never a byte from a broken colour
        return 0;
    return static_cast<std::uint8_t>(std::lround(255.0f * std::min(v, 1.0f)));
}

bool reachesRows(const ScreenTri& t, int y0, int y1, int width)
{
    return !(t.maxY < static_cast<float>(y0) || t.minY >= static_cast<float>(y1) || t.maxX < 0 ||
             t.minX >= static_cast<float>(width));
}

// Sorts the triangles into the bands whose rows they may cover, keeping their order, so that a
// band does not have to look at every triangle of a fine mesh.
void sortIntoBands(Frame& f, const GlassBandPlan& plan)
{
    f.bandOfRow.assign(static_cast<std::size_t>(f.height), 0);
    std::vector<std::pair<int, int>> rows(static_cast<std::size_t>(plan.bands));
    for (int b = 0; b < plan.bands; ++b) {
        rows[b] = {static_cast<int>(static_cast<long long>(b) * f.height / plan.bands),
                   static_cast<int>(static_cast<long long>(b + 1) * f.height / plan.bands)};
        for (int y = rows[b].first; y < rows[b].second; ++y)
            f.bandOfRow[y] = b;
    }
    f.bandTris.assign(static_cast<std::size_t>(plan.bands), {});
    const float lastRow = static_cast<float>(f.height - 1);
    for (std::size_t j = 0; j < f.tris.size(); ++j) {
        const ScreenTri& t = f.tris[j];
        if (!reachesRows(t, 0, f.height, f.width))
            continue;
        const int from = f.bandOfRow[static_cast<std::size_t>(std::clamp(std::floor(t.minY), 0.0f, lastRow))];
        const int to = f.bandOfRow[static_cast<std::size_t>(std::clamp(std::floor(t.maxY), 0.0f, lastRow))];
        for (int b = from; b <= to; ++b)
            if (reachesRows(t, rows[b].first, rows[b].second, f.width))
                f.bandTris[b].push_back(static_cast<std::uint32_t>(j));
    }
}

void rasterise(Frame& f, int y0, int y1)
{
    for (const std::uint32_t j : f.bandTris[static_cast<std::size_t>(f.bandOfRow[static_cast<std::size_t>(y0)])]) {
        const ScreenTri& t = f.tris[j];
        if (t.maxY < static_cast<float>(y0) || t.minY >= static_cast<float>(y1) || t.maxX < 0 ||
            t.minX >= static_cast<float>(f.width))
            continue;
        const int rowFrom = static_cast<int>(std::max(std::floor(t.minY), static_cast<float>(y0)));
        const int rowTo = static_cast<int>(std::min(std::floor(t.maxY), static_cast<float>(y1 - 1)));
        const int colFrom = static_cast<int>(std::max(std::floor(t.minX), 0.0f));
        const int colTo = static_cast<int>(std::min(std::floor(t.maxX), static_cast<float>(f.width - 1)));
        const ScreenVertex& s0 = f.screen[t.v[0]];
        const ScreenVertex& s1 = f.screen[t.v[1]];
        const ScreenVertex& s2 = f.screen[t.v[2]];
        const float area = triangleArea(s0, s1, s2);
        for (int py = rowFrom; py <= rowTo; ++py) {
            for (int px = colFrom; px <= colTo; ++px) {
                const std::size_t base = (static_cast<std::size_t>(py) * f.width + px) * 4;
                for (int m = 0; m < 4; ++m) {
                    float l0, l1, l2;
                    barycentric(s0, s1, s2, area, static_cast<float>(px) + kSampleX[m], static_cast<float>(py) + kSampleY[m], l0,
                                l1, l2);
                    if (l0 < 0 || l1 < 0 || l2 < 0)
                        continue;
                    const float z = l0 * s0.z + l1 * s1.z + l2 * s2.z;
                    if (z < f.depth[base + m]) { // an earlier triangle keeps a tie
                        f.depth[base + m] = z;
                        f.ids[base + m] = static_cast<std::int32_t>(j);
                    }
                }
            }
        }
    }
}

Rgb shadeSample(const Frame& f, std::int32_t id, int px, int py)
{
    if (id < 0)
        return shadeBackground((static_cast<float>(px) + 0.5f) / static_cast<float>(f.width),
                               1.0f - (static_cast<float>(py) + 0.5f) / static_cast<float>(f.height), f.aspect, f.fineMesh);
    const ScreenTri& t = f.tris[static_cast<std::size_t>(id)];
    const ScreenVertex* screen[3] = {&f.screen[t.v[0]], &f.screen[t.v[1]], &f.screen[t.v[2]]};
    const GlassVertex* mesh[3] = {&f.mesh->vertices[t.v[0]], &f.mesh->vertices[t.v[1]], &f.mesh->vertices[t.v[2]]};
    return shadeGlass(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f, screen, mesh, f.shade);
}

// Each distinct surface of a pixel is shaded once, however many of its samples it covers.
void resolve(Frame& f, int y0, int y1)
{
    for (int py = y0; py < y1; ++py) {
        for (int px = 0; px < f.width; ++px) {
            const std::size_t base = (static_cast<std::size_t>(py) * f.width + px) * 4;
            Rgb colours[4];
            Rgb sum = {0, 0, 0};
            for (int m = 0; m < 4; ++m) {
                const std::int32_t id = f.ids[base + m];
                int earlier = -1;
                for (int e = 0; e < m; ++e)
                    if (f.ids[base + e] == id) {
                        earlier = e;
                        break;
                    }
                colours[m] = earlier >= 0 ? colours[earlier] : shadeSample(f, id, px, py);
                for (int k = 0; k < 3; ++k)
                    sum[k] += colours[m][k];
            }
            std::uint8_t* out = f.out + base;
            for (int k = 0; k < 3; ++k)
                out[k] = channelByte(sum[k] / 4.0f);
            out[3] = 255;
        }
    }
}

void renderBand(Frame& f, int y0, int y1)
{
    rasterise(f, y0, y1);
    resolve(f, y0, y1);
}

} // namespace

float glassScale(const GlassPose& pose)
{
    return std::clamp(static_cast<float>(pose.scale) / 100.0f, 0.55f, 1.35f);
}

float apparentSize(const GlassPose& pose)
{
    const float s = glassScale(pose);
    const float q = std::clamp(static_cast<float>(pose.proximity), 0.0f, 100.0f);
    float a = s * 0.74f * 5.3f / (6.1f - 1.6f * q / 100.0f);
    if (a > 0.72f) // a soft limit that never reaches 0.88
        a = 0.72f + 0.16f * std::tanh((a - 0.72f) / 0.16f);
    return a;
}

Mat4 modelMatrix(const GlassPose& pose)
{
    const float s = glassScale(pose);
    Mat4 scale = identity();
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = s;

    const float ty = -degrees(pose.tiltY);
    Mat4 ry = identity();
    ry.m[0][0] = std::cos(ty);
    ry.m[0][2] = std::sin(ty);
    ry.m[2][0] = -std::sin(ty);
    ry.m[2][2] = std::cos(ty);

    const float tx = degrees(pose.tiltX);
    Mat4 rx = identity();
    rx.m[1][1] = std::cos(tx);
    rx.m[1][2] = -std::sin(tx);
    rx.m[2][1] = std::sin(tx);
    rx.m[2][2] = std::cos(tx);

    const float rot = degrees(pose.rotation);
    Mat4 rz = identity();
    rz.m[0][0] = std::cos(rot);
    rz.m[0][1] = -std::sin(rot);
    rz.m[1][0] = std::sin(rot);
    rz.m[1][1] = std::cos(rot);

    Mat4 move = identity();
    move.m[0][3] = std::clamp(static_cast<float>((pose.posX - 0.5) * 1.1), -0.5f, 0.5f);
    move.m[1][3] = std::clamp(static_cast<float>((pose.posY - 0.5) * 1.1), -0.5f, 0.5f);

    return multiply(multiply(multiply(multiply(move, rz), rx), ry), scale);
}

GlassMesh& GlassRenderer::mesh(int filter)
{
    const int key = std::clamp(filter, 0, 49);
    auto found = meshes.find(key);
    if (found != meshes.end())
        return found->second;
    GlassMesh built = makeGlassMesh(key, fineMesh);
    float radius = 0;
    for (const GlassVertex& v : built.vertices)
        radius = std::max(radius, std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] + v.pos[2] * v.pos[2]));
    built.radius = radius;
    return meshes.emplace(key, std::move(built)).first->second;
}

void GlassRenderer::render(const GlassPose& pose, int width, int height, std::vector<std::uint8_t>& rgba)
{
    rgba.clear();
    if (width <= 0 || height <= 0)
        return;
    rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);

    Frame f;
    f.width = width;
    f.height = height;
    f.fineMesh = fineMesh;
    f.mesh = &mesh(pose.filter);
    f.aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    f.out = rgba.data();
    const GlassMesh& glass = *f.mesh;

    // The camera stands where the scaled mesh's bounding sphere fills apparentSize of the half
    // view (of the half width in a portrait image).
    const Mat4 model = modelMatrix(pose);
    const float s = glassScale(pose);
    const float g = std::min(f.aspect, 1.0f) * apparentSize(pose) * kTan14;
    const float distance = glass.radius * s * std::sqrt(1.0f + 1.0f / (g * g));

    // Near 0.1 and far 20 hold every glass up to an aspect of about 1:3. A taller, narrower
    // image moves the camera so far that the glass would lie beyond the depth limit: there
    // near and far grow with the distance, which keeps the glass well inside it.
    float depthOffset = kDepthOffset;
    const float farthest = distance + glass.radius * s;
    if (farthest >= kFarLimitDistance)
        depthOffset *= farthest / 8.0f;

    Mat4 view = identity();
    view.m[2][3] = -distance;
    Mat4 projection;
    projection.m[0][0] = kFocal / f.aspect;
    projection.m[1][1] = kFocal;
    projection.m[2][2] = kDepthScale;
    projection.m[2][3] = depthOffset;
    projection.m[3][2] = -1;
    const Mat4 mvp = multiply(multiply(projection, view), model);

    f.shade.cameraPos = {0, 0, distance};
    const float backIn[4] = {0, 0, -1, 0};
    float back[4];
    apply(model, backIn, back);
    f.shade.backAxis = normalisedOrZero({back[0], back[1], back[2]});
    f.shade.tint = {glass.tint[0], glass.tint[1], glass.tint[2]};
    f.shade.ior = glass.ior;
    f.shade.dispersion = glass.dispersion;
    f.shade.blur = glass.blur;
    f.shade.faceted = glass.faceted;
    f.shade.exposure = pose.dim ? 0.38f : 1.0f;
    f.shade.lift = pose.hover ? 1.0f : 0.0f;

    const unsigned hardware = hardwareThreads ? hardwareThreads : kelva::usableProcessors();
    const GlassBandPlan plan = glassBandPlan(hardware, height);
    // The per-vertex and per-triangle passes of a fine mesh are long too: the same workers
    // take them in pieces (each vertex and triangle is worked out alone, so the result does not
    // depend on the split).
    auto piecesOf = [&plan](std::size_t count) {
        return GlassBandPlan{plan.workers, static_cast<int>(std::min<std::size_t>(count, 4u * static_cast<unsigned>(plan.workers)))};
    };

    const int vertexCount = static_cast<int>(glass.vertices.size());
    f.screen.resize(glass.vertices.size());
    runBands(piecesOf(glass.vertices.size()), vertexCount, [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const GlassVertex& v = glass.vertices[static_cast<std::size_t>(i)];
            const float pos[4] = {v.pos[0], v.pos[1], v.pos[2], 1};
            const float nrm[4] = {v.normal[0], v.normal[1], v.normal[2], 0};
            float clip[4], world[4], normal[4];
            apply(mvp, pos, clip);
            apply(model, pos, world);
            apply(model, nrm, normal);
            ScreenVertex& sv = f.screen[static_cast<std::size_t>(i)];
            sv.invW = clip[3] > 0.000001f ? 1.0f / clip[3] : 0.0f;
            sv.x = (clip[0] * sv.invW * 0.5f + 0.5f) * static_cast<float>(width);
            sv.y = (0.5f - clip[1] * sv.invW * 0.5f) * static_cast<float>(height);
            sv.z = clip[2] * sv.invW;
            sv.world = {world[0], world[1], world[2]};
            sv.worldNormal = normalisedOrZero({normal[0], normal[1], normal[2]});
        }
    });

    // Keep the triangles that face the camera (clockwise on the screen, whose y points down);
    // those with a corner behind the camera are dropped whole. Pieces are joined in index
    // order, so a triangle's id does not depend on the split.
    const int triangleCount = static_cast<int>(glass.indices.size() / 3);
    const GlassBandPlan triangleSplit = piecesOf(static_cast<std::size_t>(triangleCount));
    std::vector<std::vector<ScreenTri>> kept(static_cast<std::size_t>(std::max(triangleSplit.bands, 1)));
    runBands(triangleSplit, triangleCount, [&](int from, int to) {
        // The piece that starts at `from` (runBands starts piece b at floor(b * count / pieces)).
        const long long piece = (static_cast<long long>(from) * triangleSplit.bands + triangleCount - 1) / triangleCount;
        std::vector<ScreenTri>& out = kept[static_cast<std::size_t>(piece)];
        for (int t = from; t < to; ++t) {
            const std::size_t i = 3 * static_cast<std::size_t>(t);
            const std::uint32_t a = glass.indices[i], b = glass.indices[i + 1], c = glass.indices[i + 2];
            const ScreenVertex& s0 = f.screen[a];
            const ScreenVertex& s1 = f.screen[b];
            const ScreenVertex& s2 = f.screen[c];
            if (s0.invW <= 0 || s1.invW <= 0 || s2.invW <= 0)
                continue;
            const float area = triangleArea(s0, s1, s2);
            if (!(area < 0) || !std::isfinite(area))
                continue;
            out.push_back({{a, b, c},
                           std::min({s0.x, s1.x, s2.x}),
                           std::min({s0.y, s1.y, s2.y}),
                           std::max({s0.x, s1.x, s2.x}),
                           std::max({s0.y, s1.y, s2.y})});
        }
    });
    std::size_t keptCount = 0;
    for (const auto& piece : kept)
        keptCount += piece.size();
    f.tris.reserve(keptCount);
    for (const auto& piece : kept)
        f.tris.insert(f.tris.end(), piece.begin(), piece.end());

    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    f.depth.assign(samples, kFarLimit);
    f.ids.assign(samples, -1);

    sortIntoBands(f, plan);
    runBands(plan, height, [&f](int y0, int y1) { renderBand(f, y0, y1); });
}

} // namespace kelva
