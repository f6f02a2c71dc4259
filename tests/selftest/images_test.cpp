// The synthetic frame and the statistics that decide a GPU check.

#include "images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace kelva_selftest;

namespace {

TEST(TestImage, HasOpaqueAlphaAndItsBrightestPixelAtTheHighlight)
{
    // An odd 97 x 41 and a tiny 16 x 9 frame check that the pattern scales with the size instead
    // of being fixed to 480 x 270.
    for (auto size : {std::pair<int, int>{480, 270}, {97, 41}, {16, 9}}) {
        const int w = size.first;
        const int h = size.second;
        const std::vector<float> img = testImage(w, h);
        ASSERT_EQ(img.size(), std::size_t(w) * h * 4);
        std::size_t brightest = 0;
        for (std::size_t p = 0; p < img.size() / 4; ++p) {
            EXPECT_EQ(img[p * 4 + 3], 1.0f);
            if (img[p * 4] > img[brightest * 4])
                brightest = p;
        }
        const double u = double(brightest % std::size_t(w)) / w;
        const double v = double(brightest / std::size_t(w)) / h;
        // The slack is one and a half pixels plus 0.01: about 0.104 at width 16 but 0.013 at width
        // 480, since a coarse grid may have no pixel close to 0.78.
        EXPECT_NEAR(u, 0.78, 1.5 / w + 0.01) << w;
        EXPECT_NEAR(v, 0.75, 1.5 / h + 0.01) << w;
    }
}

TEST(TestImage, KnownPixelsOfTheFullSizeFrame)
{
    const std::vector<float> img = testImage(480, 270);
    auto px = [&](int i, int j) { return &img[(std::size_t(j) * 480 + std::size_t(i)) * 4]; };
    // Row 0, column 0: no checker, no spot, no highlight.
    EXPECT_FLOAT_EQ(px(0, 0)[0], 0.15f);
    EXPECT_FLOAT_EQ(px(0, 0)[1], 0.12f);
    EXPECT_FLOAT_EQ(px(0, 0)[2], 0.3f);
    // One square to the right the checker adds 0.08.
    EXPECT_NEAR(px(12, 0)[2] - px(11, 0)[2], 0.08f, 1e-3f);
    // The highlight pushes red and green above 6, values far above display white.
    const float* hl = px(374, 202); // u 0.78, v 0.75
    // 0.78 x 480 is 374.4 and 0.75 x 270 is 202.5, so this pixel sits within one step of the peak.
    EXPECT_GT(hl[0], 6.0f);
    EXPECT_GT(hl[1], 6.0f);
    EXPECT_GT(hl[2], 4.8f);
    // The soft spot lifts the centre: red 0.15 + 0.25 + 0.6 near u 0.5, v 0.55.
    EXPECT_NEAR(px(240, 148)[0], 1.0f, 0.01f);
}

TEST(TestImage, EmptyOrNegativeSizesGiveAnEmptyImage)
{
    EXPECT_TRUE(testImage(0, 10).empty());
    EXPECT_TRUE(testImage(-5, 10).empty());
}

TEST(CompareImages, IdenticalImagesDifferByNothing)
{
    const std::vector<float> img = testImage(48, 27);
    const DiffStats d = compareImages(img, img);
    EXPECT_EQ(d.mean, 0.0);
    EXPECT_EQ(d.p999, 0.0);
    EXPECT_FALSE(d.nonFinite);
    EXPECT_TRUE(passesRule(d));
}

TEST(CompareImages, PercentileIsTheTruncatedIndexOfTheSortedDifferences)
{
    // Differences 0, 1, 2 ... in shuffled order: the value at the percentile index is the index itself.
    const std::size_t count = 480 * 270 * 4;
    std::vector<float> a(count, 0.0f);
    std::vector<float> b(count);
    std::iota(b.begin(), b.end(), 0.0f);
    // Shuffling makes the test fail for code that takes the percentile without ordering the
    // differences first.
    std::shuffle(b.begin(), b.end(), std::mt19937(7));
    const DiffStats d = compareImages(a, b);
    // 518400 x 0.999 is 517881.6, cut to 517881. Rounding would give 517882, and counting from
    // 518399 would give 517880.
    EXPECT_EQ(d.p999, 517881.0);
    EXPECT_DOUBLE_EQ(d.mean, (double(count) - 1) / 2);
    EXPECT_FALSE(d.nonFinite);
}

TEST(CompareImages, NonFiniteValuesAreFlaggedEvenWhenEveryDifferenceIsSmall)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {inf, -inf, nan}) {
        for (int side = 0; side < 2; ++side) {
            std::vector<float> a(4000, 1.0f);
            std::vector<float> b = a;
            (side == 0 ? a : b)[123] = bad;
            const DiffStats d = compareImages(a, b);
            EXPECT_TRUE(d.nonFinite) << bad << side;
            // One bad value among 4000 ranks last, above the index near 3996, so the percentile
            // stays 0 and only the flag can reject the image.
            EXPECT_EQ(d.p999, 0.0) << bad << side;
            EXPECT_FALSE(passesRule(d));
            EXPECT_FALSE(passesP999Rule(d));
        }
    }
    // Infinite in both at the same place: no difference, still not a picture to accept.
    std::vector<float> a(4000, 1.0f);
    a[5] = inf;
    EXPECT_TRUE(compareImages(a, a).nonFinite);
}

