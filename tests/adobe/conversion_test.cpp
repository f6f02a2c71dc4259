// Host images to and from the engine's float buffers, the render step of
// previews and the row workers, on the effect's library directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "host_image.h"
#include "parallel_rows.h"
#include "pinned_processors.h"

namespace kelva_adobe {
namespace {

// Calls the conversion, render-step and row-worker functions directly, with no host in between.
// The conversion tests wrap small local arrays in a HostImage, which only points at the pixels, so
// the array must outlive it. They pass that image to convertOut and convertIn together with a
// half-open row range. The row-worker tests hand parallelRows a callback that runs on several
// threads at once, so what callbacks share is locked, atomic or split by row.
HostImage imageOf(void* pixels, int width, int height, int rowBytes, int depth, int argb) {
  HostImage image;
  image.pixels = pixels;
  image.width = width;
  image.height = height;
  image.rowBytes = rowBytes;
  image.depth = depth;
  image.argbOrder = argb;
  return image;
}

// The host bytes are A, R, G, B but the buffer is R, G, B, A. Byte 1 (128) therefore arrives as
// rgba[0] = 128/255 = 0.50196, byte 3 (64) as rgba[2] = 0.25098, and the leading 255 as alpha 1.0.
// Writing back has to restore all four bytes exactly.
TEST(HostImages, EightBitArgbPixelConvertsAndComesBackTheSame) {
  std::uint8_t pixel[4] = {255, 128, 0, 64};  // A, R, G, B
  float rgba[4];
  convertIn(imageOf(pixel, 1, 1, 4, kDepth8, 1), rgba, 0, 1);
  EXPECT_NEAR(rgba[0], 0.50196, 1e-5);
  EXPECT_EQ(rgba[1], 0.0f);
  EXPECT_NEAR(rgba[2], 0.25098, 1e-5);
  EXPECT_EQ(rgba[3], 1.0f);
  std::uint8_t back[4] = {};
  convertOut(rgba, imageOf(back, 1, 1, 4, kDepth8, 1), 0, 1);
  EXPECT_EQ(0, std::memcmp(pixel, back, 4));
}

// Four different channel values make any swap visible. Order 1 puts alpha first (A, R, G, B),
// while order 0 gives B, G, R, A, so 0.75 comes first. Reading back must undo the same order.
TEST(HostImages, ChannelOrdersPlaceEachChannel) {
  const float rgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  const struct {
    int argb;
    float expected[4];  // host positions 0..3
  } cases[] = {{1, {1.0f, 0.25f, 0.5f, 0.75f}}, {0, {0.75f, 0.5f, 0.25f, 1.0f}}};
  for (const auto& c : cases) {
    float host[4] = {};
    convertOut(rgba, imageOf(host, 1, 1, 16, kDepthFloat, c.argb), 0, 1);
    EXPECT_EQ(std::vector<float>(host, host + 4), std::vector<float>(c.expected, c.expected + 4)) << c.argb;
    float again[4] = {};
    convertIn(imageOf(host, 1, 1, 16, kDepthFloat, c.argb), again, 0, 1);
    EXPECT_EQ(std::vector<float>(again, again + 4), std::vector<float>(rgba, rgba + 4)) << c.argb;
  }
}

TEST(HostImages, WritingBackClampsIntegersAndKeepsFloats) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    std::uint8_t eight;
    std::uint16_t sixteen;
  } cases[] = {{1.5f, 255, 32768}, {1.0f, 255, 32768}, {-0.25f, 0, 0}, {nan, 0, 0},
               {inf, 255, 32768},  {-inf, 0, 0},       {0.5f, 128, 16384}};
  for (const auto& c : cases) {
    const float rgba[4] = {c.value, c.value, c.value, c.value};
    std::uint8_t eight[4];
    convertOut(rgba, imageOf(eight, 1, 1, 4, kDepth8, 1), 0, 1);
    // Position 1 is red in ARGB order. All four channels hold the same value, so one of them is
    // enough.
    EXPECT_EQ(eight[1], c.eight) << c.value;
    std::uint16_t sixteen[4];
    convertOut(rgba, imageOf(sixteen, 1, 1, 8, kDepth16, 1), 0, 1);
    EXPECT_EQ(sixteen[1], c.sixteen) << c.value;
    float floats[4];
    convertOut(rgba, imageOf(floats, 1, 1, 16, kDepthFloat, 1), 0, 1);
    // Floats pass through unclamped. The bits are compared because NaN never equals itself, so a
    // plain equality check would fail on that case.
    EXPECT_EQ(std::memcmp(&floats[1], &c.value, 4), 0) << c.value;
  }
  std::uint16_t full[4] = {32768, 32768, 32768, 32768};
  float rgba[4];
  convertIn(imageOf(full, 1, 1, 8, kDepth16, 1), rgba, 0, 1);
  EXPECT_EQ(rgba[0], 1.0f);
}

