// Small single-precision vector library for the CPU build of the kernel text.
//
// It gives C++ what OpenCL C and Metal have built in (float2/3/4, component-wise
// arithmetic and the math functions the kernel calls), with the meaning those
// languages give the same names. Everything lives in namespace vgx so that the
// float overloads here are found before the double versions of <cmath> when the
// kernel text calls sin(x) or floor(x) unqualified.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vgx {

// 32-bit unsigned, arithmetic modulo 2^32, as in OpenCL and Metal.
typedef std::uint32_t uint;

struct float2 {
    float x, y;
    constexpr float2() : x(0.0f), y(0.0f) {}
    constexpr explicit float2(float s) : x(s), y(s) {}
    constexpr float2(float x_, float y_) : x(x_), y(y_) {}
};

struct float3 {
    float x, y, z;
    constexpr float3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr explicit float3(float s) : x(s), y(s), z(s) {}
    constexpr float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr float3(float2 v, float z_) : x(v.x), y(v.y), z(z_) {}
};

struct float4 {
    float x, y, z, w;
    constexpr float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr explicit float4(float s) : x(s), y(s), z(s), w(s) {}
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr float4(float3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr float4(float2 v, float z_, float w_) : x(v.x), y(v.y), z(z_), w(w_) {}
};

// ---- component-wise arithmetic -------------------------------------------------
// Spelled out per component (no lambdas or loops) so unoptimised test builds stay fast.

#define VGX_VEC_ARITH(op)                                                                              \
    inline float2 operator op(float2 a, float2 b) { return float2(a.x op b.x, a.y op b.y); }          \
    inline float2 operator op(float2 a, float s) { return float2(a.x op s, a.y op s); }               \
    inline float2 operator op(float s, float2 b) { return float2(s op b.x, s op b.y); }               \
    inline float3 operator op(float3 a, float3 b) { return float3(a.x op b.x, a.y op b.y, a.z op b.z); } \
    inline float3 operator op(float3 a, float s) { return float3(a.x op s, a.y op s, a.z op s); }     \
    inline float3 operator op(float s, float3 b) { return float3(s op b.x, s op b.y, s op b.z); }     \
    inline float4 operator op(float4 a, float4 b) {                                                   \
        return float4(a.x op b.x, a.y op b.y, a.z op b.z, a.w op b.w);                                \
    }                                                                                                 \
    inline float4 operator op(float4 a, float s) { return float4(a.x op s, a.y op s, a.z op s, a.w op s); } \
    inline float4 operator op(float s, float4 b) { return float4(s op b.x, s op b.y, s op b.z, s op b.w); }

VGX_VEC_ARITH(+)
VGX_VEC_ARITH(-)
VGX_VEC_ARITH(*)
VGX_VEC_ARITH(/)
#undef VGX_VEC_ARITH

inline float2 operator-(float2 a) { return float2(-a.x, -a.y); }
inline float3 operator-(float3 a) { return float3(-a.x, -a.y, -a.z); }
inline float4 operator-(float4 a) { return float4(-a.x, -a.y, -a.z, -a.w); }

#define VGX_VEC_COMPOUND(V, op)                                  \
    inline V& operator op##=(V& a, V b) { return a = a op b; }   \
    inline V& operator op##=(V& a, float s) { return a = a op s; }

VGX_VEC_COMPOUND(float2, +) VGX_VEC_COMPOUND(float2, -) VGX_VEC_COMPOUND(float2, *) VGX_VEC_COMPOUND(float2, /)
VGX_VEC_COMPOUND(float3, +) VGX_VEC_COMPOUND(float3, -) VGX_VEC_COMPOUND(float3, *) VGX_VEC_COMPOUND(float3, /)
VGX_VEC_COMPOUND(float4, +) VGX_VEC_COMPOUND(float4, -) VGX_VEC_COMPOUND(float4, *) VGX_VEC_COMPOUND(float4, /)
#undef VGX_VEC_COMPOUND

// ---- scalar math ---------------------------------------------------------------

inline float floor(float x) { return std::floor(x); }
inline float fabs(float x) { return std::fabs(x); }
// fmin and fmax written out so they inline to one instruction instead of a library call in
// every tap. They answer exactly as the C library does here, signed zeros and NaNs included:
// a < b picks a, a NaN loses to a number, and of -0 and +0 the second argument wins.
inline float fmin(float a, float b) { return (a < b || b != b) ? a : b; }
inline float fmax(float a, float b) { return (a > b || b != b) ? a : b; }
inline float min(float a, float b) { return fmin(a, b); }
inline float max(float a, float b) { return fmax(a, b); }
inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline float sqrt(float x) { return std::sqrt(x); }
inline float exp(float x) { return std::exp(x); }
inline float exp2(float x) { return std::exp2(x); }
inline float log2(float x) { return std::log2(x); }
inline float pow(float x, float y) { return std::pow(x, y); }
inline float sin(float x) { return std::sin(x); }
inline float cos(float x) { return std::cos(x); }
inline float atan2(float y, float x) { return std::atan2(y, x); }
inline float clamp(float x, float lo, float hi) { return fmin(fmax(x, lo), hi); }
inline int clamp(int x, int lo, int hi) { return min(max(x, lo), hi); }
inline float saturate(float x) { return clamp(x, 0.0f, 1.0f); }
inline float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
inline float fract(float x) { return x - floor(x); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x)
{
    float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// ---- component-wise math on vectors --------------------------------------------

#define VGX_VEC_UNARY(fn)                                                                        \
    inline float2 fn(float2 v) { return float2(fn(v.x), fn(v.y)); }                              \
    inline float3 fn(float3 v) { return float3(fn(v.x), fn(v.y), fn(v.z)); }                     \
    inline float4 fn(float4 v) { return float4(fn(v.x), fn(v.y), fn(v.z), fn(v.w)); }

VGX_VEC_UNARY(floor)
VGX_VEC_UNARY(fabs)
VGX_VEC_UNARY(sqrt)
VGX_VEC_UNARY(exp)
VGX_VEC_UNARY(exp2)
VGX_VEC_UNARY(log2)
VGX_VEC_UNARY(sin)
VGX_VEC_UNARY(cos)
VGX_VEC_UNARY(saturate)
VGX_VEC_UNARY(sign)
VGX_VEC_UNARY(fract)
#undef VGX_VEC_UNARY

#define VGX_VEC_BINARY(fn)                                                                        \
    inline float2 fn(float2 a, float2 b) { return float2(fn(a.x, b.x), fn(a.y, b.y)); }           \
    inline float3 fn(float3 a, float3 b) { return float3(fn(a.x, b.x), fn(a.y, b.y), fn(a.z, b.z)); } \
    inline float4 fn(float4 a, float4 b) {                                                        \
        return float4(fn(a.x, b.x), fn(a.y, b.y), fn(a.z, b.z), fn(a.w, b.w));                    \
    }                                                                                             \
    inline float2 fn(float2 a, float s) { return fn(a, float2(s)); }                              \
    inline float3 fn(float3 a, float s) { return fn(a, float3(s)); }                              \
    inline float4 fn(float4 a, float s) { return fn(a, float4(s)); }

VGX_VEC_BINARY(fmin)
VGX_VEC_BINARY(fmax)
VGX_VEC_BINARY(min)
VGX_VEC_BINARY(max)
VGX_VEC_BINARY(pow)
#undef VGX_VEC_BINARY

inline float2 clamp(float2 v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
inline float3 clamp(float3 v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
inline float4 clamp(float4 v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
inline float2 clamp(float2 v, float2 lo, float2 hi) { return fmin(fmax(v, lo), hi); }
inline float3 clamp(float3 v, float3 lo, float3 hi) { return fmin(fmax(v, lo), hi); }
inline float4 clamp(float4 v, float4 lo, float4 hi) { return fmin(fmax(v, lo), hi); }

inline float2 mix(float2 a, float2 b, float t) { return a + (b - a) * t; }
inline float3 mix(float3 a, float3 b, float t) { return a + (b - a) * t; }
inline float4 mix(float4 a, float4 b, float t) { return a + (b - a) * t; }
inline float2 mix(float2 a, float2 b, float2 t) { return a + (b - a) * t; }
inline float3 mix(float3 a, float3 b, float3 t) { return a + (b - a) * t; }
inline float4 mix(float4 a, float4 b, float4 t) { return a + (b - a) * t; }

inline float2 smoothstep(float e0, float e1, float2 v) { return float2(smoothstep(e0, e1, v.x), smoothstep(e0, e1, v.y)); }
inline float3 smoothstep(float e0, float e1, float3 v)
{
    return float3(smoothstep(e0, e1, v.x), smoothstep(e0, e1, v.y), smoothstep(e0, e1, v.z));
}
inline float4 smoothstep(float e0, float e1, float4 v)
{
    return float4(smoothstep(e0, e1, v.x), smoothstep(e0, e1, v.y), smoothstep(e0, e1, v.z), smoothstep(e0, e1, v.w));
}

// ---- geometry ------------------------------------------------------------------

inline float dot(float2 a, float2 b) { return a.x * b.x + a.y * b.y; }
inline float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

inline float length(float2 v) { return sqrt(dot(v, v)); }
inline float length(float3 v) { return sqrt(dot(v, v)); }
inline float length(float4 v) { return sqrt(dot(v, v)); }

inline float distance(float2 a, float2 b) { return length(a - b); }
inline float distance(float3 a, float3 b) { return length(a - b); }

// A zero vector stays zero instead of turning into NaNs.
inline float2 normalize(float2 v) { float d = dot(v, v); return d > 0.0f ? v / sqrt(d) : v; }
inline float3 normalize(float3 v) { float d = dot(v, v); return d > 0.0f ? v / sqrt(d) : v; }
inline float4 normalize(float4 v) { float d = dot(v, v); return d > 0.0f ? v / sqrt(d) : v; }

// ---- four-texel blend ------------------------------------------------------------
// The kernel text's bilinear blend (vgx_blend4_texels) with the four channels of a texel in one
// 128-bit vector: every lane does the operations the scalar form does on its channel, in the
// same order and without contraction, so the colour comes out bit for bit the same.

#define VGX_HOST_BLEND4 1

typedef float vgx_lanes __attribute__((vector_size(16)));

typedef int vgx_ilanes __attribute__((vector_size(16)));

inline vgx_lanes vgx_lanes_splat(float s)
{
    const vgx_lanes v = {s, s, s, s};
    return v;
}

// fmin and fmax lane by lane, with the scalar forms' answers (NaNs and signed zeros included).
inline vgx_lanes vgx_lanes_fmin(vgx_lanes a, vgx_lanes b)
{
    return ((a < b) | (b != b)) ? a : b;
}

inline vgx_lanes vgx_lanes_fmax(vgx_lanes a, vgx_lanes b)
{
    return ((a > b) | (b != b)) ? a : b;
}

inline vgx_lanes vgx_lanes_floor(vgx_lanes v)
{
    vgx_lanes r;
    for (int i = 0; i < 4; i++)
        r[i] = floor(v[i]);
    return r;
}

// clamp(int) lane by lane.
inline vgx_ilanes vgx_ilanes_clamp(vgx_ilanes v, vgx_ilanes lo, vgx_ilanes hi)
{
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

inline vgx_lanes vgx_lanes_at(const float* img, int i)
{
    vgx_lanes v;
    std::memcpy(&v, img + i, sizeof v);
    return v;
}

inline vgx_lanes vgx_lanes_premultiplied(vgx_lanes c)
{
    vgx_lanes r = c * c[3];
    r[3] = c[3];
    return r;
}

inline vgx_lanes vgx_host_blend4_lanes(const float* img, int i00, int i10, int i01, int i11, int keep, float tx,
                                       float ty, int straight)
{
    vgx_lanes c00, c10, c01, c11;
    if (keep == 15) {
        c00 = vgx_lanes_at(img, i00);
        c10 = vgx_lanes_at(img, i10);
        c01 = vgx_lanes_at(img, i01);
        c11 = vgx_lanes_at(img, i11);
    } else {
        // Texels left out may lie outside the image: never read them.
        const vgx_lanes none = {0.0f, 0.0f, 0.0f, 0.0f};
        c00 = (keep & 1) != 0 ? vgx_lanes_at(img, i00) : none;
        c10 = (keep & 2) != 0 ? vgx_lanes_at(img, i10) : none;
        c01 = (keep & 4) != 0 ? vgx_lanes_at(img, i01) : none;
        c11 = (keep & 8) != 0 ? vgx_lanes_at(img, i11) : none;
    }
    if (straight != 0) {
        c00 = vgx_lanes_premultiplied(c00);
        c10 = vgx_lanes_premultiplied(c10);
        c01 = vgx_lanes_premultiplied(c01);
        c11 = vgx_lanes_premultiplied(c11);
    }
    const vgx_lanes top = c00 + (c10 - c00) * tx;
    const vgx_lanes bottom = c01 + (c11 - c01) * tx;
    return top + (bottom - top) * ty;
}

inline float4 vgx_host_blend4(const float* img, int i00, int i10, int i01, int i11, int keep, float tx, float ty,
                              int straight)
{
    const vgx_lanes r = vgx_host_blend4_lanes(img, i00, i10, i01, i11, keep, tx, ty, straight);
    return float4(r[0], r[1], r[2], r[3]);
}

} // namespace vgx
