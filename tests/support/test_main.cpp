// Main of a test program with its own per-user folders in the build tree
// (KELVA_TEST_DATA_DIR) and its own OpenCL device types
// (KELVA_TEST_OPENCL_DEVICE_TYPE); see kelva_test_main in CMakeLists.txt.
#include "test_user_folders.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  kelva_test::useOwnUserFolders(KELVA_TEST_DATA_DIR, KELVA_TEST_OPENCL_DEVICE_TYPE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
