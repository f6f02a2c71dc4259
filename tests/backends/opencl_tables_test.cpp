// Pure functions of the OpenCL backend, checked as tables.
#include "backends/opencl_device.h"
#include "backends/opencl_launch.h"
#include "backends/opencl_program_cache.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace vgx::ocl;

TEST(OpenCLLocalSize, FollowsTheKernelsWorkGroupLimit) {
  struct Case {
    std::size_t limit, x, y;
  };
  const Case cases[] = {
      {0, 16, 8},   {1, 1, 1},    {8, 8, 1},    {15, 15, 1},   {16, 16, 1}, {20, 16, 1},
      {64, 16, 4},  {100, 16, 6}, {127, 16, 7}, {128, 16, 8},  {256, 16, 8}, {4096, 16, 8},
  };
  for (const Case& c : cases) {
    const LocalSize s = localSizeFor(c.limit);
    EXPECT_EQ(s.x, c.x) << "limit " << c.limit;
    EXPECT_EQ(s.y, c.y) << "limit " << c.limit;
    EXPECT_LE(s.x * s.y, c.limit == 0 ? 128 : (c.limit < 128 ? c.limit : 128));
  }
  EXPECT_EQ(roundUp(1, 16), 16u);
  EXPECT_EQ(roundUp(16, 16), 16u);
  EXPECT_EQ(roundUp(37, 8), 40u);
  EXPECT_EQ(roundUp(37, 7), 42u);
}

TEST(OpenCLDeviceSearch, ScoresAndPicksLikeTheTable) {
  DeviceFacts discrete{1, 1, 40, 1800, 0};
  DeviceFacts integrated{1, 1, 96, 1300, 1};
  EXPECT_DOUBLE_EQ(deviceScore(discrete), 72000.0);
  EXPECT_DOUBLE_EQ(deviceScore(integrated), 62400.0);
  EXPECT_DOUBLE_EQ(deviceScore(DeviceFacts{1, 1, 4, 0, 0}), 4.0);  // unknown clock counts as 1

  struct Case {
    std::vector<DeviceFacts> devices;
    int chosen;
  };
  const Case cases[] = {
      {{}, -1},
      {{discrete, integrated}, 0},
      {{integrated, discrete}, 1},
      {{DeviceFacts{1, 1, 40, 1000, 0}, DeviceFacts{1, 1, 40, 1000, 0}}, 0},    // a tie keeps the first
      {{DeviceFacts{0, 1, 99, 9999, 0}, integrated}, 1},                        // not available
      {{DeviceFacts{1, 0, 99, 9999, 0}, integrated}, 1},                        // no compiler
      {{DeviceFacts{0, 0, 1, 1, 0}}, -1},
      {{DeviceFacts{1, 1, 0, 0, 1}}, 0},                                        // score 0 still beats -1
      {{DeviceFacts{1, 1, 10, 100, 1}, DeviceFacts{1, 1, 10, 100, 0}}, 1},      // shared memory halves
      {{DeviceFacts{1, 1, 20, 100, 1}, DeviceFacts{1, 1, 10, 100, 0}}, 0},      // twice the product ties: first
  };
  for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(pickDevice(cases[i].devices), cases[i].chosen) << "case " << i;
}

TEST(OpenCLDeviceSearch, DeviceTypeComesFromTheVariable) {
  EXPECT_EQ(searchDeviceType(nullptr), cl_device_type(CL_DEVICE_TYPE_GPU));
  EXPECT_EQ(searchDeviceType("gpu"), cl_device_type(CL_DEVICE_TYPE_GPU));
  EXPECT_EQ(searchDeviceType(""), cl_device_type(CL_DEVICE_TYPE_GPU));
  EXPECT_EQ(searchDeviceType("CPU"), cl_device_type(CL_DEVICE_TYPE_GPU));  // exact words only
  EXPECT_EQ(searchDeviceType("cpu"), cl_device_type(CL_DEVICE_TYPE_CPU));
  EXPECT_EQ(searchDeviceType("all"), cl_device_type(CL_DEVICE_TYPE_ALL));
  EXPECT_EQ(noDeviceText(CL_DEVICE_TYPE_GPU), "no OpenCL GPU device");
  EXPECT_EQ(noDeviceText(CL_DEVICE_TYPE_CPU), "no OpenCL CPU device");
  EXPECT_EQ(noDeviceText(CL_DEVICE_TYPE_ALL), "no OpenCL device");
}

