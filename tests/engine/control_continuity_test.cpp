// Controls moved a little change the picture a little: the spectral tint of the starbursts and
// the spectrum streak grows in with Chroma instead of switching on at its default, and the clear
// outlines of Organic Surround, Swirl, Halo, Split Halo and Spectre pass through the rim at the
// largest openings without a ring that changes at once. Each table renders a filter at
// neighbouring control values and bounds how much, or how many pixels, change between
// neighbouring rows.

#include "render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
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

// The set-up in which the outlines cross the rim: the glass a little smaller than the frame,
// High quality, on a frame large enough that the crossing spans many pixels.
constexpr int kCrossW = 240;
constexpr int kCrossH = 160;

vgx::Settings crossingSettings(int filter, double opening, double feather, double irregularity)
{
    vgx::Settings s = settingsFor(filter, 2);
    s.scale = 70;
    s.opening = opening;
    s.feather = feather;
    s.irregularity = irregularity;
    return s;
}

Frame renderCrossing(const vgx::Settings& s)
{
    Frame f(kCrossW, kCrossH);
    renderWhole(blockFor(s, f), f);
    return f;
}

// A frame of w x h whose render window is columns x0 to x1 and rows y0 to y1 from its corner:
// a window renders the pixels the whole frame would there.
Frame windowedFrame(int w, int h, int x0, int x1, int y0, int y1)
{
    Frame f(w, h);
    f.geom.winX1 = f.x1 + x0;
    f.geom.winX2 = f.x1 + x1;
    f.geom.winY1 = f.y1 + y0;
    f.geom.winY2 = f.y1 + y1;
    return f;
}

// Renders s into f anew on f's own source, so that a sweep makes its source once.
void renderInto(Frame& f, const vgx::Settings& s)
{
    f.clearDst();
    renderWhole(blockFor(s, f), f);
}

// Pixels of the render window with a channel that differs by more than limit between two renders.
int pixelsChangedBeyond(const Frame& a, const Frame& b, float limit)
{
    int changed = 0;
    for (int y = a.geom.winY1; y < a.geom.winY2; ++y)
        for (int x = a.geom.winX1; x < a.geom.winX2; ++x) {
            const float* p = a.dstPx(x, y);
            const float* q = b.dstPx(x, y);
            bool beyond = false;
            for (int c = 0; c < 4; ++c) beyond = beyond || !(std::fabs(p[c] - q[c]) <= limit);
            changed += beyond ? 1 : 0;
        }
    return changed;
}

struct Crossing {
    int filter;
    double irregularity; // %
    double from, to;     // Opening, %
    int y0, y1;          // rows of the frame, from its top, through which the outline crosses the rim
    int edgePixels;      // how many may change visibly in one step
};

// Swirl's round outline reaches the rim at 333.33 % everywhere at once; Organic Surround's uneven
// one direction by direction over some 25 % of Opening (windows where a direction crosses, which
// on this frame is through the glass's lower rim). Only those rows are rendered: a render window
// gives the same pixels as the whole frame, and the rest of the frame changes by far less.
const Crossing kCrossings[] = {
    {VGX_SWIRL, 30, 333.20, 333.50, 140, kCrossH, 4},
    {VGX_ORGANIC_SURROUND, 30, 295.50, 295.80, 140, kCrossH, 4},
    {VGX_ORGANIC_SURROUND, 100, 305.70, 305.90, 116, kCrossH, 4},
};

// The round clear centres of Halo, Split Halo and Spectre reach the rim at the opening rim and
// go on past it, through the glass's soft rim, to the end of what Opening can reach: the host's
// largest value for Halo, and well past the soft rim for the other two, which cross beyond it.
// The sweeps render a small frame, only its columns through which the outline crosses the rim.
struct CentreCrossing {
    int filter;
    double rim, end; // Opening, %
    int x0, x1;      // columns of the frame, from its left edge
};

const CentreCrossing kCentreCrossings[] = {
    {VGX_HALO, 250.0, 300.0, 0, 14},
    {VGX_SPLIT_HALO, 100.0 / 0.22, 570.0, 100, 120}, // the half glass lies to the right
    {VGX_SPECTRE, 100.0 / 0.26, 485.0, 0, 9},
};

// Opening grown in small steps moves the outline by a fraction of a pixel: only the few pixels
// at the outline may change visibly, before, at and after the step it crosses the rim.
TEST(OpeningContinuity, ClearOutlineCrossesTheRimSmoothly)
{
    for (const Crossing& c : kCrossings) {
        for (double feather : {50.0, 100.0}) {
            Frame previous = windowedFrame(kCrossW, kCrossH, 0, kCrossW, c.y0, c.y1);
            Frame image = previous;
            const auto render = [&](Frame& f, double opening) {
                renderInto(f, crossingSettings(c.filter, opening, feather, c.irregularity));
            };
            render(previous, c.from);
            const int steps = static_cast<int>(std::lround((c.to - c.from) / 0.01));
            for (int k = 1; k <= steps; ++k) {
                const double opening = c.from + 0.01 * k;
                render(image, opening);
                EXPECT_LE(pixelsChangedBeyond(previous, image, 0.02f), c.edgePixels)
                    << std::fixed << std::setprecision(2) << vgx::filterInfo(c.filter)->name << ", Feather "
                    << feather << " %, Irregularity "
                    << c.irregularity << " %, Opening " << opening - 0.01 << " % to " << opening << " %";
                std::swap(previous, image);
            }
        }
    }
}

