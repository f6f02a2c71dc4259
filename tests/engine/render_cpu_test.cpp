// The CPU renderer as hosts drive it: any split of the window into rows, rectangles or
// threads gives the same pixels and writes nothing else; identity cases pass the source
// through bit for bit; every filter stays finite.

#include "render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vgx_test;

namespace {

// Small frames keep every mode, every split and the sanitizer builds within seconds.
constexpr int kW = 28;
constexpr int kH = 18;

std::string modeName(const testing::TestParamInfo<int>& info)
{
    return "mode" + std::to_string(info.param);
}

// Every destination float: inside the window it must be finite, outside (columns beside the
// window, row padding) it must still hold the sentinel.
void expectWindowOnly(const Frame& f, const vgx::VgxParams& P)
{
    for (int y = f.geom.dstY1; y < f.geom.dstY1 + f.h; ++y) {
        const float* row = f.dst.data() + static_cast<std::size_t>(y - f.geom.dstY1) * f.geom.dstRow;
        for (int i = 0; i < f.geom.dstRow; ++i) {
            const int x = f.geom.dstX1 + i / 4;
            const bool inside = i < f.w * 4 && x >= P.winX1 && x < P.winX1 + P.winW && y >= P.winY1 &&
                                y < P.winY1 + P.winH;
            if (inside)
                ASSERT_TRUE(std::isfinite(row[i])) << "x " << x << " y " << y;
            else
                ASSERT_TRUE(sameBits(row[i], sentinel())) << "written outside the window at x " << x << " y " << y;
        }
    }
}

void expectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(sameBits(a[i], b[i])) << what << ": float " << i << " is " << b[i] << ", one call gave " << a[i];
}

class EveryMode : public testing::TestWithParam<int> {};

TEST_P(EveryMode, SplittingNeverChangesAPixel)
{
    Frame f(kW, kH);
    // A window inside the destination, so that its neighbours must stay untouched.
    f.geom.winX1 = f.x1 + 3;
    f.geom.winX2 = f.x1 + kW - 2;
    f.geom.winY1 = f.y1 + 2;
    f.geom.winY2 = f.y1 + kH - 1;
    vgx::Settings s = settingsFor(GetParam(), 0);
    s.chroma = 40;
    s.bloom = 20;
    s.reflection = 20;
    const Block b = blockFor(s, f);
    const vgx::VgxParams& P = b.P;

    renderWhole(b, f);
    expectWindowOnly(f, P);
    const std::vector<float> whole = f.dst;

    f.clearDst();
    for (int y = P.winY1; y < P.winY1 + P.winH; ++y)
        vgx::renderCPU(P, f.src.data(), b.hiPtr(), f.dst.data(), y, y + 1);
    expectSameBits(whole, f.dst, "single rows");

    // Rectangles of uneven sizes, each call with its own copy of the block narrowed to its
    // columns, as the OFX image processor hands them out.
    f.clearDst();
    const int colCuts[] = {P.winX1, P.winX1 + 1, P.winX1 + 9, P.winX1 + P.winW};
    const int rowCuts[] = {P.winY1, P.winY1 + 5, P.winY1 + 6, P.winY1 + P.winH};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            vgx::VgxParams rect = P;
            rect.winX1 = colCuts[c];
            rect.winW = colCuts[c + 1] - colCuts[c];
            vgx::renderCPU(rect, f.src.data(), b.hiPtr(), f.dst.data(), rowCuts[r], rowCuts[r + 1]);
        }
    }
    expectSameBits(whole, f.dst, "rectangles");

    for (int threads : {0, 2, 5}) { // 0: one per core
        f.clearDst();
        vgx::renderCPUParallel(P, f.src.data(), b.hiPtr(), f.dst.data(), threads);
        expectSameBits(whole, f.dst, "threads");
    }
}

TEST_P(EveryMode, MixZeroReturnsTheSourceBitForBit)
{
    Frame f(kW, kH);
    // Frame pixels without source read back as transparent black.
    f.geom.srcX1 = f.x1 + 2;
    f.geom.srcW = kW - 2;
    f.geom.srcRow = (kW - 2) * 4;
    f.src = vgx::syntheticImage(kW - 2, kH);
    f.src[5] = -0.0f;
    f.src[6] = 1e-42f; // denormal
    vgx::Settings s = settingsFor(GetParam());
    s.mix = 0;
    const Block b = blockFor(s, f);
    renderWhole(b, f);
    for (int y = f.y1; y < f.y1 + kH; ++y) {
        for (int x = f.x1; x < f.x1 + kW; ++x) {
            const float* out = f.dstPx(x, y);
            for (int c = 0; c < 4; ++c) {
                const float expected = x < f.geom.srcX1 ? 0.0f : f.srcPx(x, y)[c];
                ASSERT_TRUE(sameBits(out[c], expected)) << "x " << x << " y " << y << " channel " << c;
            }
        }
    }
}

