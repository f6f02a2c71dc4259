// The runtime, the program map and the status line on the machine's OpenCL
// (PoCL), with small kernels in place of the full kernel text.
#include "backends/opencl_device.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_render.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "opencl_test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

using namespace vgx::ocl;
using kelva_test::ClDevice;

// Checks how compiled kernels are kept per context and device, which texts failures leave behind,
// and how the backend's own device is found. Each test starts from reset runtime, state and kernel
// text; most then install a text with useText and call build, which goes through kernelFor.
// Results are remembered per pair, so a text must be installed before the pair's first build, and
// a test that needs a new result for another text opens a new context. The counters in state()
// tell a remembered result from a new build.
class OpenCLPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntimeForTests(nullptr);
    resetStateForTests();
    setKernelSourceForTests(nullptr);
    ASSERT_TRUE(cl().ok) << "no OpenCL runtime on this machine";
    ASSERT_TRUE(kelva_test::firstDevice(dev_));
  }
  // The installed text points into text_, which dies with the fixture, so it is withdrawn before
  // that.
  void TearDown() override { setKernelSourceForTests(nullptr); }

  // kernelFor under the backend lock, as the renders call it.
  Compiled& build(const ClDevice& d) {
    // The lock ends on return, so the tests read the entry unlocked, which works because they run
    // on one thread. gMutex is not recursive, so build, builds and sourceBuilds must not be called
    // while holding it.
    std::lock_guard<std::mutex> lock(gMutex);
    return kernelFor(cl(), d.context, d.device);
  }
  int builds() {
    std::lock_guard<std::mutex> lock(gMutex);
    return state().buildCount;
  }
  int sourceBuilds() {
    std::lock_guard<std::mutex> lock(gMutex);
    return state().sourceBuilds;
  }

  ClDevice dev_;
  std::string text_;
  // The string is stored in the fixture first, so that the pointer handed over stays valid after
  // the caller's temporary is gone.
  void useText(const std::string& text) {
    text_ = text;
    setKernelSourceForTests(text_.c_str());
  }
};

TEST_F(OpenCLPrograms, StatusBeforeAnyRender) {
  EXPECT_EQ(vgx::openclDiagnostics(), "OpenCL runtime: present; kernel builds=0 (0 ms total); private device=not opened");
  EXPECT_NE(vgx::openclProc("clGetPlatformIDs"), nullptr);
  EXPECT_EQ(vgx::openclProc("clNoSuchFunction"), nullptr);
  EXPECT_EQ(vgx::openclProc(nullptr), nullptr);
}

TEST_F(OpenCLPrograms, APairIsBuiltOnceAndTwoContextsBuildTwice) {
  useText(kelva_test::kTinyKernels);
  Compiled& first = build(dev_);
  ASSERT_NE(first.render, nullptr) << first.error;
  EXPECT_NE(first.highlights, nullptr);
  EXPECT_NE(first.renderExt, nullptr);
  EXPECT_GT(first.groupRender, 0u);
  EXPECT_GT(first.groupExt, 0u);
  EXPECT_TRUE(first.error.empty());
  EXPECT_EQ(builds(), 1);

  Compiled& again = build(dev_);
  // Equal addresses show that the second call returned the stored entry itself rather than an
  // equal copy.
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(builds(), 1);

  ClDevice other;
  ASSERT_TRUE(kelva_test::newContext(dev_.device, other));
  Compiled& second = build(other);
  EXPECT_NE(&second, &first);
  EXPECT_NE(second.render, nullptr);
  EXPECT_EQ(builds(), 2);

  // The build time varies from run to run, so the text is checked on both sides of it. Building on
  // the tests' contexts must not open the private device.
  const std::string status = vgx::openclDiagnostics();
  EXPECT_EQ(status.rfind("OpenCL runtime: present; kernel builds=2 (", 0), 0u) << status;
  EXPECT_NE(status.find(" ms total); private device=not opened"), std::string::npos) << status;
}

