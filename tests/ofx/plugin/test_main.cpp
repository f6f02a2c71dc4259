// Test main of the plug-in's test programs. Before anything starts a thread it
// points every per-user folder (ours and PoCL's kernel cache) at a folder of
// the build tree and sets which devices the own OpenCL search may take.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
  const std::string root = KELVA_TEST_DATA_DIR;
  ::mkdir(root.c_str(), 0700);
  const std::string home = root + "/home";
  ::mkdir(home.c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("LOCALAPPDATA", (root + "/local").c_str(), 1);
  ::setenv("APPDATA", (root + "/roaming").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("POCL_CACHE_DIR", (root + "/pocl").c_str(), 1);
  ::setenv("KELVA_OPENCL_DEVICE_TYPE", KELVA_TEST_OPENCL_DEVICE_TYPE, 1);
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
