// A process of its own that builds one program through the backend, as a new
// host process would, and reports how it got it:
//   opencl_cache_probe <tag>   -> "ready=1 builds=1 source=0 error="
// The tag makes the kernel text (and so the cache key) unique to one test.
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "opencl_test_support.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  using namespace vgx::ocl;
  if (argc < 2) return 2;
  const std::string text = std::string(kelva_test::kTinyKernels) + "// " + argv[1] + "\n";
  setKernelSourceForTests(text.c_str());
  kelva_test::ClDevice dev;
  if (!cl().ok || !kelva_test::firstDevice(dev)) {
    std::printf("no OpenCL device\n");
    return 3;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  const Compiled& entry = kernelFor(cl(), dev.context, dev.device);
  std::printf("ready=%d builds=%d source=%d error=%s\n", entry.render ? 1 : 0, state().buildCount,
              state().sourceBuilds, entry.error.c_str());
  return 0;
}
