// The threaded CPU reference: thread count, row bands and equality with the
// engine's single-threaded render.

#include "cpu_render.h"
#include "images.h"
#include "render_cpu.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kelva_selftest;

namespace {

// Zero stands for a count that could not be determined and still has to give one worker, while 17
// and 64 are both cut to 16.
TEST(CpuThreads, ZeroCountsAsOneAndSixteenIsTheMost)
{
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {7, 7}, {16, 16}, {17, 16}, {64, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(cpuThreadCount(c.first), c.second) << c.first;
}

TEST(CpuThreads, BandsCoverEveryRowOnceInOrder)
{
    // With one row and 16 threads most bands are empty, which is why the check below allows first
    // to equal end. Starting each band exactly where the last one ended rules out both gaps and
    // overlaps.
    for (unsigned n : {1u, 2u, 7u, 16u}) {
        for (int height : {1, 9, 270, 2160}) {
            int next = 0;
            for (unsigned k = 0; k < n; ++k) {
                const RowBand b = rowBand(height, k, n);
                EXPECT_EQ(b.first, next) << height << " " << n << " " << k;
                EXPECT_LE(b.first, b.end);
                next = b.end;
            }
            EXPECT_EQ(next, height) << height << " " << n;
        }
    }
    // 270 rows over 7 threads is 38.57 rows each, so a fair split has four bands of 39 and three
    // of 38 (156 + 114 = 270).
    for (unsigned k = 0; k < 7; ++k) {
        const RowBand b = rowBand(270, k, 7);
        EXPECT_TRUE(b.end - b.first == 38 || b.end - b.first == 39) << k;
    }
}

// The engine's renderer on one thread over the whole frame.
std::vector<float> singleThreaded(const vgx::Settings& s, const std::vector<float>& src, int w, int h, double t)
{
    std::vector<float> out(src.size(), 0.0f);
    // Calls the window renderer directly, without the banding code, so a fault in the bands cannot
    // hide in the reference too.
    cpuWindow(vgx::buildParams(s, wholeFrame(w, h), t), src.data(), out.data());
    return out;
}

TEST(Cpu, ThreadedRenderEqualsTheSingleThreadedOneBitForBit)
{
    const int w = 40;
    const int h = 23;
    const std::vector<float> src = testImage(w, h);
    // Filter 1 needs no highlight pyramid, 29 and 47 do.
    for (int filter : {1, 20, 29, 47}) {
        vgx::Settings s;
        s.filter = filter;
        const std::vector<float> reference = singleThreaded(s, src, w, h, 0.5);
        // 23 rows do not divide by 3 or 16, so the bands differ in height and their borders fall
        // at uneven rows.
        for (unsigned threads : {1u, 3u, 16u})
            EXPECT_TRUE(sameValues(cpu(s, src, w, h, 0.5, threads), reference)) << filter << " " << threads;
    }
}

TEST(Cpu, MoreThreadsThanRowsStillRendersEveryRow)
{
    const std::vector<float> src = testImage(8, 3);
    vgx::Settings s;
    s.filter = 5;
    EXPECT_TRUE(sameValues(cpu(s, src, 8, 3, 0.0, 16), singleThreaded(s, src, 8, 3, 0.0)));
}

TEST(Cpu, SourceThatIsNotTheStatedSizeIsRefused)
{
    const std::vector<float> src = testImage(8, 4);
    vgx::Settings s;
    // The image holds 4 rows but 5 are stated, so rendering would read past its end. The second
    // call states an empty frame for a source that is not empty.
    EXPECT_THROW(cpu(s, src, 8, 5, 0.0, 2), std::invalid_argument);
    EXPECT_THROW(cpu(s, src, 0, 0, 0.0, 2), std::invalid_argument);
}

TEST(Cpu, WholeFrameGeometry)
{
    const vgx::FrameGeom g = wholeFrame(480, 270);
    EXPECT_EQ(g.frameW, 480);
    EXPECT_EQ(g.frameH, 270);
    // 480 pixels of 4 values each make 1920, so the row strides count floats and not bytes.
    EXPECT_EQ(g.srcRow, 1920);
    EXPECT_EQ(g.dstRow, 1920);
    EXPECT_EQ(g.winX2, 480);
    EXPECT_EQ(g.winY2, 270);
    // The OR of the six offsets is zero just when each of them is zero.
    EXPECT_EQ(g.srcX1 | g.srcY1 | g.dstX1 | g.dstY1 | g.winX1 | g.winY1, 0);
    EXPECT_FALSE(g.straightAlpha);
}

} // namespace
