// Filters 0 to 17 through the whole CPU pipeline: every quality gives a finite picture
// that is not the source, also for controls drawn at random across their ranges.
#include "kernel_test_blocks.h"
#include "params.h"
#include "render_cpu.h"
#include "settings.h"
#include "test_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vgx;

namespace {

// Inclusive upper bound of the filter loop in all four tests, so each loop below has to use <= to
// reach the last filter.
constexpr int kLastFilterOfThisFamily = VGX_DOUBLE_SPLIT;

// Describes a frame that the source fills completely, with the window ending at the full width and
// height.
FrameGeom wholeFrame(int w, int h)
{
    FrameGeom g;
    g.frameW = w;
    g.frameH = h;
    g.srcW = w;
    g.srcH = h;
    // Strides here count floats: tightly packed pixels of four channels make 160 for a width of
    // 40. They have to match the buffers render() allocates.
    g.srcRow = w * 4;
    g.dstRow = w * 4;
    g.winX2 = w;
    g.winY2 = h;
    return g;
}

// Both counts are in pixels, so a pixel with several bad channels counts once.
struct Rendered {
    int nonFinite = 0;
    int changed = 0;
};

Rendered render(const Settings& s, int w, int h)
{
    std::vector<float> src = syntheticImage(w, h);
    // Sized from src, so one index addresses the same pixel and channel in both buffers when they
    // are compared.
    std::vector<float> dst(src.size(), -7.0f);
    VgxParams P = buildParams(s, wholeFrame(w, h), 0.5);
    renderCPUParallel(P, src.data(), nullptr, dst.data(), 4);
    Rendered r;
    for (size_t i = 0; i < dst.size(); i += 4) {
        // Both flags start true and are and-ed over the four channels, so a single bad or
        // differing channel settles the pixel.
        bool finite = true, same = true;
        for (size_t c = 0; c < 4; c++) {
            finite = finite && std::isfinite(dst[i + c]);
            // The tolerance absorbs rounding: 0.50005 against 0.5 is the same, 0.5002 is a change.
            // A NaN difference compares false, so a NaN pixel is counted as changed as well as
            // non-finite.
            same = same && std::fabs(dst[i + c] - src[i + c]) <= 1e-4f;
        }
        if (!finite) r.nonFinite++;
        if (!same) r.changed++;
    }
    return r;
}

} // namespace

TEST(ModeRender, EveryQualityGivesAFiniteFilteredPicture)
{
    // These 960 pixels set the threshold below: more than 96 of them have to change.
    const int w = 40, h = 24;
    for (int filter = 0; filter <= kLastFilterOfThisFamily; filter++) {
        for (int quality = 0; quality <= 2; quality++) {
            Settings s;
            s.filter = filter;
            s.quality = quality;
            Rendered r = render(s, w, h);
            EXPECT_EQ(0, r.nonFinite) << filterInfo(filter)->name << " quality " << quality;
            // The glass covers a good part of the frame at the default controls.
            EXPECT_GT(r.changed, w * h / 10) << filterInfo(filter)->name << " quality " << quality;
        }
    }
}

TEST(ModeRender, RandomControlsNeverGiveNonFinitePixels)
{
    // One seeded generator runs through all filters and draws, so a failure repeats on the same
    // standard library. Adding, removing or reordering a draw shifts every setting drawn after it.
    std::mt19937 rng(31);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Both ends are included, unlike in uni, so pick(0, 2) can return 0, 1 or 2.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int filter = 0; filter <= kLastFilterOfThisFamily; filter++) {
        for (int n = 0; n < 3; n++) {
            // Fresh for each draw, so controls not drawn below keep their defaults and nothing
            // carries over.
            Settings s;
            s.filter = filter;
            s.quality = pick(0, 2);
            s.look = pick(0, 2);
            s.proximity = uni(0, 100);
            s.rotation = uni(-180, 180);
            s.clarity = uni(0, 100);
            s.feather = uni(0, 100);
            s.chroma = uni(0, 100);
            s.scale = uni(20, 300);
            s.tiltX = uni(-60, 60);
            s.tiltY = uni(-60, 60);
            s.strength = uni(0, 200);
            s.ior = uni(1.0, 2.0);
            s.magnification = uni(50, 200);
            s.distortion = uni(0, 200);
            s.facets = pick(0, 48);
            s.irregularity = uni(0, 100);
            s.separation = uni(0, 200);
            s.opening = uni(0, 300);
            s.splitPos = uni(-1, 1);
            s.gap = uni(-50, 100);
            s.power = uni(0, 10);
            s.seed = pick(0, 9999);
            s.blur = uni(0, 100);
            s.dirBlur = uni(0, 100);
            s.diffusion = uni(0, 100);
            s.bloom = uni(0, 100);
            s.ghost = uni(0, 100);
            s.reflection = uni(0, 100);
            s.aperture = uni(1, 22);
            // Only finiteness is checked for these draws; the changed count is ignored.
            Rendered r = render(s, 32, 18);
            EXPECT_EQ(0, r.nonFinite) << filterInfo(filter)->name << " draw " << n;
        }
    }
}

