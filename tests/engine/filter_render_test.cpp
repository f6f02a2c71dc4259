// All 50 filters through the parameter block and the CPU renderer: each changes the
// picture inside its glass, no setting a host or a raw settings copy can send gives a
// non-finite pixel, the light and diffusion stages vanish at ghost 0, and the ext split
// of the GPU kernels falls back as the render kernels expect.
#include "render_fixture.h"
#include "sanitize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vgx_test;

namespace {

struct Counts {
    int nonFinite = 0;
    int changed = 0;
};

Counts compare(const Frame& f)
{
    Counts c;
    for (int y = f.y1; y < f.y1 + f.h; ++y)
        for (int x = f.x1; x < f.x1 + f.w; ++x) {
            bool finite = true, same = true;
            for (int k = 0; k < 4; ++k) {
                finite = finite && std::isfinite(f.dstPx(x, y)[k]);
                same = same && std::fabs(f.dstPx(x, y)[k] - f.srcPx(x, y)[k]) <= 1e-3f;
            }
            c.nonFinite += finite ? 0 : 1;
            c.changed += same ? 0 : 1;
        }
    return c;
}

Counts render(const vgx::Settings& s, Frame& f)
{
    f.clearDst();
    renderWhole(blockFor(s, f), f);
    return compare(f);
}

bool isLightOrDiffusion(int filter)
{
    return (filter >= VGX_STREAK_NEUTRAL && filter <= VGX_RIBBON_AMBER) || filter == VGX_DIFFRACTION ||
           filter >= VGX_DIFFUSION_CLEAR;
}

// A double control and the range its host parameter allows.
struct Control {
    const char* name;
    double vgx::Settings::*field;
    double lo, hi;
};

const Control kControls[] = {
    {"proximity", &vgx::Settings::proximity, 0, 100},
    {"shake", &vgx::Settings::shake, 0, 100},
    {"rotation", &vgx::Settings::rotation, -3600, 3600},
    {"clarity", &vgx::Settings::clarity, 0, 100},
    {"feather", &vgx::Settings::feather, 0, 100},
    {"chroma", &vgx::Settings::chroma, 0, 100},
    {"mix", &vgx::Settings::mix, 0, 100},
    {"posX", &vgx::Settings::posX, -2, 3},
    {"posY", &vgx::Settings::posY, -2, 3},
    {"scale", &vgx::Settings::scale, 10, 400},
    {"tiltX", &vgx::Settings::tiltX, -70, 70},
    {"tiltY", &vgx::Settings::tiltY, -70, 70},
    {"strength", &vgx::Settings::strength, 0, 300},
    {"ior", &vgx::Settings::ior, 1, 2.4},
    {"magnification", &vgx::Settings::magnification, 25, 400},
    {"distortion", &vgx::Settings::distortion, 0, 400},
    {"irregularity", &vgx::Settings::irregularity, 0, 100},
    {"separation", &vgx::Settings::separation, 0, 300},
    {"opening", &vgx::Settings::opening, 0, 300},
    {"splitPos", &vgx::Settings::splitPos, -1, 1},
    {"gap", &vgx::Settings::gap, -50, 100},
    {"power", &vgx::Settings::power, 0, 10},
    {"twist", &vgx::Settings::twist, -100, 100},
    {"customSize", &vgx::Settings::customSize, 40, 300},
    {"reflection", &vgx::Settings::reflection, 0, 100},
    {"reflectionOffset", &vgx::Settings::reflectionOffset, -100, 100},
    {"clearSize", &vgx::Settings::clearSize, 0, 100},
    {"clearSoft", &vgx::Settings::clearSoft, 0, 100},
    {"clearAspect", &vgx::Settings::clearAspect, 0.2, 5},
    {"clearX", &vgx::Settings::clearX, -2, 2},
    {"clearY", &vgx::Settings::clearY, -2, 2},
    {"focal", &vgx::Settings::focal, 14, 200},
    {"aperture", &vgx::Settings::aperture, 1.4, 16},
    {"blur", &vgx::Settings::blur, 0, 100},
    {"dirBlur", &vgx::Settings::dirBlur, 0, 100},
    {"diffusion", &vgx::Settings::diffusion, 0, 100},
    {"bloom", &vgx::Settings::bloom, 0, 100},
    {"ghost", &vgx::Settings::ghost, 0, 200},
    {"threshold", &vgx::Settings::threshold, 0, 100},
    {"saturation", &vgx::Settings::saturation, 0, 200},
    {"exposure", &vgx::Settings::exposure, -4, 4},
    {"preserveCenter", &vgx::Settings::preserveCenter, 0, 100},
    {"surfaceSpeed", &vgx::Settings::surfaceSpeed, 0, 500},
    {"motionBlur", &vgx::Settings::motionBlur, 0, 200},
    {"pivotX", &vgx::Settings::pivotX, -5, 5},
    {"pivotY", &vgx::Settings::pivotY, -5, 5},
    {"pathDirection", &vgx::Settings::pathDirection, -180, 180},
    {"pathDuration", &vgx::Settings::pathDuration, 0.05, 120},
    {"pathSpeed", &vgx::Settings::pathSpeed, 0, 1000},
    {"pathTravel", &vgx::Settings::pathTravel, 0, 500},
    {"rotationSpeed", &vgx::Settings::rotationSpeed, -720, 720},
};

// One filter per test, so that the sanitizer builds spread the work over the cores.
class EveryFilter : public testing::TestWithParam<int> {};

std::string filterName(const testing::TestParamInfo<int>& info)
{
    return "filter" + std::to_string(info.param);
}

} // namespace