// Diagnostic view 7 reports the coverage the pipeline blends by; wherever it is 0 (outside
// the glass, in a clear opening or in the clear zone) the picture must be the source itself.
TEST_P(EveryMode, PixelsWithoutGlassReturnTheSourceBitForBit)
{
    for (bool straight : {false, true}) {
        for (bool clearZone : {false, true}) {
            Frame f(kW, kH);
            f.geom.straightAlpha = straight;
            for (std::size_t i = 3; i < f.src.size(); i += 4)
                f.src[i] = 0.25f + 0.7f * static_cast<float>(i % 7) / 7.0f;
            vgx::Settings s = settingsFor(GetParam());
            s.scale = 45; // leaves room around most glasses
            s.clearOn = clearZone;
            s.clearSize = 60;
            s.clearSoft = 1;

            vgx::Settings d = s;
            d.diagnostic = 7;
            const Block diag = blockFor(d, f);
            renderWhole(diag, f);
            const std::vector<float> view = f.dst;

            f.clearDst();
            const Block b = blockFor(s, f);
            renderWhole(b, f);
            for (int y = f.y1; y < f.y1 + kH; ++y) {
                for (int x = f.x1; x < f.x1 + kW; ++x) {
                    const float cov = view[static_cast<std::size_t>(y - f.y1) * f.geom.dstRow + static_cast<std::size_t>(x - f.x1) * 4 + 1];
                    if (cov > 0.0f)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        ASSERT_TRUE(sameBits(f.dstPx(x, y)[c], f.srcPx(x, y)[c]))
                            << "x " << x << " y " << y << " straight " << straight << " clear zone " << clearZone;
                }
            }
        }
    }
}

// The same picture handed over unpremultiplied and premultiplied gives the same result, each
// in its own convention.
TEST_P(EveryMode, StraightAlphaAgreesWithItsPremultipliedTwin)
{
    Frame straight(kW, kH);
    for (std::size_t i = 0; i < straight.src.size(); i += 4) {
        const std::size_t px = i / 4;
        straight.src[i + 3] = (px % 5 == 0) ? 0.0f : 0.2f + 0.8f * static_cast<float>(px % 11) / 10.0f;
    }
    straight.geom.straightAlpha = true;
    Frame premul(kW, kH);
    premul.src = straight.src;
    for (std::size_t i = 0; i < premul.src.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            premul.src[i + c] *= premul.src[i + 3];

    vgx::Settings s = settingsFor(GetParam());
    s.chroma = 40;
    s.bloom = 20;
    s.diffusion = 10;
    const Block bs = blockFor(s, straight);
    const Block bp = blockFor(s, premul);
    renderWhole(bs, straight);
    renderWhole(bp, premul);
    for (int y = straight.y1; y < straight.y1 + kH; ++y) {
        for (int x = straight.x1; x < straight.x1 + kW; ++x) {
            const float* a = straight.dstPx(x, y);
            const float* p = premul.dstPx(x, y);
            // Back in premultiplied form. A result with alpha at or below 1e-6 may be either: the
            // source passed through as stored, or a shaded pixel left premultiplied.
            float peak = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float tol = 1e-4f * (1.0f + std::fabs(p[c]));
                const bool agrees = std::fabs(a[c] * a[3] - p[c]) <= tol || (a[3] <= 1e-6f && std::fabs(a[c] - p[c]) <= tol);
                ASSERT_TRUE(agrees) << "x " << x << " y " << y << " channel " << c << ": straight " << a[c] << " alpha "
                                    << a[3] << ", premultiplied " << p[c];
                peak = std::fmax(peak, std::fabs(p[c]));
            }
            // Light over a transparent pixel may raise the straight alpha by a tiny amount.
            ASSERT_NEAR(a[3], p[3], 1e-5f + peak / 1024.0f) << "x " << x << " y " << y;
        }
    }
}

