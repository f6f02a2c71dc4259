/*
 * Creates and removes scratch folders below the test program's own root, and replaces, reads and
 * lists files for tests. ownTestRoot must give a path before a TempFolder is made, or the
 * constructor throws. Reading and listing report failure as an empty result, while writing records
 * a test failure.
 */
#include "test_files.h"

#include "test_user_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kelva_test {

TempFolder::TempFolder() {
  const std::string& parent = ownTestRoot();
  if (parent.empty()) throw std::logic_error("TempFolder before useOwnUserFolders");
  std::string pattern = parent + "/tmp-XXXXXX";
  ::mkdir(parent.c_str(), 0700);
  // mkdtemp writes the unique name over the six X characters in place, so pattern is the real path
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

// FTW_DEPTH removes contents before their folder, and FTW_PHYS removes links without following
// them.
TempFolder::~TempFolder() {
  ::nftw(
      path_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

bool writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
  ::unlink(path.c_str());
  bool written = false;
  {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    written = static_cast<bool>(file);
  }
  // chmod sets the exact mode whatever the umask is.
  if (written) written = ::chmod(path.c_str(), mode) == 0;
  if (!written) ADD_FAILURE() << "cannot write " << path;
  return written;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> folderNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(path.c_str());
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelva_test
