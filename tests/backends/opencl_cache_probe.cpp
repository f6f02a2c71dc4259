// A process of its own that builds one program through the backend, as a new
// host process would, and reports how it got it:
//   opencl_cache_probe <tag>   -> "ready=1 builds=1 source=0 error="
//   opencl_cache_probe <tag> die-while-loading
//                              -> killed while the driver would have the cache file
// The tag makes the kernel text (and so the cache key) unique to one test.
#include "backends/opencl_cache_mark.h"
#include "backends/opencl_programs.h"
#include "backends/opencl_runtime.h"
#include "backends/opencl_state.h"
#include "opencl_test_support.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  using namespace vgx::ocl;
  if (argc < 2) return 2;
  const std::string text = std::string(kelva_test::kTinyKernels) + "// " + argv[1] + "\n";
  setKernelSourceForTests(text.c_str());
  // As a driver crash inside the load would: no unwinding, no clean-up.
  if (argc > 2 && std::strcmp(argv[2], "die-while-loading") == 0) setCacheLoadHookForTests([] { std::raise(SIGKILL); });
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
