// Test main of the plug-in's test programs: their own per-user folders in the
// build tree, and for the CUDA program the test driver loaded first.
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
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
