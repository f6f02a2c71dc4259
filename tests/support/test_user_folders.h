#pragma once
// Test programs keep every per-user folder inside the build tree, never in the
// real home folder.
#include <string>

namespace kelva_test {

// Creates `root` and points HOME, the local and roaming data folders
// (LOCALAPPDATA, APPDATA, XDG_DATA_HOME, XDG_CONFIG_HOME), XDG_CACHE_HOME and
// PoCL's kernel cache at folders below it, and sets which devices the own
// OpenCL search may take ("gpu", "cpu" or "all"). Call it from main before
// anything starts a thread: it sets environment variables.
void useOwnUserFolders(const std::string& root, const char* openclDeviceType);

// The root useOwnUserFolders was given; empty before it runs.
const std::string& ownTestRoot();

}  // namespace kelva_test
