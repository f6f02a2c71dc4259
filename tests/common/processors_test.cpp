/*
 * Checks how many processors a process may use, from its cgroup CPU limits and its affinity mask.
 * Each case builds a fake root folder holding the /proc and /sys files a system would show, and
 * passes that root to the function under test, so the machine's own cgroups play no part. The
 * affinity mask, in contrast, is the real one of the calling thread. A cgroup limit of 0 means no
 * limit.
 */
#include "common/processors.h"

#include "common/user_folders.h"
#include "pinned_processors.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelva::cgroupCpuLimit;
using kelva::usableProcessors;

namespace {

// A file below a fake root, its folders made as needed.
bool put(const kelva_test::TempFolder& root, const std::string& path, const std::string& text) {
  // The path starts with a slash, so it can be joined to the root directly. Everything before its
  // last slash becomes folders.
  const std::string full = root.path() + path;
  return kelva::makeFolders(full.substr(0, full.find_last_of('/'))) && kelva_test::writeFile(full, text);
}

// A unified-hierarchy system whose process sits in /job.
struct CpuMaxCase {
  const char* cpuMax;
  unsigned processors;  // 0: no limit
};

TEST(CgroupCpuLimit, CpuMaxQuotaOverPeriodRoundedUpAndAnythingElseIgnored) {
  // The quota is divided by the period and rounded up: 150000 / 100000 is 1.5 and gives 2, and
  // 100001 / 100000 also gives 2. Text with a missing, extra, negative, zero, fractional or
  // overflowing number counts as no limit.
  const std::vector<CpuMaxCase> cases = {
      {"max 100000\n", 0},
      {"150000 100000\n", 2},
      {"50000 100000\n", 1},
      {"100000 100000\n", 1},
      {"100001 100000\n", 2},
      {"800000 100000\n", 8},
      {"", 0},
      {"max\n", 0},
      {"150000\n", 0},
      {"abc 100000\n", 0},
      {"-50000 100000\n", 0},
      {"150000 0\n", 0},
      {"0 100000\n", 0},
      {"1.5 1\n", 0},
      {"150000 100000 7\n", 0},
      {"99999999999999999999 100000\n", 0},
  };
  for (const CpuMaxCase& c : cases) {
    // A new root for each case keeps files of the previous one from being read.
    kelva_test::TempFolder root;
    ASSERT_TRUE(put(root, "/proc/self/cgroup", "0::/job\n"));
    ASSERT_TRUE(put(root, "/sys/fs/cgroup/job/cpu.max", c.cpuMax));
    EXPECT_EQ(cgroupCpuLimit(root.path()), c.processors) << '"' << c.cpuMax << '"';
  }
}

TEST(CgroupCpuLimit, TheTightestLimitOfTheCgroupAndTheOnesAboveItHolds) {
  kelva_test::TempFolder root;
  ASSERT_TRUE(put(root, "/proc/self/cgroup", "0::/user.slice/job/step\n"));
  ASSERT_TRUE(put(root, "/sys/fs/cgroup/cpu.max", "400000 100000\n"));
  ASSERT_TRUE(put(root, "/sys/fs/cgroup/user.slice/cpu.max", "200000 100000\n"));
  ASSERT_TRUE(put(root, "/sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"));
  ASSERT_TRUE(put(root, "/sys/fs/cgroup/user.slice/job/step/cpu.max", "300000 100000\n"));
  // From the top down the limits are 4, 2, none and 3. The lowest wins although it is not the
  // process's own, and the "max" in between does not end the search.
  EXPECT_EQ(cgroupCpuLimit(root.path()), 2u);
}

TEST(CgroupCpuLimit, AContainerSeesItsOwnLimitAtTheRootOfItsCgroupFolder) {
  // Inside a container the path may name a cgroup of the host that its own mount does not hold.
  kelva_test::TempFolder root;
  ASSERT_TRUE(put(root, "/proc/self/cgroup", "0::/docker/0123abcd\n"));
  // The folder named in the cgroup file is not created, so only this file can supply the limit:
  // 2.5, rounded up to 3.
  ASSERT_TRUE(put(root, "/sys/fs/cgroup/cpu.max", "250000 100000\n"));
  EXPECT_EQ(cgroupCpuLimit(root.path()), 3u);
}

TEST(CgroupCpuLimit, VersionOneQuotaOfTheCpuControllerCounts) {
  struct V1Case {
    const char* self;
    const char* mount;
    const char* quota;
    unsigned processors;
  };
  // The folder carries the controller list as its name. In the second case the cpuacct line comes
  // first and must not be taken for cpu. A quota of -1 means none.
  const std::vector<V1Case> cases = {
      {"4:cpu,cpuacct:/job\n", "/sys/fs/cgroup/cpu,cpuacct", "150000\n", 2},
      {"2:cpuacct:/\n1:cpu:/job\n", "/sys/fs/cgroup/cpu", "50000\n", 1},
      {"4:cpu,cpuacct:/job\n", "/sys/fs/cgroup/cpu,cpuacct", "-1\n", 0},
      {"4:cpuacct:/job\n", "/sys/fs/cgroup/cpuacct", "150000\n", 0},  // not the cpu controller
  };
  for (const V1Case& c : cases) {
    kelva_test::TempFolder root;
    ASSERT_TRUE(put(root, "/proc/self/cgroup", c.self));
    ASSERT_TRUE(put(root, std::string(c.mount) + "/job/cpu.cfs_quota_us", c.quota));
    // The period is the same in all cases, so a quota of 150000 gives 2 and 50000 gives 1.
    ASSERT_TRUE(put(root, std::string(c.mount) + "/job/cpu.cfs_period_us", "100000\n"));
    EXPECT_EQ(cgroupCpuLimit(root.path()), c.processors) << c.self << c.quota;
  }
}

TEST(CgroupCpuLimit, NoCgroupFileOrAMalformedOneMeansNoLimit) {
  kelva_test::TempFolder none;
  EXPECT_EQ(cgroupCpuLimit(none.path()), 0u);

  kelva_test::TempFolder garbled;
  ASSERT_TRUE(put(garbled, "/proc/self/cgroup", "garbage\n0:\n0::relative\n"));
  // Both places a lenient parser might look hold a limit of 1, so a result of 0 shows that the
  // lines themselves were rejected.
  ASSERT_TRUE(put(garbled, "/sys/fs/cgroup/cpu.max", "100000 100000\n"));
  ASSERT_TRUE(put(garbled, "/sys/fs/cgroup/relative/cpu.max", "100000 100000\n"));
  EXPECT_EQ(cgroupCpuLimit(garbled.path()), 0u);
}

// The affinity mask of the calling thread, counted here independently of the code under test.
unsigned maskCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 0u;
}

