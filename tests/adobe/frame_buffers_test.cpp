// The frame buffers a render gives back, on the effect's library directly: one
// pair kept for the next frame of the same size, under the cap and for a few
// unused seconds of the steady clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frame_buffers.h"
#include "plugin_clock.h"

namespace kelva_adobe {
namespace {

std::atomic<double> gNow{500.0};
double fakeNow() { return gNow.load(); }

constexpr std::size_t kFloats = 64 * 36 * 4;
constexpr std::size_t kPairBytes = 2 * kFloats * sizeof(float);

class KeptBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow.store(500.0);
    setSteadyClock(&fakeNow);
    releaseRetainedFrameBuffers();
  }
  void TearDown() override {
    releaseRetainedFrameBuffers();
    setSteadyClock(nullptr);
  }
};

TEST_F(KeptBuffers, AFrameOfTheSameSizeGetsThePairBackAndAnotherSizeFreesIt) {
  float *source = nullptr, *destination = nullptr;
  {
    const FrameBuffers first(kFloats);
    source = first.source();
    destination = first.destination();
    EXPECT_EQ(retainedFrameBytes(), 0u);
  }
  EXPECT_EQ(retainedFrameBytes(), kPairBytes);
  {
    const FrameBuffers again(kFloats);
    EXPECT_EQ(again.source(), source);
    EXPECT_EQ(again.destination(), destination);
    EXPECT_EQ(retainedFrameBytes(), 0u) << "in use, not kept";
  }
  {
    const FrameBuffers smaller(kFloats / 2);
    EXPECT_EQ(retainedFrameBytes(), 0u) << "freed when a frame of another size arrives";
  }
  EXPECT_EQ(retainedFrameBytes(), kPairBytes / 2) << "the newest size's pair is kept";
}

TEST_F(KeptBuffers, FramesAtTheSameTimeHaveTheirOwnPairsAndOnlyOneIsKept) {
  {
    const FrameBuffers a(kFloats);
    const FrameBuffers b(kFloats);
    EXPECT_NE(a.source(), b.source());
    EXPECT_NE(a.destination(), b.destination());
  }
  EXPECT_EQ(retainedFrameBytes(), kPairBytes);
}

TEST_F(KeptBuffers, OnlyPairsUnderTheCapAreKept) {
  const std::size_t uhd = std::size_t(3840) * 2160 * 4, dci4k = std::size_t(4096) * 2160 * 4;
  const std::size_t eightK = std::size_t(7680) * 4320 * 4, atCap = kMaxRetainedBytes / 8;
  const struct {
    std::size_t floats;
    bool kept;
  } cases[] = {{uhd, true}, {dci4k, true}, {atCap, true}, {atCap + 1, false}, {eightK, false}};
  for (const auto& c : cases) EXPECT_EQ(retainsPairOf(c.floats), c.kept) << c.floats;
}

TEST_F(KeptBuffers, APairUnusedForFiveSecondsIsFreed) {
  { const FrameBuffers frame(kFloats); }
  gNow.store(504.5);
  releaseIdleFrameBuffers();
  EXPECT_EQ(retainedFrameBytes(), kPairBytes);
  { const FrameBuffers frame(kFloats); }  // used at 504.5: five more seconds
  gNow.store(509.0);
  releaseIdleFrameBuffers();
  EXPECT_EQ(retainedFrameBytes(), kPairBytes);
  gNow.store(509.5);
  releaseIdleFrameBuffers();
  EXPECT_EQ(retainedFrameBytes(), 0u);

  // Without anyone asking: the reaper thread looks when its time is up
  // (here at once, on the fake clock).
  { const FrameBuffers frame(kFloats); }
  gNow.store(515.0);
  wakeFrameBufferReaperForTests();
  for (int i = 0; i < 5000 && retainedFrameBytes() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(retainedFrameBytes(), 0u);

  // A later pair is watched again by a reaper of its own.
  { const FrameBuffers frame(kFloats); }
  gNow.store(520.0);
  wakeFrameBufferReaperForTests();
  for (int i = 0; i < 5000 && retainedFrameBytes() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(retainedFrameBytes(), 0u);
}

}  // namespace
}  // namespace kelva_adobe
