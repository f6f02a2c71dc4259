/*
 * Derives per-user folders from the environment and creates folders on request. The local and
 * roaming roots share one lookup order, while the lock folder is built on the home folder alone.
 * An unknown root travels on as an empty string, so no path is built from it by accident, and
 * makeFolders refuses it.
 */
#include "common/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace kelva {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The suffix is added to HOME only: a HOME of /home/u gives /home/u/.local/share, while a value
// from the first two variables is used as it stands.
std::string firstRoot(const char* primary, const char* xdg, const char* homeSuffix) {
  std::string v = env(primary);
  if (!v.empty()) return v;
  v = env(xdg);
  if (!v.empty()) return v;
  v = env("HOME");
  if (!v.empty()) return v + homeSuffix;
  return std::string();
}

// stat follows symbolic links, so a link to a folder counts as one.
bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string localDataRoot() { return firstRoot("LOCALAPPDATA", "XDG_DATA_HOME", "/.local/share"); }

std::string localDataFolder() {
  std::string root = localDataRoot();
  return root.empty() ? root : root + "/Kelva";
}

std::string roamingDataRoot() { return firstRoot("APPDATA", "XDG_CONFIG_HOME", "/.config"); }

std::string roamingDataFolder() {
  std::string root = roamingDataRoot();
  return root.empty() ? root : root + "/Kelva";
}

std::string homeFolder() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  // An unknown user also returns 0, but with `found` null, so both are checked. pw_dir points into
  // `buffer` and must be copied before the function returns.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    home = found->pw_dir;
  return home;
}

std::string instanceLockFolder() {
  const std::string home = homeFolder();
  return home.empty() ? home : home + "/.local/share/Kelva";
}

std::string machineName() {
  utsname names;
  if (::uname(&names) != 0 || !*names.nodename) return "localhost";
  std::string name = names.nodename;
  for (char& c : name)
    if (c == '/') c = '_';  // it becomes part of a file name
  return name;
}

bool makeFolders(const std::string& path) {
  if (path.empty()) return false;
  // Walk the path from its start so each missing parent is made before its child.
  for (std::size_t pos = path.find('/', 1); ; pos = path.find('/', pos + 1)) {
    std::string part = path.substr(0, pos);
    // A doubled or closing slash yields a prefix ending in "/", which is skipped because the same
    // folder was handled one step earlier. EEXIST is also what a plain file in the way gives; the
    // next mkdir or the closing isFolder turns that into false.
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (pos == std::string::npos) break;
  }
  return isFolder(path);
}

}  // namespace kelva
