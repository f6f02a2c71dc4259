// Many host threads on the processor fallback: own OpenCL searches GPUs only
// (none here) and no CUDA driver is there.
#include <gtest/gtest.h>

#include "concurrency.h"

namespace kelvatest {
namespace {

TEST_F(Concurrency, RendersOnManyThreadsWhileTheOverlayDraws) {
  EXPECT_EQ(renderOnManyThreads(), 0);
  expectBandsMatch(Match::kBitForBit);
  EXPECT_GE(logLinesStartingWith("host-memory GPU path unavailable").size(), 1u);
  EXPECT_EQ(lastSummaryBackend(), "CPU");
  expectWholeLogLinesAndNoImagesOutstanding();
}

}  // namespace
}  // namespace kelvatest
