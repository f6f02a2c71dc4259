#pragma once
// The look of the glass previews: a dark studio with a lit window, strip lights and small
// lights behind the glass, soft boxes behind the viewer, and the glass's refraction,
// reflection, dispersion, highlights and rim. Pure functions, safe on any number of threads.
// Directions are in world space: x right, y up, z toward the viewer.
#include "panel/glass/glass_mesh.h"

#include <array>

namespace kelva {

struct V3 {
    float x = 0, y = 0, z = 0;
};

using Rgb = std::array<float, 3>;

// One mesh vertex as the renderer projected it.
struct ScreenVertex {
    float x = 0, y = 0; // pixels, y downward from the top edge
    float z = 0;        // 0 at the near plane, 1 at the far plane
    float invW = 0;     // 1 / clip w, 0 behind the camera
    V3 world;
    V3 worldNormal;
};

struct ShadeParams {
    V3 cameraPos;
    V3 backAxis; // unit world direction of the model's -z axis (the back face's outward normal)
    Rgb tint = {1, 1, 1};
    float ior = 1.52f;
    float dispersion = 0;
    float blur = 0;
    float exposure = 1; // 0.38 for a dimmed preview
    float lift = 0;     // 1 while hovered
    bool faceted = false;
};

// 1 inside the axis-aligned rectangle, 0 outside, with a smooth edge of width 2 x softness.
float softBox(V2 p, V2 centre, V2 halfSize, float softness);

// The studio seen in a direction.
Rgb studioEnv(V3 dir);

// The studio averaged over a small cone (frosted glass); the plain lookup for blur <= 0.001.
Rgb studioEnvBlurred(V3 dir, float blur);

// The glass's light at pixel centre (px, py) on a triangle, before the tone curve.
Rgb glassRadiance(float px, float py, const ScreenVertex* screen[3], const GlassVertex* mesh[3], const ShadeParams& params);

// glassRadiance through toneMap: the displayed colour of one glass surface at a pixel.
Rgb shadeGlass(float px, float py, const ScreenVertex* screen[3], const GlassVertex* mesh[3], const ShadeParams& params);

// The backdrop behind the glass at a pixel (u, v in 0..1, v = 1 at the top); not tone mapped.
Rgb shadeBackground(float u, float v, float aspect, bool fineMesh);

// Filmic curve with display gamma.
float toneMap(float x);

} // namespace kelva
