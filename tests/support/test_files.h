#pragma once
// Temporary folders and small files for tests, inside the test program's own build-tree folder.
#include <string>
#include <vector>

namespace kelva_test {

// A fresh, empty folder; removed with its contents when the object goes, so one test may hold
// several and none sees another's files.
class TempFolder {
public:
  // Below the test program's own root in the build tree (useOwnUserFolders).
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// Replaces whatever stands at `path` (a link included) with a new file of these bytes and this
// mode. A failure is a test failure; the result lets a test stop there.
bool writeFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Anything at `path`, a dangling link included.
bool fileExists(const std::string& path);
// The names in a folder, sorted, without "." and ".."; none when it cannot be read.
std::vector<std::string> folderNames(const std::string& path);

}  // namespace kelva_test