TEST(CompareImages, ManyNotANumberValuesLandAtTheTopOfThePercentile)
{
    std::vector<float> a(1000, 0.0f);
    std::vector<float> b = a;
    for (int i = 0; i < 10; ++i)
        b[std::size_t(i) * 97] = std::numeric_limits<float>::quiet_NaN();
    const DiffStats d = compareImages(a, b);
    EXPECT_TRUE(d.nonFinite);
    // The ten bad differences fill ranks 990 to 999 and the percentile reads rank 999. It must be
    // infinite, not NaN: NaN compares false with everything, so it has no place in a sorted order
    // until it is replaced.
    EXPECT_TRUE(std::isinf(d.p999));
}

TEST(CompareImages, DifferentOrEmptyLengthsNeverPass)
{
    const DiffStats shorter = compareImages(std::vector<float>(8, 0.0f), std::vector<float>(4, 0.0f));
    EXPECT_FALSE(passesRule(shorter));
    EXPECT_FALSE(passesP999Rule(shorter));
    EXPECT_FALSE(passesRule(compareImages({}, {})));
}

TEST(PassRules, BoundsAreStrict)
{
    struct Case {
        DiffStats d;
        bool rule;
        bool p999Rule;
    };
    // Fields are mean, p999 and nonFinite. Both rules need p999 below 0.02 and finite values;
    // passesRule also needs mean below 0.001. The NaN mean in the last case fails because NaN <
    // 0.001 is false, whereas a check for mean >= 0.001 would let it through.
    const Case cases[] = {
        {{0.0009, 0.019, false}, true, true},
        {{0.001, 0.0, false}, false, true},
        {{0.5, 0.0199, false}, false, true},
        {{0.0, 0.02, false}, false, false},
        {{0.0, 0.0, true}, false, false},
        {{std::nan(""), 0.0, false}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(passesRule(c.d), c.rule) << c.d.mean << " " << c.d.p999;
        EXPECT_EQ(passesP999Rule(c.d), c.p999Rule) << c.d.mean << " " << c.d.p999;
    }
}

TEST(SameValues, ExactEqualityOnly)
{
    const std::vector<float> a = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(sameValues(a, a));
    EXPECT_FALSE(sameValues(a, {1.0f, 2.0f, std::nextafter(3.0f, 4.0f)}));
    EXPECT_FALSE(sameValues(a, {1.0f, 2.0f}));
    const std::vector<float> withNan = {std::numeric_limits<float>::quiet_NaN()};
    // NaN is unequal to itself, so an image holding one does not even match itself.
    EXPECT_FALSE(sameValues(withNan, withNan));
    // The two zeros differ in their sign bit but compare equal, so a bytewise comparison would
    // break this.
    EXPECT_TRUE(sameValues({0.0f}, {-0.0f}));
}

} // namespace
