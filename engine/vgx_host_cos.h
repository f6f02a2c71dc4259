// The CPU build's own single-precision cosine, for code that takes many cosines at once (the
// ripple footprint's taps): eight values side by side in vector registers instead of eight
// library calls, and a one-value form that gives the same bits lane for lane, so a gather that
// takes its taps eight at a time and one that takes them one by one agree exactly.
//
// The float argument is widened to double and reduced by the nearest odd multiple m of pi/2
// (Cody-Waite: pi/2 in two parts, the first 33 bits long, so m times it is exact for
// |m| < 2^20 and the leading subtraction cancels exactly). The Taylor series of sin to the 17th
// power on [-pi/2, pi/2] (truncation below 5e-14) then gives the cosine far closer than the
// float it is rounded to: within half an ulp and a hair, nearly always the correctly rounded
// float. Arguments beyond 2^20 in size, infinities and NaN go to the C library in both forms.
//
// Both forms run the one template below, on double and on four-lane double vectors: the same
// IEEE operations in the same order, and the files that include this build without FMA
// contraction, so each lane rounds as the one-value form does.
#pragma once

#include <cmath>
#include <cstring>

namespace vgx {

#define VGX_HOST_COS 1

namespace host_cos {

typedef double lanes4 __attribute__((vector_size(32)));
typedef unsigned long long bits4 __attribute__((vector_size(32)));
typedef float floats4 __attribute__((vector_size(16)));
typedef unsigned int floatBits4 __attribute__((vector_size(16)));

// The largest argument the reduction below keeps exact.
constexpr float kNearLimit = 1048576.0f; // 2^20

constexpr double kOneOverPi = 0x1.45f306dc9c883p-2;
constexpr double kHalfPiHi = 0x1.921fb544p+0; // the first 33 bits of pi/2
constexpr double kHalfPiLo = 0x1.0b4611a626331p-34; // pi/2 - kHalfPiHi
// Adding 1.5 * 2^52 rounds to an integer and leaves it in the low bits of the significand.
constexpr double kRoundShift = 0x1.8p+52;

// c = cos(x) for |x| <= kNearLimit; D is double or lanes4, B the matching unsigned bits. By
// reference, so no vector crosses a call in registers whose layout depends on the target.
template <typename D, typename B>
inline __attribute__((always_inline)) void cosNear(const D& x, D& c)
{
    // x = m pi/2 + r with m = 2n + 1 the nearest odd multiple, so |r| <= pi/2 and cos x is
    // -sin r for even n, sin r for odd n: one odd series serves every lane, and it keeps its
    // relative accuracy where the cosine crosses zero (r near 0).
    const D t = (x * kOneOverPi - 0.5) + kRoundShift;
    const D n = t - kRoundShift;
    const B q = __builtin_bit_cast(B, t); // n's parity in the lowest bit
    const D m = (n + n) + 1.0;
    const D r = (x - m * kHalfPiHi) - m * kHalfPiLo;
    const D z = r * r;
    const D s = r + r * z * (-1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 + z * (1.0 / 362880.0 +
                z * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0 +
                z * (1.0 / 355687428096000.0))))))));
    const B flip = ((q & 1u) ^ 1u) << 63;
    c = __builtin_bit_cast(D, __builtin_bit_cast(B, s) ^ flip);
}

} // namespace host_cos

// The cosine of one value.
inline __attribute__((always_inline)) float vgx_host_cos(float x)
{
    if (!(std::fabs(x) <= host_cos::kNearLimit))
        return std::cos(x);
    double c;
    host_cos::cosNear<double, unsigned long long>(static_cast<double>(x), c);
    return static_cast<float>(c);
}

// The cosines of x[0..7] into c[0..7], each with the bits vgx_host_cos gives it.
inline __attribute__((always_inline)) void vgx_host_cos8(const float* x, float* c)
{
    using namespace host_cos;
    floatBits4 outside = {0u, 0u, 0u, 0u};
    for (int h = 0; h < 8; h += 4) {
        floats4 v;
        std::memcpy(&v, x + h, sizeof v);
        // Lanes the reduction cannot take compute cos 0 here and are answered below.
        const floatBits4 bits = __builtin_bit_cast(floatBits4, v);
        const floatBits4 inside = __builtin_bit_cast(floatBits4, __builtin_bit_cast(floats4, bits & 0x7fffffffu) <= kNearLimit);
        outside |= ~inside;
        lanes4 r;
        cosNear<lanes4, bits4>(__builtin_convertvector(__builtin_bit_cast(floats4, bits & inside), lanes4), r);
        v = __builtin_convertvector(r, floats4);
        std::memcpy(c + h, &v, sizeof v);
    }
    unsigned long long any[2];
    std::memcpy(any, &outside, sizeof any);
    if ((any[0] | any[1]) != 0) {
        for (int j = 0; j < 8; j++) {
            if (!(std::fabs(x[j]) <= kNearLimit))
                c[j] = std::cos(x[j]);
        }
    }
}

} // namespace vgx
