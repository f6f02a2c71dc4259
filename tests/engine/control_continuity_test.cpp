// Controls moved a little change the picture a little: the spectral tint of the starbursts and
// the spectrum streak grows in with Chroma instead of switching on at its default, and Organic
// Surround's ramp continues past the rim at the largest openings. Each table renders a filter
// at neighbouring control values and bounds the largest pixel change between neighbouring rows
// by the control step.

#include "render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace vgx_test;

namespace {

constexpr int kW = 96;
constexpr int kH = 54;

std::vector<float> renderAt(const vgx::Settings& s)
{
    Frame f(kW, kH);
    renderWhole(blockFor(s, f), f);
    return f.dst;
}

float largestChange(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::isfinite(a[i]) && std::isfinite(b[i]))
            worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

std::uint64_t hashOf(const std::vector<float>& picture)
{
    return pictureHash(picture.data(), picture.size());
}

struct Sweep {
    int filter;
    std::vector<double> chroma;  // %
    double slope;                // largest pixel change per % of Chroma
};

TEST(ChromaContinuity, SpectralTintGrowsWithChroma)
{
    const Sweep sweeps[] = {
        {VGX_STAR_4, {29.5, 30.0, 30.1, 30.5, 31.0, 35.0}, 0.12},
        {VGX_STAR_6, {29.5, 30.0, 30.1, 30.5, 31.0, 35.0}, 0.12},
        {VGX_STAR_8, {29.5, 30.0, 30.1, 30.5, 31.0, 35.0}, 0.12},
        {VGX_STREAK_SPECTRUM, {0.0, 0.1, 0.5, 1.0, 3.0}, 0.2},
    };
    for (const Sweep& sweep : sweeps) {
        std::vector<float> previous;
        for (std::size_t i = 0; i < sweep.chroma.size(); ++i) {
            vgx::Settings s = settingsFor(sweep.filter);
            s.chroma = sweep.chroma[i];
            std::vector<float> image = renderAt(s);
            if (i > 0) {
                const double step = sweep.chroma[i] - sweep.chroma[i - 1];
                EXPECT_LE(largestChange(previous, image), sweep.slope * step)
                    << vgx::filterInfo(sweep.filter)->name << ", Chroma " << sweep.chroma[i - 1] << " % to "
                    << sweep.chroma[i] << " %";
            }
            previous = std::move(image);
        }
    }
}

// At the default Chroma the stars carry no tint, and the spectrum streak its full one: both
// render the bits they rendered before the tint faded in.
TEST(ChromaContinuity, DefaultChromaRendersAsBefore)
{
    const struct {
        int filter;
        std::uint64_t hash;
    } cases[] = {
        {VGX_STREAK_SPECTRUM, 0xa223ae07a6f14670ull},
        {VGX_STAR_4, 0xfc492bd2bbd50f8cull},
        {VGX_STAR_6, 0x606754c84412ae82ull},
        {VGX_STAR_8, 0xee46a3c3a654b1cbull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, hashOf(renderAt(settingsFor(c.filter)))) << vgx::filterInfo(c.filter)->name;
}

// From about 250 % Opening the clear outline of Organic Surround passes the rim (most often
// with an uneven outline); the look past it continues from just below: the picture changes
// in proportion to the opening, as the growing clear centre alone makes it change.
TEST(OpeningContinuity, OrganicSurroundPastTheRim)
{
    const double openings[] = {240, 250, 260, 300};
    std::vector<float> previous;
    for (std::size_t i = 0; i < std::size(openings); ++i) {
        vgx::Settings s = settingsFor(VGX_ORGANIC_SURROUND);
        s.opening = openings[i];
        std::vector<float> image = renderAt(s);
        if (i > 0) {
            EXPECT_LE(largestChange(previous, image), 0.015 * (openings[i] - openings[i - 1]))
                << "Opening " << openings[i - 1] << " % to " << openings[i] << " %";
        }
        previous = std::move(image);
    }
}

} // namespace
