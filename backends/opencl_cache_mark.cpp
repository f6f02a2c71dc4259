#include "backends/opencl_cache_mark.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vgx {
namespace ocl {
namespace {

void (*gLoadHook)() = nullptr;  // used under gMutex, like every load

// Opens and locks the mark, making sure the locked file is still the one on
// disk (a loader that finished may have removed it between open and lock).
// otherBusy tells a live loader's lock from a mark that cannot be made.
int lockMark(const std::string& path, bool& otherBusy) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      otherBusy = errno == EWOULDBLOCK;  // a live process is loading the file right now
      ::close(fd);
      return -1;
    }
    struct stat locked, onDisk;
    if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &onDisk) == 0 && locked.st_dev == onDisk.st_dev &&
        locked.st_ino == onDisk.st_ino)
      return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

CacheLoadMark::CacheLoadMark(const std::string& cacheFile) {
  if (cacheFile.empty()) return;
  markPath_ = cacheFile + ".loading";
  fd_ = lockMark(markPath_, otherBusy_);
  if (fd_ < 0) return;
  struct stat st;
  // Unlocked yet written to: its loader died while the driver had the file.
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
    deadLoader_ = true;
    std::remove(cacheFile.c_str());
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::write(fd_, pid.data(), pid.size()) != ssize_t(pid.size())) {
    // A mark that says nothing would not survive a crash: do not load.
    ::unlink(markPath_.c_str());
    ::close(fd_);
    fd_ = -1;
    return;
  }
  if (gLoadHook) gLoadHook();
}

CacheLoadMark::~CacheLoadMark() {
  if (fd_ < 0) return;
  ::unlink(markPath_.c_str());  // removed while still locked, so no one takes a finished mark for a dead one
  ::close(fd_);
}

void setCacheLoadHookForTests(void (*hook)()) { gLoadHook = hook; }

}  // namespace ocl
}  // namespace vgx
