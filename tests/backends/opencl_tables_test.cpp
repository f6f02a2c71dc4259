// Pure functions of the OpenCL backend, checked as tables.
#include "backends/opencl_device.h"
#include "backends/opencl_launch.h"
#include "backends/opencl_program_cache.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vgx::ocl;

// The cases fit x = min(limit, 16) and y = min(limit / x, 8) with whole-number division. A limit
// of 100 gives 16 x 6 = 96 work items, and 20 gives 16 x 1. A limit of 0 gives the full 16 x 8
// instead of an empty group.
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
    // Checks the rule apart from the table: the group never exceeds the kernel's limit, nor 128
    // work items when the limit is larger or 0.
    EXPECT_LE(s.x * s.y, c.limit == 0 ? 128 : (c.limit < 128 ? c.limit : 128));
  }
  EXPECT_EQ(roundUp(1, 16), 16u);
  EXPECT_EQ(roundUp(16, 16), 16u);
  EXPECT_EQ(roundUp(37, 8), 40u);
  // The step of 7 is not a power of two, so rounding by masking bits would fail here: 37 has to
  // become 6 * 7 = 42.
  EXPECT_EQ(roundUp(37, 7), 42u);
}

TEST(OpenCLDeviceSearch, ScoresAndPicksLikeTheTable) {
  // The facts are positional: available, has a compiler, two factors of the score of which the
  // second is the clock, and shared memory. The score is the product, halved for shared memory, so
  // this device gets 40 * 1800 = 72000 and the next one 96 * 1300 / 2 = 62400.
  DeviceFacts discrete{1, 1, 40, 1800, 0};
  DeviceFacts integrated{1, 1, 96, 1300, 1};
  EXPECT_DOUBLE_EQ(deviceScore(discrete), 72000.0);
  EXPECT_DOUBLE_EQ(deviceScore(integrated), 62400.0);
  EXPECT_DOUBLE_EQ(deviceScore(DeviceFacts{1, 1, 4, 0, 0}), 4.0);  // unknown clock counts as 1

  struct Case {
    std::vector<DeviceFacts> devices;
    // Index into the list, or -1 when no device qualifies. An empty list and a list of unusable
    // devices give the same answer.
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

// Null, an empty text and unknown words all fall back to the GPU type, so a misspelt setting does
// not widen the search. The failure text names the type that was searched, except for the search
// over all types, which names none.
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
  // Fixed results pin the hash itself. Cache file names are made from it, so a changed algorithm
  // would no longer find files stored under the old names.
  EXPECT_EQ(murmurHash64A("abc", 3), 3663726644998027833ULL);
  EXPECT_EQ(murmurHash64A("", 0), 6142509188972423790ULL);
  // Whole 8-byte groups and a tail: the hash must see every byte.
  const char* text = "0123456789abcdefXYZ";
  const std::uint64_t h = murmurHash64A(text, std::strlen(text));
  // The text has 19 bytes, two groups of eight and a tail of three, and each shorter prefix must
  // hash differently. The two edits after this change byte 18 in the tail and byte 3 in the first
  // group while the length stays the same.
  for (std::size_t n = 0; n < std::strlen(text); ++n) EXPECT_NE(murmurHash64A(text, n), h) << n;
  std::string changed = text;
  changed[18] = 'Q';
  EXPECT_NE(murmurHash64A(changed.data(), changed.size()), h);
  changed = text;
  changed[3] = 'Q';
  EXPECT_NE(murmurHash64A(changed.data(), changed.size()), h);

  EXPECT_EQ(cacheKey("GPU", "31.0", "OpenCL 3.0", "OpenCL 3.0 LLVM 15", 123, 520),
            "GPU|31.0|OpenCL 3.0|OpenCL 3.0 LLVM 15|123|520");
  const std::string key = "GPU|31.0|OpenCL 3.0|OpenCL 3.0 LLVM 15|123|520";
  EXPECT_EQ(cacheFileName(key), "cl-" + std::to_string(murmurHash64A(key.data(), key.size())) + ".bin");
  // The number is the fixed hash of the same three letters from the top of this test, so the name
  // is also checked without calling the hash function.
  EXPECT_EQ(cacheFileName("abc"), "cl-3663726644998027833.bin");
}

// A driver of texts: every device and platform query answers from these, with
// the OpenCL rule that a buffer too small for a text is an error.
struct TextDriver {
  // These are static because the OpenCL table holds plain function pointers, which cannot carry an
  // object. A test therefore has to set the texts and clear the log before each call.
  static std::string name, driver, version, platformVersion;
  static std::vector<std::string> asked;

  // Follows the usual two-step query: a null value asks for the size alone, and a second call
  // fetches the text. The size includes the closing NUL, so "GPU" needs 4 bytes. It is reported
  // even when the buffer turns out too small, and in that case nothing is copied.
  static cl_int answer(const std::string& text, std::size_t size, void* value, std::size_t* sizeRet) {
    if (sizeRet) *sizeRet = text.size() + 1;
    if (!value) return CL_SUCCESS;
    if (size < text.size() + 1) return CL_INVALID_VALUE;
    std::memcpy(value, text.c_str(), text.size() + 1);
    return CL_SUCCESS;
  }
  static cl_int deviceInfo(cl_device_id, cl_device_info what, std::size_t size, void* value, std::size_t* sizeRet) {
    switch (what) {
      // Device questions are logged on each call, including one that asks only for the size.
      // Fetching a device text in two steps would thus appear twice in the log and fail the
      // comparison with the expected list.
      case CL_DEVICE_NAME: asked.push_back("device name"); return answer(name, size, value, sizeRet);
      case CL_DRIVER_VERSION: asked.push_back("driver version"); return answer(driver, size, value, sizeRet);
      case CL_DEVICE_VERSION: asked.push_back("device version"); return answer(version, size, value, sizeRet);
      case CL_DEVICE_PLATFORM: {
        asked.push_back("platform");
        // The address of a static int gives a platform handle that is not null and stays valid
        // after the call. The platform query ignores the handle, so nothing looks behind it.
        static int platform;
        cl_platform_id id = reinterpret_cast<cl_platform_id>(&platform);
        if (sizeRet) *sizeRet = sizeof(id);
        if (value && size >= sizeof(id)) std::memcpy(value, &id, sizeof(id));
        return CL_SUCCESS;
      }
      default: asked.push_back("device info " + std::to_string(what)); return CL_INVALID_VALUE;
    }
  }
  static cl_int platformInfo(cl_platform_id, cl_platform_info what, std::size_t size, void* value,
                             std::size_t* sizeRet) {
    if (what != CL_PLATFORM_VERSION) {
      asked.push_back("platform info " + std::to_string(what));
      return CL_INVALID_VALUE;
    }
    // A call that asks only for the size is not logged, so reading the version in two steps still
    // counts as one question.
    if (value) asked.push_back("platform version");
    return answer(platformVersion, size, value, sizeRet);
  }
  static CL table() {
    // Only the two query functions are set, so code given this table must not call other entries.
    CL api;
    api.clGetDeviceInfo = &deviceInfo;
    api.clGetPlatformInfo = &platformInfo;
    return api;
  }
};
std::string TextDriver::name, TextDriver::driver, TextDriver::version, TextDriver::platformVersion;
std::vector<std::string> TextDriver::asked;

// The key holds the device's name, driver and version as 255-byte texts, the
// whole version of its platform (which names the compiler), the kernel text's
// hash and the block size; nothing else of the device is asked.
TEST(OpenCLProgramCache, KeyHoldsTheDeviceAndPlatformTexts) {
  const std::string text = "kernel text";
  const std::string hash = std::to_string(murmurHash64A(text.data(), text.size()));
  const std::string longText(300, 'p');
  struct Case {
    std::string name, driver, version, platformVersion, key;
  };
  // The first two cases differ only in the platform's version, and their keys must differ too, so
  // that a new compiler does not pick up a program built by the old one. In the last case empty
  // texts still keep their separators, which stops a text from sliding into its neighbour's place.
  const Case cases[] = {
      {"GPU", "31.0", "OpenCL 3.0", "OpenCL 3.0 Compiler 9", "GPU|31.0|OpenCL 3.0|OpenCL 3.0 Compiler 9|" + hash + "|520"},
      {"GPU", "31.0", "OpenCL 3.0", "OpenCL 3.0 Compiler 10",
       "GPU|31.0|OpenCL 3.0|OpenCL 3.0 Compiler 10|" + hash + "|520"},
      // A device text past 255 bytes does not fit the buffer and counts as empty;
      // the platform's version is read whole.
      {std::string(256, 'n'), "31.0", "OpenCL 3.0", longText, "|31.0|OpenCL 3.0|" + longText + "|" + hash + "|520"},
      {"GPU", "", "", "", "GPU||||" + hash + "|520"},
  };
  const CL api = TextDriver::table();
  for (const Case& c : cases) {
    TextDriver::name = c.name;
    TextDriver::driver = c.driver;
    TextDriver::version = c.version;
    TextDriver::platformVersion = c.platformVersion;
    TextDriver::asked.clear();
    // A null device will do because deviceInfo ignores which device it is asked about.
    EXPECT_EQ(programCacheKey(api, nullptr, text.data(), text.size(), 520), c.key);
    // Sorting makes the check independent of the order of the questions. Duplicates remain after
    // sorting, so a question asked twice still fails.
    std::sort(TextDriver::asked.begin(), TextDriver::asked.end());
    EXPECT_EQ(TextDriver::asked, (std::vector<std::string>{"device name", "device version", "driver version",
                                                           "platform", "platform version"}));
  }
}

// Drivers may report a log of no bytes or of a lone NUL, and both must give just the prefix. A log
// of 5000 characters is cut to 2000, while one of exactly 2000 without a closing NUL is kept
// whole, so the cut must neither drop the last character nor rely on a terminator.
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

// Each name but the missing one gets the address of a dummy int. That is enough to fill the table,
// but the entries are not functions and must not be called.
void* lookupAllBut(const char* name, const char* missing) {
  static int dummy;
  return std::strcmp(name, missing) == 0 ? nullptr : &dummy;
}
// The lookup is passed as a plain function taking just a name, so each missing entry needs a small
// wrapper of its own. The wrapper with an empty missing name withholds nothing, since no real
// entry has an empty name.
void* withoutBinaryLoader(const char* name) { return lookupAllBut(name, "clCreateProgramWithBinary"); }
void* withoutFirst(const char* name) { return lookupAllBut(name, "clGetCommandQueueInfo"); }
void* withEverything(const char* name) { return lookupAllBut(name, ""); }
void* withoutPlatformInfo(const char* name) { return lookupAllBut(name, "clGetPlatformInfo"); }

TEST(OpenCLRuntimeTable, EveryEntryIsRequired) {
  EXPECT_TRUE(resolveTable(&withEverything).ok);
  // A runtime without the binary loader counts as no runtime.
  const CL noBinary = resolveTable(&withoutBinaryLoader);
  // One missing name must keep ok false even though the names after it resolve, so a later success
  // may not overwrite an earlier miss.
  EXPECT_FALSE(noBinary.ok);
  EXPECT_EQ(noBinary.clCreateProgramWithBinary, nullptr);
  EXPECT_NE(noBinary.clGetProgramInfo, nullptr);  // later names are still looked up
  EXPECT_FALSE(resolveTable(&withoutFirst).ok);
  // The cache key needs the platform's version.
  EXPECT_FALSE(resolveTable(&withoutPlatformInfo).ok);
  EXPECT_NE(resolveTable(&withEverything).clGetPlatformInfo, nullptr);
}

}  // namespace
