#pragma once
// Downloads an installer into the per-user "Updates" folder on a worker thread, hashing it
// with SHA-256 as it arrives. Each download writes a part file of its own, so two downloads of
// one name never touch each other's file; the file appears under its final name, runnable by
// its owner (0700), only when the whole answer (status 200) is written and flushed. Every
// failure removes the part file. A running download holds a lock on its part file until the file
// is renamed or removed, so a part file nobody holds was left by a download cut short (the
// program killed, the display lost) and is removed when the next downloader is made or download
// starts; a download of a panel on another machine that shares the home keeps its file.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/web_request.h"
#include "platform/linux/web_workers.h"
#include "platform/post_to_window.h"

namespace kelva {

class UpdateDownloader {
public:
  using Done = std::function<void(const std::string& path, const std::string& sha256, long long bytes)>;
  using HashDone = std::function<void(bool ok, const std::string& sha256, long long bytes)>;

  // A download is aborted once it has received more than this.
  static constexpr long long kMaxBytes = 2147483647;

  // `localData` is the per-user local data folder; empty when there is none. Removes the part
  // files left in its Updates folder.
  UpdateDownloader(PostToWindow post, std::string localData, WebOptions options = {});

  // Starts the download of `url` into Updates/<last path component of name> and returns at
  // once. done runs exactly once on the window thread (unless the window is gone), always
  // after this call has returned: the full path, the lower-case hex digest and the bytes
  // received on success; an empty path and digest on any failure.
  void download(const std::string& url, const std::string& name, Done done);
  // Bytes the latest download has received (its final count once it ended); 0 before any.
  long long progress() const { return bytes_ ? bytes_->load() : 0; }
  // Stops the latest download at once, also while its connection is silent; it then reports
  // failure.
  void cancel() {
    if (control_) control_->cancel();
  }
  // Reads a file whole on a worker thread (install's second look at the installer): done gets
  // its SHA-256 and size, or ok false when it cannot be read. done runs on the window thread.
  void hashFile(const std::string& path, HashDone done);
  // Aborts every running download and file check and waits for its thread; no callback follows.
  void shutdown() { workers_.shutdown(); }

  // Test hook: runs on a download's worker with the path of each part file it makes, after its
  // making and before its lock. Takes effect from the next download().
  using PartHook = std::function<void(const std::string& part)>;
  void setPartMadeHookForTests(PartHook hook) { partMade_ = std::move(hook); }

private:
  std::string updatesFolder() const { return localData_.empty() ? std::string() : localData_ + "/Updates"; }

  PostToWindow post_;
  std::string localData_;
  WebOptions options_;
  std::shared_ptr<std::atomic<long long>> bytes_;
  std::shared_ptr<TransferControl> control_;  // the latest download's
  PartHook partMade_;
  WebWorkers workers_;  // last: its threads end before the members they use
};

// The file name a download is stored under: the text after the last '/' or '\'; "" when that
// is empty, "." or "..".
std::string downloadFileName(const std::string& name);

}  // namespace kelva
