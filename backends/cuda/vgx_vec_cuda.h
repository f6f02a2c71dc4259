// Vector library of the kernel text's CPU branch for the CUDA device build.
//
// It mirrors engine/vgx_vec.h name for name, so the kernel text compiles unchanged
// for NVPTX: the same types and overloads, with the scalar math taken from NVIDIA's
// libdevice (linked into the PTX by the build) in place of <cmath>. The types are
// named vgx_float2/3/4 and reach the kernel text through macros, so they cannot
// collide with CUDA's own float2/3/4 should a toolkit header ever be in scope.
// Whatever is added to vgx_vec.h must be added here too.
#pragma once

// Marks each function for the device side, and inline lets the header be included in more than one
// translation unit without duplicate definitions.
#define VGX_CUDA_FN __attribute__((device)) inline

extern "C" {
// The names have C linkage and must match libdevice's symbols letter for letter. Nothing here
// defines them, so a build that does not link libdevice leaves every call below unresolved.
__attribute__((device)) float __nv_floorf(float);
__attribute__((device)) float __nv_fabsf(float);
__attribute__((device)) float __nv_fminf(float, float);
__attribute__((device)) float __nv_fmaxf(float, float);
__attribute__((device)) float __nv_sqrtf(float);
__attribute__((device)) float __nv_expf(float);
__attribute__((device)) float __nv_exp2f(float);
__attribute__((device)) float __nv_log2f(float);
__attribute__((device)) float __nv_powf(float, float);
__attribute__((device)) float __nv_sinf(float);
__attribute__((device)) float __nv_cosf(float);
__attribute__((device)) float __nv_atan2f(float, float);
}

typedef unsigned int vgx_uint;

// The constructors carry no device attribute because clang's CUDA mode treats constexpr functions
// as callable from both host and device. The single-value constructor is explicit, so a float
// passed where a vector is expected, as in dot(v, 1.0f), is a compile error instead of a silent
// splat.
struct vgx_float2 {
    float x, y;
    constexpr vgx_float2() : x(0.0f), y(0.0f) {}
    constexpr explicit vgx_float2(float s) : x(s), y(s) {}
    constexpr vgx_float2(float x_, float y_) : x(x_), y(y_) {}
};

struct vgx_float3 {
    float x, y, z;
    constexpr vgx_float3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr explicit vgx_float3(float s) : x(s), y(s), z(s) {}
    constexpr vgx_float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Extends an xy pair: float3(float2(1, 2), 3) gives (1, 2, 3).
    constexpr vgx_float3(vgx_float2 v, float z_) : x(v.x), y(v.y), z(z_) {}
};