TEST(ModeRender, OpticsFromBuiltBlocksAreFiniteAcrossTheControls)
{
    // The same through vgx_eval_mode alone, with many more draws and points.
    std::mt19937 rng(8);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // The glass rim lies at radius 1 in these coordinates, so the points fall both inside and well
    // outside it.
    std::uniform_real_distribution<float> coord(-2.5f, 2.5f);
    for (int filter = 0; filter <= kLastFilterOfThisFamily; filter++) {
        for (int n = 0; n < 40; n++) {
            Settings s;
            s.filter = filter;
            s.feather = uni(0, 100);
            s.proximity = uni(0, 100);
            s.aperture = uni(1, 22);
            s.distortion = uni(0, 200);
            s.facets = std::uniform_int_distribution<int>(0, 48)(rng);
            s.irregularity = uni(0, 100);
            s.separation = uni(0, 200);
            s.opening = uni(0, 300);
            s.splitPos = uni(-1, 1);
            s.gap = uni(-50, 100);
            s.power = uni(-1, 10);
            s.ghost = uni(0, 100);
            s.seed = std::uniform_int_distribution<int>(0, 9999)(rng);
            // The frame size only feeds the parameter block; no image of that size is allocated.
            VgxParams P = buildParams(s, wholeFrame(1920, 1080), 0.0);
            for (int k = 0; k < 50; k++) {
                Optic o = vgx_eval_mode(float2(coord(rng), coord(rng)), P, 1);
                // ASSERT ends the whole test at the first bad point, where EXPECT could report
                // thousands.
                ASSERT_TRUE(kelva_test::opticFinite(o)) << filterInfo(filter)->name << " draw " << n;
            }
        }
    }
}

TEST(ModeRender, ControlsAtTheEdgeOfWhatHostsCanSendGiveFiniteOptics)
{
    // Far beyond the ranges of the controls, as a host or a raw settings copy may send them.
    const struct {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so each entry writes its
        // value out as a constant.
        void (*apply)(Settings&);
    } extremes[] = {
        {"largest facet count", [](Settings& s) { s.facets = 2147483647; }},
        {"one facet", [](Settings& s) { s.facets = 1; }},
        {"huge opening", [](Settings& s) { s.opening = 1e9; }},
        {"huge gap", [](Settings& s) { s.gap = 1e9; }},
        {"negative gap", [](Settings& s) { s.gap = -1e9; }},
        {"huge power", [](Settings& s) { s.power = 1e9; }},
        {"huge separation", [](Settings& s) { s.separation = 1e9; }},
        {"huge distortion", [](Settings& s) { s.distortion = 1e9; }},
        {"huge irregularity", [](Settings& s) { s.irregularity = 1e9; }},
        {"huge feather", [](Settings& s) { s.feather = 1e9; }},
        {"largest seed", [](Settings& s) { s.seed = 2147483647; }},
        {"split far out", [](Settings& s) { s.splitPos = -1e9; }},
    };
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    for (const auto& e : extremes) {
        for (int filter = 0; filter <= kLastFilterOfThisFamily; filter++) {
            Settings s;
            s.filter = filter;
            // Has to run before buildParams, which reads the settings. Each entry changes one
            // control and leaves the filter alone, so a failure points to that control.
            e.apply(s);
            // The extreme value goes through buildParams first, so the check covers the builder
            // and the kernel together, not raw values in the kernel.
            VgxParams P = buildParams(s, wholeFrame(1920, 1080), 0.0);
            for (int k = 0; k < 200; k++) {
                Optic o = vgx_eval_mode(float2(coord(rng), coord(rng)), P, 1);
                ASSERT_TRUE(kelva_test::opticFinite(o)) << e.what << ", " << filterInfo(filter)->name;
            }
        }
    }
}