TEST(UsableProcessors, TheAffinityMaskLoweredToTheCgroupLimit) {
  kelva_test::TempFolder unlimited;
  ASSERT_TRUE(put(unlimited, "/proc/self/cgroup", "0::/\n"));
  ASSERT_TRUE(put(unlimited, "/sys/fs/cgroup/cpu.max", "max 100000\n"));
  EXPECT_EQ(usableProcessors(unlimited.path()), maskCount());

  kelva_test::TempFolder wide;
  ASSERT_TRUE(put(wide, "/proc/self/cgroup", "0::/\n"));
  // This quota is worth 1024 processors, as many as a cpu_set_t can hold, so it cannot lower the
  // mask count.
  ASSERT_TRUE(put(wide, "/sys/fs/cgroup/cpu.max", "102400000 100000\n"));
  EXPECT_EQ(usableProcessors(wide.path()), maskCount());

  kelva_test::TempFolder one;
  ASSERT_TRUE(put(one, "/proc/self/cgroup", "0::/\n"));
  // A fifth of a processor still rounds up to 1, never down to 0.
  ASSERT_TRUE(put(one, "/sys/fs/cgroup/cpu.max", "20000 100000\n"));
  EXPECT_EQ(usableProcessors(one.path()), 1u);
}

TEST(UsableProcessors, ThreadsPinnedLikeTasksetCountOnlyTheirProcessors) {
  // The root stays empty, so there is no cgroup limit and the affinity mask alone decides.
  kelva_test::TempFolder unlimited;
  for (int count : {1, 2}) {
    kelva_test::PinnedToProcessors pin(count);
    // On a machine with one processor the count of 1 has already been checked when the test is
    // skipped here.
    if (!pin.pinned()) GTEST_SKIP() << "fewer than " << count << " processors to pin to";
    EXPECT_EQ(usableProcessors(unlimited.path()), static_cast<unsigned>(count));
  }
}

}  // namespace