// Four plain floats, so the alignment is that of a float, while CUDA's own float4 is aligned to 16
// bytes. Code that shares memory between the two has to allow for that.
struct vgx_float4 {
    float x, y, z, w;
    constexpr vgx_float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr explicit vgx_float4(float s) : x(s), y(s), z(s), w(s) {}
    constexpr vgx_float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr vgx_float4(vgx_float3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr vgx_float4(vgx_float2 v, float z_, float w_) : x(v.x), y(v.y), z(z_), w(w_) {}
};

// The names the kernel text uses.
#define float2 vgx_float2
// These are plain text macros: from here on the names are replaced in everything the translation
// unit compiles, later includes too, not just in the kernel text.
#define float3 vgx_float3
#define float4 vgx_float4
#define uint vgx_uint

// ---- component-wise arithmetic -------------------------------------------------

#define VGX_VEC_ARITH(op)                                                                                  \
    VGX_CUDA_FN float2 operator op(float2 a, float2 b) { return float2(a.x op b.x, a.y op b.y); }         \
    VGX_CUDA_FN float2 operator op(float2 a, float s) { return float2(a.x op s, a.y op s); }              \
    VGX_CUDA_FN float2 operator op(float s, float2 b) { return float2(s op b.x, s op b.y); }              \
    VGX_CUDA_FN float3 operator op(float3 a, float3 b) { return float3(a.x op b.x, a.y op b.y, a.z op b.z); } \
    VGX_CUDA_FN float3 operator op(float3 a, float s) { return float3(a.x op s, a.y op s, a.z op s); }    \
    VGX_CUDA_FN float3 operator op(float s, float3 b) { return float3(s op b.x, s op b.y, s op b.z); }    \
    VGX_CUDA_FN float4 operator op(float4 a, float4 b) {                                                  \
        return float4(a.x op b.x, a.y op b.y, a.z op b.z, a.w op b.w);                                    \
    }                                                                                                     \
    VGX_CUDA_FN float4 operator op(float4 a, float s) { return float4(a.x op s, a.y op s, a.z op s, a.w op s); } \
    VGX_CUDA_FN float4 operator op(float s, float4 b) { return float4(s op b.x, s op b.y, s op b.z, s op b.w); }

// Each use defines nine operators: vector with vector, vector with scalar and scalar with vector,
// at three widths. Multiplication is by component and not a dot product, so float2(2, 3) *
// float2(4, 5) is (8, 15). A zero divisor gives infinity or NaN in that component alone.
VGX_VEC_ARITH(+)
VGX_VEC_ARITH(-)
VGX_VEC_ARITH(*)
VGX_VEC_ARITH(/)
#undef VGX_VEC_ARITH

VGX_CUDA_FN float2 operator-(float2 a) { return float2(-a.x, -a.y); }
VGX_CUDA_FN float3 operator-(float3 a) { return float3(-a.x, -a.y, -a.z); }
VGX_CUDA_FN float4 operator-(float4 a) { return float4(-a.x, -a.y, -a.z, -a.w); }

// Built on the binary operators above, which therefore have to exist first. The right side is
// taken by value and the whole result is computed before the assignment, so v *= v reads no
// half-updated components.
#define VGX_VEC_COMPOUND(V, op)                                        \
    VGX_CUDA_FN V& operator op##=(V& a, V b) { return a = a op b; }    \
    VGX_CUDA_FN V& operator op##=(V& a, float s) { return a = a op s; }

VGX_VEC_COMPOUND(float2, +) VGX_VEC_COMPOUND(float2, -) VGX_VEC_COMPOUND(float2, *) VGX_VEC_COMPOUND(float2, /)
VGX_VEC_COMPOUND(float3, +) VGX_VEC_COMPOUND(float3, -) VGX_VEC_COMPOUND(float3, *) VGX_VEC_COMPOUND(float3, /)
VGX_VEC_COMPOUND(float4, +) VGX_VEC_COMPOUND(float4, -) VGX_VEC_COMPOUND(float4, *) VGX_VEC_COMPOUND(float4, /)
#undef VGX_VEC_COMPOUND

// ---- scalar math ---------------------------------------------------------------

VGX_CUDA_FN float floor(float x) { return __nv_floorf(x); }
VGX_CUDA_FN float fabs(float x) { return __nv_fabsf(x); }
// When one operand is NaN the result is the other one. The clamps below depend on this to turn NaN
// into a bound.
VGX_CUDA_FN float fmin(float a, float b) { return __nv_fminf(a, b); }
VGX_CUDA_FN float fmax(float a, float b) { return __nv_fmaxf(a, b); }
// The float versions use the same library calls as fmin and fmax, so they drop a NaN too, which a
// plain comparison would do for only one of the two operands.
VGX_CUDA_FN float min(float a, float b) { return __nv_fminf(a, b); }
VGX_CUDA_FN float max(float a, float b) { return __nv_fmaxf(a, b); }
// Separate integer overloads keep large indices exact, since a float cannot hold every integer
// above 16777216. Mixing the types, as in min(1, 2.0f), is ambiguous and does not compile.
VGX_CUDA_FN int min(int a, int b) { return a < b ? a : b; }
VGX_CUDA_FN int max(int a, int b) { return a > b ? a : b; }
VGX_CUDA_FN float sqrt(float x) { return __nv_sqrtf(x); }
VGX_CUDA_FN float exp(float x) { return __nv_expf(x); }
VGX_CUDA_FN float exp2(float x) { return __nv_exp2f(x); }
VGX_CUDA_FN float log2(float x) { return __nv_log2f(x); }
// A negative base with a fractional exponent gives NaN, so callers must keep the base at zero or
// above for such exponents.
VGX_CUDA_FN float pow(float x, float y) { return __nv_powf(x, y); }
VGX_CUDA_FN float sin(float x) { return __nv_sinf(x); }
VGX_CUDA_FN float cos(float x) { return __nv_cosf(x); }
VGX_CUDA_FN float atan2(float y, float x) { return __nv_atan2f(y, x); }
// The lower bound is applied first, so with crossed bounds the upper one wins: clamp(5, 8, 3) goes
// to 8 and then to 3. A NaN input comes out as lo, which makes saturate(NaN) 0.
VGX_CUDA_FN float clamp(float x, float lo, float hi) { return fmin(fmax(x, lo), hi); }
VGX_CUDA_FN int clamp(int x, int lo, int hi) { return min(max(x, lo), hi); }
VGX_CUDA_FN float saturate(float x) { return clamp(x, 0.0f, 1.0f); }
// Both zeros and NaN give 0, because neither comparison holds for them.
VGX_CUDA_FN float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
// Measured from the floor, so negative input wraps upward: fract(-0.25) is -0.25 + 1 = 0.75. A
// tiny negative input such as -1e-9 rounds to exactly 1, so the result is not strictly below 1.
VGX_CUDA_FN float fract(float x) { return x - floor(x); }
// The weight is not clamped, so values outside 0 to 1 extrapolate: mix(2, 4, 1.5) is 5.
VGX_CUDA_FN float mix(float a, float b, float t) { return a + (b - a) * t; }
VGX_CUDA_FN float smoothstep(float e0, float e1, float x)
{
    // Equal edges turn this into a step: the division gives an infinity, which clamps to 0 or 1,
    // and x exactly on the edge gives NaN, which clamps to 0. Edges in descending order give a
    // falling ramp.
    float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    // The cubic is flat at both ends. With edges 0 and 1, x = 0.25 gives 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0f - 2.0f * t);
}

// ---- component-wise math on vectors --------------------------------------------

#define VGX_VEC_UNARY(fn)                                                                              \
    VGX_CUDA_FN float2 fn(float2 v) { return float2(fn(v.x), fn(v.y)); }                               \
    VGX_CUDA_FN float3 fn(float3 v) { return float3(fn(v.x), fn(v.y), fn(v.z)); }                      \
    VGX_CUDA_FN float4 fn(float4 v) { return float4(fn(v.x), fn(v.y), fn(v.z), fn(v.w)); }

// Inside the macro the call on a single component picks the scalar overload, so each function
// listed here needs its scalar form declared above, and NaN or range behaviour is the scalar one
// applied to each component.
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

#define VGX_VEC_BINARY(fn)                                                                              \
    VGX_CUDA_FN float2 fn(float2 a, float2 b) { return float2(fn(a.x, b.x), fn(a.y, b.y)); }            \
    VGX_CUDA_FN float3 fn(float3 a, float3 b) { return float3(fn(a.x, b.x), fn(a.y, b.y), fn(a.z, b.z)); } \
    VGX_CUDA_FN float4 fn(float4 a, float4 b) {                                                         \
        return float4(fn(a.x, b.x), fn(a.y, b.y), fn(a.z, b.z), fn(a.w, b.w));                          \
    }                                                                                                   \
    VGX_CUDA_FN float2 fn(float2 a, float s) { return fn(a, float2(s)); }                               \
    VGX_CUDA_FN float3 fn(float3 a, float s) { return fn(a, float3(s)); }                               \
    VGX_CUDA_FN float4 fn(float4 a, float s) { return fn(a, float4(s)); }

VGX_VEC_BINARY(fmin)
VGX_VEC_BINARY(fmax)
VGX_VEC_BINARY(min)
VGX_VEC_BINARY(max)
VGX_VEC_BINARY(pow)
#undef VGX_VEC_BINARY

VGX_CUDA_FN float2 clamp(float2 v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
VGX_CUDA_FN float3 clamp(float3 v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
VGX_CUDA_FN float4 clamp(float4 v, float lo, float hi) { return fmin(fmax(v, lo), hi); }
// Each component has its own bounds: clamping (5, -1) between (0, 0) and (1, 2) gives (1, 0). The
// order of the two steps is that of the scalar clamp, so an upper bound below the lower one still
// wins.
VGX_CUDA_FN float2 clamp(float2 v, float2 lo, float2 hi) { return fmin(fmax(v, lo), hi); }
VGX_CUDA_FN float3 clamp(float3 v, float3 lo, float3 hi) { return fmin(fmax(v, lo), hi); }
VGX_CUDA_FN float4 clamp(float4 v, float4 lo, float4 hi) { return fmin(fmax(v, lo), hi); }

VGX_CUDA_FN float2 mix(float2 a, float2 b, float t) { return a + (b - a) * t; }
VGX_CUDA_FN float3 mix(float3 a, float3 b, float t) { return a + (b - a) * t; }
VGX_CUDA_FN float4 mix(float4 a, float4 b, float t) { return a + (b - a) * t; }
// A separate weight for each component: from (0, 0) to (10, 10) with weights (0.5, 0.25) the
// result is (5, 2.5).
VGX_CUDA_FN float2 mix(float2 a, float2 b, float2 t) { return a + (b - a) * t; }
VGX_CUDA_FN float3 mix(float3 a, float3 b, float3 t) { return a + (b - a) * t; }
VGX_CUDA_FN float4 mix(float4 a, float4 b, float4 t) { return a + (b - a) * t; }

// The two edges are shared by all components, and each component gets its own ramp position.
VGX_CUDA_FN float2 smoothstep(float e0, float e1, float2 v) { return float2(smoothstep(e0, e1, v.x), smoothstep(e0, e1, v.y)); }
VGX_CUDA_FN float3 smoothstep(float e0, float e1, float3 v)
{
    return float3(smoothstep(e0, e1, v.x), smoothstep(e0, e1, v.y), smoothstep(e0, e1, v.z));
}
VGX_CUDA_FN float4 smoothstep(float e0, float e1, float4 v)
{
    return float4(smoothstep(e0, e1, v.x), smoothstep(e0, e1, v.y), smoothstep(e0, e1, v.z), smoothstep(e0, e1, v.w));
}

// ---- geometry ------------------------------------------------------------------

VGX_CUDA_FN float dot(float2 a, float2 b) { return a.x * b.x + a.y * b.y; }
VGX_CUDA_FN float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VGX_CUDA_FN float dot(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

VGX_CUDA_FN float length(float2 v) { return sqrt(dot(v, v)); }
VGX_CUDA_FN float length(float3 v) { return sqrt(dot(v, v)); }
VGX_CUDA_FN float length(float4 v) { return sqrt(dot(v, v)); }

VGX_CUDA_FN float distance(float2 a, float2 b) { return length(a - b); }
VGX_CUDA_FN float distance(float3 a, float3 b) { return length(a - b); }

// A zero vector is returned unchanged, since dividing by its length would give NaN. The same
// happens when the components are so small, around 1e-23, that their squares underflow to zero, so
// callers cannot assume unit length. Otherwise (3, 4) has d = 25 and becomes (0.6, 0.8).
VGX_CUDA_FN float2 normalize(float2 v) { float d = dot(v, v); return d > 0.0f ? v / sqrt(d) : v; }
VGX_CUDA_FN float3 normalize(float3 v) { float d = dot(v, v); return d > 0.0f ? v / sqrt(d) : v; }
VGX_CUDA_FN float4 normalize(float4 v) { float d = dot(v, v); return d > 0.0f ? v / sqrt(d) : v; }
