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
#include <cstring>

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
// Host builds keep small per-process tables of values every pixel shares; a device build
// (CUDA, which goes through this branch) computes them in place.
#if !defined(__CUDA__)
#define VGX_HOST_TABLES 1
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

// One ripple cell linearised around a point.
typedef struct Ripple {
    float2 u0;
    float k;
    float w;
    float2 gw;
    float amp;
    float ph;
} Ripple;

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
    Ripple relief;   // ripple glass: the relief linearised at the point, for the footprint gather
} Optic;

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

// The two pyramid levels a trilinear read blends, and the weight of the second.
typedef struct VgxHiPick {
    int l0;
    int l1;
    float t;
#if defined(VGX_HOST_BATCH)
    // What a read of the two levels takes from the block, in the lanes vgx_hi_sample_lanes
    // works in (x and y at l0, then at l1). Worked out with the pick, so a pick that holds for
    // the whole frame (the diffusion filters') carries them through the row loop rather than
    // reading the level tables of the block at every pixel.
    vgx_lanes perPixel; // texels per frame pixel, 1 / (2 << level): a power of two, so a product
                        // with it is the quotient by 2 << level to the bit
    vgx_lanes sizeF;   // the level's width and height
    vgx_ilanes size;
    vgx_ilanes mul;    // floats per step: 4 for columns, 4 level widths for rows
    vgx_ilanes add;    // the level's first float, added to the row
    int single;        // 1 when the read takes l0 alone
#endif
} VgxHiPick;

// Values of the block alone that every pixel needs.
typedef struct BlockValues {
    float2 turn;     // (cos, sin) of the rotation
    float2 turnBack; // (cos, sin) of minus the rotation
    float2 tiltSin;  // sines of tiltY and tiltX
    float2 tiltCos;  // cosines of tiltY and tiltX
    float exposure;  // 2 to the exposure
    VgxHiPick diffuse1, diffuse2, diffuse3; // pyramid levels of the narrow, medium and wide diffusion
} BlockValues;

// The four texels a bilinear read blends: the index of each one's first float, which of them
// are read (bit j for 00, 10, 01, 11; the others count as transparent black) and the fraction
// of the way between them.
typedef struct Texels {
    int i00;
    int i10;
    int i01;
    int i11;
    int keep;
    float tx;
    float ty;
} Texels;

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
    o.relief.u0 = float2(0.0f, 0.0f);
    o.relief.k = 0.0f;
    o.relief.w = 0.0f;
    o.relief.gw = float2(0.0f, 0.0f);
    o.relief.amp = 0.0f;
    o.relief.ph = 0.0f;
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

// Cosine and sine of one angle, as (cos, sin).
VGX_INLINE float2 vgx_cos_sin(float a)
{
    return float2(cos(a), sin(a));
}

// Cosine and sine of the random gradient angles at the four lattice points of cell (ix, iy):
// x at (ix, iy), y at (ix + 1, iy), z at (ix, iy + 1), w at (ix + 1, iy + 1).
typedef struct VgxGrads {
    float4 c;
    float4 s;
} VgxGrads;

VGX_INLINE VgxGrads vgx_noise_grads_at(int ix, int iy, uint s)
{
    float2 g00 = vgx_cos_sin(vgx_rand(ix, iy, s) * 6.2831853f);
    float2 g10 = vgx_cos_sin(vgx_rand(ix + 1, iy, s) * 6.2831853f);
    float2 g01 = vgx_cos_sin(vgx_rand(ix, iy + 1, s) * 6.2831853f);
    float2 g11 = vgx_cos_sin(vgx_rand(ix + 1, iy + 1, s) * 6.2831853f);
    VgxGrads g;
    g.c = float4(g00.x, g10.x, g01.x, g11.x);
    g.s = float4(g00.y, g10.y, g01.y, g11.y);
    return g;
}

#if defined(VGX_HOST_BATCH)
// The CPU renderer keeps, per thread, the cosines and sines that come back pixel after pixel:
// a facet's direction, the gradients of a noise cell, a cell's shift. A value is found by
// the exact bits of its angle (or its cell and seed) and, when it is not there, computed by the
// calls every other path makes, so each one is the value those calls give. Slots start out
// zero, and a zero tag matches no key.
#define VGX_MEMO_ANGLE_BITS 10
#define VGX_MEMO_CELL_BITS 8

struct VgxAngleSlot {
    unsigned long long tag; // angle bits, plus bit 32
    float2 cs;
};

struct VgxCellSlot {
    unsigned long long tagXY; // ix in the high half, iy in the low half
    unsigned long long tagS;  // seed, plus bit 32
    VgxGrads g;
};

struct VgxTrigMemo {
    VgxAngleSlot angle[1 << VGX_MEMO_ANGLE_BITS];
    VgxCellSlot cell[1 << VGX_MEMO_CELL_BITS];
};

// The calling thread's memo. Declared const, like errno's location: within one thread the
// address never changes, so a row loop asks for it once per pixel rather than at every look-up.
__attribute__((const, noinline)) static VgxTrigMemo* vgx_trig_memo()
{
    static thread_local VgxTrigMemo memo;
    return &memo;
}

VGX_INLINE float2 vgx_cos_sin_memo(float a)
{
    uint bits;
    std::memcpy(&bits, &a, sizeof bits);
    VgxAngleSlot* slot = &vgx_trig_memo()->angle[(bits * 0x9E3779B1u) >> (32 - VGX_MEMO_ANGLE_BITS)];
    const unsigned long long tag = (1ull << 32) | bits;
    if (slot->tag != tag) {
        slot->cs = vgx_cos_sin(a);
        slot->tag = tag;
    }
    return slot->cs;
}

VGX_INLINE VgxGrads vgx_noise_grads(int ix, int iy, uint s)
{
    const uint h = uint(ix) * 0x9E3779B1u ^ uint(iy) * 0x85EBCA77u ^ s * 0xC2B2AE3Du;
    VgxCellSlot* slot = &vgx_trig_memo()->cell[h >> (32 - VGX_MEMO_CELL_BITS)];
    const unsigned long long tagXY = (static_cast<unsigned long long>(uint(ix)) << 32) | uint(iy);
    const unsigned long long tagS = (1ull << 32) | s;
    if (slot->tagXY != tagXY || slot->tagS != tagS) {
        slot->g = vgx_noise_grads_at(ix, iy, s);
        slot->tagXY = tagXY;
        slot->tagS = tagS;
    }
    return slot->g;
}
#else
// Cosine and sine of an angle that comes back from pixel to pixel (the CPU renderer looks it up).
VGX_INLINE float2 vgx_cos_sin_memo(float a)
{
    return vgx_cos_sin(a);
}

VGX_INLINE VgxGrads vgx_noise_grads(int ix, int iy, uint s)
{
    return vgx_noise_grads_at(ix, iy, s);
}
#endif

