/*
 * Pins down the look randomize draws from a seed, the controls each filter answers to, and the
 * mixes that count as identity. The randomize tests draw into fresh Settings, then compare the
 * drawn fields with reference numbers or ranges, or whole structs byte by byte. Changing the order
 * or number of draws breaks the reference rows, because the look of a given seed changes with it.
 * The control test runs through all catalogue numbers against literal lists, so a new filter that
 * uses a listed control has to be added to its row.
 */
#include "randomize.h"

#include "params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace vgx;

namespace {

// Rows of the reference table and drawn() both fill this by position. Eleven of the fields are
// doubles, so two swapped entries would still compile and compare the wrong pair.
struct Drawn {
    double rotation, proximity, clarity, feather, chroma, posX, posY, irregularity, strength, tiltX, tiltY;
    int seed;
};

Drawn drawn(const Settings& s)
{
    return {s.rotation, s.proximity,   s.clarity,  s.feather, s.chroma, s.posX,
            s.posY,     s.irregularity, s.strength, s.tiltX,  s.tiltY,  s.seed};
}

// Starts from default Settings, so two results can differ only in the filter number and in what
// randomize wrote. That is what makes comparing whole structs meaningful.
Settings randomized(int filter, unsigned seed)
{
    Settings s;
    s.filter = filter;
    randomize(s, seed);
    return s;
}

} // namespace

TEST(Randomize, DrawsFromTheSeededMersenneTwister)
{
    // Reference draws of MT19937 seeded with 12345 + seed * 2654435761 (mod 2^32),
    // two outputs per value, the first as the low word.
    const struct {
        unsigned seed;
        int filter;
        Drawn expected;
    } cases[] = {
        {0, 2, {19.507735664136895, 39.57475529193719, 36.590379860102374, 63.92526461211024, 33.943506245396016,
                0.5730095959304103, 0.49543115695839324, 56.186907760021015, 96.82645297811851, -5.520426308164113,
                6.277499626382124, 27}},
        {7, 0, {81.85255103234692, 64.41655309308919, 39.16880090437222, 56.613577878084236, 25.879249554914338,
                0.42811847362175476, 0.45093251494207254, 11.882442548298528, 83.59847150670934, -7.9499820954125395,
                -7.1107546129711565, 683}},
        {123456789, 25, {-19.248764076668074, 54.54971805045891, 39.37628515313803, 58.642229046362836,
                         46.65927339786914, 0.49338525838926117, 0.48520580264425583, 39.305223907572326,
                         117.10046560321926, 5.854805106289728, -2.1157214270062585, 798}},
    };
    for (const auto& c : cases) {
        const Drawn d = drawn(randomized(c.filter, c.seed));
        const Drawn& e = c.expected;
        EXPECT_NEAR(e.rotation, d.rotation, 1e-12) << c.seed;
        EXPECT_NEAR(e.proximity, d.proximity, 1e-12);
        EXPECT_NEAR(e.clarity, d.clarity, 1e-12);
        EXPECT_NEAR(e.feather, d.feather, 1e-12);
        EXPECT_NEAR(e.chroma, d.chroma, 1e-12);
        // The positions lie near 0.5, where neighbouring doubles are about 1e-16 apart, so their
        // tolerance can be a thousand times tighter than that of the larger values.
        EXPECT_NEAR(e.posX, d.posX, 1e-15);
        EXPECT_NEAR(e.posY, d.posY, 1e-15);
        EXPECT_NEAR(e.irregularity, d.irregularity, 1e-12);
        EXPECT_NEAR(e.strength, d.strength, 1e-12);
        EXPECT_NEAR(e.tiltX, d.tiltX, 1e-12);
        EXPECT_NEAR(e.tiltY, d.tiltY, 1e-12);
        EXPECT_EQ(e.seed, d.seed);
    }
}

TEST(Randomize, SameSeedSameLookAndOnlyTheRotationRangeDependsOnTheFilter)
{
    const Settings a = randomized(2, 42);
    const Settings b = randomized(2, 42);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));

    // Filter 0 turns through a full circle, filter 2 within +-25 degrees, from the same draw.
    const Settings full = randomized(0, 42);
    // Both sides recover the underlying draw as a fraction of its range: a draw of 0.75 gives 270
    // of 360 degrees for filter 0 and 12.5 for filter 2, and (12.5 + 25) / 50 is 0.75 again.
    EXPECT_NEAR(full.rotation / 360.0, (a.rotation + 25.0) / 50.0, 1e-12);
    // With rotation and filter copied over, the rest must match byte for byte. A filter that
    // consumed more or fewer draws for its rotation would shift all later values and fail here.
    Settings sameExceptRotation = full;
    sameExceptRotation.rotation = a.rotation;
    sameExceptRotation.filter = a.filter;
    EXPECT_EQ(0, std::memcmp(&sameExceptRotation, &a, sizeof a));

    EXPECT_NE(a.clarity, randomized(2, 43).clarity); // another seed, another look
}

