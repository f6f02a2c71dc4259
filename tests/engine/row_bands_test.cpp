// Rows handed out in bands to worker threads: the default thread count.
#include "row_bands.h"

#include "pinned_processors.h"

#include <gtest/gtest.h>

namespace {

TEST(RowBands, PinnedToTwoProcessorsTheDefaultRunsOnTwoThreads)
{
    kelva_test::PinnedToProcessors pin(2);
    if (!pin.pinned())
        GTEST_SKIP() << "fewer than 2 processors to pin to";
    EXPECT_LE(kelva_test::threadsRunningBands([](const auto& band) { vgx::forEachRowBand(4000, 0, band); }), 2);
}

} // namespace
