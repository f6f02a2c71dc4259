/*
 * Reads, replaces and appends to small files through raw descriptors, retrying reads and writes
 * that a signal interrupts. Loading collects the whole text before parsing it, while saving
 * serialises first and swaps the result in by rename. Formatting a log line is separate from
 * appending it, and the functions share no state.
 */
#include "platform/linux/per_user_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelva {
namespace {

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  // One write may take only part of the data: if 4096 of 10000 bytes go out, the next call starts
  // at offset 4096 with 5904 left.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Json loadSettingsFile(const std::string& path) {
  Json empty(Json::Object);
  if (path.empty()) return empty;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return empty;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop just as end of file does, and the parser then judges whatever
    // text arrived.
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bool complete = false;
  Json value = Json::parse(text, &complete);
  if (!complete || value.kind != Json::Object) return empty;
  return value;
}

bool saveSettingsFile(const std::string& path, const Json& settings) {
  if (path.empty()) return false;
  // The temporary file sits beside the target because rename cannot cross file systems.
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string text;
  settings.write(text);
  // An older temporary file may have been made with other rights.
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  // The close comes first in the expression so that it runs even after an earlier step failed.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

std::string panelLogLine(const std::string& text, std::time_t when) {
  std::tm local{};
  char stamp[32] = "";
  if (::localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + " [panel] " + text + "\n";
}

bool appendToLog(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ssize_t n;
  do n = ::write(fd, bytes.data(), bytes.size());
  while (n < 0 && errno == EINTR);
  ::close(fd);
  // A short write counts as failure and is not continued, since another process could append
  // between two writes.
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace kelva