TEST_P(EveryFilter, ChangesThePictureInsideItsGlassAtEveryQuality)
{
    const int filter = GetParam();
    Frame f(32, 18);
    for (int quality = 0; quality < 3; ++quality)
        for (bool comparisonLook : {false, true}) {
            if (!comparisonLook && quality != 1)
                continue;
            vgx::Settings s = settingsFor(filter, quality);
            if (comparisonLook) { // the look the self-test compares with
                s.chroma = 40;
                s.reflection = 20;
                s.diffusion = 10;
                s.bloom = 20;
            }
            Counts c = render(s, f);
            EXPECT_EQ(0, c.nonFinite) << "quality " << quality;
            // The light filters change the pixels around the test image's lights only.
            EXPECT_GT(c.changed, f.w * f.h / 50) << "quality " << quality << " comparison look " << comparisonLook;
        }
}

TEST_P(EveryFilter, RandomSettingsInsideAndFarOutsideTheHostRangesStayFinite)
{
    const int filter = GetParam();
    std::mt19937 rng(4 + unsigned(filter));
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Frame f(24, 14);
    for (int draw = 0; draw < 16; ++draw) {
        vgx::Settings s = settingsFor(filter, pick(0, 2));
        // Half the draws inside the host ranges, half up to three range widths beyond.
        const bool outside = draw % 2 == 1;
        const double reach = outside ? 3.0 : 0.0;
        for (const Control& c : kControls) {
            const double span = c.hi - c.lo;
            s.*c.field = uni(c.lo - reach * span, c.hi + reach * span);
        }
        s.facets = outside ? pick(-100, 500) : pick(0, 48);
        s.seed = pick(0, 9999);
        s.look = outside ? pick(-1, 3) : pick(0, 2);
        s.edgeMode = pick(0, 4);
        s.glassSize = pick(0, 2);
        s.clearOn = pick(0, 1) == 1;
        s.path = pick(0, 10);
        Counts got = render(s, f);
        ASSERT_EQ(0, got.nonFinite) << "draw " << draw;
    }
}

