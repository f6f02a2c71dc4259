/*
 * Pins the results of the vector types and kernel-style functions in namespace vgx on the CPU.
 * Arithmetic and most functions are checked against small hand-worked values, through the
 * expectVec overloads where the result is a vector. The last test instead takes the C library as
 * its reference and compares bit patterns.
 */
#include "vgx_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace vgx;

namespace {

// Compares by component, so a failure names the one that is off. EXPECT_FLOAT_EQ allows four ulps
// and takes -0 and +0 as equal, so the sign of a zero is not checked here.
void expectVec(float2 expected, float2 v)
{
    EXPECT_FLOAT_EQ(expected.x, v.x);
    EXPECT_FLOAT_EQ(expected.y, v.y);
}

void expectVec(float4 expected, float4 v)
{
    EXPECT_FLOAT_EQ(expected.x, v.x);
    EXPECT_FLOAT_EQ(expected.y, v.y);
    EXPECT_FLOAT_EQ(expected.z, v.z);
    EXPECT_FLOAT_EQ(expected.w, v.w);
}

} // namespace

TEST(VgxVec, ArithmeticIsComponentWiseWithScalarsOnEitherSide)
{
    const float2 a(1.0f, -2.0f);
    const float2 b(4.0f, 0.5f);
    expectVec(float2(5.0f, -1.5f), a + b);
    expectVec(float2(-3.0f, -2.5f), a - b);
    expectVec(float2(4.0f, -1.0f), a * b);
    expectVec(float2(0.25f, -4.0f), a / b);
    expectVec(float2(3.0f, -6.0f), a * 3.0f);
    expectVec(float2(3.0f, -6.0f), 3.0f * a);
    // Subtraction with the scalar on the left shows swapped operands: 2 - (1, -2) is (1, 4), while
    // the next line gives the negated pair.
    expectVec(float2(1.0f, 4.0f), 2.0f - a);
    expectVec(float2(-1.0f, -4.0f), a - 2.0f);
    expectVec(float2(-1.0f, 2.0f), -a);
    expectVec(float2(8.0f, 0.5f), 8.0f / float2(1.0f, 16.0f));

    // The compound operators work on a copy and build on each other: (5, -1.5), then (10, -3),
    // then (1, 3).
    float2 c = a;
    c += b;
    expectVec(float2(5.0f, -1.5f), c);
    c *= 2.0f;
    expectVec(float2(10.0f, -3.0f), c);
    c *= float2(0.1f, -1.0f);
    expectVec(float2(1.0f, 3.0f), c);

    expectVec(float4(1.0f, 2.0f, 3.0f, 9.0f), float4(float3(1.0f, 2.0f, 3.0f), 9.0f));
    expectVec(float4(7.0f, 7.0f, 7.0f, 7.0f), float4(7.0f));
    expectVec(float4(2.0f, 4.0f, 6.0f, 8.0f), float4(1.0f, 2.0f, 3.0f, 4.0f) * 2.0f);
}

