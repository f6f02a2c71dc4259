// Golden pictures of the CPU renderer: every filter at every quality, once in the look the
// self-test compares the GPU paths in and once with scattered settings, on a small odd-sized
// frame. Each case is pinned by a hash of the output bits (and of the highlight pyramid when
// the filter has one), so any change of the renderer, however deep, that moves a single bit
// of a single pixel shows here. Work on the renderer's speed must leave every hash in place.
//
// After a deliberate change of the optics, print the new table with
//   engine_render_tests --gtest_also_run_disabled_tests --gtest_filter='GoldenPictures.DISABLED_Print'
// and replace the changed rows only, naming the cases in the commit.

#include "render_fixture.h"

#include "driver.h"
#include "randomize.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vgx_test;

namespace {

// Odd on both sides so no row or column count divides evenly into bands, vector widths or
// pyramid levels.
constexpr int kW = 51;
constexpr int kH = 29;
constexpr int kQualities = 3;
constexpr int kCases = 2; // 0: comparison look, 1: scattered settings

// The look the self-test compares the GPU paths in: dispersion, reflection, mist and bloom on.
vgx::Settings comparisonSettings(int filter, int quality)
{
    vgx::Settings s = kelva_selftest::comparisonLook(filter);
    s.quality = quality;
    return s;
}

// A small fixed generator, so the scattered settings are the same on every library.
struct Scatter {
    std::uint32_t state;
    double next(double lo, double hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<double>(state >> 8) / 16777216.0;
    }
    int pick(int n) { return static_cast<int>(next(0, n)) % n; }
};

// Settings away from the defaults: randomise's variation plus most other optical controls,
// an edge mode and a motion style, so paths that default settings never reach are pinned too.
vgx::Settings scatteredSettings(int filter, int quality)
{
    vgx::Settings s;
    s.filter = filter;
    s.quality = quality;
    vgx::randomize(s, static_cast<unsigned>(1000 + filter * 7 + quality));
    Scatter r{static_cast<std::uint32_t>(filter * 131 + quality * 17 + 5)};
    s.look = r.pick(3);
    s.edgeMode = r.pick(5);
    s.opening = r.next(40, 180);
    s.separation = r.next(50, 200);
    s.distortion = r.next(20, 180);
    s.ghost = r.next(40, 150);
    s.splitPos = r.next(-0.4, 0.4);
    s.gap = r.next(0, 20);
    s.power = r.next(0.5, 4);
    s.facets = r.pick(3) == 0 ? 0 : 3 + r.pick(9);
    s.reflection = r.next(0, 50);
    s.reflectionOffset = r.next(-20, 20);
    s.diffusion = r.next(0, 30);
    s.bloom = r.next(0, 40);
    s.blur = r.next(0, 20);
    s.dirBlur = r.next(0, 20);
    s.magnification = r.next(80, 130);
    s.exposure = r.next(-1, 1);
    s.saturation = r.next(60, 140);
    s.tintG = r.next(0.8, 1.1);
    s.preserveCenter = r.next(0, 60);
    s.mix = r.next(60, 100);
    s.clearOn = r.pick(2) == 1;
    s.clearX = r.next(-0.3, 0.3);
    s.motionStyle = r.pick(6);
    s.tiltAnimation = r.next(0, 100);
    s.rotationSpeed = r.next(-30, 30);
    return s;
}

struct Picture {
    std::uint64_t image;
    std::uint64_t pyramid; // 0 when the filter has no pyramid
};

// The frame, block and pyramid of one case on a w x h frame.
struct Scene {
    Frame f;
    VgxParams P;
    std::vector<float> hi;
};

Scene scene(int filter, int quality, int which, int w, int h)
{
    Scene c{Frame(w, h), {}, {}};
    Frame& f = c.f;
    const bool straight = which == 1 && filter % 2 == 1;
    if (straight) {
        // Unpremultiplied sources take the other alpha path; make alpha vary so it matters.
        for (std::size_t i = 3; i < f.src.size(); i += 4)
            f.src[i] = 0.25f + 0.75f * static_cast<float>((i / 4) % 5) / 4.0f;
        f.geom.straightAlpha = true;
    }
    const vgx::Settings s = which == 0 ? comparisonSettings(filter, quality) : scatteredSettings(filter, quality);
    c.P = vgx::buildParams(s, f.geom, which == 0 ? 0.0 : 1.7);
    if (which == 1 && filter % 5 == 2)
        c.P.ss = 2; // the preview's subsampled pixels
    vgx::buildHighlightsCPU(c.P, f.src.data(), c.hi);
    return c;
}

Picture render(int filter, int quality, int which)
{
    Scene c = scene(filter, quality, which, kW, kH);
    vgx::renderCPUParallel(c.P, c.f.src.data(), c.hi.data(), c.f.dst.data(), 3);
    Picture p{pictureHash(c.f.dst.data(), c.f.dst.size()), 0};
    if (c.P.hiLevels > 0)
        p.pyramid = pictureHash(c.hi.data(), c.hi.size());
    return p;
}

// [filter][quality][case], recorded from the renderer as it renders today.
const Picture kGolden[vgx::kFilterCount][kQualities][kCases] = {
#include "render_golden_table.inc"
};

std::string caseName(int filter, int quality, int which)
{
    return std::string(vgx::filterInfo(filter)->name) + ", quality " + std::to_string(quality) +
           (which == 0 ? ", comparison look" : ", scattered settings");
}

// Both row codes the renderer carries: the one this processor runs and the one for any x86-64.
TEST(GoldenPictures, EveryFilterRendersItsRecordedBits)
{
    for (const bool genericOnly : {false, true}) {
        vgx::useGenericRowCodeOnly(genericOnly);
        const std::string code = genericOnly ? " (code for any x86-64)" : "";
        for (int filter = 0; filter < vgx::kFilterCount; ++filter) {
            for (int quality = 0; quality < kQualities; ++quality) {
                for (int which = 0; which < kCases; ++which) {
                    const Picture p = render(filter, quality, which);
                    const Picture& g = kGolden[filter][quality][which];
                    EXPECT_EQ(p.pyramid, g.pyramid) << "highlight pyramid of " << caseName(filter, quality, which) << code;
                    EXPECT_EQ(p.image, g.image) << "picture of " << caseName(filter, quality, which) << code;
                }
            }
        }
    }
    vgx::useGenericRowCodeOnly(false);
}

// Renders the window's rows from first on and counts the pixels whose bits differ from the
// kernel text's, shaded one pixel at a time as a GPU work item shades it.
int pixelsUnlikeTheKernelText(Scene& c, int first)
{
    const VgxParams& P = c.P;
    vgx::renderCPU(P, c.f.src.data(), c.hi.data(), c.f.dst.data(), first, P.winY1 + P.winH);
    int differing = 0;
    for (int y = first; y < P.winY1 + P.winH; ++y) {
        for (int x = P.winX1; x < P.winX1 + P.winW; ++x) {
            const vgx::float4 k = vgx::vgx_shade_px(x, y, P, c.f.src.data(), c.hi.data(), 1);
            const float* r = c.f.dst.data() + static_cast<std::ptrdiff_t>(y - P.dstY1) * P.dstRow +
                             static_cast<std::ptrdiff_t>(x - P.dstX1) * 4;
            const float want[4] = {k.x, k.y, k.z, k.w};
            differing += std::memcmp(r, want, sizeof want) != 0 ? 1 : 0;
        }
    }
    return differing;
}

// The renderer blends texels as vectors and gathers taps in batches; this file compiles the
// kernel text as the GPU paths read it, one tap at a time. Every pixel of every case must
// match bit for bit, so the renderer's forms can never drift from the text.
TEST(GoldenPictures, TheRendererDrawsWhatTheKernelTextDraws)
{
    for (const bool genericOnly : {false, true}) {
        vgx::useGenericRowCodeOnly(genericOnly);
        for (int filter = 0; filter < vgx::kFilterCount; ++filter) {
            for (int quality = 0; quality < kQualities; ++quality) {
                for (int which = 0; which < kCases; ++which) {
                    Scene c = scene(filter, quality, which, 13, 9);
                    EXPECT_EQ(pixelsUnlikeTheKernelText(c, c.P.winY1), 0)
                        << caseName(filter, quality, which) << (genericOnly ? " (code for any x86-64)" : "");
                }
            }
        }
    }
    vgx::useGenericRowCodeOnly(false);
}

// Frames wider and taller than the renderer's tiles, from a row inside the first tile: every
// pixel of refracting glasses and of a diffusion, shaded in tiles, is the kernel text's own.
TEST(GoldenPictures, TiledFramesDrawWhatTheKernelTextDraws)
{
    for (const bool genericOnly : {false, true}) {
        vgx::useGenericRowCodeOnly(genericOnly);
        for (int filter : {0, 11, 20, 48}) {
            Scene c = scene(filter, 0, 1, 301, 37);
            EXPECT_EQ(pixelsUnlikeTheKernelText(c, c.P.winY1 + 3), 0)
                << "filter " << filter << (genericOnly ? " (code for any x86-64)" : "");
        }
    }
    vgx::useGenericRowCodeOnly(false);
}

TEST(GoldenPictures, DISABLED_Print)
{
    for (int filter = 0; filter < vgx::kFilterCount; ++filter) {
        std::printf("    { // %d %s\n", filter, vgx::filterInfo(filter)->name);
        for (int quality = 0; quality < kQualities; ++quality) {
            const Picture a = render(filter, quality, 0);
            const Picture b = render(filter, quality, 1);
            std::printf("        {{0x%016llxull, 0x%016llxull}, {0x%016llxull, 0x%016llxull}},\n",
                        static_cast<unsigned long long>(a.image), static_cast<unsigned long long>(a.pyramid),
                        static_cast<unsigned long long>(b.image), static_cast<unsigned long long>(b.pyramid));
        }
        std::printf("    },\n");
    }
}

} // namespace
