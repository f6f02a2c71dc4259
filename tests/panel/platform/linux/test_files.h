#pragma once
// Temporary folders and small files for the bridge and download tests.
#include <string>

namespace kelva_test {

// A fresh, empty folder below the test program's data folder; removed with its contents when
// the object goes.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& text, unsigned mode = 0644);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// SHA-256 of the bytes, 64 lower-case hex digits.
std::string sha256Hex(const std::string& bytes);

}  // namespace kelva_test
