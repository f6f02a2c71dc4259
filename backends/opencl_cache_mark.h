#pragma once
// The mark that a program-cache file is being handed to the driver. Some drivers
// crash inside the load of a damaged binary, and a file that crashes one process
// would crash every later one: a process that finds the mark of a loader that
// died deletes the file, so it is built from source again, once.
#include <string>

namespace vgx {
namespace ocl {

// Holds "<file>.loading" (locked, with this process's id in it) while the file
// is loaded; the destructor removes it. The lock tells a live loader from a
// dead one: the lock goes with the process, the mark's content stays.
class CacheLoadMark {
 public:
  explicit CacheLoadMark(const std::string& cacheFile);
  ~CacheLoadMark();
  CacheLoadMark(const CacheLoadMark&) = delete;
  CacheLoadMark& operator=(const CacheLoadMark&) = delete;

  // Whether the file may be loaded now: false without a path, when the mark
  // cannot be made, or while another process is loading the same file.
  bool held() const { return fd_ >= 0; }

  // Whether a dead loader's mark was found (and the file deleted).
  bool foundDeadLoader() const { return deadLoader_; }

  // Whether another live process holds the mark: it has the file in hand and
  // rewrites it itself should the driver refuse it.
  bool otherLoaderBusy() const { return otherBusy_; }

 private:
  std::string markPath_;
  int fd_ = -1;
  bool deadLoader_ = false;
  bool otherBusy_ = false;
};

// Tests only: called while a mark is held, before the file reaches the driver
// (a test process dies there as a driver crash would kill it). Null: none.
void setCacheLoadHookForTests(void (*hook)());

}  // namespace ocl
}  // namespace vgx