TEST(VgxVec, FunctionsKeepTheirKernelDefinitions)
{
    // smoothstep(e0, e1, x) = t*t*(3 - 2t), t clamped to 0..1
    EXPECT_EQ(0.0f, smoothstep(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(1.0f, smoothstep(1.0f, 2.0f, 5.0f));
    EXPECT_FLOAT_EQ(0.5f, smoothstep(1.0f, 2.0f, 1.5f));
    // t is 1/4, so 0.0625 * (3 - 0.5) = 0.15625. With the edges reversed t is 3/4, and 0.5625 *
    // 1.5 = 0.84375.
    EXPECT_FLOAT_EQ(0.15625f, smoothstep(0.0f, 4.0f, 1.0f));
    // Reversed edges fall, as in OpenCL and Metal.
    EXPECT_FLOAT_EQ(0.84375f, smoothstep(4.0f, 0.0f, 1.0f));

    EXPECT_FLOAT_EQ(2.5f, mix(2.0f, 4.0f, 0.25f));
    expectVec(float2(1.5f, 10.0f), mix(float2(1.0f, 0.0f), float2(3.0f, 40.0f), 0.25f));

    EXPECT_EQ(1.0f, sign(0.2f));
    EXPECT_EQ(-1.0f, sign(-3.0f));
    EXPECT_EQ(0.0f, sign(0.0f));
    EXPECT_EQ(0.0f, sign(-0.0f));
    // NaN is neither above nor below zero, and the result must be 0, not NaN.
    EXPECT_EQ(0.0f, sign(std::numeric_limits<float>::quiet_NaN()));

    // fract counts up from the floor: -1.25 - (-2) = 0.75, where truncation would leave -0.25.
    EXPECT_FLOAT_EQ(0.75f, fract(-1.25f));
    EXPECT_FLOAT_EQ(0.25f, fract(3.25f));
    EXPECT_EQ(-2.0f, floor(-1.5f));

    EXPECT_EQ(1.0f, clamp(7.0f, -1.0f, 1.0f));
    EXPECT_EQ(-1.0f, clamp(-7.0f, -1.0f, 1.0f));
    EXPECT_EQ(3, clamp(9, 0, 3));
    EXPECT_EQ(0, clamp(-9, 0, 3));
    EXPECT_EQ(1.0f, saturate(1.5f));
    EXPECT_EQ(0.0f, saturate(-0.5f));

    EXPECT_FLOAT_EQ(5.0f, length(float2(3.0f, 4.0f)));
    EXPECT_FLOAT_EQ(11.0f, dot(float2(1.0f, 2.0f), float2(3.0f, 4.0f)));
    expectVec(float2(0.6f, 0.8f), normalize(float2(3.0f, 4.0f)));
    // A zero vector stays zero rather than becoming NaN.
    expectVec(float2(0.0f, 0.0f), normalize(float2(0.0f, 0.0f)));
    expectVec(float4(0.0f), normalize(float4(0.0f)));

    EXPECT_FLOAT_EQ(8.0f, exp2(3.0f));
    EXPECT_FLOAT_EQ(3.0f, log2(8.0f));
    EXPECT_FLOAT_EQ(9.0f, pow(3.0f, 2.0f));
    EXPECT_FLOAT_EQ(1.5707964f, atan2(1.0f, 0.0f));
}

TEST(VgxVec, UintWrapsModulo2To32)
{
    uint u = 0xffffffffu;
    u += 1u;
    EXPECT_EQ(0u, u);
    // 2^32 - 5 is 0xfffffffb.
    EXPECT_EQ(0xfffffffbu, uint(-5));
    EXPECT_EQ(4u, sizeof(uint));
}

// The inline fmin and fmax must pick the very bits the C library picks, or pictures would
// change: every pair of signed zeros, NaNs, infinities and ordinary numbers.
TEST(VgxVec, FminAndFmaxPickTheBitsOfTheCLibrary)
{
    // The pointers are volatile, so the compiler must load them for each call and cannot put its
    // own inline fmin or fmax in place of the library's.
    float (*volatile libFmin)(float, float) = std::fmin;
    float (*volatile libFmax)(float, float) = std::fmax;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {-0.0f, 0.0f, 1.0f, -1.0f, 1e-40f, nan, -nan, inf, -inf};
    // Bits are compared because == would take -0 for +0 and would find a NaN unequal to itself.
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (float a : values) {
        for (float b : values) {
            EXPECT_EQ(bits(libFmin(a, b)), bits(fmin(a, b))) << "fmin(" << a << ", " << b << ")";
            EXPECT_EQ(bits(libFmax(a, b)), bits(fmax(a, b))) << "fmax(" << a << ", " << b << ")";
            EXPECT_EQ(bits(libFmin(a, b)), bits(min(a, b))) << "min(" << a << ", " << b << ")";
            EXPECT_EQ(bits(libFmax(a, b)), bits(max(a, b))) << "max(" << a << ", " << b << ")";
        }
    }
}
