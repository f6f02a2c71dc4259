/*
 * Gives tests folders of their own and whole-file helpers. A TempFolder owns its folder from
 * construction to destruction. Failing to make the folder or write a file throws, while reading a
 * file that cannot be opened gives an empty string.
 */
#include "test_files.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <openssl/evp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kelva_test {

TempFolder::TempFolder() {
  std::string pattern = std::string(KELVA_TEST_DATA_DIR) + "/tmp-XXXXXX";
  ::mkdir(KELVA_TEST_DATA_DIR, 0700);
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

// Contents are visited before their folder, since remove() fails on a full one, and symbolic links
// are removed, not followed.
TempFolder::~TempFolder() {
  ::nftw(
      path_.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

void writeFile(const std::string& path, const std::string& text, unsigned mode) {
  ::unlink(path.c_str());
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("write " + path);
  }
  ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) text += {digits[digest[i] >> 4], digits[digest[i] & 15]};
  return text;
}

}  // namespace kelva_test