TEST(OpenCLProgramCache, HashKeyAndFileName) {
  EXPECT_EQ(murmurHash64A("abc", 3), 3663726644998027833ULL);
  EXPECT_EQ(murmurHash64A("", 0), 6142509188972423790ULL);
  // Whole 8-byte groups and a tail: the hash must see every byte.
  const char* text = "0123456789abcdefXYZ";
  const std::uint64_t h = murmurHash64A(text, std::strlen(text));
  for (std::size_t n = 0; n < std::strlen(text); ++n) EXPECT_NE(murmurHash64A(text, n), h) << n;
  std::string changed = text;
  changed[18] = 'Q';
  EXPECT_NE(murmurHash64A(changed.data(), changed.size()), h);
  changed = text;
  changed[3] = 'Q';
  EXPECT_NE(murmurHash64A(changed.data(), changed.size()), h);

  EXPECT_EQ(cacheKey("GPU", "31.0", "OpenCL 3.0", 123, 520), "GPU|31.0|OpenCL 3.0|123|520");
  const std::string key = "GPU|31.0|OpenCL 3.0|123|520";
  EXPECT_EQ(cacheFileName(key), "cl-" + std::to_string(murmurHash64A(key.data(), key.size())) + ".bin");
  EXPECT_EQ(cacheFileName("abc"), "cl-3663726644998027833.bin");
}

TEST(OpenCLBuildFailure, LogIsCutAndNeverCarriesANul) {
  EXPECT_EQ(buildFailureText(-11, nullptr, 0), "OpenCL build failed (-11): ");
  EXPECT_EQ(buildFailureText(-11, "", 1), "OpenCL build failed (-11): ");
  const char withNul[] = "error: x";  // sizeof counts the NUL, as drivers do
  EXPECT_EQ(buildFailureText(-11, withNul, sizeof(withNul)), "OpenCL build failed (-11): error: x");
  const std::string longLog(5000, 'e');
  const std::string text = buildFailureText(-11, longLog.c_str(), longLog.size() + 1);
  EXPECT_EQ(text, "OpenCL build failed (-11): " + std::string(2000, 'e'));
  const std::string exact(2000, 'k');
  EXPECT_EQ(buildFailureText(3, exact.data(), exact.size()), "OpenCL build failed (3): " + exact);
  EXPECT_EQ(std::string(buildFailureText(-11, withNul, sizeof(withNul))).find('\0'), std::string::npos);
}

void* lookupAllBut(const char* name, const char* missing) {
  static int dummy;
  return std::strcmp(name, missing) == 0 ? nullptr : &dummy;
}
void* withoutBinaryLoader(const char* name) { return lookupAllBut(name, "clCreateProgramWithBinary"); }
void* withoutFirst(const char* name) { return lookupAllBut(name, "clGetCommandQueueInfo"); }
void* withEverything(const char* name) { return lookupAllBut(name, ""); }

TEST(OpenCLRuntimeTable, EveryEntryIsRequired) {
  EXPECT_TRUE(resolveTable(&withEverything).ok);
  // A runtime without the binary loader counts as no runtime.
  const CL noBinary = resolveTable(&withoutBinaryLoader);
  EXPECT_FALSE(noBinary.ok);
  EXPECT_EQ(noBinary.clCreateProgramWithBinary, nullptr);
  EXPECT_NE(noBinary.clGetProgramInfo, nullptr);  // later names are still looked up
  EXPECT_FALSE(resolveTable(&withoutFirst).ok);
}

}  // namespace
