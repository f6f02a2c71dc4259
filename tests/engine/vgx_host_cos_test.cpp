// The CPU build's own cosine: eight lanes give the one-value form's bits, both stay within one
// float ulp of the true cosine, and what the reduction cannot take goes to the C library.

#include "vgx_host_cos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint32_t bitsOf(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float fromBits(std::uint32_t b)
{
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Arguments of every kind: a fine sweep of the phases the ripple relief forms, multiples of
// pi/2 (where the reduction leaves the least), values around the reduction's limit, random
// bit patterns (denormals, huge values, NaNs with payloads) and the special values.
std::vector<float> arguments()
{
    std::vector<float> xs;
    for (int i = -200000; i <= 200000; ++i)
        xs.push_back(static_cast<float>(i) * 0.002f);
    for (int n = -5000; n <= 5000; ++n) {
        const float x = static_cast<float>(static_cast<double>(n) * 1.5707963267948966);
        xs.push_back(x);
        xs.push_back(std::nextafter(x, 1e30f));
        xs.push_back(std::nextafter(x, -1e30f));
    }
    for (float limit : {1048576.0f, -1048576.0f}) {
        xs.push_back(limit);
        xs.push_back(std::nextafter(limit, 0.0f));
        xs.push_back(std::nextafter(limit, 2.0f * limit));
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 100000; ++i)
        xs.push_back(fromBits(static_cast<std::uint32_t>(rng())));
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 1e30f, -3e7f})
        xs.push_back(x);
    while (xs.size() % 8 != 0)
        xs.push_back(0.5f);
    return xs;
}

TEST(HostCos, EightLanesGiveTheOneValueBits)
{
    const std::vector<float> xs = arguments();
    int differing = 0;
    float first = 0.0f;
    for (std::size_t i = 0; i < xs.size(); i += 8) {
        float c[8];
        vgx::vgx_host_cos8(xs.data() + i, c);
        for (int j = 0; j < 8; ++j) {
            if (bitsOf(c[j]) != bitsOf(vgx::vgx_host_cos(xs[i + j])) && differing++ == 0)
                first = xs[i + j];
        }
    }
    EXPECT_EQ(differing, 0) << "first at cos(" << first << ")";
}

TEST(HostCos, StaysWithinOneUlpOfTheTrueCosine)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    for (float x : arguments()) {
        if (!std::isfinite(x))
            continue;
        const double want = std::cos(static_cast<double>(x));
        const float nearest = static_cast<float>(want);
        const double ulp = static_cast<double>(std::nextafter(std::fabs(nearest), 2.0f) - std::fabs(nearest));
        const double off = std::fabs(static_cast<double>(vgx::vgx_host_cos(x)) - want) / ulp;
        if (off > worst) {
            worst = off;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, 1.0) << "at " << worstAt;
}

TEST(HostCos, AnswersLikeTheLibraryWhereTheReductionEnds)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(vgx::vgx_host_cos(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(vgx::vgx_host_cos(inf)));
    EXPECT_TRUE(std::isnan(vgx::vgx_host_cos(-inf)));
    EXPECT_EQ(vgx::vgx_host_cos(0.0f), 1.0f);
    EXPECT_EQ(vgx::vgx_host_cos(-0.0f), 1.0f);
    for (float x : {std::nextafter(1048576.0f, 2e6f), -3e7f, 1e30f, std::numeric_limits<float>::max()})
        EXPECT_EQ(bitsOf(vgx::vgx_host_cos(x)), bitsOf(std::cos(x))) << "cos(" << x << ")";
}

} // namespace