TEST(Randomize, EveryValueStaysInItsRangeAndNothingElseChanges)
{
    std::set<int> seeds;
    // 3000 seeds over 60 filter numbers give every number 50 looks.
    for (unsigned seed = 0; seed < 3000; ++seed) {
        Settings before;
        before.filter = int(seed % 60); // includes numbers beyond the catalogue
        // Neither value is put back before the final comparison, so randomize has to leave 140 and
        // 20 standing.
        before.scale = 140;
        before.shake = 20;
        Settings s = before;
        // Unsigned arithmetic wraps modulo 2^32, which spreads the consecutive loop values over
        // the seed range: 2 becomes 1013904243.
        randomize(s, seed * 2654435761u + 17u);
        // Filter numbers outside this list, those beyond the catalogue included, are held to the
        // narrow range of 25 degrees either way.
        const bool fullTurn = s.filter == 0 || s.filter == 8 || s.filter == 14 || s.filter == 20 || s.filter == 21 ||
                              s.filter == 27;
        const std::string what = "seed " + std::to_string(seed);
        if (fullTurn) {
            EXPECT_TRUE(s.rotation >= 0 && s.rotation < 360) << what;
        } else {
            EXPECT_TRUE(s.rotation >= -25 && s.rotation < 25) << what;
        }
        EXPECT_TRUE(s.proximity >= 35 && s.proximity < 70) << what;
        EXPECT_TRUE(s.clarity >= 35 && s.clarity < 75) << what;
        EXPECT_TRUE(s.feather >= 35 && s.feather < 70) << what;
        EXPECT_TRUE(s.chroma >= 10 && s.chroma < 55) << what;
        EXPECT_TRUE(s.posX >= 0.42 && s.posX < 0.58) << what;
        EXPECT_TRUE(s.posY >= 0.44 && s.posY < 0.56) << what;
        EXPECT_TRUE(s.irregularity >= 10 && s.irregularity < 60) << what;
        EXPECT_TRUE(s.strength >= 80 && s.strength < 125) << what;
        EXPECT_TRUE(s.tiltX >= -8 && s.tiltX < 8) << what;
        EXPECT_TRUE(s.tiltY >= -8 && s.tiltY < 8) << what;
        EXPECT_TRUE(s.seed >= 1 && s.seed <= 998) << what;
        seeds.insert(s.seed);

        // Undoes the twelve drawn fields by hand. Whatever else randomize touched stays different
        // and shows up in the byte comparison, so a newly drawn field needs a line here and a
        // range check above.
        Settings restored = s;
        restored.rotation = before.rotation;
        restored.proximity = before.proximity;
        restored.clarity = before.clarity;
        restored.feather = before.feather;
        restored.chroma = before.chroma;
        restored.posX = before.posX;
        restored.posY = before.posY;
        restored.irregularity = before.irregularity;
        restored.strength = before.strength;
        restored.tiltX = before.tiltX;
        restored.tiltY = before.tiltY;
        restored.seed = before.seed;
        EXPECT_EQ(0, std::memcmp(&restored, &before, sizeof before)) << what;
    }
    // Even draws would hit about 949 of the 998 possible seeds in 3000 tries, so 900 leaves room
    // for chance but not for a stuck or narrowed range.
    EXPECT_GT(seeds.size(), 900u); // the glass seed really varies
}

TEST(FilterUsesControl, TheFilterDependentKeys)
{
    const struct {
        const char* key;
        std::vector<int> filters;
    } table[] = {
        {"facets", {0, 1, 10, 11, 12, 13, 18, 20, 21, 25, 27, 33, 34, 35, 40, 41, 42}},
        {"splitPos", {1, 9, 12, 13, 15, 16, 45}},
        {"gap", {17}},
        {"power", {16, 17, 38}},
        {"distortion", {10, 11, 12, 13, 19, 26, 28, 36, 37, 43, 44}},
        {"ghost", {4, 5, 6, 7, 8, 9, 14, 15, 20, 22, 24, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 41, 45, 47, 48, 49}},
        {"separation", {4, 5, 6, 7, 8, 9, 14, 15, 20, 22, 24, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 39, 41, 45, 47, 48, 49}},
        {"threshold", {29, 30, 31, 32, 33, 34, 35, 36, 37, 41, 47, 48, 49}},
        {"twist", {46}},
        {"surfaceSpeed", {26}},
    };
    for (const auto& row : table) {
        // Walks all filters rather than just the listed ones, so a filter missing from the row
        // must answer false.
        for (int f = 0; f < kFilterCount; ++f) {
            bool expected = false;
            for (int g : row.filters) expected = expected || g == f;
            EXPECT_EQ(expected, filterUsesControl(f, row.key)) << row.key << " " << f;
        }
    }
    for (int f = 0; f < kFilterCount; ++f) {
        // The threshold only matters to filters that read the highlight pyramid, so the two
        // answers may not drift apart.
        EXPECT_EQ(usesHighlights(f), filterUsesControl(f, "threshold")) << f;
        EXPECT_TRUE(filterUsesControl(f, "scale")) << f;
        EXPECT_TRUE(filterUsesControl(f, "chroma")) << f;
        // An unknown key counts as used. Filter 0 is not in the "ghost" row, yet it answers true
        // for "Ghost", as it does for an empty or null key.
        EXPECT_TRUE(filterUsesControl(f, "Ghost")) << f; // keys are case-sensitive
        EXPECT_TRUE(filterUsesControl(f, "")) << f;
        EXPECT_TRUE(filterUsesControl(f, nullptr)) << f;
    }
    // Numbers beyond the catalogue answer as the filter that renders for them.
    EXPECT_TRUE(filterUsesControl(75, "threshold"));
    // Facets without gap fits filter 0, for instance. Filter 0 has no threshold, so 75 above
    // cannot be answered as filter 0.
    EXPECT_TRUE(filterUsesControl(-5, "facets"));
    EXPECT_FALSE(filterUsesControl(-5, "gap"));
}

// NaN must not count as identity. The test mix <= 0 is false for NaN and gives that, while the
// seemingly equal !(mix > 0) would be true.
TEST(Identity, OnlyAMixAtOrBelowZero)
{
    const struct {
        double mix;
        bool identity;
    } cases[] = {{0, true},
                 {-5, true},
                 {-std::numeric_limits<double>::infinity(), true},
                 {0.001, false},
                 {100, false},
                 {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        Settings s;
        s.mix = c.mix;
        EXPECT_EQ(c.identity, isIdentity(s)) << c.mix;
    }
}