// Past the rim the clear centre's edge is a pixel wide once the outline is about a fifth of a
// pixel past the rim and keeps that width, so a step that moves the outline by d pixels changes
// the ramp at any pixel by at most d, and the picture there by at most d times its whole change
// across the edge (under 1 on this source; the sweep allows twice that). Fine steps move the
// outline by 0.004 pixel through the crossing and three quarters of a pixel past it, where an
// edge thinner than a pixel would switch runs of pixels at once; from there to the end, steps
// of 1 % move it by up to 0.22 pixel. Only the outline's own pixels may change by more than the
// step allows: there Halo's arcs give way to its streak case as the ramp reaches zero, just
// inside the rim the ramp narrows below a pixel, and just past it the edge opens to a pixel.
TEST(OpeningContinuity, ClearCentreCrossesTheRimSmoothly)
{
    constexpr int kFrameW = 120;
    constexpr int kFrameH = 80;
    constexpr int kEdgePixels = 4;
    constexpr double kFineStep = 0.004; // pixels the outline moves per fine step
    for (const CentreCrossing& c : kCentreCrossings) {
        for (double feather : {50.0, 100.0}) {
            Frame previous = windowedFrame(kFrameW, kFrameH, c.x0, c.x1, 0, kFrameH);
            Frame image = previous;
            const auto render = [&](Frame& f, double opening) {
                renderInto(f, crossingSettings(c.filter, opening, feather, 30));
            };
            double opening = c.rim - 0.05;
            render(previous, opening);
            const vgx::VgxParams P = blockFor(crossingSettings(c.filter, opening, feather, 30), previous).P;
            const double pixelsPerPercent = double(P.radius) * double(P.frameH) / c.rim; // outline travel
            while (opening < c.end) {
                const double step = opening < c.rim + 0.75 / pixelsPerPercent ? kFineStep / pixelsPerPercent : 1.0;
                const float limit = float(std::max(0.02, 2.0 * step * pixelsPerPercent));
                opening += step;
                render(image, opening);
                EXPECT_LE(pixelsChangedBeyond(previous, image, limit), kEdgePixels)
                    << std::fixed << std::setprecision(2) << vgx::filterInfo(c.filter)->name << ", Feather "
                    << feather << " %, Opening " << opening - step << " % to " << opening << " %, by more than "
                    << limit;
                std::swap(previous, image);
            }
        }
    }
}

// Past the rim the clear centre's edge is a pixel of the render wide, 1 / (frame height x radius)
// of the glass, within half a percent of Opening past the crossing for Halo and within one
// percent for Split Halo and Spectre, whose centres grow more slowly with Opening. That it opens
// without switching runs of pixels at once is held by the crossing sweeps above and on the GPU.
TEST(OpeningContinuity, ClearCentreEdgeIsSoonAPixelWide)
{
    const struct {
        int filter;
        double rim, within; // Opening, %
    } reaches[] = {
        {VGX_HALO, 250.0, 0.5},
        {VGX_SPLIT_HALO, 100.0 / 0.22, 1.0},
        {VGX_SPECTRE, 100.0 / 0.26, 1.0},
    };
    for (const auto& c : reaches) {
        Frame image(kCrossW, kCrossH);
        const vgx::VgxParams P = blockFor(crossingSettings(c.filter, c.rim + c.within, 50, 30), image).P;
        const float pixel = 1.0f / (P.frameH * P.radius);
        const float cs = P.opening * float(100.0 / c.rim);
        EXPECT_FLOAT_EQ(pixel, vgx::vgx_ramp_span(cs, P)) << std::fixed << std::setprecision(2)
                                                          << vgx::filterInfo(c.filter)->name << ", Opening "
                                                          << c.rim + c.within << " %";
    }
}

// While the outline stays inside the rim the ramp is what it always was: these hashes were
// recorded before the ramp past the rim was defined as an edge at the outline.
TEST(OpeningContinuity, OutlinesInsideTheRimRenderAsBefore)
{
    const struct {
        int filter;
        double opening, feather, irregularity;
        std::uint64_t hash;
    } cases[] = {
        {VGX_SWIRL, 333.33, 50, 30, 0x852e35099a7484c4ull},
        {VGX_SWIRL, 333.33, 100, 30, 0xcc7032791a399dfaull},
        {VGX_SWIRL, 250, 20, 30, 0xb097ca5f942f0141ull},
        {VGX_ORGANIC_SURROUND, 275, 50, 30, 0xd0d0280bcc9aeb5dull},
        {VGX_ORGANIC_SURROUND, 275, 100, 30, 0xd909647a78c56e0cull},
        {VGX_ORGANIC_SURROUND, 255, 50, 100, 0x639881399e4dbaefull},
        {VGX_HALO, 249.97, 100, 30, 0xd76c227e6ed1d007ull}, // the centre 1.2e-4 inside the rim
        {VGX_SPLIT_HALO, 454.5, 50, 30, 0xaec2576c86361efbull},
        {VGX_SPECTRE, 384.6, 50, 30, 0x24bc8797b3f9f4e8ull},
    };
    for (const auto& c : cases) {
        const Frame f = renderCrossing(crossingSettings(c.filter, c.opening, c.feather, c.irregularity));
        EXPECT_EQ(c.hash, hashOf(f.dst)) << vgx::filterInfo(c.filter)->name << ", Opening " << c.opening
                                         << " %, Feather " << c.feather << " %, Irregularity " << c.irregularity
                                         << " %: 0x" << std::hex << hashOf(f.dst);
    }
}

} // namespace