TEST_F(OpenCLPrograms, AFailedBuildStaysFailedWithItsLog) {
  useText("__kernel void kelva_render( { this is not OpenCL C }\n");
  Compiled& entry = build(dev_);
  EXPECT_EQ(entry.render, nullptr);
  EXPECT_EQ(entry.error.rfind("OpenCL build failed (-11): ", 0), 0u) << entry.error;
  EXPECT_GT(entry.error.size(), std::string("OpenCL build failed (-11): ").size());
  // OpenCL counts the terminating zero in a build log's size, so it must not end up inside the
  // string.
  EXPECT_EQ(entry.error.find('\0'), std::string::npos);
  EXPECT_EQ(builds(), 1);
  const int compiled = sourceBuilds();

  // Even with a good text now, the pair keeps its failure and is not built again.
  useText(kelva_test::kTinyKernels);
  // A copy is needed: if both calls return the same entry, comparing through the two references
  // would compare the error with itself.
  const std::string firstError = entry.error;
  Compiled& again = build(dev_);
  EXPECT_EQ(again.error, firstError);
  EXPECT_EQ(again.render, nullptr);
  EXPECT_EQ(builds(), 1);
  EXPECT_EQ(sourceBuilds(), compiled);
}

TEST_F(OpenCLPrograms, ALongBuildLogIsCutTo2000Characters) {
  std::string text;
  // Each of the 120 functions uses an undeclared name, to draw enough diagnostics to pass the
  // limit. The prefix has 27 characters and stays outside the cut, so the whole error is 2027
  // long.
  for (int i = 0; i < 120; ++i) text += "float broken_" + std::to_string(i) + "(void) { return undefined_" + std::to_string(i) + "; }\n";
  useText(text);
  Compiled& entry = build(dev_);
  const std::string prefix = "OpenCL build failed (-11): ";
  ASSERT_EQ(entry.error.rfind(prefix, 0), 0u) << entry.error.substr(0, 200);
  EXPECT_EQ(entry.error.size(), prefix.size() + 2000);
}

TEST_F(OpenCLPrograms, MissingEntryKernelsFailInOrder) {
  struct Case {
    const char* drop;
    const char* error;
  };
  const Case cases[] = {
      {"__kernel void kelva_render(", "clCreateKernel failed (-46)"},
      {"__kernel void kelva_highlights(", "clCreateKernel(highlights) failed (-46)"},
      {"__kernel void kelva_render_ext(", "clCreateKernel(light) failed (-46)"},
  };
  for (const Case& c : cases) {
    std::string text = kelva_test::kTinyKernels;
    const std::size_t at = text.find(c.drop);
    ASSERT_NE(at, std::string::npos);
    // Without the qualifier the function still compiles as an ordinary one, so the failure moves
    // from the build to clCreateKernel, where -46 is CL_INVALID_KERNEL_NAME.
    text.replace(at, std::string("__kernel").size(), "");  // no longer an entry point
    useText(text);
    // A fresh context gives each case its own pair; on a shared one the first failure would be
    // returned for all three.
    ClDevice d;
    ASSERT_TRUE(kelva_test::newContext(dev_.device, d));
    Compiled& entry = build(d);
    // The render kernel must be null even when only a later one is missing, so a null render marks
    // the whole entry as unusable.
    EXPECT_EQ(entry.render, nullptr) << c.drop;
    EXPECT_EQ(entry.error, c.error) << c.drop;
  }
}

TEST_F(OpenCLPrograms, OwnDeviceSearch) {
  Host cpu;
  cpu.opened = true;
  // Accepting any device type lets this half run on a machine that has only a CPU device.
  openHostDevice(cl(), cpu, CL_DEVICE_TYPE_ALL);
  ASSERT_NE(cpu.queue, nullptr) << cpu.error;
  EXPECT_NE(cpu.context, nullptr);
  EXPECT_TRUE(cpu.error.empty());
  // "name (version, driver x)"
  EXPECT_NE(cpu.name.find(" (OpenCL "), std::string::npos) << cpu.name;
  EXPECT_NE(cpu.name.find(", driver "), std::string::npos) << cpu.name;
  EXPECT_EQ(cpu.name.back(), ')');

  cl_platform_id platform = nullptr;
  cl_uint n = 0;
  cl_device_id gpu = nullptr;
  cl().clGetPlatformIDs(1, &platform, &n);
  // The search for a missing GPU can only be tested where there is none, so a machine with one
  // skips the rest after the checks above have run.
  if (cl().clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &gpu, &n) == CL_SUCCESS && n > 0)
    GTEST_SKIP() << "this machine has an OpenCL GPU";
  Host none;
  none.opened = true;
  openHostDevice(cl(), none, CL_DEVICE_TYPE_GPU);
  EXPECT_EQ(none.error, "no OpenCL GPU device");
  EXPECT_EQ(none.queue, nullptr);
  EXPECT_EQ(none.device, nullptr);
}

}  // namespace