TEST(HostImages, RowsAreFlippedAndPaddingIsLeftAlone) {
  // Three rows of two 8-bit pixels, each row padded by 3 bytes.
  const int width = 2, height = 3, rowBytes = width * 4 + 3;
  // The same filler byte stands in the padding of both the source and the output. The comparison
  // at the end therefore also fails if convertOut writes between rows.
  std::vector<std::uint8_t> host(std::size_t(rowBytes) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) host[std::size_t(y) * rowBytes + x * 4 + c] = std::uint8_t(10 * y + c);
  std::vector<float> buffer(std::size_t(width) * height * 4);
  convertIn(imageOf(host.data(), width, height, rowBytes, kDepth8, 1), buffer.data(), 0, height);
  // Host row 0 (top) is the buffer's last row; R sits at host position 1.
  EXPECT_EQ(buffer[std::size_t(height - 1) * width * 4 + 0], 1.0f / 255.0f);
  // Buffer row 0 is host row 2, whose red byte is 10 * 2 + 1 = 21.
  EXPECT_EQ(buffer[0], 21.0f / 255.0f);

  std::vector<std::uint8_t> out(host.size(), 0xEE);
  const HostImage target = imageOf(out.data(), width, height, rowBytes, kDepth8, 1);
  convertOut(buffer.data(), target, 0, 2);  // two of three rows: the third stays untouched
  // The ranges [0, 2) and [2, 3) meet without gap or overlap, so a frame written in bands must
  // equal one written whole.
  convertOut(buffer.data(), target, 2, 3);
  EXPECT_EQ(out, host);
}

// An empty string means the image can be used. The limit counts four floats per pixel: 16384 x
// 32768 gives exactly 2^31 and passes, and one more row is refused. The frame 536870912 pixels
// wide needs 2^31 bytes per row, one more than its row bytes, yet the size problem is the one
// reported, so that check must win over the row-length check.
TEST(HostImages, ProblemsNameWhyAnImageCannotBeUsed) {
  std::uint8_t px[64] = {};
  const struct {
    HostImage image;
    const char* problem;
  } cases[] = {
      {imageOf(nullptr, 2, 2, 8, kDepth8, 1), "no pixels"},
      {imageOf(px, 2, 2, 7, kDepth8, 1), "row bytes shorter than a row"},
      {imageOf(px, 2, 2, -8, kDepth8, 1), "row bytes shorter than a row"},
      {imageOf(px, 2, 2, 16, kDepth16 + 5, 1), "unknown pixel depth"},
      {imageOf(px, 0, 2, 16, kDepth8, 1), "empty frame"},
      // Refused by their size alone: no pixel is read.
      {imageOf(px, 30000, 30000, 30000 * 4, kDepth8, 1), "frame too large: an image needs more than 2^31 floats"},
      {imageOf(px, 16384, 32769, 16384 * 16, kDepthFloat, 1), "frame too large: an image needs more than 2^31 floats"},
      {imageOf(px, 536870912, 1, std::numeric_limits<int>::max(), kDepth8, 1),
       "frame too large: an image needs more than 2^31 floats"},  // 2^31 floats, but a row of 2^31 floats
      {imageOf(px, 16384, 32768, 16384 * 4, kDepth8, 1), ""},     // 2^31 floats: the last index still fits
      {imageOf(px, 2, 2, 8, kDepth8, 1), ""},
      {imageOf(px, 2, 2, 32, kDepthFloat, 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(imageProblem(c.image), c.problem) << c.problem;
}

// Row strides count floats, not bytes: 1920 pixels of four channels give 7680. The window's far
// edges equal the frame size, and a zero size is raised to 1.
TEST(HostImages, FullFrameGeometryCoversTheWholeBuffer) {
  const vgx::FrameGeom g = fullFrameGeom(1920, 1080, true);
  EXPECT_EQ(g.frameW, 1920);
  EXPECT_EQ(g.frameH, 1080);
  EXPECT_EQ(g.srcRow, 1920 * 4);
  EXPECT_EQ(g.dstRow, 1920 * 4);
  EXPECT_EQ(g.winX2, 1920);
  EXPECT_EQ(g.winY2, 1080);
  EXPECT_TRUE(g.straightAlpha);
  EXPECT_EQ(fullFrameGeom(0, 0, false).frameH, 1) << "sizes count at least 1";
}

// The step stays 1 down to half size, is 2 at a third and a quarter, and 3 at a sixth and an
// eighth. Zero, negative and NaN factors fall back to 1, so a bad factor still gives a usable
// step.
TEST(RenderStep, PreviewsAverageMoreSamplesTheSmallerTheyAre) {
  const struct {
    double factor;
    int step;
  } cases[] = {{1, 1},   {0.75, 1},     {0.5, 1},      {1.0 / 3, 2},  {0.25, 2},
               {1.0 / 6, 3}, {0.125, 3}, {0, 1},        {-1, 1},       {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto& c : cases) EXPECT_EQ(renderStep(c.factor), c.step) << c.factor;
}

// Threads are held between 1 and 16, and a band is rows / (4 * threads), rounded down, but at
// least 8. With 1080 rows, 16 threads give 1080 / 64 = 16 and 4 threads give 1080 / 16 = 67.
// Twenty rows would give 0 and get 8, and concurrency 0 counts as one thread, giving 270.
TEST(RowWorkers, BandsAreAQuarterOfTheRowsPerThreadAndAtLeastEight) {
  const struct {
    int rows;
    unsigned concurrency;
    int threads;
    int band;
  } cases[] = {{1080, 16, 16, 16}, {1080, 64, 16, 16}, {1080, 4, 4, 67}, {20, 16, 16, 8}, {1080, 0, 1, 270}};
  for (const auto& c : cases) {
    EXPECT_EQ(rowThreads(c.concurrency), c.threads) << c.concurrency;
    EXPECT_EQ(bandHeight(c.rows, rowThreads(c.concurrency)), c.band) << c.rows << " " << c.concurrency;
  }
}

TEST(RowWorkers, EveryRowIsVisitedOnceInTheBandsOfTheCounter) {
  std::mutex lock;
  std::vector<std::pair<int, int>> bands;
  parallelRows(20, [&](int first, int end) {
    // Callbacks run at the same time and append to one vector, so each append needs the lock.
    std::lock_guard<std::mutex> guard(lock);
    bands.emplace_back(first, end);
  }, 16);
  // Bands finish in no fixed order, hence the sort. Twenty rows in bands of 8 leave a short last
  // band of 4.
  std::sort(bands.begin(), bands.end());
  EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 8}, {8, 16}, {16, 20}}));

  std::vector<int> visits(1080, 0);
  // Plain ints suffice here because bands do not overlap, so each element belongs to one thread.
  parallelRows(1080, [&](int first, int end) {
    for (int y = first; y < end; ++y) ++visits[std::size_t(y)];
  }, 4);
  EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](int v) { return v == 1; }));
  int calls = 0;
  parallelRows(0, [&](int, int) { ++calls; }, 4);
  EXPECT_EQ(calls, 0);
}

