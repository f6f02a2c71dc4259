/*
 * Starts the desktop's opener and reads kernel and process facts, holding no state of its own. The
 * pid startOpener returns belongs to the caller, who collects such pids in a list and passes it to
 * reapEnded from time to time; until then an ended child stays in the process table. The search
 * for Resolve walks the numeric folders of a proc tree and compares each one's comm line.
 */
#include "platform/linux/desktop_services.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kelva {

bool isOpenableLink(const std::string& link) {
  return link.rfind("https://", 0) == 0 || link.rfind("mailto:", 0) == 0;
}

pid_t startOpener(const std::string& target) {
  if (target.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The opener must never read the target as an option of its own.
  const std::string argument = target[0] == '-' ? "./" + target : target;
  // The argument vector takes pointers to writable characters, so both strings are copied into
  // mutable arrays that live past the spawn call.
  char program[] = "xdg-open";
  std::vector<char> arg(argument.begin(), argument.end());
  arg.push_back('\0');
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

void reapEnded(std::vector<pid_t>& children) {
  for (auto it = children.begin(); it != children.end();) {
    const pid_t done = ::waitpid(*it, nullptr, WNOHANG);
    // A result of 0 means the child still runs. ECHILD means there is no such child left to wait
    // for, so keeping the pid would only repeat the failure.
    if (done == *it || (done < 0 && errno == ECHILD))
      it = children.erase(it);
    else
      ++it;
  }
}

std::string releaseNumbers(const std::string& release) {
  std::size_t end = 0;
  while (end < release.size() && (std::isdigit(static_cast<unsigned char>(release[end])) || release[end] == '.')) ++end;
  std::string numbers = release.substr(0, end);
  while (!numbers.empty() && numbers.back() == '.') numbers.pop_back();
  if (!numbers.empty() && numbers[0] == '.') return std::string();
  return numbers;
}

bool isResolveProcess(pid_t pid, const std::string& procRoot) {
  if (pid <= 0) return false;
  std::ifstream comm(procRoot + "/" + std::to_string(pid) + "/comm");
  std::string name;
  // A process may end between the folder listing and this read; it then counts as no match.
  if (!std::getline(comm, name)) return false;
  return strcasecmp(name.c_str(), "resolve") == 0;
}

bool anyResolveProcess(const std::string& procRoot) {
  DIR* dir = ::opendir(procRoot.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips entries that are not wholly a number: "self" consumes nothing, "12x" stops before the
    // end.
    if (end == entry->d_name || *end != '\0') continue;
    if (isResolveProcess(static_cast<pid_t>(pid), procRoot)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace kelva