// 2D gradient noise, roughly in [-1, 1], 0 at every lattice point.
VGX_INLINE float vgx_noise(float2 p, uint s)
{
    float fx = floor(p.x);
    float fy = floor(p.y);
    float2 f = float2(p.x - fx, p.y - fy);
    // Every whole float within int converts exactly; clamping to the largest float
    // below 2^31 keeps the conversion (and ix + 1) defined for any input, NaN and
    // infinities included, without moving any lattice cell that int can hold.
    int ix = int(clamp(fx, -2147483520.0f, 2147483520.0f));
    int iy = int(clamp(fy, -2147483520.0f, 2147483520.0f));
    VgxGrads g = vgx_noise_grads(ix, iy, s);
    float c00 = g.c.x * f.x + g.s.x * f.y;
    float c10 = g.c.y * (f.x - 1.0f) + g.s.y * f.y;
    float c01 = g.c.z * f.x + g.s.z * (f.y - 1.0f);
    float c11 = g.c.w * (f.x - 1.0f) + g.s.w * (f.y - 1.0f);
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

// The feature point of cell (cx, cy): the cell's centre moved by up to jitter / 2 along each axis.
VGX_INLINE float2 vgx_cell_point(int cx, int cy, uint s, float jitter)
{
    return float2(float(cx) + 0.5f + (vgx_rand(cx, cy, s) - 0.5f) * jitter,
                  float(cy) + 0.5f + (vgx_rand(cx, cy, s + 7u) - 0.5f) * jitter);
}

VGX_INLINE int vgx_cell_id(int cx, int cy)
{
    return int(uint(cx) * 7919u + uint(cy) * 104729u);
}

// Takes a cell at distance dist into the nearest and second-nearest so far. Written as
// choices rather than branches: which cell is nearer changes from pixel to pixel.
VGX_INLINE Vor vgx_voronoi_take(Vor v, float dist, float2 fp, int cx, int cy)
{
    int nearer = dist < v.f1 ? 1 : 0;
    v.f2 = nearer != 0 ? v.f1 : (dist < v.f2 ? dist : v.f2);
    v.f1 = nearer != 0 ? dist : v.f1;
    v.pt = nearer != 0 ? fp : v.pt;
    v.id = nearer != 0 ? vgx_cell_id(cx, cy) : v.id;
    return v;
}

#if defined(VGX_HOST_BATCH)
// The feature points of the 3 x 3 cells around cell (ix, iy) for seed s and a jitter, held by
// its bits so that any value, NaN included, matches only itself.
struct VgxCellBlock {
    int ix;
    int iy;
    uint s;
    uint jitterBits;
    int filled;
    float fx[9];
    float fy[9];
};

// The cells this thread's last lookup with seed s worked out. Neighbouring pixels nearly always
// look up the same cells; a filter's lookups with different seeds (Crystal has two, in turn)
// keep a block each.
VGX_INLINE VgxCellBlock& vgx_cell_block(uint s)
{
    static thread_local VgxCellBlock blocks[4];
    return blocks[s & 3u];
}
#endif

// Nearest and second-nearest feature point over the 3 x 3 cells around p's cell.
// Cell ids wrap: they are formed in unsigned arithmetic so far-off cells cannot overflow.
VGX_INLINE Vor vgx_voronoi(float2 p, uint s, float jitter)
{
    Vor v;
    v.f1 = 1e9f;
    v.f2 = 1e9f;
    v.pt = float2(0.0f, 0.0f);
    v.id = 0;
    // Clamped like the noise lattice, at the largest float below 2^31: the int conversion
    // (and ix + 1) stays defined for any input, and every cell int can hold keeps its place.
    int ix = int(clamp(floor(p.x), -2147483520.0f, 2147483520.0f));
    int iy = int(clamp(floor(p.y), -2147483520.0f, 2147483520.0f));
#if defined(VGX_HOST_BATCH)
    // The CPU renderer works out the nine cells' points side by side (the hash is integer
    // arithmetic the vector units run well), once per cell change rather than per pixel, then
    // takes the cells in the order of the loop below, so that ties resolve the same way.
    const int di[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    const int dj[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    uint jitterBits;
    memcpy(&jitterBits, &jitter, sizeof jitterBits);
    VgxCellBlock& c = vgx_cell_block(s);
    if (c.filled == 0 || c.ix != ix || c.iy != iy || c.s != s || c.jitterBits != jitterBits) {
        for (int k = 0; k < 9; k++) {
            float2 fp = vgx_cell_point(ix + di[k], iy + dj[k], s, jitter);
            c.fx[k] = fp.x;
            c.fy[k] = fp.y;
        }
        c.ix = ix;
        c.iy = iy;
        c.s = s;
        c.jitterBits = jitterBits;
        c.filled = 1;
    }
    float dist[9];
    for (int k = 0; k < 9; k++)
        dist[k] = length(float2(c.fx[k], c.fy[k]) - p);
    for (int k = 0; k < 9; k++)
        v = vgx_voronoi_take(v, dist[k], float2(c.fx[k], c.fy[k]), ix + di[k], iy + dj[k]);
#else
    for (int j = -1; j <= 1; j++) {
        for (int i = -1; i <= 1; i++) {
            float2 fp = vgx_cell_point(ix + i, iy + j, s, jitter);
            v = vgx_voronoi_take(v, length(fp - p), fp, ix + i, iy + j);
        }
    }
#endif
    return v;
}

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

// Counter-clockwise rotation by the angle whose cosine and sine are cs.
VGX_INLINE float2 vgx_rot_cs(float2 v, float2 cs)
{
    return float2(cs.x * v.x - cs.y * v.y, cs.y * v.x + cs.x * v.y);
}

// Counter-clockwise rotation by a radians.
VGX_INLINE float2 vgx_rot(float2 v, float a)
{
    return vgx_rot_cs(v, float2(cos(a), sin(a)));
}

// Highlight pyramid level for a footprint in frame units: 2 pixels or less read level 0, each
// doubling one up.
VGX_INLINE float vgx_hi_lod(float footprint, VGX_PARAMS P)
{
    return log2(fmax(footprint * P.frameH, 2.0f)) - 1.0f;
}

#if defined(VGX_HOST_BATCH)
VGX_INLINE VgxHiPick vgx_hi_pick_lanes(VgxHiPick k, VGX_PARAMS P)
{
    float sc0 = float(2 << k.l0);
    float sc1 = float(2 << k.l1);
    const vgx_lanes perPixel = {1.0f / sc0, 1.0f / sc0, 1.0f / sc1, 1.0f / sc1};
    const vgx_ilanes size = {P.hiW[k.l0], P.hiH[k.l0], P.hiW[k.l1], P.hiH[k.l1]};
    const vgx_ilanes mul = {4, 4 * size[0], 4, 4 * size[2]};
    const vgx_ilanes add = {0, 4 * P.hiOff[k.l0], 0, 4 * P.hiOff[k.l1]};
    k.perPixel = perPixel;
    k.sizeF = __builtin_convertvector(size, vgx_lanes);
    k.size = size;
    k.mul = mul;
    k.add = add;
    k.single = k.l1 == k.l0 || k.t == 0.0f ? 1 : 0;
    return k;
}
#endif

// The pyramid levels a trilinear read at the fractional level lod blends.
VGX_INLINE VgxHiPick vgx_hi_pick(float lod, VGX_PARAMS P)
{
    lod = fmin(fmax(lod, 0.0f), float(P.hiLevels - 1));
    float fl = floor(lod);
    VgxHiPick k;
    k.l0 = int(fl);
    k.l1 = k.l0 + 1 < P.hiLevels ? k.l0 + 1 : k.l0;
    k.t = lod - fl;
#if defined(VGX_HOST_BATCH)
    k = vgx_hi_pick_lanes(k, P);
#endif
    return k;
}

VGX_INLINE BlockValues vgx_block_values(VGX_PARAMS P)
{
    BlockValues b;
    b.turn = float2(cos(P.rot), sin(P.rot));
    b.turnBack = float2(cos(-P.rot), sin(-P.rot));
    b.tiltSin = float2(sin(P.tiltY), sin(P.tiltX));
    b.tiltCos = float2(cos(P.tiltY), cos(P.tiltX));
    b.exposure = exp2(P.exposure);
    VgxHiPick none;
    none.l0 = 0;
    none.l1 = 0;
    none.t = 0.0f;
#if defined(VGX_HOST_BATCH)
    none = vgx_hi_pick_lanes(none, P);
#endif
    b.diffuse1 = none;
    b.diffuse2 = none;
    b.diffuse3 = none;
    if (P.hiSource == 2 && P.hiLevels > 0) {
        float sp = P.separation;
        b.diffuse1 = vgx_hi_pick(vgx_hi_lod(0.006f * sp, P), P);
        b.diffuse2 = vgx_hi_pick(vgx_hi_lod(0.020f * sp, P), P);
        b.diffuse3 = vgx_hi_pick(vgx_hi_lod(0.060f * sp, P), P);
    }
    return b;
}

// ==== ripple relief ====

// Ridged relief running along local y, linearised around u so that the footprint gather can
// evaluate its slope at nearby points with two cosines instead of fresh noise.
VGX_INLINE Ripple vgx_ripple_local(float2 u, VGX_PARAMS P, uint s)
{
    Ripple rp;
    float irr = 0.35f + 0.65f * P.irregular;
    float e = 0.01f;
    float2 sc = float2(0.9f, 2.2f);
    rp.u0 = u;
    rp.k = P.facets > 0.5f ? 3.0f * P.facets : 40.0f;
    rp.w = vgx_fbm(u * sc, 2, s) * 0.20f * irr;
    float wx = vgx_fbm((u + float2(e, 0.0f)) * sc, 2, s) * 0.20f * irr;
    float wy = vgx_fbm((u + float2(0.0f, e)) * sc, 2, s) * 0.20f * irr;
    rp.gw = float2(wx - rp.w, wy - rp.w) / e;
    rp.amp = 0.55f + 0.9f * (0.5f + 0.5f * vgx_noise(u * 1.1f + float2(3.7f, 9.1f), s + 5u)) * (0.5f + 0.5f * irr);
    rp.ph = 3.0f * vgx_noise(u * 0.7f, s + 13u);
    return rp;
}

// Phase of the linearised relief at u.
VGX_INLINE float vgx_ripple_phase(Ripple r, float2 u)
{
    float2 j = u - r.u0;
    return r.k * (u.x + r.w + dot(r.gw, j));
}

// Slope of the relief from the cosines of its two harmonics at a phase (cos(phase) and
// cos(1.9 * phase + r.ph)); 0.665 = 0.35 * 1.9, the second harmonic's derivative.
VGX_INLINE float2 vgx_ripple_grad_of(Ripple r, float c1, float c2)
{
    float d = r.amp * (0.65f * c1 + 0.665f * c2);
    return float2(d * (1.0f + r.gw.x), d * r.gw.y);
}

// Slope of the linearised relief at u.
VGX_INLINE float2 vgx_ripple_grad_at(Ripple r, float2 u)
{
    float phase = vgx_ripple_phase(r, u);
    return vgx_ripple_grad_of(r, cos(phase), cos(1.9f * phase + r.ph));
}

// ==== faceted ring ====

// N flat bevels around a clear polygon; facet 0 is centred on +x. Each facet shows the scene
// shifted along its own (randomly turned) normal; near a seam the neighbour's image cross-fades in.
VGX_INLINE Optic vgx_facet_ring(float2 u, VGX_PARAMS P, Optic o, float defN)
{
    float N = P.facets > 0.5f ? P.facets : defN;
    float seg = 6.2831853f / N;
    float a = atan2(u.y, u.x);
    float k = floor(a / seg + 0.5f);
    float phi = k * seg;
    // Every angle below depends on the facet alone, so it recurs across the facet.
    float2 dir = vgx_cos_sin_memo(phi);
    float dn = dot(u, dir);
    float inner = 0.40f * P.opening;
    float rl = length(u);

    float frac = a / seg + 0.5f - floor(a / seg + 0.5f);
    float seamDist = (0.5f - fabs(frac - 0.5f)) * seg * rl;

    // The facet straddling the branch cut is reduced to one index, so both sides match.
    int Ni = int(N + 0.5f);
    int lo = -((Ni - 1) / 2);
    uint seed = uint(P.seed);
    float jr = (vgx_rand1(vgx_wrap_index(int(k), lo, Ni), seed) - 0.5f) * P.irregular;
    float mag = 0.55f * (1.0f + 0.35f * jr);
    float2 fdir = vgx_rot_cs(dir, vgx_cos_sin_memo(0.25f * jr));

    int side = frac > 0.5f ? 1 : -1;
    float jn = (vgx_rand1(vgx_wrap_index(int(k) + side, lo, Ni), seed) - 0.5f) * P.irregular;
    float phn = phi + float(side) * seg;
    float2 ndir = vgx_rot_cs(vgx_cos_sin_memo(phn), vgx_cos_sin_memo(0.25f * jn));

    float ring = smoothstep(inner - P.feather, inner + P.feather, dn);
    o.covGlass = vgx_disk(rl, 1.0f, P.edgeSoft);
    o.cov = o.covGlass * ring;

    // A facet count below one (only from a hand-made block) must not divide by zero.
    int Nn = int(N) > 1 ? int(N) : 1;
    o.region = ring > 0.5f ? 1 + ((int(k) % Nn) + Nn) % Nn : 0;

    o.off = fdir * mag;
    o.offB = ndir * 0.55f * (1.0f + 0.35f * jn);
    // Glass near the lens: seams defocus widely and show both facet images.
    o.wB = 0.5f * (1.0f - smoothstep(0.0f, 4.0f * P.feather + 0.01f, seamDist));
    o.soft = 0.012f;
    o.slope = 0.7f;
    // The bevel edge at the clear polygon refracts strongly.
    o.edgeGlow = 0.5f * (1.0f - smoothstep(0.0f, 0.05f, fabs(dn - inner)));
    return o;
}

// ==== modes: replication and ghosting ====

// Light split off into a directional ghost streak of the given length and weight.
VGX_INLINE Optic vgx_ghost_streak(Optic o, float2 dir, float len, float w, VGX_PARAMS P)
{
    o.streak = dir * len * P.separation;
    o.streakW = saturate(w * P.ghost);
    return o;
}

VGX_INLINE Optic vgx_mode_kaleidoscope(float2 u, VGX_PARAMS P, Optic o)
{
    return vgx_facet_ring(u, P, o, 8.0f);
}

// The ring only below the split line; covGlass keeps the whole ring for the diagnostic views.
VGX_INLINE Optic vgx_mode_split_kaleidoscope(float2 u, VGX_PARAMS P, Optic o)
{
    float es = P.edgeSoft;
    o = vgx_facet_ring(u, P, o, 8.0f);
    o.cov *= 1.0f - smoothstep(P.split - es, P.split + es, u.y);
    return o;
}

// A clear vertical band; each side shows the scene shifted sideways by half a radius,
// cross-faded over the band's soft edge. rect selects the rectangular glass.
VGX_INLINE Optic vgx_mode_linear_prism(float2 u, VGX_PARAMS P, Optic o, int rect)
{
    float fe = P.feather;
    float es = P.edgeSoft;
    float w = 0.30f * P.opening;
    float t = smoothstep(w - 3.0f * fe - 0.02f, w + 3.0f * fe + 0.02f, fabs(u.x));
    float sd = sign(u.x);
    float j = 1.0f + 0.2f * (vgx_rand1(int(sd) + 3, uint(P.seed)) - 0.5f) * P.irregular;
    o.off = float2(0.0f, 0.0f);
    o.offB = float2(sd * 0.50f * j, sd * 0.04f * P.irregular);
    o.wB = t;
    o.cov = rect != 0 ? vgx_box(u, float2(1.0f, 0.62f), es) : vgx_disk(length(u), 1.0f, es);
    o.region = t < 0.5f ? 2 : (sd > 0.0f ? 3 : 1);
    o.soft = 0.010f;
    o.slope = 0.5f * t;
    o.edgeGlow = (1.0f - smoothstep(0.0f, 0.03f, fabs(fabs(u.x) - w))) * 0.35f;
    return o;
}

// Wedge plate: the direct image plus a ghost streak that lengthens across the wedge.
// full is 1 for the stronger variant, else 0.
VGX_INLINE Optic vgx_mode_ghost(float2 u, VGX_PARAMS P, Optic o, float full)
{
    float es = P.edgeSoft;
    uint s = uint(P.seed) * 7u + 11u;
    float x0 = -0.15f;
    o.cov = smoothstep(x0 - es, x0 + es, u.x) * vgx_box(u - float2(0.6f, 0.0f), float2(0.95f, 1.0f), es);
    float t = saturate((u.x - x0) / 1.3f);
    float len = (0.20f + 0.30f * t) * mix(0.65f, 1.0f, full);
    o.off = float2(0.015f + 0.02f * t, 0.0f);
    float wob = vgx_fbm(u * float2(0.6f, 2.2f), 2, s) * 0.12f * P.irregular;
    o = vgx_ghost_streak(o, normalize(float2(1.0f, wob)), len, mix(0.42f, 0.68f, full), P);
    o.soft = mix(0.004f, 0.007f, full);
    o.slope = 0.3f;
    return o;
}

// Round glass with a thin clear vertical slit; each half streaks outward.
VGX_INLINE Optic vgx_mode_phantom(float2 u, VGX_PARAMS P, Optic o, float full)
{
    float fe = P.feather;
    float es = P.edgeSoft;
    uint s = uint(P.seed) * 7u + 11u;
    float sd = u.x >= 0.0f ? 1.0f : -1.0f;
    float ax = fabs(u.x);
    float cw = 0.035f * P.opening;
    float clearSlit = smoothstep(cw - 0.5f * fe, cw + 0.5f * fe + 0.005f, ax);
    o.covGlass = vgx_disk(length(u), 1.0f, es);
    o.cov = o.covGlass * clearSlit;
    o.region = sd > 0.0f ? 2 : 1;
    o.off = float2(sd * 0.03f * ax, 0.0f);
    float wob = vgx_fbm(u * float2(0.5f, 2.0f), 2, s) * 0.10f * P.irregular;
    o = vgx_ghost_streak(o, normalize(float2(sd, wob)), (0.10f + 0.36f * ax) * mix(0.7f, 1.0f, full),
                         mix(0.38f, 0.66f, full), P);
    o.soft = 0.004f + 0.004f * full;
    o.slope = 0.35f;
    return o;
}

// Width of the ramp from a clear centre of size cs out to the rim. Inside the rim it spans to
// the rim, narrowing as the centre nears it but never below a hair, which a zero width would
// divide 0 by 0 at. Past the rim it is an edge at the centre's outline that widens from that
// hair to a pixel of the render: a hair-wide edge would switch whole runs of pixels at once as
// Opening moves it across them. A step of Opening moves the ramp at a pixel inside the edge by
// the outline's move plus that pixel's share of the edge's growth, over the edge's width, so the
// edge should soon be wide and then grow by only a few percent of itself per step. Widening at
// the outline's own pace does neither: it grows by 1/n of itself at its n-th step and stays
// thinner than a pixel for a whole pixel of travel. So the edge opens to about a tenth of a
// pixel (0.755^8) over the outline's first 1/180 pixel of travel, too thin to hold many pixel
// centres, then grows by a near-constant share of itself (the eighth power of a line, easing a
// little toward the end) and is a pixel wide once the outline is about a fifth of a pixel past
// the rim. Keeping the sign instead would flip the ramp over the whole glass the moment the
// outline crossed the rim.
VGX_INLINE float vgx_ramp_span(float cs, VGX_PARAMS P)
{
    float pixel = fmax(1.0f / fmax(P.frameH * fmax(P.radius, 1e-4f), 1.0f), 1e-4f);
    float x = fmax(cs - 1.0f, 0.0f) / pixel; // the outline's travel past the rim, in pixels
    float g = 0.755f + 0.245f * fmin(x / 0.21f, 1.0f);
    g = g * g;
    g = g * g;
    g = g * g;
    return fmax(fmax(1.0f - cs, 1e-4f), fmin(1e-4f + pixel * fmin(180.0f * x, 1.0f) * g, pixel));
}

// A clear centre square; each quadrant streaks outward along its axis.
VGX_INLINE Optic vgx_mode_spectre(float2 u, VGX_PARAMS P, Optic o)
{
    float fe = P.feather;
    float es = P.edgeSoft;
    float ax = fabs(u.x);
    float ay = fabs(u.y);
    float cs = 0.26f * P.opening;
    float mx = fmax(ax, ay);
    o.covGlass = vgx_disk(length(u), 1.0f, es);
    o.cov = o.covGlass * smoothstep(cs - fe, cs + fe, mx);
    if (ax > ay)
        o.region = u.x > 0.0f ? 1 : 3;
    else
        o.region = u.y > 0.0f ? 2 : 4;
    // Blend the two axis directions across the diagonal seams; the tiny x term keeps the
    // direction defined at the centre.
    float2 dx = float2(sign(u.x), 0.0f);
    float2 dy = float2(0.0f, sign(u.y));
    float bal = smoothstep(-fe - 0.02f, fe + 0.02f, ax - ay);
    float2 dir = normalize(mix(dy, dx, bal) + float2(1e-5f, 0.0f));
    float t = saturate((mx - cs) / vgx_ramp_span(cs, P));
    o.off = dir * 0.02f;
    o = vgx_ghost_streak(o, dir, 0.20f + 0.40f * t, 0.62f, P);
    o.soft = 0.008f;
    o.slope = 0.35f;
    return o;
}

// A convex prism half below the split line, bending the image away from the centre.
VGX_INLINE Optic vgx_mode_split_phantom(float2 u, VGX_PARAMS P, Optic o)
{
    float es = P.edgeSoft;
    float below = 1.0f - smoothstep(P.split - es, P.split + es, u.y);
    o.cov = vgx_disk(length(u), 1.0f, es) * below;
    float sd = u.x >= 0.0f ? 1.0f : -1.0f;
    o.region = sd > 0.0f ? 2 : 1;
    o.off = u * 0.16f;
    o = vgx_ghost_streak(o, float2(sd, 0.0f), 0.12f + 0.28f * fabs(u.x), 0.55f, P);
    o.soft = 0.005f;
    o.slope = 0.4f;
    return o;
}

// ==== modes: ripple, halo and diopters ====

// Ripple glass: the pipeline integrates the relief over its defocus footprint (about one ridge
// period), so off here only feeds the diagnostic views. m is the mode id, 10 to 13.
VGX_INLINE Optic vgx_mode_ripple(float2 u, VGX_PARAMS P, Optic o, int m)
{
    float fe = P.feather;
    float es = P.edgeSoft;
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    Ripple rl = vgx_ripple_local(u, P, s);
    float2 g = vgx_ripple_grad_at(rl, u);
    o.off = g * 0.085f * P.distortion;
    o.slope = 0.5f * length(g);
    o.soft = 0.004f;
    o.chromaMul = 0.5f;
    o.footprint = 1.15f * 6.2831853f / rl.k;
    o.relief = rl;

    if (m == VGX_RIPPLE_CORE) {
        // Organic clear centre.
        float a = atan2(u.y, u.x);
        float cs = 0.33f * P.opening + 0.03f * vgx_noise_ang(a, 1.3f, 0.5f, s + 5u) * P.irregular;
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * smoothstep(cs - fe, cs + fe, r);
    } else if (m == VGX_RIPPLE_FULL) {
        o.cov = vgx_disk(r, 1.0f, es);
    } else if (m == VGX_SPLIT_RIPPLE_ARC) {
        // A plate below the split with a round clear cut at the middle of its top edge.
        float top = 0.35f + P.split;
        float plate = vgx_box(u - float2(0.0f, -0.35f + 0.5f * P.split), float2(1.25f, 0.70f + 0.5f * P.split), es);
        float cut = smoothstep(0.62f * P.opening - fe, 0.62f * P.opening + fe, length(u - float2(0.0f, top)));
        o.covGlass = plate;
        o.cov = plate * cut;
    } else {
        // A plate below a wavy edge; the sine phase takes the seed as a float.
        float edge = P.split + 0.10f * sin(3.4f * u.x + P.seed)
                     + 0.06f * vgx_fbm(float2(2.5f * u.x, 0.3f), 2, s + 9u) * (0.5f + P.irregular);
        o.cov = (1.0f - smoothstep(edge - es, edge + es, u.y)) * vgx_box(u, float2(1.3f, 1.3f), es);
    }
    return o;
}

// Ring glass whose wedge turns with the azimuth: the pipeline smears the image along arcs
// around the glass centre, long at the rim and sharp at the clear centre.
VGX_INLINE Optic vgx_mode_halo(float2 u, VGX_PARAMS P, Optic o, int split)
{
    float fe = P.feather;
    float es = P.edgeSoft;
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    float a = atan2(u.y, u.x);
    float cs = (split != 0 ? 0.22f : 0.40f) * P.opening;
    float ring = smoothstep(cs - fe, cs + fe, r);
    float cg = vgx_disk(r, 1.0f, es);
    if (split != 0)
        cg *= 1.0f - smoothstep(P.split - es, P.split + es, u.y);
    o.covGlass = cg;
    o.cov = cg * ring;
    float t = saturate((r - cs) / vgx_ramp_span(cs, P));
    float2 rd = r > 1e-5f ? u / r : float2(1.0f, 0.0f);
    float org = 0.55f + 0.9f * (0.5f + 0.5f * vgx_noise_ang(a, 1.6f, 1.2f * t, s)) * (0.4f + 0.6f * P.irregular);
    o.off = rd * 0.07f * sin(3.14159f * t);
    o.arc = (split != 0 ? 1.05f : 0.75f) * smoothstep(0.0f, 0.85f, t) * org * P.separation;
    // Here the weight of the arc smear against the direct image; the streak vector stays zero.
    o.streakW = saturate(0.85f * P.ghost);
    o.soft = 0.010f + 0.022f * t;
    o.slope = 0.4f;
    return o;
}

// A magnifying half lens below the split line, its cut edge bevelled.
VGX_INLINE Optic vgx_mode_split_diopter(float2 u, VGX_PARAMS P, Optic o)
{
    float es = P.edgeSoft;
    float below = 1.0f - smoothstep(P.split - es, P.split + es, u.y);
    o.cov = vgx_disk(length(u), 1.0f, es) * below;
    float mg = 1.0f + 0.11f * P.power;
    o.off = u * (1.0f - 1.0f / mg);
    o.off.y -= 0.05f * exp(-fabs(P.split - u.y) / 0.06f);
    o.soft = 0.034f * P.power;
    o.chromaMul = 0.35f;
    o.slope = 0.25f;
    return o;
}

// Two half lenses either side of a clear vertical gap, each magnifying about the axis point
// at its inner edge.
VGX_INLINE Optic vgx_mode_double_split(float2 u, VGX_PARAMS P, Optic o)
{
    float fe = P.feather;
    float es = P.edgeSoft;
    float g = 0.16f * P.opening + P.gap;
    float sd = u.x >= 0.0f ? 1.0f : -1.0f;
    o.covGlass = vgx_disk(length(u), 1.0f, es);
    o.cov = o.covGlass * smoothstep(g - fe, g + fe, fabs(u.x));
    o.region = sd > 0.0f ? 2 : 1;
    float mg = 1.0f + 0.11f * P.power;
    o.off = (u - float2(sd * g, 0.0f)) * (1.0f - 1.0f / mg);
    o.soft = 0.040f * P.power;
    o.chromaMul = 0.35f;
    o.slope = 0.2f;
    return o;
}

// ==== modes: creative glass ====

// Counts taken from the facet control become ints and moduli; far beyond any pixel
// density they change nothing visible, so they are capped before that conversion.
VGX_INLINE float vgx_facet_count(VGX_PARAMS P, float defN)
{
    return P.facets > 0.5f ? fmin(P.facets, 65536.0f) : defN;
}

// smoothstep from a clear outline e0 out to the rim e1, written out because GPU smoothstep
// is undefined for edge0 >= edge1. The upper edge never comes closer to e0 than a hair, so
// as the outline nears the rim the ramp narrows to an edge at the outline, and once the
// outline is at or past the rim it stays that edge: 0 up to e0, 1 a hair beyond. Reversing
// the ramp instead would flip it over the whole glass the moment the outline crossed the rim.
// Edges at least a hair apart give smoothstep's value.
VGX_INLINE float vgx_ramp(float e0, float e1, float x)
{
    float m = 1e-4f * (1.0f + fabs(e0));
    float d = fmax(e1, e0 + m) - e0;
    float t = saturate((x - e0) / d);
    return t * t * (3.0f - 2.0f * t);
}

// Mode 18, Split Prism: N sectors, each shifting the image outward along its middle.
VGX_INLINE Optic vgx_mode_split_prism(float2 u, VGX_PARAMS P, Optic o)
{
    float r = length(u);
    float a = atan2(u.y, u.x);
    float N = vgx_facet_count(P, 3.0f);
    float seg = 6.2831853f / N;
    float k = floor(a / seg);
    float phi = (k + 0.5f) * seg;
    float fr = a / seg - k;
    float side = fr > 0.5f ? 1.0f : -1.0f;
    float seamDist = (0.5f - fabs(fr - 0.5f)) * seg * r;
    float2 d0 = float2(cos(phi), sin(phi));
    float2 d1 = float2(cos(phi + side * seg), sin(phi + side * seg));
    int n = clamp(int(N), 1, 65536);
    int ki = int(k);
    o.region = 1 + ((ki % n) + n) % n;
    int Ni = clamp(int(N + 0.5f), 1, 65536);
    float jr = vgx_rand1(vgx_wrap_index(ki, -(Ni / 2), Ni), uint(P.seed)) - 0.5f;
    float mg = 0.30f * (1.0f + 0.3f * jr * P.irregular);
    o.off = d0 * mg;
    o.offB = d1 * mg;
    o.wB = 0.5f * (1.0f - smoothstep(0.0f, 0.6f * P.feather + 0.002f, seamDist));
    o.cov = vgx_disk(r, 1.0f, P.edgeSoft);
    o.chromaMul = 1.6f;
    o.soft = 0.002f;
    o.slope = 0.6f;
    return o;
}

// Mode 19, Distorted Lens: a squeeze toward the centre plus a noisy warp.
VGX_INLINE Optic vgx_mode_distorted_lens(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    float2 ua = float2(0.8f * u.x, u.y);
    float e = 0.01f;
    float base = vgx_fbm(ua * 1.1f, 3, s);
    float2 gn = float2(vgx_fbm((ua + float2(e, 0.0f)) * 1.1f, 3, s) - base,
                       vgx_fbm((ua + float2(0.0f, e)) * 1.1f, 3, s) - base) / e;
    o.off = -ua * (0.22f * (1.0f - 0.5f * r)) + gn * (0.022f * P.distortion);
    o.cov = vgx_disk(r, 1.0f, P.edgeSoft);
    o.soft = 0.004f + 0.008f * saturate(1.5f * fabs(base));
    o.chromaMul = 0.8f;
    o.slope = 0.2f * length(gn);
    return o;
}

// Mode 20, Crystal: cells that each shift the image, plus a larger ghost cell layer.
VGX_INLINE Optic vgx_mode_crystal(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    float dens = P.facets > 0.5f ? 0.5f * vgx_facet_count(P, 0.0f) : 2.6f;
    Vor v = vgx_voronoi(u * dens, s, 0.6f + 0.4f * P.irregular);
    float ra = vgx_rand1(v.id, s) * 6.2831853f;
    float rm = vgx_rand1(v.id, s + 3u);
    // The angles depend on the cell alone.
    float2 off = vgx_cos_sin_memo(ra) * (0.06f + 0.14f * rm);
    o.region = 1 + int(vgx_hash(uint(v.id)) % 997u);
    Vor vg = vgx_voronoi(u * (dens * 0.7f) + float2(13.1f, 7.7f), s + 19u, 0.9f);
    float rb = vgx_rand1(vg.id, s + 5u) * 6.2831853f;
    o.g2off = vgx_cos_sin_memo(rb) * 0.18f;
    o.g2W = 0.32f * P.ghost;
    o.g2soft = 0.002f;
    float border = (v.f2 - v.f1) / dens;
    o.off = off * (0.75f + 0.25f * smoothstep(0.0f, 0.5f * P.feather + 0.003f, border));
    o.edgeGlow = (1.0f - smoothstep(0.0f, 0.012f, border)) * 0.6f;
    o.cov = vgx_disk(r, 1.0f, P.edgeSoft);
    o.chromaMul = 1.5f;
    o.soft = 0.002f;
    o.slope = 0.6f;
    return o;
}

// Mode 21, Mirror Kaleidoscope: sectors mirror-folded into one half-sector.
VGX_INLINE Optic vgx_mode_mirror_kaleidoscope(float2 u, VGX_PARAMS P, Optic o)
{
    float r = length(u);
    float a = atan2(u.y, u.x);
    float fe = P.feather;
    float N = vgx_facet_count(P, 6.0f);
    float seg = 6.2831853f / N;
    float k = floor(a / seg);
    float af = a / seg - k;
    af = (af > 0.5f ? 1.0f - af : af) * seg;
    o.off = u - float2(cos(af), sin(af)) * r;
    float cs = 0.18f * P.opening;
    o.covGlass = vgx_disk(r, 1.0f, P.edgeSoft);
    o.cov = o.covGlass * smoothstep(cs - fe - 0.02f, cs + fe + 0.02f, r);
    int n = clamp(int(N), 1, 65536);
    o.region = 1 + ((int(k) % n) + n) % n;
    o.soft = 0.001f;
    o.slope = 0.5f;
    return o;
}

// Mode 22, Rainbow Prism: strong dispersion and a dispersed highlight flare.
VGX_INLINE Optic vgx_mode_rainbow_prism(float2 u, VGX_PARAMS P, Optic o)
{
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.off = float2(0.05f, 0.0f);
    o.chromaMul = 7.0f;
    o.g2off = float2(0.24f, 0.0f) * P.separation;
    o.g2W = 1.6f * P.ghost;
    o.g2soft = 0.006f;
    o.hiOnly = 1.0f;
    o.soft = 0.002f;
    o.slope = 0.3f;
    return o;
}

// Mode 23, Anamorphic Stretch: horizontal magnification in a band around the x axis.
VGX_INLINE Optic vgx_mode_anamorphic(float2 u, VGX_PARAMS P, Optic o)
{
    float bw = 0.55f * P.opening;
    // A band of zero width stretches nothing, also on the axis itself.
    float w = bw > 1e-6f ? 1.0f - smoothstep(0.0f, bw, fabs(u.y)) : 0.0f;
    w = w * w * (3.0f - 2.0f * w);
    float mg = 1.0f + 0.45f * w;
    o.off = float2(u.x * (1.0f - 1.0f / mg), -0.08f * u.y * w);
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.soft = 0.002f + 0.004f * w;
    o.slope = 0.2f;
    return o;
}

// Mode 24, Double Vision: a displaced second image over the unrefracted one.
VGX_INLINE Optic vgx_mode_double_vision(float2 u, VGX_PARAMS P, Optic o)
{
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.off = float2(0.0f, 0.0f);
    o.g2off = float2(0.13f, 0.05f) * P.separation + u * 0.05f;
    o.g2W = 0.42f * P.ghost;
    o.g2soft = 0.008f;
    o.chromaMul = 1.3f;
    o.soft = 0.0f;
    o.slope = 0.2f;
    return o;
}

// Mode 25, Fractured Glass: warped shards with glowing cracks.
VGX_INLINE Optic vgx_mode_fractured_glass(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    float dens = P.facets > 0.5f ? 0.5f * vgx_facet_count(P, 0.0f) : 3.2f;
    float2 w = float2(vgx_fbm(u * 1.7f, 2, s + 1u), vgx_fbm(u * 1.7f + 4.0f, 2, s + 2u))
               * (0.35f * (0.4f + P.irregular));
    Vor v = vgx_voronoi((u + w) * dens, s, 1.0f);
    float ra = vgx_rand1(v.id, s) * 6.2831853f;
    float rm = vgx_rand1(v.id, s + 3u);
    float2 cell = v.pt / dens - w;
    o.region = 1 + int(vgx_hash(uint(v.id) + 7u) % 997u);
    float2 off = float2(cos(ra), sin(ra)) * (0.02f + 0.05f * rm) + (u - cell) * ((rm - 0.5f) * 0.25f);
    float border = (v.f2 - v.f1) / dens;
    float crack = 1.0f - smoothstep(0.0f, 0.4f * P.feather + 0.006f, border);
    o.off = off + float2(cos(ra + 1.7f), sin(ra + 1.7f)) * (0.03f * crack);
    o.edgeGlow = crack;
    o.cov = vgx_disk(r, 1.0f, P.edgeSoft);
    o.chromaMul = 1.2f;
    o.soft = 0.0015f;
    o.slope = 0.4f + crack;
    return o;
}

// Height of the Liquid Glass surface at x and time t.
VGX_INLINE float vgx_liquid_height(float2 x, float t, uint s)
{
    return vgx_fbm(x + float2(0.11f * t, -0.07f * t), 3, s) + 0.35f * sin(2.1f * x.x + 0.7f * x.y + 0.9f * t);
}

// Mode 26, Liquid Glass: a flowing surface that moves with time.
VGX_INLINE Optic vgx_mode_liquid_glass(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float t = P.time;
    float e = 0.006f;
    float2 q = u * 1.6f;
    float h = vgx_liquid_height(q, t, s);
    float2 g = float2(vgx_liquid_height(q + float2(e, 0.0f), t, s) - h,
                      vgx_liquid_height(q + float2(0.0f, e), t, s) - h) / e;
    float gl = length(g);
    o.off = g * (0.028f * P.distortion);
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.soft = 0.002f + 0.004f * saturate(0.3f * gl);
    o.slope = 0.3f * gl;
    return o;
}

// Mode 27, Radial Prism: concentric rings outside a clear centre, each shifting more.
VGX_INLINE Optic vgx_mode_radial_prism(float2 u, VGX_PARAMS P, Optic o)
{
    float r = length(u);
    float fe = P.feather;
    float N = vgx_facet_count(P, 4.0f);
    float cs = 0.22f * P.opening;
    // An opening at or past the rim would leave rings of zero or negative width.
    float w = fmax(1.0f - cs, 1e-4f) / N;
    float rr = (r - cs) / w;
    float k = floor(rr);
    float fr = rr - k;
    float2 rd = r > 1e-5f ? u / r : float2(1.0f, 0.0f);
    float kk = clamp(k, 0.0f, N);
    // The twist index is the unclamped ring number, bounded only to stay a valid int
    // (the largest float below 2^31), so every ring int can hold keeps its own twist.
    int ki = int(clamp(k, -2147483520.0f, 2147483520.0f));
    float tw = 0.06f * (vgx_rand1(ki, uint(P.seed)) - 0.5f) * P.irregular;
    o.off = vgx_rot(rd, tw) * ((kk + 1.0f) * 0.11f);
    o.offB = vgx_rot(rd, -tw) * ((fmin(kk + 1.0f, N) + 1.0f) * 0.11f);
    o.wB = 0.5f * smoothstep(1.0f - 6.0f * fe - 0.08f, 1.0f, fr);
    o.covGlass = vgx_disk(r, 1.0f, P.edgeSoft);
    o.cov = o.covGlass * smoothstep(cs - fe, cs + fe, r);
    o.region = 1 + int(kk);
    o.soft = 0.002f;
    o.slope = 0.5f;
    return o;
}

// Mode 28, Dream Glass (also every id no other case takes): soft warp, faint double.
VGX_INLINE Optic vgx_mode_dream_glass(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    float c0 = 0.12f * P.opening;
    o.covGlass = vgx_disk(r, 1.0f, P.edgeSoft);
    o.cov = o.covGlass * smoothstep(c0, c0 + 0.35f + P.feather, r);
    o.off = float2(vgx_noise(u * 1.3f, s), vgx_noise(u * 1.3f + 9.0f, s)) * (0.02f * P.distortion);
    o.soft = 0.012f;
    o.g2off = float2(0.06f, 0.035f) * P.separation;
    o.g2W = 0.30f * P.ghost;
    o.g2soft = 0.02f;
    o.slope = 0.1f;
    return o;
}

// ==== modes: refraction, prisms, magnifier, light cover ====

// Light and diffusion filters cover the lens like a screw-in filter: the direct image
// stays in place and the light is redistributed later from the highlight pyramid.
VGX_INLINE Optic vgx_mode_light_cover(float2 u, VGX_PARAMS P, Optic o)
{
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.chromaMul = 0.0f;
    o.slope = 0.0f;
    return o;
}

// Mode 38, Magnifying Glass: magnification growing toward a strongly bending ground rim.
VGX_INLINE Optic vgx_mode_magnifier(float2 u, VGX_PARAMS P, Optic o)
{
    float r = length(u);
    o.cov = vgx_disk(r, 1.0f, P.edgeSoft);
    float mg = 1.0f + 0.22f * P.power;
    float rim = smoothstep(0.80f, 1.0f, r);
    o.off = u * ((1.0f - 1.0f / mg) * (1.0f + 0.30f * r * r) + 0.10f * rim * rim);
    o.chromaMul = 0.3f + 2.2f * r * r;
    o.soft = 0.002f + 0.010f * rim;
    o.slope = 0.15f + 0.7f * rim;
    o.edgeGlow = 0.35f * rim * rim;
    o.region = rim > 0.5f ? 2 : 1;
    return o;
}

// Mode 39, Tilted Glass: a rectangular plate at an angle, with a faint internal
// reflection and prism-like bending at its edges.
VGX_INLINE Optic vgx_mode_tilted_glass(float2 u, VGX_PARAMS P, Optic o)
{
    float2 hb = float2(0.80f, 0.55f);
    float2 tl = float2(0.35f + sin(P.tiltY), 0.12f + sin(P.tiltX));
    float ex = hb.x - fabs(u.x);
    float ey = hb.y - fabs(u.y);
    float bevel = 1.0f - smoothstep(0.0f, 0.06f, fmin(ex, ey));
    float2 en = ex < ey ? float2(sign(u.x), 0.0f) : float2(0.0f, sign(u.y));
    o.cov = vgx_box(u, hb, P.edgeSoft);
    o.off = tl * 0.22f + u * 0.08f + en * (0.07f * bevel);
    o.g2off = tl * (0.55f * P.separation);
    o.g2W = 0.28f * P.ghost;
    o.g2soft = 0.006f;
    o.edgeGlow = 0.5f * bevel;
    o.soft = 0.003f;
    o.slope = 0.3f + bevel;
    o.region = bevel > 0.5f ? 2 : 1;
    return o;
}

// Relative width of facet k of the Asymmetric Prism.
VGX_INLINE float vgx_asym_weight(int k, float asym, uint s)
{
    return 1.0f + 2.2f * asym * vgx_rand1(k, s + 13u);
}

// Mode 40, Asymmetric Prism: unequal facets meeting at an off-centre apex.
VGX_INLINE Optic vgx_mode_asym_prism(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float twoPi = 6.2831853f;
    float pi = 3.14159265f;
    int N = P.facets > 0.5f ? clamp(int(fmin(P.facets, 64.0f)), 2, 12) : 5;
    float asym = 0.35f + 0.65f * P.irregular;
    float2 ua = u - float2(vgx_rand1(3, s) - 0.5f, vgx_rand1(4, s) - 0.5f) * (0.6f * asym);
    float aa = atan2(ua.y, ua.x) + pi + 0.25f * vgx_fbm(ua * 1.5f, 2, s + 9u) * asym;
    aa = aa - floor(aa / twoPi) * twoPi;

    float tot = 0.0f;
    for (int k = 0; k < N; k++)
        tot += vgx_asym_weight(k, asym, s);
    // Facets follow one another counter-clockwise from angle 0 (direction (-1, 0) from the apex).
    int kf = -1;
    float a0 = 0.0f;
    float a1 = twoPi;
    float accA = 0.0f;
    float lastW = 0.0f;
    for (int k = 0; k < N; k++) {
        float wk = vgx_asym_weight(k, asym, s) / tot * twoPi;
        if (kf < 0 && aa < accA + wk) {
            kf = k;
            a0 = accA;
            a1 = accA + wk;
        }
        accA += wk;
        lastW = wk;
    }
    if (kf < 0) {  // rounding at the end of the circle
        kf = N - 1;
        a0 = accA - lastW;
        a1 = twoPi;
    }
    bool prev = aa - a0 < a1 - aa;
    int kn = prev ? (kf + N - 1) % N : (kf + 1) % N;
    float wn = vgx_asym_weight(kn, asym, s) / tot * twoPi;

    float mid = 0.5f * (a0 + a1) - pi;
    float midn = (prev ? a0 - 0.5f * wn : a1 + 0.5f * wn) - pi;
    float tk = (vgx_rand1(kf, s + 19u) - 0.5f) * 1.2f * asym;
    float tn = (vgx_rand1(kn, s + 19u) - 0.5f) * 1.2f * asym;
    o.off = float2(cos(mid + tk), sin(mid + tk)) * (0.16f + 0.20f * vgx_rand1(kf, s + 17u));
    o.offB = float2(cos(midn + tn), sin(midn + tn)) * (0.16f + 0.20f * vgx_rand1(kn, s + 17u));

    float dA = fmin(aa - a0, a1 - aa) * length(ua);
    o.wB = 0.5f * (1.0f - smoothstep(0.0f, 1.2f * P.feather + 0.004f, dA));
    o.edgeGlow = 0.4f * (1.0f - smoothstep(0.0f, 0.015f, dA));
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.region = 1 + kf;
    o.chromaMul = 1.5f;
    o.soft = 0.002f;
    o.slope = 0.6f;
    return o;
}

// Mode 42, Faceted Lens: a round lens ground into irregular planar facets.
VGX_INLINE Optic vgx_mode_faceted_lens(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float dens = P.facets > 0.5f ? 0.35f * vgx_facet_count(P, 0.0f) : 1.7f;
    float2 wv = float2(vgx_noise(u * 1.3f, s + 3u), vgx_noise(u * 1.3f + float2(5.0f, 5.0f), s + 4u))
                * (0.12f * P.irregular);
    float2 shift = float2(0.37f, 0.11f);
    Vor v = vgx_voronoi((u + wv) * dens + shift, s + 23u, 0.75f + 0.25f * P.irregular);
    float2 cc = (v.pt - shift) / dens;
    float ra = vgx_rand1(v.id, s + 31u) * 6.2831853f;
    float2 rnd = float2(cos(ra), sin(ra));
    float lc = length(cc);
    float2 radial = lc > 0.05f ? cc / lc : rnd;
    float2 n = normalize(radial * 0.75f + rnd * (0.25f + 0.5f * P.irregular));
    o.off = n * ((0.10f + 0.16f * vgx_rand1(v.id, s + 37u)) * smoothstep(0.0f, 0.35f, lc + 0.12f)) + u * 0.12f;
    float border = (v.f2 - v.f1) / dens;
    o.edgeGlow = 0.5f * (1.0f - smoothstep(0.0f, 0.02f, border));
    o.soft = 0.002f + 0.012f * (1.0f - smoothstep(0.0f, P.feather + 0.004f, border));
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.region = 1 + int(vgx_hash(uint(v.id) + 3u) % 997u);
    o.chromaMul = 1.2f;
    o.slope = 0.5f;
    return o;
}

// Mode 43, Organic Surround: uneven peripheral glass around a free-form clear centre.
VGX_INLINE Optic vgx_mode_organic_surround(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float fe = P.feather;
    float2 uc = u - float2(vgx_rand1(5, s) - 0.5f, vgx_rand1(6, s) - 0.5f) * (0.24f * P.irregular);
    float rc = length(uc);
    float2 rd = rc > 1e-4f ? uc / rc : float2(1.0f, 0.0f);
    float clearR = 0.34f * P.opening * (1.0f + 0.35f * vgx_fbm(rd * 1.2f, 3, s + 7u) * (0.4f + P.irregular));
    float body = smoothstep(clearR - 2.0f * fe, clearR + 2.0f * fe + 0.04f, rc);
    float e = 0.01f;
    float h0 = vgx_fbm(u * 1.4f, 3, s + 11u);
    float2 g = float2(vgx_fbm((u + float2(e, 0.0f)) * 1.4f, 3, s + 11u) - h0,
                      vgx_fbm((u + float2(0.0f, e)) * 1.4f, 3, s + 11u) - h0) / e;
    float thick = 0.5f + 0.5f * h0;
    // The clear outline may reach the rim at large openings.
    float ramp = vgx_ramp(clearR, 1.0f, rc);
    o.off = (rd * (0.10f * ramp) + g * (0.05f * P.distortion)) * (0.6f + 0.8f * thick);
    o.covGlass = vgx_disk(length(u), 1.0f, P.edgeSoft);
    o.cov = o.covGlass * body;
    o.soft = 0.004f + 0.020f * thick * ramp;
    o.chromaMul = 0.8f;
    o.slope = 0.2f + 0.3f * length(g);
    o.region = body > 0.5f ? 1 : 0;
    return o;
}

// Mode 44, Stretch Glass: a curved plate stretching one side and compressing the other.
VGX_INLINE Optic vgx_mode_stretch_glass(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float2 ub = (u - float2(0.15f, 0.0f)) * float2(0.85f, 1.15f);
    float rb = length(ub) * (1.0f + 0.12f * vgx_noise_ang(atan2(ub.y, ub.x), 1.2f, 0.7f, s) * (0.3f + P.irregular));
    o.cov = vgx_disk(rb, 1.0f, P.edgeSoft);
    float band = exp(-2.2f * u.y * u.y);
    float k = 0.55f * P.distortion;
    // A negative distortion must not drive the compression through a pole.
    float sx = mix(1.0f + 0.6f * k * band, 1.0f / fmax(1.0f + k * band, 1e-3f), smoothstep(-0.15f, 0.15f, u.x));
    o.off = u - float2(u.x * sx, u.y - 0.18f * k * u.x * u.x * band);
    o.chromaMul = 0.6f;
    o.soft = 0.002f + 0.010f * band * k;
    o.slope = 0.3f;
    o.region = u.x > 0.0f ? 2 : 1;
    return o;
}

// Mode 45, Mirror Glass: above the line y = split the frame is reflected about it.
VGX_INLINE Optic vgx_mode_mirror_glass(float2 u, VGX_PARAMS P, Optic o)
{
    float fe = P.feather;
    o.cov = vgx_disk(length(u), 1.0f, P.edgeSoft);
    float dl = u.y - P.split;
    float mir = smoothstep(-fe, fe, dl);
    o.off = u * 0.03f;
    o.g2off = u - float2(u.x + (P.separation - 1.0f) * 0.5f, P.split - dl);
    o.g2W = 0.85f * mir * P.ghost;
    o.g2soft = 0.003f + 0.020f * saturate(fabs(dl));
    o.edgeGlow = 0.6f * (1.0f - smoothstep(0.0f, 0.02f, fabs(dl)));
    o.soft = 0.002f;
    o.chromaMul = 0.4f;
    o.slope = 0.3f + 0.6f * mir;
    o.region = mir > 0.5f ? 2 : 1;
    return o;
}

// Mode 46, Swirl: the image turns about the centre, more toward the edge.
VGX_INLINE Optic vgx_mode_swirl(float2 u, VGX_PARAMS P, Optic o)
{
    uint s = uint(P.seed) * 7u + 11u;
    float r = length(u);
    float a = atan2(u.y, u.x);
    float fe = P.feather;
    float cs = 0.30f * P.opening;
    // The clear centre may reach the rim at large openings.
    float t = vgx_ramp(cs, 1.0f, r);
    float th = P.twist * 0.9f * t * t * (0.8f + 0.4f * vgx_noise_ang(a, 0.8f, 1.5f * r, s) * P.irregular);
    o.off = u - vgx_rot(u, -th);
    o.covGlass = vgx_disk(r, 1.0f, P.edgeSoft);
    o.cov = o.covGlass * smoothstep(cs - fe - 0.05f, cs + fe + 0.05f, r);
    o.soft = 0.002f + 0.025f * t;
    o.chromaMul = 0.5f;
    o.slope = 0.2f;
    o.region = t > 0.5f ? 2 : 1;
    return o;
}

// ==== mode dispatch ====

// The optics of the selected filter mode at the glass-local point u: the first matching case
// wins. Modes 29 and up exist only in the ext build; without it they fall to Dream Glass.
VGX_INLINE Optic vgx_eval_mode(float2 u, VGX_PARAMS P, int ext)
{
    Optic o = vgx_optic();
    int m = P.mode;
    if (m == VGX_KALEIDOSCOPE) return vgx_mode_kaleidoscope(u, P, o);
    if (m == VGX_SPLIT_KALEIDOSCOPE) return vgx_mode_split_kaleidoscope(u, P, o);
    if (m == VGX_LINEAR_CIRCULAR || m == VGX_LINEAR_RECT) return vgx_mode_linear_prism(u, P, o, m == VGX_LINEAR_RECT ? 1 : 0);
    if (m == VGX_GHOST_SUBTLE || m == VGX_GHOST_FULL) return vgx_mode_ghost(u, P, o, m == VGX_GHOST_FULL ? 1.0f : 0.0f);
    if (m == VGX_PHANTOM_HALF || m == VGX_PHANTOM_FULL) return vgx_mode_phantom(u, P, o, m == VGX_PHANTOM_FULL ? 1.0f : 0.0f);
    if (m == VGX_SPECTRE) return vgx_mode_spectre(u, P, o);
    if (m == VGX_SPLIT_PHANTOM) return vgx_mode_split_phantom(u, P, o);
    if (m >= VGX_RIPPLE_CORE && m <= VGX_SPLIT_RIPPLE_WAVE) return vgx_mode_ripple(u, P, o, m);
    if (m == VGX_HALO || m == VGX_SPLIT_HALO) return vgx_mode_halo(u, P, o, m == VGX_SPLIT_HALO ? 1 : 0);
    if (m == VGX_SPLIT_DIOPTER) return vgx_mode_split_diopter(u, P, o);
    if (m == VGX_DOUBLE_SPLIT) return vgx_mode_double_split(u, P, o);
    if (m == VGX_SPLIT_PRISM) return vgx_mode_split_prism(u, P, o);
    if (m == VGX_DISTORTED_LENS) return vgx_mode_distorted_lens(u, P, o);
    if (m == VGX_CRYSTAL) return vgx_mode_crystal(u, P, o);
    if (m == VGX_MIRROR_KALEIDOSCOPE) return vgx_mode_mirror_kaleidoscope(u, P, o);
    if (m == VGX_RAINBOW_PRISM) return vgx_mode_rainbow_prism(u, P, o);
    if (m == VGX_ANAMORPHIC) return vgx_mode_anamorphic(u, P, o);
    if (m == VGX_DOUBLE_VISION) return vgx_mode_double_vision(u, P, o);
    if (m == VGX_FRACTURED_GLASS) return vgx_mode_fractured_glass(u, P, o);
    if (m == VGX_LIQUID_GLASS) return vgx_mode_liquid_glass(u, P, o);
    if (m == VGX_RADIAL_PRISM) return vgx_mode_radial_prism(u, P, o);
    if (ext != 0) {
        if ((m >= VGX_STREAK_NEUTRAL && m <= VGX_RIBBON_AMBER) || m == VGX_DIFFRACTION || m >= VGX_DIFFUSION_CLEAR)
            return vgx_mode_light_cover(u, P, o);
        if (m == VGX_MAGNIFIER) return vgx_mode_magnifier(u, P, o);
        if (m == VGX_TILTED_GLASS) return vgx_mode_tilted_glass(u, P, o);
        if (m == VGX_ASYM_PRISM) return vgx_mode_asym_prism(u, P, o);
        if (m == VGX_FACETED_LENS) return vgx_mode_faceted_lens(u, P, o);
        if (m == VGX_ORGANIC_SURROUND) return vgx_mode_organic_surround(u, P, o);
        if (m == VGX_STRETCH_GLASS) return vgx_mode_stretch_glass(u, P, o);
        if (m == VGX_MIRROR_GLASS) return vgx_mode_mirror_glass(u, P, o);
        if (m == VGX_SWIRL) return vgx_mode_swirl(u, P, o);
    }
    // Dream Glass serves mode 28 and every id no case above matches.
    return vgx_mode_dream_glass(u, P, o);
}

// ==== source sampling and edge modes ====

// Source pixel at integer (x, y), clamped into the source rectangle and premultiplied. An empty
// source rectangle has nothing to clamp into, so it reads transparent black instead of memory
// outside the array.
VGX_INLINE float4 vgx_fetch(int x, int y, VGX_PARAMS P, VGX_DEVICE float* src)
{
    if (P.srcW < 1 || P.srcH < 1)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    int cx = clamp(x, P.srcX1, P.srcX1 + P.srcW - 1);
    int cy = clamp(y, P.srcY1, P.srcY1 + P.srcH - 1);
    int i = (cy - P.srcY1) * P.srcRow + (cx - P.srcX1) * 4;
    float4 c = float4(src[i], src[i + 1], src[i + 2], src[i + 3]);
    if (P.straightAlpha != 0)
        c = float4(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
    return c;
}

// A frame coordinate folded by the edge mode; n is the frame width or height in pixels.
VGX_INLINE float vgx_edge(float v, float n, int mode)
{
    if (mode == VGX_EDGE_MIRROR) {
        float m = v / (2.0f * n);
        m = (m - floor(m)) * (2.0f * n);
        return m < n ? m : 2.0f * n - m;
    }
    if (mode == VGX_EDGE_REPEAT) {
        float m = v / n;
        return (m - floor(m)) * n;
    }
    return fmin(fmax(v, 0.0f), n);
}

// Texel of img whose first float is at i, premultiplied when straight is set; transparent
// black, read from nowhere, when read is 0.
VGX_INLINE float4 vgx_texel(VGX_DEVICE float* img, int i, int read, int straight)
{
    if (read == 0)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 c = float4(img[i], img[i + 1], img[i + 2], img[i + 3]);
    if (straight != 0)
        c = float4(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
    return c;
}

// Bilinear blend of four texels of img, given by the index of their first float, at the
// fraction (tx, ty) between them. Texel j (00, 10, 01, 11) is read when bit j of keep is set.
VGX_INLINE float4 vgx_blend4_texels(VGX_DEVICE float* img, int i00, int i10, int i01, int i11, int keep, float tx,
                                    float ty, int straight)
{
    float4 c00 = vgx_texel(img, i00, keep & 1, straight);
    float4 c10 = vgx_texel(img, i10, keep & 2, straight);
    float4 c01 = vgx_texel(img, i01, keep & 4, straight);
    float4 c11 = vgx_texel(img, i11, keep & 8, straight);
    return mix(mix(c00, c10, tx), mix(c01, c11, tx), ty);
}

// The blend every path uses. The CPU renderer (VGX_HOST_BATCH) takes the vector form of
// vgx_vec.h, which gives the same bits; the engine's tests hold it to this text's form.
VGX_INLINE float4 vgx_blend4(VGX_DEVICE float* img, int i00, int i10, int i01, int i11, int keep, float tx, float ty,
                             int straight)
{
#if defined(VGX_HOST_BATCH)
    return vgx_host_blend4(img, i00, i10, i01, i11, keep, tx, ty, straight);
#else
    return vgx_blend4_texels(img, i00, i10, i01, i11, keep, tx, ty, straight);
#endif
}

// The source pixels a bilinear read at the frame-unit point p blends: the ones vgx_fetch reads,
// clamped into the source rectangle; none beyond the frame with the transparent edge, none
// from an empty rectangle. Written without early returns so that a batch of points can be
// worked out side by side; edgeMode is the block's, passed apart so that a caller may fix it.
VGX_INLINE Texels vgx_sample_texels_at(float2 p, VGX_PARAMS P, int edgeMode)
{
    float x = P.frameW * 0.5f + p.x * P.frameH;
    float y = P.frameH * 0.5f + p.y * P.frameH;
    int beyond = (x < 0.0f ? 1 : 0) | (y < 0.0f ? 1 : 0) | (x > P.frameW ? 1 : 0) | (y > P.frameH ? 1 : 0);
    int outside = edgeMode == VGX_EDGE_TRANSPARENT ? beyond : 0;
    x = vgx_edge(x, P.frameW, edgeMode) - 0.5f + P.frameX1;
    y = vgx_edge(y, P.frameH, edgeMode) - 0.5f + P.frameY1;
    // The fetch clamps to the source rectangle anyway; holding the position one pixel around it
    // changes no colour and keeps the integer conversion defined for any position.
    x = fmin(fmax(x, float(P.srcX1) - 1.0f), float(P.srcX1 + P.srcW));
    y = fmin(fmax(y, float(P.srcY1) - 1.0f), float(P.srcY1 + P.srcH));
    float fx = floor(x);
    float fy = floor(y);
    int ix = int(fx);
    int iy = int(fy);
    int lastX = P.srcX1 + P.srcW - 1;
    int lastY = P.srcY1 + P.srcH - 1;
    int k0 = (clamp(ix, P.srcX1, lastX) - P.srcX1) * 4;
    int k1 = (clamp(ix + 1, P.srcX1, lastX) - P.srcX1) * 4;
    int r0 = (clamp(iy, P.srcY1, lastY) - P.srcY1) * P.srcRow;
    int r1 = (clamp(iy + 1, P.srcY1, lastY) - P.srcY1) * P.srcRow;
    Texels t;
    t.i00 = r0 + k0;
    t.i10 = r0 + k1;
    t.i01 = r1 + k0;
    t.i11 = r1 + k1;
    int none = outside | (P.srcW < 1 ? 1 : 0) | (P.srcH < 1 ? 1 : 0);
    t.keep = 15 - 15 * none;
    t.tx = x - fx;
    t.ty = y - fy;
    return t;
}

VGX_INLINE Texels vgx_sample_texels(float2 p, VGX_PARAMS P)
{
    return vgx_sample_texels_at(p, P, P.edgeMode);
}

// Bilinear, premultiplied source colour at the frame-unit point p.
VGX_INLINE float4 vgx_sample(float2 p, VGX_PARAMS P, VGX_DEVICE float* src)
{
    Texels t = vgx_sample_texels(p, P);
    return vgx_blend4(src, t.i00, t.i10, t.i01, t.i11, t.keep, t.tx, t.ty, P.straightAlpha);
}


// ==== spectral curves ====

// Relative refraction at spectral position t (0 = 400 nm, 1 = 700 nm): 1 at 550 nm, Cauchy-like.
VGX_INLINE float vgx_dispersion(float t, float chroma)
{
    float r = 550.0f / (400.0f + 300.0f * t);
    return 1.0f + chroma * (r * r - 1.0f) / 0.89f;
}

// Smooth red, green and blue sensitivities at spectral position t (red has a small violet lobe).
VGX_INLINE float3 vgx_spectrum(float t)
{
    float lam = 400.0f + 300.0f * t;
    float r0 = (lam - 605.0f) / 48.0f;
    float r1 = (lam - 425.0f) / 22.0f;
    float g0 = (lam - 545.0f) / 42.0f;
    float b0 = (lam - 455.0f) / 32.0f;
    return float3(exp(-0.5f * r0 * r0) + 0.18f * exp(-0.5f * r1 * r1),
                  exp(-0.5f * g0 * g0),
                  exp(-0.5f * b0 * b0));
}


// ==== gathers ====

// Direction of tap i of a golden-angle disc.
VGX_INLINE float2 vgx_tap_dir_at(int i)
{
    float angle = float(i) * 2.39996323f;
    return float2(cos(angle), sin(angle));
}

#if defined(VGX_HOST_TABLES)
// The first directions once per process, from the same cos and sin, so a tap looks its
// direction up instead of computing a sine and a cosine again for every pixel.
// Filled before main, so a look-up needs no first-use check in the tap loops.
#define VGX_TAP_DIRS 128
struct VgxTapDirs {
    float2 dir[VGX_TAP_DIRS];
    VgxTapDirs()
    {
        for (int i = 0; i < VGX_TAP_DIRS; i++)
            dir[i] = vgx_tap_dir_at(i);
    }
};
inline const VgxTapDirs vgx_tap_dirs;

VGX_INLINE float2 vgx_tap_dir(int i)
{
    return i >= 0 && i < VGX_TAP_DIRS ? vgx_tap_dirs.dir[i] : vgx_tap_dir_at(i);
}
#else
VGX_INLINE float2 vgx_tap_dir(int i)
{
    return vgx_tap_dir_at(i);
}
#endif

// A glass-local offset taken to frame units: magnification, the shift of a tilted plate,
// refraction strength, the glass rotation and its radius R.
VGX_INLINE float2 vgx_to_frame(float2 offL, float2 u, VGX_PARAMS P, float R)
{
    float2 tiltDev = float2(sin(P.tiltY), sin(P.tiltX)) * 0.10f;
    return vgx_rot((offL + u * (1.0f - 1.0f / P.magnify) + tiltDev) * P.strength, P.rot) * R;
}

VGX_INLINE Acc vgx_acc()
{
    Acc c;
    c.rgb = float3(0.0f, 0.0f, 0.0f);
    c.w = float3(0.0f, 0.0f, 0.0f);
    c.a = 0.0f;
    c.aw = 0.0f;
    return c;
}

// Colour channels carry their own spectral weights w3, alpha only the tap weight w.
VGX_INLINE Acc vgx_add(Acc c, float4 s, float3 w3, float w)
{
    c.rgb = c.rgb + float3(s.x * w3.x, s.y * w3.y, s.z * w3.z) * w;
    c.w = c.w + w3 * w;
    c.a = c.a + s.w * w;
    c.aw = c.aw + w;
    return c;
}

VGX_INLINE float4 vgx_res(Acc c)
{
    return float4(c.rgb.x / fmax(c.w.x, 1e-8f), c.rgb.y / fmax(c.w.y, 1e-8f),
                  c.rgb.z / fmax(c.w.z, 1e-8f), c.a / fmax(c.aw, 1e-8f));
}

// Wavelengths a gather spreads its taps over: the block's spectral samples when it disperses,
// else one. Held inside the tables of the block so that no count can index past them.
VGX_INLINE int vgx_spectral_count(float chroma, VGX_PARAMS P)
{
    return chroma > 0.0f ? clamp(P.spectral, 1, 8) : 1;
}

// How far tap k's spectral sample stretches the offset, and its RGB weights. k lies in
// 0 .. S - 1, inside the tables.
VGX_INLINE float vgx_tap_stretch(int k, int S, float chroma, VGX_PARAMS P)
{
    float f = 1.0f + chroma * P.specK[k];
    return S > 1 ? f : 1.0f;
}

VGX_INLINE float3 vgx_tap_colour(int k, int S, VGX_PARAMS P)
{
    if (S > 1)
        return float3(P.specW[3 * k], P.specW[3 * k + 1], P.specW[3 * k + 2]);
    return float3(1.0f, 1.0f, 1.0f);
}

// Where along the ghost streak tap i of a gather lies (0 without a streak), and its weight.
VGX_INLINE float vgx_streak_at(int i, int taps, int hasStreak, float dither)
{
    float sp = fract(float(i) * 0.6180339887f + 0.31f + dither / float(taps));
    return hasStreak != 0 ? sp : 0.0f;
}

VGX_INLINE float vgx_streak_weight(float sp, int hasStreak)
{
    float w = 0.35f + 1.3f * sp * sp;
    return hasStreak != 0 ? w : 1.0f;
}

// The frame-unit point tap i of a gather reads: the offset and the streak stretched by the
// tap's spectral sample (f), plus its place on the blur disc (dir is vgx_tap_dir(i)).
VGX_INLINE float2 vgx_gather_point(int i, int taps, float f, float sp, float2 dir, float2 p, float2 off,
                                   float2 streak, float blur)
{
    float rr = blur * sqrt((float(i) + 0.5f) / float(taps));
    return p - ((off + streak * sp) * f + dir * rr);
}

// Where tap i of a footprint gather lies in the footprint, in units of its size.
VGX_INLINE float2 vgx_footprint_spot(int i, int taps)
{
    float fi = (float(i) + 0.5f) / float(taps);
    float sx = fi * 2.0f - 1.0f;
    float sy = fract(fi * 0.6180339887f * float(taps)) * 2.0f - 1.0f;
    return float2(sx, 0.35f * sy);
}

// The point a footprint tap at spot j reads: the relief's slope g there, refracted and
// stretched by the tap's spectral sample (f), plus the blur.
VGX_INLINE float2 vgx_footprint_point(float2 g, float2 j, float f, float2 p, float2 u, float blur, VGX_PARAMS P, float R)
{
    return p - (vgx_to_frame(g * 0.085f * P.distortion, u, P, R) * f + j * blur);
}

#if defined(VGX_HOST_BATCH)
// The CPU renderer takes the taps of a gather eight at a time: the points and texels of a
// batch are worked out lane by lane in loops the compiler runs side by side, from the same
// functions the one-tap loop calls, then blended and summed one by one in tap order, so the
// sum is the one the one-tap loop forms, bit for bit.
#define VGX_BATCH 8

struct VgxTapBatch {
    int k[VGX_BATCH];    // spectral sample of each tap
    float qx[VGX_BATCH]; // frame-unit point of each tap
    float qy[VGX_BATCH];
    float w[VGX_BATCH];  // tap weight
};

// Whether a gather of this many taps may go in batches: every direction its padded last
// batch looks up must be in the table, where the compiler can read it side by side.
VGX_INLINE int vgx_batches_fit(int taps)
{
    return taps <= VGX_TAP_DIRS - VGX_BATCH ? 1 : 0;
}

// Spectral samples of taps i0 .. i0 + VGX_BATCH - 1 (each i % S), counted on from one
// remainder and kept apart from the lanes' arithmetic.
VGX_INLINE void vgx_batch_spectra(VgxTapBatch& b, int i0, int S)
{
    int k = i0 % S;
    for (int j = 0; j < VGX_BATCH; j++) {
        b.k[j] = k;
        k = k + 1 < S ? k + 1 : 0;
    }
}

// The texels of every tap of a batch.
struct VgxBatchTexels {
    int i00[VGX_BATCH];
    int i10[VGX_BATCH];
    int i01[VGX_BATCH];
    int i11[VGX_BATCH];
    int keep[VGX_BATCH];
    float tx[VGX_BATCH];
    float ty[VGX_BATCH];
};

VGX_INLINE void vgx_batch_texels(VgxBatchTexels& t, const VgxTapBatch& b, VGX_PARAMS P, int edgeMode)
{
    for (int j = 0; j < VGX_BATCH; j++) {
        Texels one = vgx_sample_texels_at(float2(b.qx[j], b.qy[j]), P, edgeMode);
        t.i00[j] = one.i00;
        t.i10[j] = one.i10;
        t.i01[j] = one.i01;
        t.i11[j] = one.i11;
        t.keep[j] = one.keep;
        t.tx[j] = one.tx;
        t.ty[j] = one.ty;
    }
}

// The points and weights of taps i0 .. i0 + VGX_BATCH - 1 of vgx_gather; stretch holds
// vgx_tap_stretch of every spectral sample.
VGX_INLINE void vgx_batch_points(VgxTapBatch& b, int i0, int taps, int hasStreak, float dither, const float* stretch,
                                 float2 p, float2 off, float2 streak, float blur)
{
    for (int j = 0; j < VGX_BATCH; j++) {
        float sp = vgx_streak_at(i0 + j, taps, hasStreak, dither);
        float2 q = vgx_gather_point(i0 + j, taps, stretch[b.k[j]], sp, vgx_tap_dirs.dir[i0 + j], p, off, streak, blur);
        b.qx[j] = q.x;
        b.qy[j] = q.y;
        b.w[j] = vgx_streak_weight(sp, hasStreak);
    }
}

// The weights vgx_add gives each spectral sample, colour and alpha in one vector (alpha's is
// 1), looked up by tap rather than built from the block at every tap.
struct VgxBatchTints {
    vgx_lanes w[VGX_BATCH];
};

VGX_INLINE VgxBatchTints vgx_batch_tints(int S, VGX_PARAMS P)
{
    VgxBatchTints t;
    for (int k = 0; k < S; k++) {
        float3 w3 = vgx_tap_colour(k, S, P);
        const vgx_lanes w4 = {w3.x, w3.y, w3.z, 1.0f};
        t.w[k] = w4;
    }
    return t;
}

// Adds the first n taps of a batch to acc, in order; tint holds vgx_batch_tints of the gather.
VGX_INLINE Acc vgx_add_batch(Acc acc, const VgxTapBatch& b, int n, const VgxBatchTints& tint, VGX_PARAMS P,
                             VGX_DEVICE float* src)
{
    VgxBatchTexels t;
    // One loop per edge mode, each with its mode fixed, so that no lane branches on it.
    if (P.edgeMode == VGX_EDGE_CLAMP)
        vgx_batch_texels(t, b, P, VGX_EDGE_CLAMP);
    else if (P.edgeMode == VGX_EDGE_MIRROR)
        vgx_batch_texels(t, b, P, VGX_EDGE_MIRROR);
    else if (P.edgeMode == VGX_EDGE_REPEAT)
        vgx_batch_texels(t, b, P, VGX_EDGE_REPEAT);
    else
        vgx_batch_texels(t, b, P, P.edgeMode);
    // vgx_add four channels at a time: colour and alpha in one vector, their weights in another.
    // Alpha's weight is 1 in the vector of spectral weights, and x * 1 is x, so every lane
    // forms the very sum vgx_add forms for its channel.
    vgx_lanes sum = {acc.rgb.x, acc.rgb.y, acc.rgb.z, acc.a};
    vgx_lanes weights = {acc.w.x, acc.w.y, acc.w.z, acc.aw};
    n = n < VGX_BATCH ? n : VGX_BATCH;
    for (int j = 0; j < n; j++) {
        vgx_lanes c = vgx_host_blend4_lanes(src, t.i00[j], t.i10[j], t.i01[j], t.i11[j], t.keep[j], t.tx[j], t.ty[j],
                                            P.straightAlpha);
        const vgx_lanes w4 = tint.w[b.k[j]];
        sum = sum + c * w4 * b.w[j];
        weights = weights + w4 * b.w[j];
    }
    acc.rgb = float3(sum[0], sum[1], sum[2]);
    acc.a = sum[3];
    acc.w = float3(weights[0], weights[1], weights[2]);
    acc.aw = weights[3];
    return acc;
}
#endif

// Spectral samples x blur disc x optional ghost streak. Dispersion scales the whole offset,
// streak included, but not the blur disc.
VGX_INLINE float4 vgx_gather(float2 p, float2 off, float2 streak, float blur, float chroma, int taps,
                             VGX_PARAMS P, VGX_DEVICE float* src, float dither)
{
    int S = vgx_spectral_count(chroma, P);
    int hasStreak = (streak.x != 0.0f || streak.y != 0.0f) ? 1 : 0;
    // A streak is a continuous smear: dense taps, with the fixed per-pixel dither turning what
    // stepping remains into fine grain that holds still from frame to frame.
    if (hasStreak != 0)
        taps = taps * 3;
    Acc acc = vgx_acc();
#if defined(VGX_HOST_BATCH)
    if (vgx_batches_fit(taps) != 0) {
        // How far each spectral sample stretches the offset, looked up by tap.
        float stretch[VGX_BATCH];
        for (int k = 0; k < VGX_BATCH; k++)
            stretch[k] = vgx_tap_stretch(k, S, chroma, P);
        const VgxBatchTints tint = vgx_batch_tints(S, P);
        VgxTapBatch b;
        for (int i0 = 0; i0 < taps; i0 += VGX_BATCH) {
            vgx_batch_spectra(b, i0, S);
            // With the streak fixed in each loop, a gather without one skips its per-tap terms.
            if (hasStreak != 0)
                vgx_batch_points(b, i0, taps, 1, dither, stretch, p, off, streak, blur);
            else
                vgx_batch_points(b, i0, taps, 0, dither, stretch, p, off, streak, blur);
            acc = vgx_add_batch(acc, b, taps - i0, tint, P, src);
        }
        return vgx_res(acc);
    }
#endif
    for (int i = 0; i < taps; i++) {
        int k = i % S;
        float sp = vgx_streak_at(i, taps, hasStreak, dither);
        float2 q = vgx_gather_point(i, taps, vgx_tap_stretch(k, S, chroma, P), sp, vgx_tap_dir(i), p, off, streak,
                                    blur);
        acc = vgx_add(acc, vgx_sample(q, P, src), vgx_tap_colour(k, S, P), vgx_streak_weight(sp, hasStreak));
    }
    return vgx_res(acc);
}

// Defocused textured glass: every image point integrates light through a patch of the ripple
// relief, each part refracting on its own, which gives the fluid multi-image smear of real
// ripple glass. rl is the relief linearised around u (the mode's own), so each tap costs two
// cosines.
VGX_INLINE float4 vgx_gather_footprint(float2 p, float2 u, Ripple rl, float fp, float blur, float chroma, int taps,
                                       VGX_PARAMS P, VGX_DEVICE float* src, float R, float dither)
{
    // Blur at least about the spacing of neighbouring displaced copies, so they merge.
    float bridge = 2.0f * 0.085f * P.distortion * rl.amp * 1.3f * P.strength * R / float(taps);
    blur = fmax(blur, 0.8f * bridge);
    (void)dither; // the taps are stratified across the ridges and need no dither
    int S = vgx_spectral_count(chroma, P);
    Acc acc = vgx_acc();
#if defined(VGX_HOST_BATCH)
    {
        const VgxBatchTints tint = vgx_batch_tints(S, P);
        VgxTapBatch b;
        for (int i0 = 0; i0 < taps; i0 += VGX_BATCH) {
            vgx_batch_spectra(b, i0, S);
            // The cosines are library calls, one lane at a time (and none for lanes past the
            // last tap); what comes before and after them runs side by side.
            float sx[VGX_BATCH], sy[VGX_BATCH], phase[VGX_BATCH], c1[VGX_BATCH], c2[VGX_BATCH];
            for (int j = 0; j < VGX_BATCH; j++) {
                float2 spot = vgx_footprint_spot(i0 + j, taps);
                sx[j] = spot.x;
                sy[j] = spot.y;
                phase[j] = vgx_ripple_phase(rl, u + spot * fp);
                c1[j] = 1.0f;
                c2[j] = 1.0f;
            }
            int n = taps - i0 < VGX_BATCH ? taps - i0 : VGX_BATCH;
            for (int j = 0; j < n; j++) {
                c1[j] = cos(phase[j]);
                c2[j] = cos(1.9f * phase[j] + rl.ph);
            }
            for (int j = 0; j < VGX_BATCH; j++) {
                float2 g = vgx_ripple_grad_of(rl, c1[j], c2[j]);
                float2 q = vgx_footprint_point(g, float2(sx[j], sy[j]), vgx_tap_stretch(b.k[j], S, chroma, P), p, u,
                                               blur, P, R);
                b.qx[j] = q.x;
                b.qy[j] = q.y;
                b.w[j] = 1.0f;
            }
            acc = vgx_add_batch(acc, b, taps - i0, tint, P, src);
        }
        return vgx_res(acc);
    }
#endif
    for (int i = 0; i < taps; i++) {
        int k = i % S;
        float2 j = vgx_footprint_spot(i, taps);
        float2 g = vgx_ripple_grad_at(rl, u + j * fp);
        float2 q = vgx_footprint_point(g, j, vgx_tap_stretch(k, S, chroma, P), p, u, blur, P, R);
        acc = vgx_add(acc, vgx_sample(q, P, src), vgx_tap_colour(k, S, P), 1.0f);
    }
    return vgx_res(acc);
}

// Ring-shaped glass: taps swept around the glass centre c over arc radians; the swept copy
// brightens toward its tail.
VGX_INLINE float4 vgx_gather_arc(float2 p, float2 c, float2 off, float arc, float blur, float chroma, int taps,
                                 VGX_PARAMS P, VGX_DEVICE float* src, float dither)
{
    int S = vgx_spectral_count(chroma, P);
    float2 d = p - c;
    blur = fmax(blur, arc * length(d) * 0.8f / float(taps));
    dither = 0.5f;
    Acc acc = vgx_acc();
    for (int i = 0; i < taps; i++) {
        int k = i % S;
        float f = 1.0f;
        float3 w3 = float3(1.0f, 1.0f, 1.0f);
        if (S > 1) {
            f = 1.0f + chroma * P.specK[k];
            w3 = float3(P.specW[3 * k], P.specW[3 * k + 1], P.specW[3 * k + 2]);
        }
        float sp = fract(float(i) * 0.6180339887f + 0.31f + dither / float(taps));
        float th = arc * sp * f;
        float rr = blur * sqrt((float(i) + 0.5f) / float(taps));
        float2 q = c + vgx_rot(d, -th) - off * f + vgx_tap_dir(i) * rr;
        acc = vgx_add(acc, vgx_sample(q, P, src), w3, 0.6f + 0.8f * sp);
    }
    return vgx_res(acc);
}


// ==== luma and frame units ====

// Rec. 709 luma; alpha ignored.
VGX_INLINE float vgx_luma(float4 c)
{
    return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
}


// ==== highlight pyramid reads ====

VGX_INLINE float vgx_lum3(float3 c)
{
    return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
}

// Highlight energy of c above the threshold T: a soft knee that maps display white to 0.8
// whatever T is, plus a logarithmic term so HDR lights stay brighter without washing out.
VGX_INLINE float3 vgx_hi_extract(float3 c, float T)
{
    float l = vgx_lum3(c);
    float u = fmin(fmax(l - T, 0.0f), 1.0f - T) / fmax(1.0f - T, 0.02f);
    // At or below display white the logarithmic term is log2(1), zero: no call for most texels.
    float hdr = l > 1.0f ? log2(1.0f + (l - 1.0f)) : 0.0f;
    float k = (u * u / (u + 0.25f) + 0.5f * hdr) / fmax(l, 1e-4f);
    return float3(fmax(c.x, 0.0f) * k, fmax(c.y, 0.0f) * k, fmax(c.z, 0.0f) * k);
}

#if defined(VGX_HOST_BATCH)
// vgx_hi_glow3 on the CPU: the three luminances, knees and logarithmic terms side by side in the
// lanes of one vector, and each colour's channels in the lanes of another. Every lane does what
// vgx_hi_extract and the weighted sum do to its own value, so the glow is the same to the bit.
VGX_INLINE float3 vgx_hi_glow3_lanes(float3 c1, float3 c2, float3 c3, float T, float w1, float w2, float w3)
{
    const vgx_lanes zero = vgx_lanes_splat(0.0f);
    const vgx_lanes a = {c1.x, c1.y, c1.z, 0.0f};
    const vgx_lanes b = {c2.x, c2.y, c2.z, 0.0f};
    const vgx_lanes c = {c3.x, c3.y, c3.z, 0.0f};
    const vgx_lanes l = {vgx_lum3(c1), vgx_lum3(c2), vgx_lum3(c3), 0.0f};
    const vgx_lanes u = vgx_lanes_fmin(vgx_lanes_fmax(l - T, zero), vgx_lanes_splat(1.0f - T)) / fmax(1.0f - T, 0.02f);
    vgx_lanes hdr = zero;
    for (int i = 0; i < 3; i++)
        if (l[i] > 1.0f)
            hdr[i] = log2(1.0f + (l[i] - 1.0f));
    const vgx_lanes k = (u * u / (u + 0.25f) + 0.5f * hdr) / vgx_lanes_fmax(l, vgx_lanes_splat(1e-4f));
    const vgx_lanes g = vgx_lanes_fmax(a, zero) * k[0] * w1 + vgx_lanes_fmax(b, zero) * k[1] * w2 +
                        vgx_lanes_fmax(c, zero) * k[2] * w3;
    return float3(g[0], g[1], g[2]);
}
#endif

// The highlight glow of three colours: the energy of each above T (vgx_hi_extract), weighted.
VGX_INLINE float3 vgx_hi_glow3(float3 c1, float3 c2, float3 c3, float T, float w1, float w2, float w3)
{
#if defined(VGX_HOST_BATCH)
    return vgx_hi_glow3_lanes(c1, c2, c3, T, w1, w2, w3);
#else
    return vgx_hi_extract(c1, T) * w1 + vgx_hi_extract(c2, T) * w2 + vgx_hi_extract(c3, T) * w3;
#endif
}

VGX_INLINE float3 vgx_max3(float3 a, float3 b)
{
    return float3(fmax(a.x, b.x), fmax(a.y, b.y), fmax(a.z, b.z));
}

// One texel of level l. Diffusion clamps into the level (no dark border); light reads nothing
// beyond the frame.
VGX_INLINE float4 vgx_hi_fetch(int l, int x, int y, VGX_PARAMS P, VGX_DEVICE float* hi)
{
    int w = P.hiW[l];
    int h = P.hiH[l];
    if (P.hiSource == 2) {
        x = clamp(x, 0, w - 1);
        y = clamp(y, 0, h - 1);
    } else if (x < 0 || y < 0 || x >= w || y >= h) {
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    int i = (P.hiOff[l] + y * w + x) * 4;
    return float4(hi[i], hi[i + 1], hi[i + 2], hi[i + 3]);
}

VGX_INLINE float4 vgx_hi_bilinear(float2 p, int l, VGX_PARAMS P, VGX_DEVICE float* hi)
{
    float sc = float(2 << l); // frame pixels per texel
    float x = (P.frameW * 0.5f + p.x * P.frameH) / sc - 0.5f;
    float y = (P.frameH * 0.5f + p.y * P.frameH) / sc - 0.5f;
    // One texel around the level reads what any farther point reads (the edge texel or zero);
    // holding the position there keeps the integer conversion defined.
    x = fmin(fmax(x, -1.0f), float(P.hiW[l]));
    y = fmin(fmax(y, -1.0f), float(P.hiH[l]));
    float fx = floor(x);
    float fy = floor(y);
    int ix = int(fx);
    int iy = int(fy);
    float tx = x - fx;
    float ty = y - fy;
    // The texels vgx_hi_fetch reads: clamped into the level for diffusion, none beyond it for light.
    int w = P.hiW[l];
    int h = P.hiH[l];
    int keep = 15;
    if (P.hiSource != 2) {
        int inX0 = ix >= 0 && ix < w ? 1 : 0;
        int inX1 = ix + 1 >= 0 && ix + 1 < w ? 1 : 0;
        int inY0 = iy >= 0 && iy < h ? 1 : 0;
        int inY1 = iy + 1 >= 0 && iy + 1 < h ? 1 : 0;
        keep = (inX0 & inY0) | ((inX1 & inY0) << 1) | ((inX0 & inY1) << 2) | ((inX1 & inY1) << 3);
    }
    int x0 = clamp(ix, 0, w - 1);
    int x1 = clamp(ix + 1, 0, w - 1);
    int r0 = P.hiOff[l] + clamp(iy, 0, h - 1) * w;
    int r1 = P.hiOff[l] + clamp(iy + 1, 0, h - 1) * w;
    return vgx_blend4(hi, (r0 + x0) * 4, (r0 + x1) * 4, (r1 + x0) * 4, (r1 + x1) * 4, keep, tx, ty, 0);
}

#if defined(VGX_HOST_BATCH)
// vgx_hi_sample_at on the CPU: the x and y of both levels' reads in one vector of four lanes,
// clamped, floored and made texel indices together, and the texels blended four channels at a
// time. Every lane does what vgx_hi_bilinear does to its own value, so the colour is the same
// to the bit.
VGX_INLINE vgx_lanes vgx_hi_sample_lanes(float2 p, VgxHiPick k, VGX_PARAMS P, VGX_DEVICE float* hi)
{
    float X = P.frameW * 0.5f + p.x * P.frameH;
    float Y = P.frameH * 0.5f + p.y * P.frameH;
    const vgx_ilanes size = k.size;
    const vgx_lanes at = {X, Y, X, Y};
    vgx_lanes pos = at * k.perPixel - 0.5f;
    pos = vgx_lanes_fmin(vgx_lanes_fmax(pos, vgx_lanes_splat(-1.0f)), k.sizeF);
    const vgx_lanes fl = vgx_lanes_floor(pos);
    const vgx_ilanes i0 = __builtin_convertvector(fl, vgx_ilanes);
    const vgx_ilanes i1 = i0 + 1;
    const vgx_lanes t = pos - fl;
    int keep0 = 15;
    int keep1 = 15;
    if (P.hiSource != 2) {
        const vgx_ilanes in0 = (i0 >= 0) & (i0 < size) & 1;
        const vgx_ilanes in1 = (i1 >= 0) & (i1 < size) & 1;
        keep0 = (in0[0] & in0[1]) | ((in1[0] & in0[1]) << 1) | ((in0[0] & in1[1]) << 2) | ((in1[0] & in1[1]) << 3);
        keep1 = (in0[2] & in0[3]) | ((in1[2] & in0[3]) << 1) | ((in0[2] & in1[3]) << 2) | ((in1[2] & in1[3]) << 3);
    }
    // The first float of each texel: columns times 4, rows times 4 level widths plus the
    // level's first float, added up for the texels 00, 10, 01 and 11 of each level at once.
    const vgx_ilanes zero = {0, 0, 0, 0};
    const vgx_ilanes a = vgx_ilanes_clamp(i0, zero, size - 1) * k.mul + k.add;
    const vgx_ilanes b = vgx_ilanes_clamp(i1, zero, size - 1) * k.mul + k.add;
    const vgx_ilanes texel0 = __builtin_shufflevector(a, b, 1, 1, 5, 5) + __builtin_shufflevector(a, b, 0, 4, 0, 4);
    vgx_lanes c = vgx_host_blend4_lanes(hi, texel0[0], texel0[1], texel0[2], texel0[3], keep0, t[0], t[1], 0);
    if (k.single)
        return c;
    const vgx_ilanes texel1 = __builtin_shufflevector(a, b, 3, 3, 7, 7) + __builtin_shufflevector(a, b, 2, 6, 2, 6);
    vgx_lanes c1 = vgx_host_blend4_lanes(hi, texel1[0], texel1[1], texel1[2], texel1[3], keep1, t[2], t[3], 0);
    return c + (c1 - c) * k.t;
}
#endif

// Trilinear read at the levels k.
VGX_INLINE float4 vgx_hi_sample_at(float2 p, VgxHiPick k, VGX_PARAMS P, VGX_DEVICE float* hi)
{
#if defined(VGX_HOST_BATCH)
    vgx_lanes r = vgx_hi_sample_lanes(p, k, P, hi);
    return float4(r[0], r[1], r[2], r[3]);
#else
    float4 c = vgx_hi_bilinear(p, k.l0, P, hi);
    if (k.l1 == k.l0 || k.t == 0.0f)
        return c;
    return mix(c, vgx_hi_bilinear(p, k.l1, P, hi), k.t);
#endif
}

// Trilinear read at a fractional level.
VGX_INLINE float4 vgx_hi_sample(float2 p, float lod, VGX_PARAMS P, VGX_DEVICE float* hi)
{
    return vgx_hi_sample_at(p, vgx_hi_pick(lod, P), P, hi);
}

// One bilinear read at a dithered level: half the reads of a trilinear one, and the dither
// hides the level steps.
VGX_INLINE float4 vgx_hi_sample1(float2 p, float lod, float u, VGX_PARAMS P, VGX_DEVICE float* hi)
{
    float l = fmin(fmax(floor(lod + u), 0.0f), float(P.hiLevels - 1));
    return vgx_hi_bilinear(p, int(l), P, hi);
}


// ==== highlight pyramid texel ====

// Texel (x, y) of pyramid level l, from the source (level 0) or level l - 1. Light filters keep
// the maximum of the four cells below, so a small light keeps its brightness at every level;
// diffusion keeps their average. Cells beyond the source count as transparent black.
VGX_INLINE float4 vgx_hi_texel(int l, int x, int y, VGX_PARAMS P, VGX_DEVICE float* src, VGX_DEVICE float* hi)
{
    float4 acc = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int j = 0; j < 2; j++) {
        for (int i = 0; i < 2; i++) {
            float4 c = float4(0.0f, 0.0f, 0.0f, 0.0f);
            if (l == 0) {
                int fx = int(P.frameX1) + 2 * x + i;
                int fy = int(P.frameY1) + 2 * y + j;
                if (fx >= P.srcX1 && fx < P.srcX1 + P.srcW && fy >= P.srcY1 && fy < P.srcY1 + P.srcH) {
                    c = vgx_fetch(fx, fy, P, src);
                    if (P.hiSource == 1) {
                        float3 e = vgx_hi_extract(float3(c.x, c.y, c.z), P.threshold);
                        c = float4(e.x, e.y, e.z, c.w);
                    }
                }
            } else {
                c = vgx_hi_fetch(l - 1, 2 * x + i, 2 * y + j, P, hi);
            }
            if (P.hiSource == 1)
                acc = float4(fmax(acc.x, c.x), fmax(acc.y, c.y), fmax(acc.z, c.z), fmax(acc.w, c.w));
            else
                acc = acc + c;
        }
    }
    return P.hiSource == 1 ? acc : acc * 0.25f;
}

// ==== light and diffusion filters ====

// The hue of spectral position t, normalised to its brightest channel.
VGX_INLINE float3 vgx_spec_rgb(float t)
{
    float3 c = vgx_spectrum(t);
    return c / fmax(fmax(c.x, c.y), fmax(c.z, 1e-3f));
}

// Recolours light toward tint while keeping its luma.
VGX_INLINE float3 vgx_tinted(float3 c, float3 tint, float amount)
{
    return mix(c, tint * (vgx_lum3(c) / fmax(vgx_lum3(tint), 1e-3f)), amount);
}

// How strongly dispersion spec tints a light line. It fades in from zero over the first
// 0.05 of spec, so the tint grows with the Chroma control instead of switching on at a
// quarter of its strength the moment spec turns positive.
VGX_INLINE float vgx_spec_tint(float spec)
{
    return saturate(0.25f + 0.8f * spec) * saturate(spec / 0.05f);
}

// Light scattered along a straight or bent line through p: the brightest highlight
// within [-back * L, L] along dir, weighted by the falloff. A maximum rather than a
// sum, so brightness follows the source, not its size, and crossing lines do not pile up.
VGX_INLINE float3 vgx_light_line(float2 p, float2 dir, float2 nrm, float L, float back, float curve,
                                 float width, float fall, float hole, float spec, int K,
                                 VGX_PARAMS P, VGX_DEVICE float* hi, float dither)
{
    float3 acc = float3(0.0f, 0.0f, 0.0f);
    float fK = float(K);
    for (int i = 0; i < K; i++) {
        float sv = ((float(i) + dither) / fK) * 2.0f - 1.0f;
        float as = fabs(sv);
        float Ls = sv < 0.0f ? L * back : L;
        // Samples crowd near the pixel, where the line is thin.
        float t = sv * as * Ls;
        float dt = 4.0f * as * Ls / fK;
        float2 q = p - dir * t - nrm * (curve * t * t / fmax(L, 1e-4f));
        // Farther samples read coarser maximum levels, so the line stays continuous.
        float fp = fmax(width, 0.7f * dt);
        float4 h = vgx_hi_sample1(q, vgx_hi_lod(fp, P), fract(dither + float(i) * 0.6180339887f), P, hi);
        float3 c = float3(h.x, h.y, h.z) * (exp(-fall * as) * smoothstep(0.0f, hole + 1e-4f, as));
        if (spec > 0.0f)
            c = vgx_tinted(c, vgx_spec_rgb(fract(0.12f + as * spec)), vgx_spec_tint(spec) * as);
        acc = vgx_max3(acc, c);
    }
    return acc;
}

// A diffraction grating: every highlight repeated as spectra of orders +-1, +-2 and +-3
// along each grating axis, longer wavelengths farther out.
VGX_INLINE float3 vgx_light_grating(float2 p, float2 dir, float D, float spread, int axes, float width, int K,
                                    VGX_PARAMS P, VGX_DEVICE float* hi, float dither)
{
    float3 acc = float3(0.0f, 0.0f, 0.0f);
    float sep = fmin(spread, 3.0f) * 0.4f;
    float hue = saturate(spread);
    for (int i = 0; i < K; i++) {
        int order = 1 + i % 3;
        float side = ((i / 3) % 2) == 0 ? 1.0f : -1.0f;
        int axis = (i / 6) % axes;
        float lam = fract(float(i) * 0.6180339887f + dither);
        float2 d = vgx_rot(dir, float(axis) * 3.14159265f / float(axes));
        float dist = float(order) * D * (1.0f + (lam - 0.5f) * 0.9f * sep);
        float ds = float(order) * D * fmax(0.9f * sep, 0.15f) * (6.0f * float(axes)) / float(K);
        float fp = fmax(width, ds);
        float4 h = vgx_hi_sample1(p - d * (side * dist), vgx_hi_lod(fp, P), fract(dither + float(i) * 0.7548776662f), P, hi);
        float weight = order == 1 ? 1.0f : (order == 2 ? 0.40f : 0.16f);
        float3 tint = mix(float3(1.0f, 1.0f, 1.0f), vgx_spec_rgb(lam), hue);
        acc = vgx_max3(acc, float3(h.x, h.y, h.z) * tint * weight);
    }
    return acc;
}

// Streaks, starbursts, ribbons and grating orders added on top of col (alpha unchanged).
VGX_INLINE float4 vgx_light(float2 p, float4 col, VGX_PARAMS P, VGX_DEVICE float* hi, float dither)
{
    float2 dir = vgx_rot(float2(1.0f, 0.0f), P.rot);
    float2 nrm = float2(-dir.y, dir.x);
    float cs = P.chroma / 0.048f;
    float wid = P.feather * (0.6f + 0.8f * P.softness);
    float3 L3 = float3(0.0f, 0.0f, 0.0f);
    float gain = 1.0f;
    int m = P.mode;
    if (m >= VGX_STREAK_NEUTRAL && m <= VGX_STREAK_SPECTRUM) {
        L3 = vgx_light_line(p, dir, nrm, 0.45f * P.separation, 1.0f, 0.0f, wid, 2.2f, 0.0f,
                            m == VGX_STREAK_SPECTRUM ? 0.6f * cs : 0.0f, 3 * P.taps, P, hi, dither);
        if (m == VGX_STREAK_AMBER)
            L3 = vgx_tinted(L3, float3(1.0f, 0.58f, 0.24f), 0.85f);
        if (m == VGX_STREAK_BLUE)
            L3 = vgx_tinted(L3, float3(0.30f, 0.58f, 1.0f), 0.85f);
        gain = 0.8f;
    } else if (m >= VGX_STAR_4 && m <= VGX_STAR_8) {
        int lines = 2 + (m - VGX_STAR_4);
        // Each line is two-sided, so lines = 2 is a four-point star. The count is capped
        // so that a star stays within the GPU watchdog at UHD sizes.
        if (P.facets > 1.5f)
            lines = clamp(int(fmin(P.facets, 64.0f) * 0.5f + 0.5f), 1, 8);
        float rays = 0.35f * fmax(cs - 1.0f, 0.0f);
        for (int k = 0; k < lines; k++) {
            float2 dk = vgx_rot(dir, float(k) * 3.14159265f / float(lines));
            L3 = vgx_max3(L3, vgx_light_line(p, dk, float2(-dk.y, dk.x), 0.25f * P.separation, 1.0f, 0.0f,
                                             0.4f * wid, 2.6f, 0.3f, rays, 2 * P.taps, P, hi, dither));
        }
        gain = 0.9f;
    } else if (m == VGX_RIBBON_CLEAR || m == VGX_RIBBON_AMBER) {
        L3 = vgx_light_line(p, dir, nrm, 0.50f * P.separation, 0.45f, 0.6f * P.distortion, 3.0f * wid, 1.8f,
                            0.0f, 0.0f, 3 * P.taps, P, hi, dither);
        if (m == VGX_RIBBON_AMBER)
            L3 = vgx_tinted(L3, float3(1.0f, 0.55f, 0.22f), 0.8f);
        gain = 0.7f;
    } else if (m == VGX_DIFFRACTION) {
        int axes = P.facets > 0.5f ? clamp(int(fmin(P.facets, 64.0f)), 1, 4) : 1;
        L3 = vgx_light_grating(p, dir, 0.10f * P.separation, cs, axes, wid, 3 * P.taps * axes, P, hi, dither);
        gain = 0.8f;
    }
    // The intensity control; render quality only changes the noise.
    L3 = L3 * (P.ghost * gain);
    return float4(col.x + L3.x, col.y + L3.y, col.z + L3.z, col.w);
}

// A composite scatter profile (narrow, medium and wide pyramid levels) with highlight
// halation and per-type contrast behaviour (alpha unchanged). B holds vgx_block_values(P).
VGX_INLINE float4 vgx_diffuse(float2 p, float4 col, VGX_PARAMS P, BlockValues B, VGX_DEVICE float* hi)
{
    float4 b1 = vgx_hi_sample_at(p, B.diffuse1, P, hi);
    float4 b2 = vgx_hi_sample_at(p, B.diffuse2, P, hi);
    float4 b3 = vgx_hi_sample_at(p, B.diffuse3, P, hi);
    float3 c = float3(col.x, col.y, col.z);
    float3 n1 = float3(b1.x, b1.y, b1.z);
    float3 n2 = float3(b2.x, b2.y, b2.z);
    float3 n3 = float3(b3.x, b3.y, b3.z);
    float3 mist = n1 * 0.5f + n2 * 0.3f + n3 * 0.2f;
    float T = 0.85f * P.threshold;
    float3 glow = vgx_hi_glow3(n1, n2, n3, T, 0.45f, 0.35f, 0.25f);
    float I = P.ghost;
    // How much fine detail survives the mist.
    float detail = saturate(1.0f - 0.5f * P.softness);
    float3 res;
    if (P.mode == VGX_DIFFUSION_CLEAR) {
        res = c + glow * (1.2f * I) + (mist - c) * (0.10f * I * (1.0f - 0.5f * detail));
    } else if (P.mode == VGX_DIFFUSION_SOFT) {
        res = mix(c, mist, saturate(0.45f * I * (1.0f - 0.6f * detail))) + glow * (0.6f * I);
    } else {
        // Halation and highlight softening that leave the shadows down.
        float3 up = vgx_max3(mist - c, float3(0.0f, 0.0f, 0.0f));
        res = c + up * (0.55f * I * smoothstep(0.25f, 0.9f, vgx_lum3(mist))) + glow * (0.9f * I);
    }
    return float4(res.x, res.y, res.z, col.w);
}

// ==== diagnostic views ====

// Hue wheel: 0 red, 1/3 green, 2/3 blue.
VGX_INLINE float3 vgx_hue(float h)
{
    h = h - floor(h);
    return float3(saturate(fabs(6.0f * h - 3.0f) - 1.0f),
                  saturate(2.0f - fabs(6.0f * h - 2.0f)),
                  saturate(2.0f - fabs(6.0f * h - 4.0f)));
}

// 1 where q (x 0..1, y 0..2, y up) lies on a lit segment of the seven-segment digit dgt.
// Segment bits: 1 top, 2 upper right, 4 lower right, 8 bottom, 16 lower left, 32 upper left,
// 64 middle.
VGX_INLINE float vgx_digit(int dgt, float2 q)
{
    int bits = 0x6f;
    if (dgt == 0) bits = 0x3f;
    else if (dgt == 1) bits = 0x06;
    else if (dgt == 2) bits = 0x5b;
    else if (dgt == 3) bits = 0x4f;
    else if (dgt == 4) bits = 0x66;
    else if (dgt == 5) bits = 0x6d;
    else if (dgt == 6) bits = 0x7d;
    else if (dgt == 7) bits = 0x07;
    else if (dgt == 8) bits = 0x7f;
    float t = 0.16f;
    float ht = t * 0.5f;
    int h0 = (q.x > t && q.x < 1.0f - t) ? 1 : 0;
    int right = (q.x > 1.0f - t && q.x < 1.0f) ? 1 : 0;
    int left = (q.x > 0.0f && q.x < t) ? 1 : 0;
    int upper = (q.y > 1.0f && q.y < 2.0f) ? 1 : 0;
    int lower = (q.y > 0.0f && q.y < 1.0f) ? 1 : 0;
    int lit = 0;
    if ((bits & 1) != 0 && h0 != 0 && fabs(q.y - 2.0f + ht) < ht) lit = 1;
    if ((bits & 2) != 0 && right != 0 && upper != 0) lit = 1;
    if ((bits & 4) != 0 && right != 0 && lower != 0) lit = 1;
    if ((bits & 8) != 0 && h0 != 0 && fabs(q.y - ht) < ht) lit = 1;
    if ((bits & 16) != 0 && left != 0 && lower != 0) lit = 1;
    if ((bits & 32) != 0 && left != 0 && upper != 0) lit = 1;
    if ((bits & 64) != 0 && h0 != 0 && fabs(q.y - 1.0f) < ht) lit = 1;
    return float(lit);
}

// False-colour views of the glass at one pixel; every view is opaque and covers the whole frame.
// off is the primary refraction offset and blur the local blur radius, both in frame units.
VGX_INLINE float4 vgx_diagnostic(float2 p, float4 orig, Optic o, float2 off, float blur, VGX_PARAMS P)
{
    float cov = o.cov;
    float cg = o.covGlass >= 0.0f ? o.covGlass : cov;
    if (P.diag == 7) {
        // Machine-readable: mode, coverage and region. Regions are taken modulo 64 as a
        // non-negative remainder, so negative cell ids still encode inside the channel.
        return float4((float(P.mode) + 0.5f) / 64.0f, cov, (float(o.region & 63) + 0.5f) / 64.0f, 1.0f);
    }
    if (P.diag == 2)
        return float4(fmax(cg - cov, 0.0f) + cov, cov, cov, 1.0f);
    if (P.diag == 3) {
        float3 c = vgx_hue(atan2(off.y, off.x) / 6.2831853f) * saturate(length(off) / 0.15f) * cov;
        return float4(c.x, c.y, c.z, 1.0f);
    }
    if (P.diag == 4) {
        if (cov <= 0.02f)
            return float4(0.0f, 0.0f, 0.0f, 1.0f);
        float3 c = vgx_hue(float(vgx_hash(uint(o.region) * 2654435761u) & 1023u) / 1023.0f) * (0.35f + 0.65f * cov);
        return float4(c.x, c.y, c.z, 1.0f);
    }
    if (P.diag == 5) {
        float g = saturate(blur / 0.02f) * cov;
        return float4(g, g, g, 1.0f);
    }
    if (P.diag == 6)
        return float4(o.streakW * cov, o.wB * cov, saturate(o.g2W) * cov, 1.0f);

    // View 1: the dimmed source tinted by the coverage in the mode's own hue, and the mode
    // number in yellow on black near the top-left corner.
    float l = 0.2126f * orig.x + 0.7152f * orig.y + 0.0722f * orig.z;
    float3 base = float3(0.5f * l, 0.5f * l, 0.5f * l) + vgx_hue(float(P.mode) / 50.0f) * (0.5f * cov);
    float aspect = P.frameW / P.frameH;
    float2 q = float2((p.x + 0.5f * aspect - 0.03f) / 0.05f, (p.y - 0.5f + 0.15f) / 0.05f);
    float dg = vgx_digit(P.mode / 10, q) + vgx_digit(P.mode % 10, q - float2(1.3f, 0.0f));
    if (q.x > -0.3f && q.x < 2.6f && q.y > -0.3f && q.y < 2.3f)
        base = mix(float3(0.0f, 0.0f, 0.0f), float3(1.0f, 0.9f, 0.2f), saturate(dg));
    return float4(base.x, base.y, base.z, 1.0f);
}


// ==== pixel shading ====

// Back to straight alpha. Light and bloom added over a nearly transparent pixel leave more
// colour than its alpha can carry, and a plain division would blow it up toward infinity. The
// alpha is raised just enough to hold the straight colour at 1024, which keeps the
// premultiplied colour exactly and leaves every pixel within that range bit for bit as the
// plain division gives it.
VGX_INLINE float4 vgx_unpremultiply(float4 c)
{
    float peak = fmax(fmax(fabs(c.x), fabs(c.y)), fabs(c.z));
    float a = fmax(c.w, fmin(peak * (1.0f / 1024.0f), 1.0f));
    if (a <= 1e-6f)
        return c;
    return float4(c.x / a, c.y / a, c.z / a, a);
}

// One sample (sx, sy inside the pixel) of output pixel (px, py): the glass-local point, the
// mode's optics, the gathered image, light and diffusion, mist and bloom, reflection, glow and
// photometrics, blended with the untouched source by the glass coverage. The result keeps the
// source's alpha convention. B holds vgx_block_values(P).
VGX_INLINE float4 vgx_shade_with(int px, int py, float sx, float sy, VGX_PARAMS P, BlockValues B,
                                 VGX_DEVICE float* src, VGX_DEVICE float* hi, int ext)
{
    float2 turn = B.turn;
    float2 turnBack = B.turnBack;
    float2 tiltSin = B.tiltSin;
    float2 tiltCos = B.tiltCos;

    float4 orig = float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (px >= P.srcX1 && px < P.srcX1 + P.srcW && py >= P.srcY1 && py < P.srcY1 + P.srcH) {
        int si = (py - P.srcY1) * P.srcRow + (px - P.srcX1) * 4;
        orig = float4(src[si], src[si + 1], src[si + 2], src[si + 3]);
    }
    if (P.mix <= 0.0f)
        return orig;

    // Frame units: origin at the frame centre, 1 = the frame height, y up.
    float2 p = float2((float(px) + sx - P.frameX1 - P.frameW * 0.5f) / P.frameH,
                      (float(py) + sy - P.frameY1 - P.frameH * 0.5f) / P.frameH);

    // Glass-local units (1 = the glass radius), with the perspective and foreshortening of a
    // tilted glass.
    float2 d = p - float2(P.cx, P.cy);
    float2 q = vgx_rot_cs(d, turnBack);
    float R = fmax(P.radius, 1e-4f);
    float w = 1.0f + 0.6f * (q.x * tiltSin.x + q.y * tiltSin.y) / R;
    q = q / fmax(w, 0.25f);
    q = float2(q.x / fmax(tiltCos.x, 0.2f), q.y / fmax(tiltCos.y, 0.2f));
    float2 u = q / R;

    Optic o = vgx_eval_mode(u, P, ext);

    if (P.clearOn > 0.5f) {
        float2 cu = u - float2(P.clearX, P.clearY);
        float cr = length(float2(cu.x / fmax(P.clearAspect, 0.05f), cu.y));
        o.cov = o.cov * smoothstep(P.clearSize - P.clearSoft, P.clearSize + P.clearSoft, cr);
    }

    float centre = 1.0f - P.preserveCenter * (1.0f - smoothstep(0.05f, 0.40f, length(p)));
    float m = o.cov * centre * P.mix;
    float blur = (o.soft * P.softness + P.blurAbs) * R;

    // Diagnostics come before the coverage test so that the views cover the whole frame.
    if (P.diag > 0)
        return vgx_diagnostic(p, orig, o, vgx_to_frame(o.off, u, P, R), blur, P);

    // Outside the glass, in clear openings and in a preserved centre the source passes unchanged.
    if (m <= 0.0f)
        return orig;

    float4 origP = orig;
    if (P.straightAlpha != 0)
        origP = float4(orig.x * orig.w, orig.y * orig.w, orig.z * orig.w, orig.w);

    float2 off = vgx_to_frame(o.off, u, P, R);
    float2 streak = vgx_rot_cs(o.streak * P.strength, turn) * R;
    float2 dirb0 = vgx_rot_cs(float2(1.0f, 0.0f), turn) * P.dirBlur;
    // Refracted images also smear along the glass travel during the shutter.
    float2 dirb = dirb0 + float2(P.mbX, P.mbY);
    float chroma = P.chroma * o.chromaMul;

    // A fixed value per frame pixel, the same for every subsample and every frame, so the
    // stochastic patterns of streaks and light lines hold still.
    uint dh = uint(px - int(P.frameX1)) * 73856093u ^ uint(py - int(P.frameY1)) * 19349663u;
    float dither = float(vgx_hash(dh) & 0xffffu) / 65536.0f;

    int taps = P.taps;
    int t2 = taps / 2 < 3 ? 3 : taps / 2;

    float4 col;
    if (ext != 0 && P.hiLevels > 0) {
        // Light and diffusion filters do not refract; the direct image stays in place.
        if (blur > 0.0f || P.dirBlur > 0.0f)
            col = vgx_gather(p, float2(0.0f, 0.0f), dirb0, blur, 0.0f, taps, P, src, dither);
        else
            col = origP;
    } else if (o.arc > 0.0f) {
        float4 direct = vgx_gather(p, off, dirb, blur, chroma, t2, P, src, dither);
        float4 swirl = vgx_gather_arc(p, float2(P.cx, P.cy), off, o.arc * P.strength, blur, chroma, taps * 4,
                                      P, src, dither);
        col = mix(direct, swirl, o.streakW);
    } else if (o.footprint > 0.0f) {
        float fp = o.footprint * (0.75f + 0.25f * P.softness);
        col = vgx_gather_footprint(p, u, o.relief, fp, blur, chroma, taps * 3, P, src, R, dither);
    } else if (o.streakW > 0.0f) {
        float4 direct = vgx_gather(p, off, dirb, blur, chroma, t2, P, src, dither);
        float4 ghost = vgx_gather(p, off, streak + dirb, blur * 1.5f + 0.010f * R, chroma * 1.2f, taps,
                                  P, src, dither);
        col = mix(direct, ghost, o.streakW);
    } else if (o.wB < 0.999f) {
        col = vgx_gather(p, off, dirb, blur, chroma, taps, P, src, dither);
    } else {
        // The pixel shows only the neighbouring facet.
        col = float4(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // A defocused seam cross-fades the neighbouring facet's image.
    if (o.wB > 0.001f) {
        float2 offB = vgx_to_frame(o.offB, u, P, R);
        col = mix(col, vgx_gather(p, offB, dirb, blur, chroma, taps, P, src, dither), o.wB);
    }

    if (o.g2W > 0.0f) {
        float2 g2 = vgx_rot_cs(o.g2off * P.strength, turn) * R;
        if (o.hiOnly > 0.5f) {
            // Dispersed highlight flare: only the energy above a knee is spread.
            float4 fl = vgx_gather(p, off + g2 * 0.15f, g2, o.g2soft * R + blur, chroma * 6.0f, taps, P, src, dither);
            col = float4(col.x + fmax(fl.x - 0.5f, 0.0f) * o.g2W, col.y + fmax(fl.y - 0.5f, 0.0f) * o.g2W,
                         col.z + fmax(fl.z - 0.5f, 0.0f) * o.g2W, col.w);
        } else {
            float4 gh = vgx_gather(p, off + g2, dirb, o.g2soft * R * P.softness + blur, chroma * 1.4f, t2,
                                   P, src, dither);
            col = mix(col, gh, saturate(o.g2W));
        }
    }

    if (ext != 0 && P.hiLevels > 0) {
        if (P.hiSource == 2)
            col = vgx_diffuse(p, col, P, B, hi);
        else
            col = vgx_light(p, col, P, hi, dither);
    }

    // Local mist and bloom: a golden-angle disc around the refracted point, in frame units.
    if (P.diffusion > 0.0f || P.bloom > 0.0f) {
        int n = taps < 8 ? 8 : taps;
        float2 pc = p - off;
        float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
        float3 hsum = float3(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < n; i++) {
            float radius = 0.035f * sqrt((float(i) + 0.5f) / float(n));
            float4 c = vgx_sample(pc - vgx_tap_dir(i) * radius, P, src);
            sum = sum + c;
            hsum = hsum + float3(fmax(c.x - 0.75f, 0.0f), fmax(c.y - 0.75f, 0.0f), fmax(c.z - 0.75f, 0.0f));
        }
        float4 avg = sum / float(n);
        col = mix(col, avg, saturate(P.diffusion * 0.6f));
        float3 bl = hsum / float(n) * P.bloom * 2.0f;
        col = float4(col.x + bl.x, col.y + bl.y, col.z + bl.z, col.w);
    }

    // Fresnel-weighted reflection: the scene mirrored through the glass centre, pulled in and
    // shifted along the glass axis; steep surfaces reflect more.
    if (P.reflect > 0.0f) {
        float s = saturate(o.slope);
        float F = P.reflect * (0.04f + 0.96f * (s * s * s)) * 0.6f;
        float2 pr = float2(P.cx, P.cy) - d * 0.85f + vgx_rot_cs(float2(P.reflectOff, 0.0f), turn);
        col = mix(col, vgx_sample(pr, P, src), saturate(F));
    }

    if (o.edgeGlow > 0.0f) {
        float g = vgx_luma(col) * 0.08f * o.edgeGlow;
        col = float4(col.x + g, col.y + g, col.z + g, col.w);
    }

    // Glass photometrics: tint, exposure and saturation of the image seen through the glass.
    float3 c3 = float3(col.x * P.tintR, col.y * P.tintG, col.z * P.tintB) * B.exposure;
    float lum = 0.2126f * c3.x + 0.7152f * c3.y + 0.0722f * c3.z;
    c3 = float3(lum, lum, lum) + (c3 - float3(lum, lum, lum)) * P.saturation;
    col = float4(c3.x, c3.y, c3.z, col.w);

    float4 res = mix(origP, col, saturate(m));
    if (P.straightAlpha != 0)
        res = vgx_unpremultiply(res);
    return res;
}

VGX_INLINE float4 vgx_shade(int px, int py, float sx, float sy, VGX_PARAMS P, VGX_DEVICE float* src,
                            VGX_DEVICE float* hi, int ext)
{
    return vgx_shade_with(px, py, sx, sy, P, vgx_block_values(P), src, hi, ext);
}

// Mean of the ss x ss subsamples of one pixel (one sample at the centre when ss is 1 or less),
// for reduced-resolution previews that should look like the full frame scaled down.
// B holds vgx_block_values(P); a caller that shades many pixels works it out once for them.
VGX_INLINE float4 vgx_shade_px_with(int px, int py, VGX_PARAMS P, BlockValues B, VGX_DEVICE float* src,
                                    VGX_DEVICE float* hi, int ext)
{
    int n = P.ss > 1 ? P.ss : 1;
    if (n == 1)
        return vgx_shade_with(px, py, 0.5f, 0.5f, P, B, src, hi, ext);
    float4 sum = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            sum = sum + vgx_shade_with(px, py, (float(i) + 0.5f) / float(n), (float(j) + 0.5f) / float(n), P, B, src,
                                       hi, ext);
    return sum * (1.0f / (float(n) * float(n)));
}

VGX_INLINE float4 vgx_shade_px(int px, int py, VGX_PARAMS P, VGX_DEVICE float* src, VGX_DEVICE float* hi, int ext)
{
    // The block's values for this pixel alone, as a GPU work item shades one pixel; the helpers'
    // own calls with the same angles (vgx_to_frame, the modes) reuse them. The CPU row loop
    // works them out once and calls vgx_shade_px_with.
    return vgx_shade_px_with(px, py, P, vgx_block_values(P), src, hi, ext);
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
