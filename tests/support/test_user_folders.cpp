/*
 * Redirects per-user folders through environment variables and remembers their root in one static
 * string.
 */
#include "test_user_folders.h"

#include <cstdlib>
#include <sys/stat.h>

namespace kelva_test {
namespace {

std::string& rootSlot() {
  // Built on the first call, so even another file's static initialiser can use it.
  static std::string root;
  return root;
}

}  // namespace

const std::string& ownTestRoot() { return rootSlot(); }

void useOwnUserFolders(const std::string& root, const char* openclDeviceType) {
  rootSlot() = root;
  ::mkdir(root.c_str(), 0700);
  // mkdir makes one level only, so root has to come before home; the other folders are just named
  // here.
  const std::string home = root + "/home";
  ::mkdir(home.c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("LOCALAPPDATA", (root + "/local").c_str(), 1);
  ::setenv("APPDATA", (root + "/roaming").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("POCL_CACHE_DIR", (root + "/pocl").c_str(), 1);
  ::setenv("KELVA_OPENCL_DEVICE_TYPE", openclDeviceType, 1);
}

}  // namespace kelva_test
