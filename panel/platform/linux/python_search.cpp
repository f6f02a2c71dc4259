/*
 * Looks for an interpreter by testing candidate paths on disk, without running any of them. The
 * environment comes from a snapshot passed in, and one shared file test decides every candidate,
 * so an unusable choice falls through to the next source.
 */
#include "platform/linux/python_search.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kelva {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  // The regular-file test matters because folders usually pass the X_OK check too; stat follows
  // links, so a link to an interpreter counts.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const std::vector<std::string>& systemPythons() {
  static const std::vector<std::string> paths = {"/usr/local/bin/python3", "/usr/bin/python3"};
  return paths;
}

std::string findPython(const EnvironmentSnapshot& environment, const std::vector<std::string>& fallbacks) {
  const std::string chosen = environment.get("KELVA_PYTHON");
  if (isExecutableFile(chosen)) return chosen;

  const std::string path = environment.get("PATH");
  std::size_t start = 0;
  // For "/a:/b" the pieces start at 0 and 3; the last sets start to 6, past the size of 5, which
  // ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string piece = path.substr(start, end - start);
    start = end + 1;
    // A relative piece would depend on the working folder, which is not the user's choice.
    if (piece.empty() || piece[0] != '/') continue;
    while (piece.size() > 1 && piece.back() == '/') piece.pop_back();
    const std::string candidate = (piece == "/" ? "" : piece) + "/python3";
    if (isExecutableFile(candidate)) return candidate;
  }

  for (const std::string& candidate : fallbacks)
    if (isExecutableFile(candidate)) return candidate;
  return {};
}

}  // namespace kelva
