// Kelva's optical model: one kernel text for every render path.
//
// The CPU build includes this file as a header, OpenCL and Metal compile the very
// same bytes at run time, and the CUDA PTX build goes through the CPU branch.
// Keep it portable: scalars only in VgxParams, no swizzles, no recursion, no
// pointers other than the image arrays, every function VGX_INLINE, pure and
// defined before its first use, and every literal single precision.
#ifndef VGX_KERNEL_TEXT
#define VGX_KERNEL_TEXT

// ==== frame: branches, constants, VgxParams, records ====

// Language branch, from the compilers' own macros. Some OpenCL compilers define
// only the language version, others only the device version.
#if defined(__METAL_VERSION__)
#define VGX_LANG_METAL 1
#elif defined(__OPENCL_VERSION__) || defined(__OPENCL_C_VERSION__)
#define VGX_LANG_OPENCL 1
#else
#define VGX_LANG_CPU 1
#endif

#if defined(VGX_LANG_METAL)

#include <metal_stdlib>
using namespace metal;
#define VGX_CONSTANT constant
#define VGX_DEVICE device const
#define VGX_INLINE inline
#define VGX_PARAMS constant VgxParams&

#elif defined(VGX_LANG_OPENCL)

#define VGX_CONSTANT __constant
#define VGX_DEVICE __global const
// OpenCL C gives plain inline its C99 meaning: a function the compiler keeps as a
// call would have no body and the program would fail to link.
#define VGX_INLINE static inline
// Each work item works on a private copy of the block.
#define VGX_PARAMS VgxParams

// Notation shared with C++ and Metal.
#define float2(...) ((float2)(__VA_ARGS__))
#define float3(...) ((float3)(__VA_ARGS__))
#define float4(...) ((float4)(__VA_ARGS__))
#define float(x) ((float)(x))
#define int(x) ((int)(x))
#define uint(x) ((uint)(x))
// OpenCL's own fract takes a second argument (and some compilers make it a macro).
#undef fract
#define fract(x) vgx_fract(x)
#define saturate(x) clamp((x), 0.0f, 1.0f)

static inline float vgx_fract(float x) { return x - floor(x); }

#else // CPU build

#if defined(VGX_VEC_HEADER)
#include VGX_VEC_HEADER
#else
#include "vgx_vec.h"
#endif
#include <cstddef>

// Overridable so that the CUDA build can mark the functions for the device.
#ifndef VGX_CONSTANT
#define VGX_CONSTANT const
#endif
#ifndef VGX_DEVICE
#define VGX_DEVICE const
#endif
#ifndef VGX_INLINE
#define VGX_INLINE inline
#endif
#ifndef VGX_PARAMS
#define VGX_PARAMS const VgxParams&
#endif