TEST_P(EveryFilter, EachControlAtTheLargestMagnitudeStaysFinite)
{
    // What a raw settings copy may carry once the engine has bounded it.
    Frame f(10, 6);
    for (const Control& c : kControls)
        for (double v : {vgx::kMaxInputMagnitude, -vgx::kMaxInputMagnitude}) {
            vgx::Settings s = settingsFor(GetParam(), 0);
            s.*c.field = v;
            Counts got = render(s, f);
            ASSERT_EQ(0, got.nonFinite) << c.name << " " << v;
        }
}

TEST_P(EveryFilter, DegenerateOpeningsStayFinite)
{
    // Openings that bring a clear centre exactly onto the rim of its glass (Spectre 0.26,
    // Radial Prism 0.22, Swirl 0.30, Organic Surround 0.34, Halo 0.40 times the opening),
    // a band of zero width (Anamorphic Stretch at 0) and far beyond.
    const double openings[] = {0, 100 / 0.40, 100 / 0.26, 100 / 0.22, 100 / 0.30, 100 / 0.34, 300, 1e4, 1e9};
    Frame f(20, 12);
    for (double opening : openings)
        for (double feather : {0.0, 50.0}) {
            vgx::Settings s = settingsFor(GetParam(), 0);
            s.opening = opening;
            s.feather = feather;
            s.scale = 250; // the rim inside the small frame
            Counts got = render(s, f);
            ASSERT_EQ(0, got.nonFinite) << "opening " << opening << " feather " << feather;
        }
}

INSTANTIATE_TEST_SUITE_P(AllFilters, EveryFilter, testing::Range(0, VGX_MODE_COUNT), filterName);

TEST(LightAndDiffusionFilters, StagesVanishAtGhostZero)
{
    Frame f(40, 24);
    for (int filter = 0; filter < VGX_MODE_COUNT; ++filter) {
        if (!isLightOrDiffusion(filter))
            continue;
        vgx::Settings s = settingsFor(filter, 1);
        s.ghost = 0;
        Block b = blockFor(s, f);
        ASSERT_GT(b.P.hiLevels, 0) << filter;
        f.clearDst();
        renderWhole(b, f);
        for (int y = f.y1; y < f.y1 + f.h; ++y)
            for (int x = f.x1; x < f.x1 + f.w; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(f.srcPx(x, y)[k], f.dstPx(x, y)[k], 1e-6f) << "filter " << filter << " x " << x << " y " << y;
    }
}

TEST(LightAndDiffusionFilters, WithoutTheExtBuildFallToDreamGlassOptics)
{
    // The kernel without ext sees only the first 29 modes: a later filter gets Dream Glass
    // optics and no light stage, whatever pyramid it carries. The CPU path renders fully.
    Frame f(28, 16);
    for (int filter = VGX_MODE_COUNT_V12; filter < VGX_MODE_COUNT; ++filter) {
        Block later = blockFor(settingsFor(filter, 0), f);
        vgx::VgxParams dream = later.P;
        dream.mode = VGX_DREAM_GLASS;
        const float* hi = later.hiPtr() ? later.hiPtr() : f.src.data();
        bool cpuDiffers = false;
        for (int y = f.y1; y < f.y1 + f.h; ++y)
            for (int x = f.x1; x < f.x1 + f.w; ++x) {
                vgx::float4 a = vgx::vgx_shade_px(x, y, later.P, f.src.data(), hi, 0);
                vgx::float4 b = vgx::vgx_shade_px(x, y, dream, f.src.data(), hi, 0);
                ASSERT_TRUE(sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w))
                    << "filter " << filter << " x " << x << " y " << y;
                vgx::float4 full = vgx::vgx_shade_px(x, y, later.P, f.src.data(), hi, 1);
                cpuDiffers = cpuDiffers || std::fabs(full.x - a.x) > 1e-3f || std::fabs(full.y - a.y) > 1e-3f;
            }
        EXPECT_TRUE(cpuDiffers) << "filter " << filter;
    }
}
