// Many host threads on the plug-in's own OpenCL device (PoCL's processor
// device stands in for a GPU).
#include <gtest/gtest.h>

#include "concurrency.h"

namespace kelvatest {
namespace {

TEST_F(Concurrency, OwnOpenCLRendersOnManyThreadsWhileTheOverlayDraws) {
  EXPECT_EQ(renderOnManyThreads(), 0);
  expectBandsMatch(Match::kGpuTolerance);
  EXPECT_TRUE(logLinesStartingWith("host-memory").empty()) << "no fallback";
  EXPECT_EQ(lastSummaryBackend(), "OpenCL(private GPU context)");
  expectWholeLogLinesAndNoImagesOutstanding();
}

}  // namespace
}  // namespace kelvatest