TEST_P(EveryMode, FiniteOnTheSyntheticImageAtEveryQuality)
{
    for (int quality = 0; quality < 3; ++quality) {
        for (bool comparisonLook : {false, true}) {
            Frame f(kW, kH);
            vgx::Settings s = settingsFor(GetParam(), quality);
            if (comparisonLook) {
                s.chroma = 40;
                s.reflection = 20;
                s.diffusion = 10;
                s.bloom = 20;
            }
            renderWhole(blockFor(s, f), f);
            for (int y = f.y1; y < f.y1 + kH; ++y)
                for (int x = f.x1; x < f.x1 + kW; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_TRUE(std::isfinite(f.dstPx(x, y)[c]))
                            << "quality " << quality << " x " << x << " y " << y << " channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, EveryMode, testing::Range(0, VGX_MODE_COUNT), modeName);

TEST(RenderCPU, EmptyRangesWriteNothing)
{
    Frame f(kW, kH);
    Block b = blockFor(settingsFor(0), f);
    vgx::renderCPU(b.P, f.src.data(), nullptr, f.dst.data(), b.P.winY1 + 4, b.P.winY1 + 4);
    vgx::renderCPU(b.P, f.src.data(), nullptr, f.dst.data(), b.P.winY1 + 4, b.P.winY1 + 2);
    b.P.winW = 0;
    vgx::renderCPU(b.P, f.src.data(), nullptr, f.dst.data(), b.P.winY1, b.P.winY1 + kH);
    for (float v : f.dst)
        ASSERT_TRUE(sameBits(v, sentinel()));
}

// A filter without a pyramid renders the same whatever is passed for it.
TEST(RenderCPU, ANullPyramidEqualsAnyPyramidWhenNoneIsUsed)
{
    Frame f(kW, kH);
    const Block b = blockFor(settingsFor(5), f);
    ASSERT_EQ(b.P.hiLevels, 0);
    renderWhole(b, f);
    const std::vector<float> withNull = f.dst;
    f.clearDst();
    std::vector<float> unrelated(64, 123.0f);
    vgx::renderCPU(b.P, f.src.data(), unrelated.data(), f.dst.data(), b.P.winY1, b.P.winY1 + kH);
    expectSameBits(withNull, f.dst, "with a pyramid");
}

TEST(RenderCPU, RefusesMissingImages)
{
    Frame f(kW, kH);
    const Block light = blockFor(settingsFor(29), f);
    ASSERT_GT(light.P.hiLevels, 0);
    EXPECT_THROW(vgx::renderCPU(light.P, f.src.data(), nullptr, f.dst.data(), light.P.winY1, light.P.winY1 + 1),
                 std::invalid_argument);
    EXPECT_THROW(vgx::renderCPU(light.P, nullptr, light.hi.data(), f.dst.data(), light.P.winY1, light.P.winY1 + 1),
                 std::invalid_argument);
    EXPECT_THROW(vgx::renderCPUParallel(light.P, f.src.data(), light.hi.data(), nullptr, 3), std::invalid_argument);
    for (float v : f.dst)
        ASSERT_TRUE(sameBits(v, sentinel()));
}

// An empty source rectangle has no pixel to clamp into: the renderer must not read the array
// at all (the sanitizer build sees any read of the empty allocation).
TEST(RenderCPU, EmptySourceRectangleReadsNothing)
{
    for (int filter : {0, 5, 11, 14, 16, 29, 48}) {
        for (bool zeroWidth : {true, false}) {
            Frame f(kW, kH);
            f.geom.srcW = zeroWidth ? 0 : kW;
            f.geom.srcH = zeroWidth ? kH : 0;
            std::unique_ptr<float[]> empty(new float[0]);
            vgx::Settings s = settingsFor(filter);
            s.bloom = 20;
            s.reflection = 20;
            Block b{vgx::buildParams(s, f.geom, 1.0), {}};
            if (b.P.hiLevels > 0)
                vgx::buildHighlightsCPU(b.P, empty.get(), b.hi);
            vgx::renderCPU(b.P, empty.get(), b.hiPtr(), f.dst.data(), b.P.winY1, b.P.winY1 + kH);
            for (int y = f.y1; y < f.y1 + kH; ++y)
                for (int x = f.x1; x < f.x1 + kW; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(f.dstPx(x, y)[c], 0.0f) << "filter " << filter;
        }
    }
}

} // namespace