namespace vgx {

#endif

// Filter modes. Stored in host projects through the filter choice: append only.
#define VGX_KALEIDOSCOPE 0
#define VGX_SPLIT_KALEIDOSCOPE 1
#define VGX_LINEAR_CIRCULAR 2
#define VGX_LINEAR_RECT 3
#define VGX_GHOST_SUBTLE 4
#define VGX_GHOST_FULL 5
#define VGX_PHANTOM_HALF 6
#define VGX_PHANTOM_FULL 7
#define VGX_SPECTRE 8
#define VGX_SPLIT_PHANTOM 9
#define VGX_RIPPLE_CORE 10
#define VGX_RIPPLE_FULL 11
#define VGX_SPLIT_RIPPLE_ARC 12
#define VGX_SPLIT_RIPPLE_WAVE 13
#define VGX_HALO 14
#define VGX_SPLIT_HALO 15
#define VGX_SPLIT_DIOPTER 16
#define VGX_DOUBLE_SPLIT 17
#define VGX_SPLIT_PRISM 18
#define VGX_DISTORTED_LENS 19
#define VGX_CRYSTAL 20
#define VGX_MIRROR_KALEIDOSCOPE 21
#define VGX_RAINBOW_PRISM 22
#define VGX_ANAMORPHIC 23
#define VGX_DOUBLE_VISION 24
#define VGX_FRACTURED_GLASS 25
#define VGX_LIQUID_GLASS 26
#define VGX_RADIAL_PRISM 27
#define VGX_DREAM_GLASS 28
#define VGX_STREAK_NEUTRAL 29
#define VGX_STREAK_AMBER 30
#define VGX_STREAK_BLUE 31
#define VGX_STREAK_SPECTRUM 32
#define VGX_STAR_4 33
#define VGX_STAR_6 34
#define VGX_STAR_8 35
#define VGX_RIBBON_CLEAR 36
#define VGX_RIBBON_AMBER 37
#define VGX_MAGNIFIER 38
#define VGX_TILTED_GLASS 39
#define VGX_ASYM_PRISM 40
#define VGX_DIFFRACTION 41
#define VGX_FACETED_LENS 42
#define VGX_ORGANIC_SURROUND 43
#define VGX_STRETCH_GLASS 44
#define VGX_MIRROR_GLASS 45
#define VGX_SWIRL 46
#define VGX_DIFFUSION_CLEAR 47
#define VGX_DIFFUSION_SOFT 48
#define VGX_DIFFUSION_BLACK 49

#define VGX_MODE_COUNT 50
// Modes below this render with kelva_render, the others with kelva_render_ext.
#define VGX_MODE_COUNT_V12 29
// Size of the pyramid arrays of VgxParams.
#define VGX_HI_LEVELS 8

// Sampling beyond the source edge (field edgeMode).
#define VGX_EDGE_CLAMP 0
#define VGX_EDGE_MIRROR 1
#define VGX_EDGE_REPEAT 2
#define VGX_EDGE_TRANSPARENT 3

// The per-frame parameter block: 130 four-byte scalars, 520 bytes, the same layout
// in every language. Hosts upload it as raw bytes and backends read single fields
// by offset, so fields are never reordered or resized.
typedef struct VgxParams {
    int srcX1, srcY1, srcW, srcH, srcRow;   // source bounds; rows in floats
    int dstX1, dstY1, dstRow;               // destination bounds; rows in floats
    int winX1, winY1, winW, winH;           // render window
    float frameX1, frameY1, frameW, frameH; // full frame, pixels
    int mode;                               // filter mode 0..49
    int taps;                               // gather taps
    int spectral;                           // spectral samples
    int edgeMode;                           // VGX_EDGE_*
    int straightAlpha;                      // 1 = source is unpremultiplied
    int diag;                               // diagnostic view, 0 = off
    int ss;                                 // samples per pixel side for previews
    int pad2;
    float cx, cy;                           // glass centre, frame units
    float rot;                              // glass rotation, radians
    float radius;                           // glass radius, frame units
    float tiltX, tiltY;                     // radians
    float strength, chroma, softness, feather, edgeSoft;
    float ghost, separation, facets, irregular, seed, distortion;
    float power, gap, split, opening, magnify, time;
    float clearOn, clearSize, clearSoft, clearAspect, clearX, clearY;
    float reflect, reflectOff, diffusion, bloom, dirBlur;
    float tintR, tintG, tintB, saturation, exposure, preserveCenter, mix;
    float blurAbs, threshold, twist;
    float mbX, mbY;                         // motion blur travel, frame units
    int hiLevels;                           // highlight pyramid levels, 0 = none
    int hiSource;                           // 1 highlights, 2 whole image
    int hiTotal;                            // pyramid size in float4 texels
    int pad3;
    int hiW[VGX_HI_LEVELS];
    int hiH[VGX_HI_LEVELS];
    int hiOff[VGX_HI_LEVELS];
    float specK[8];                         // per-wavelength relative deviation
    float specW[24];                        // per-wavelength RGB sensitivities
} VgxParams;

#if defined(VGX_LANG_OPENCL)
// A wrong size would make the device read every field after the first mismatch
// from the wrong place; stop the build instead.
typedef char vgx_params_layout_check[(sizeof(VgxParams) == 520) ? 1 : -1];
#else
static_assert(sizeof(VgxParams) == 520, "VgxParams is a binary format of 520 bytes");
#endif
#if defined(VGX_LANG_CPU)
static_assert(offsetof(VgxParams, frameX1) == 48, "VgxParams layout");
static_assert(offsetof(VgxParams, mode) == 64, "VgxParams layout");
static_assert(offsetof(VgxParams, ss) == 88, "VgxParams layout");
static_assert(offsetof(VgxParams, cx) == 96, "VgxParams layout");
static_assert(offsetof(VgxParams, strength) == 120, "VgxParams layout");
static_assert(offsetof(VgxParams, seed) == 156, "VgxParams layout");
static_assert(offsetof(VgxParams, time) == 184, "VgxParams layout");
static_assert(offsetof(VgxParams, mix) == 256, "VgxParams layout");
static_assert(offsetof(VgxParams, mbX) == 272, "VgxParams layout");
static_assert(offsetof(VgxParams, hiLevels) == 280, "VgxParams layout");
static_assert(offsetof(VgxParams, hiTotal) == 288, "VgxParams layout");
static_assert(offsetof(VgxParams, hiW) == 296, "VgxParams layout");
static_assert(offsetof(VgxParams, hiH) == 328, "VgxParams layout");
static_assert(offsetof(VgxParams, hiOff) == 360, "VgxParams layout");
static_assert(offsetof(VgxParams, specK) == 392, "VgxParams layout");
static_assert(offsetof(VgxParams, specW) == 424, "VgxParams layout");
#endif

// The optical response of the glass at one point, in glass-local units.
typedef struct Optic {
    float cov;       // glass coverage 0..1, clear openings removed
    float2 off;      // refraction offset: the scene is seen at the point minus off
    float2 streak;   // ghost streak; taps span off to off + streak
    float streakW;   // fraction of light in the streak
    float soft;      // local blur radius
    float2 g2off;    // secondary image offset
    float g2W;       // secondary image weight
    float g2soft;    // secondary image blur
    float hiOnly;    // 1 = secondary image is a highlight-only additive flare
    float chromaMul; // per-mode dispersion multiplier
    float edgeGlow;  // crack or bevel brightening 0..1
    float slope;     // surface slope magnitude (Fresnel reflection)
    float2 offB;     // neighbouring facet offset
    float wB;        // weight of the neighbouring facet image
    float footprint; // > 0: defocused textured glass integrated over this radius
    float arc;       // > 0: rotational smear span, radians
    float covGlass;  // glass body coverage before clear openings; < 0 = same as cov
    int region;      // optical region or facet id
} Optic;

// One ripple cell linearised around a point.
typedef struct Ripple {
    float2 u0;
    float k;
    float w;
    float2 gw;
    float amp;
    float ph;
} Ripple;

// Colour accumulator of a gather.
typedef struct Acc {
    float3 rgb;
    float3 w;
    float a;
    float aw;
} Acc;

// Result of a cell search.
typedef struct Vor {
    float f1;
    float f2;
    float2 pt;
    int id;
} Vor;

// The neutral optical response: no glass.
VGX_INLINE Optic vgx_optic()
{
    Optic o;
    o.cov = 0.0f;
    o.off = float2(0.0f, 0.0f);
    o.streak = float2(0.0f, 0.0f);
    o.streakW = 0.0f;
    o.soft = 0.0f;
    o.g2off = float2(0.0f, 0.0f);
    o.g2W = 0.0f;
    o.g2soft = 0.0f;
    o.hiOnly = 0.0f;
    o.chromaMul = 1.0f;
    o.edgeGlow = 0.0f;
    o.slope = 0.0f;
    o.offB = float2(0.0f, 0.0f);
    o.wB = 0.0f;
    o.footprint = 0.0f;
    o.arc = 0.0f;
    o.covGlass = -1.0f;
    o.region = 1;
    return o;
}

// ==== hashing and noise ====

// Integer hash behind every random value: no tables, no state, so any pixel of any
// frame comes out the same on every path.
VGX_INLINE uint vgx_hash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A value in [0, 1] from two ints and a seed; both ends are reachable.
VGX_INLINE float vgx_rand(int a, int b, uint s)
{
    uint h = vgx_hash(uint(a) * 1973u + vgx_hash(uint(b) * 9277u + s));
    return float(h & 0xffffffu) / 16777215.0f;
}

VGX_INLINE float vgx_rand1(int a, uint s)
{
    return vgx_rand(a, 17, s);
}

// 2D gradient noise, roughly in [-1, 1], 0 at every lattice point.
VGX_INLINE float vgx_noise(float2 p, uint s)
{
    float fx = floor(p.x);
    float fy = floor(p.y);
    float2 f = float2(p.x - fx, p.y - fy);
    // Beyond 2^23 a float has no fraction left: clamping there changes no value and
    // keeps the int conversion defined for any input, NaN and infinities included.
    int ix = int(clamp(fx, -8388608.0f, 8388608.0f));
    int iy = int(clamp(fy, -8388608.0f, 8388608.0f));
    float a00 = vgx_rand(ix, iy, s) * 6.2831853f;
    float a10 = vgx_rand(ix + 1, iy, s) * 6.2831853f;
    float a01 = vgx_rand(ix, iy + 1, s) * 6.2831853f;
    float a11 = vgx_rand(ix + 1, iy + 1, s) * 6.2831853f;
    float c00 = cos(a00) * f.x + sin(a00) * f.y;
    float c10 = cos(a10) * (f.x - 1.0f) + sin(a10) * f.y;
    float c01 = cos(a01) * f.x + sin(a01) * (f.y - 1.0f);
    float c11 = cos(a11) * (f.x - 1.0f) + sin(a11) * (f.y - 1.0f);
    float ux = f.x * f.x * f.x * (f.x * (6.0f * f.x - 15.0f) + 10.0f);
    float uy = f.y * f.y * f.y * (f.y * (6.0f * f.y - 15.0f) + 10.0f);
    return mix(mix(c00, c10, ux), mix(c01, c11, ux), uy) * 1.41f;
}

// Noise along the angle a = atan2(y, x) around the glass centre, blended across the
// branch cut (where a jumps from +pi to -pi) so that no seam shows there.
VGX_INLINE float vgx_noise_ang(float a, float f, float y, uint s)
{
    float n = vgx_noise(float2(a * f, y), s);
    float w = 0.5f * smoothstep(3.14159265f - 0.5f, 3.14159265f, fabs(a));
    if (w <= 0.0f) return n;
    float aw = a > 0.0f ? a - 6.2831853f : a + 6.2831853f;
    return mix(n, vgx_noise(float2(aw * f, y), s), w);
}

// A sector index reduced to [lo, lo + n - 1], so the facet that straddles the branch
// cut gets one index (and one random variation) on both sides.
VGX_INLINE int vgx_wrap_index(int k, int lo, int n)
{
    if (n < 1) return k; // no sectors to wrap into
    return int(float(k) - float(n) * floor(float(k - lo) / float(n)));
}

// Fractal noise normalised by the sum of its amplitudes.
VGX_INLINE float vgx_fbm(float2 p, int oct, uint s)
{
    float v = 0.0f;
    float amplitude = 0.5f;
    float norm = 0.0f;
    for (int i = 0; i < oct; i++) {
        v += amplitude * vgx_noise(p, s + uint(i) * 101u);
        norm += amplitude;
        p = float2(1.6f * p.x - 1.2f * p.y, 1.2f * p.x + 1.6f * p.y) + float2(3.1f, 1.7f);
        amplitude *= 0.5f;
    }
    return norm > 0.0f ? v / norm : 0.0f;
}

// ==== cells ====

// ==== shapes and rotation ====

// 1 inside R, 0 outside, a ramp 2 * soft wide centred on R.
VGX_INLINE float vgx_disk(float r, float R, float soft)
{
    return 1.0f - smoothstep(R - soft, R + soft, r);
}

// A soft rectangle of half sizes h.
VGX_INLINE float vgx_box(float2 u, float2 h, float soft)
{
    return vgx_disk(fabs(u.x), h.x, soft) * vgx_disk(fabs(u.y), h.y, soft);
}

// Counter-clockwise rotation by a radians.
VGX_INLINE float2 vgx_rot(float2 v, float a)
{
    float c = cos(a);
    float s = sin(a);
    return float2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// ==== ripple relief ====

// ==== faceted ring ====

// ==== modes: replication and ghosting ====

// ==== modes: ripple, halo and diopters ====

// ==== modes: creative glass ====

// ==== modes: refraction, prisms, magnifier, light cover ====

// ==== mode dispatch ====

// ==== source sampling and edge modes ====

// ==== spectral curves ====

// ==== gathers ====

// ==== luma and frame units ====

// ==== highlight pyramid reads ====

// ==== highlight pyramid texel ====

// stub: replaced when the real vgx_hi_texel lands
VGX_INLINE float4 vgx_hi_texel(int l, int x, int y, VGX_PARAMS P, VGX_DEVICE float* src, VGX_DEVICE float* hi)
{
    (void)l; (void)x; (void)y; (void)P; (void)src; (void)hi;
    return float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// ==== light and diffusion filters ====

// ==== diagnostic views ====

// ==== pixel shading ====

// stub: replaced when the real vgx_shade_px lands
VGX_INLINE float4 vgx_shade_px(int px, int py, VGX_PARAMS P, VGX_DEVICE float* src, VGX_DEVICE float* hi, int ext)
{
    (void)px; (void)py; (void)P; (void)src; (void)hi; (void)ext;
    return float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// ==== entry kernels ====

// The host runs kelva_highlights once per pyramid level, in order, then one render
// kernel: kelva_render for modes below VGX_MODE_COUNT_V12, kelva_render_ext above.
// ext is a literal at each entry so that the later modes compile out of kelva_render.

#if defined(VGX_LANG_OPENCL)

__kernel void kelva_highlights(__constant VgxParams* params, __global const float* src, __global float* hi, int level)
{
    VgxParams P = *params;
    if (level < 0 || level >= VGX_HI_LEVELS) return;
    int gx = (int)get_global_id(0);
    int gy = (int)get_global_id(1);
    if (gx >= P.hiW[level] || gy >= P.hiH[level]) return;
    float4 c = vgx_hi_texel(level, gx, gy, P, src, hi);
    int i = (P.hiOff[level] + gy * P.hiW[level] + gx) * 4;
    hi[i] = c.x;
    hi[i + 1] = c.y;
    hi[i + 2] = c.z;
    hi[i + 3] = c.w;
}

__kernel void kelva_render(__constant VgxParams* params, __global const float* src, __global float* dst, __global const float* hi)
{
    VgxParams P = *params;
    int gx = (int)get_global_id(0);
    int gy = (int)get_global_id(1);
    if (gx >= P.winW || gy >= P.winH) return;
    int x = P.winX1 + gx;
    int y = P.winY1 + gy;
    float4 c = vgx_shade_px(x, y, P, src, hi, 0);
    int i = (y - P.dstY1) * P.dstRow + (x - P.dstX1) * 4;
    dst[i] = c.x;
    dst[i + 1] = c.y;
    dst[i + 2] = c.z;
    dst[i + 3] = c.w;
}

__kernel void kelva_render_ext(__constant VgxParams* params, __global const float* src, __global float* dst, __global const float* hi)
{
    VgxParams P = *params;
    int gx = (int)get_global_id(0);
    int gy = (int)get_global_id(1);
    if (gx >= P.winW || gy >= P.winH) return;
    int x = P.winX1 + gx;
    int y = P.winY1 + gy;
    float4 c = vgx_shade_px(x, y, P, src, hi, 1);
    int i = (y - P.dstY1) * P.dstRow + (x - P.dstX1) * 4;
    dst[i] = c.x;
    dst[i + 1] = c.y;
    dst[i + 2] = c.z;
    dst[i + 3] = c.w;
}

#elif defined(VGX_LANG_METAL)

kernel void kelva_highlights(constant VgxParams& P [[buffer(0)]], device const float* src [[buffer(1)]],
                             device float* hi [[buffer(3)]], constant int& level [[buffer(4)]],
                             uint2 gid [[thread_position_in_grid]])
{
    if (level < 0 || level >= VGX_HI_LEVELS) return;
    int gx = int(gid.x);
    int gy = int(gid.y);
    if (gx >= P.hiW[level] || gy >= P.hiH[level]) return;
    float4 c = vgx_hi_texel(level, gx, gy, P, src, hi);
    int i = (P.hiOff[level] + gy * P.hiW[level] + gx) * 4;
    hi[i] = c.x;
    hi[i + 1] = c.y;
    hi[i + 2] = c.z;
    hi[i + 3] = c.w;
}

kernel void kelva_render(constant VgxParams& P [[buffer(0)]], device const float* src [[buffer(1)]],
                         device float* dst [[buffer(2)]], device const float* hi [[buffer(3)]],
                         uint2 gid [[thread_position_in_grid]])
{
    int gx = int(gid.x);
    int gy = int(gid.y);
    if (gx >= P.winW || gy >= P.winH) return;
    int x = P.winX1 + gx;
    int y = P.winY1 + gy;
    float4 c = vgx_shade_px(x, y, P, src, hi, 0);
    int i = (y - P.dstY1) * P.dstRow + (x - P.dstX1) * 4;
    dst[i] = c.x;
    dst[i + 1] = c.y;
    dst[i + 2] = c.z;
    dst[i + 3] = c.w;
}

kernel void kelva_render_ext(constant VgxParams& P [[buffer(0)]], device const float* src [[buffer(1)]],
                             device float* dst [[buffer(2)]], device const float* hi [[buffer(3)]],
                             uint2 gid [[thread_position_in_grid]])
{
    int gx = int(gid.x);
    int gy = int(gid.y);
    if (gx >= P.winW || gy >= P.winH) return;
    int x = P.winX1 + gx;
    int y = P.winY1 + gy;
    float4 c = vgx_shade_px(x, y, P, src, hi, 1);
    int i = (y - P.dstY1) * P.dstRow + (x - P.dstX1) * 4;
    dst[i] = c.x;
    dst[i + 1] = c.y;
    dst[i + 2] = c.z;
    dst[i + 3] = c.w;
}

#else

} // namespace vgx

// Hosts and backends name the block without the namespace, as the other languages do.
using vgx::VgxParams;

#endif

#endif // VGX_KERNEL_TEXT
