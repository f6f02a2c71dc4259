// Test main of the plug-in's test programs: their own per-user folders in the
// build tree, and for the CUDA programs the test driver, for the foreign
// runtime program an old C++ runtime, loaded first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "test_user_folders.h"

int main(int argc, char** argv) {
  kelva_test::useOwnUserFolders(KELVA_TEST_DATA_DIR, KELVA_TEST_OPENCL_DEVICE_TYPE);
#ifdef KELVA_FAKE_CUDA
  // The test CUDA driver carries the driver's name (soname libcuda.so.1), so
  // the bundle's dlopen("libcuda.so.1") finds it already loaded.
  void* driver = ::dlopen(KELVA_FAKE_CUDA, RTLD_NOW | RTLD_LOCAL);
  if (!driver) {
    std::fprintf(stderr, "cannot load the test CUDA driver: %s\n", ::dlerror());
    return 1;
  }
  reinterpret_cast<void (*)()>(::dlsym(driver, "fakeCudaReset"))();
#endif
#ifdef KELVA_OLD_CXX_RUNTIME
  // A host's older C++ runtime, in the process before any plug-in; only where
  // nothing brought the system's one already (a sanitizer runtime does).
  if (!::dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD) && !::dlopen(KELVA_OLD_CXX_RUNTIME, RTLD_NOW | RTLD_GLOBAL)) {
    std::fprintf(stderr, "cannot load the old C++ runtime: %s\n", ::dlerror());
    return 1;
  }
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