TEST(RowWorkers, PinnedToTwoProcessorsARenderStartsTwoWorkers) {
  kelva_test::PinnedToProcessors pin(2);
  if (!pin.pinned()) GTEST_SKIP() << "fewer than 2 processors to pin to";
  // The bound is an upper one because a quick worker may take every band before the other gets
  // any.
  EXPECT_LE(kelva_test::threadsRunningBands([](const RowBand& band) { parallelRows(4000, band); }), 2);
}

// With 8 threads a band is 1000 / 32 = 31 rows, so exactly one band, 496 to 527, holds row 500 and
// throws. It throws before its decrement, which leaves the count at 1. Any higher count would mean
// another band was still running when the call returned.
TEST(RowWorkers, ABandThatThrowsFailsTheCallAfterEveryThreadIsJoined) {
  std::atomic<int> running{0};
  EXPECT_THROW(parallelRows(1000, [&](int first, int end) {
    ++running;
    if (first <= 500 && 500 < end) throw std::runtime_error("band failed");
    --running;
  }, 8), std::runtime_error);
  EXPECT_EQ(running.load(), 1) << "only the failed band is left counted; no thread still runs";
}

// Starts workers as std::thread does until the `failAt`-th start (from 0),
// which fails as a system out of threads does; counts the workers still
// running.
struct FailingStarts {
  int failAt;
  std::atomic<int> started{0}, running{0};
  std::thread operator()(std::function<void()> work) {
    // The check comes before the count goes up, so failAt = 1 lets one worker start and refuses
    // the second.
    if (started.load() == failAt)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    // Counted on the calling thread before the worker exists. Counting inside the worker could let
    // the total read 0 while a started thread had not yet run.
    ++running;
    // The worker keeps a pointer to this object, so the object must outlive every thread it
    // starts.
    return std::thread([this, work] {
      work();
      --running;
    });
  }
};

// With 8 threads asked for, 0, 1 and 7 are the first, the second and the last start.
TEST(RowWorkers, AThreadThatCannotStartFailsTheCallAfterTheStartedOnesAreJoined) {
  for (const int failAt : {0, 1, 7}) {
    FailingStarts starts{failAt};
    std::atomic<int> bands{0};
    std::vector<std::atomic<int>> visits(4000);
    try {
      // The starter goes in by std::ref because its atomics cannot be copied, and because the
      // counts are read from this same object afterwards.
      parallelRows(4000, [&](int first, int end) {
        ++bands;
        for (int y = first; y < end; ++y) ++visits[std::size_t(y)];
        std::this_thread::yield();
      }, 8, std::ref(starts));
      ADD_FAILURE() << "no exception with start " << failAt << " failing";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again) << failAt;
    }
    EXPECT_EQ(starts.started.load(), failAt);
    EXPECT_EQ(starts.running.load(), 0) << "every started worker has finished";
    if (failAt == 0) EXPECT_EQ(bands.load(), 0) << "no worker, no band";
    // Rows may stay unvisited after a failed start, so the rule is at most one visit, not exactly
    // one.
    EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](const std::atomic<int>& v) { return v.load() <= 1; }));
  }
}

}  // namespace
}  // namespace kelva_adobe
