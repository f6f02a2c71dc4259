// Main of a test program that makes web requests: its per-user folders in the build tree, no
// proxy from the environment between it and its loopback servers, and libcurl set up before
// any thread starts.
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/linux/web_request.h"
#include "test_user_folders.h"

int main(int argc, char** argv) {
  kelva_test::useOwnUserFolders(KELVA_TEST_DATA_DIR, KELVA_TEST_OPENCL_DEVICE_TYPE);
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    ::unsetenv(name);
  kelva::webGlobalInit();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
