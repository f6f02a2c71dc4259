#include "platform/linux/update_download.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/file_digest.h"
#include "user_folders.h"

namespace kelva {

namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

constexpr char kPartSuffix[] = ".part";
constexpr std::size_t kPartSuffixSize = sizeof(kPartSuffix) - 1;
constexpr std::size_t kPartTagSize = 6;  // the letters mkostemps fills in

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether `name` is a part file as a download names it: a stored file name, ".", six letters or
// digits, ".part". Nothing else in the folder is ours to remove.
bool isPartFileName(const std::string& name) {
  if (name.size() < kPartTagSize + kPartSuffixSize + 2 ||
      name.compare(name.size() - kPartSuffixSize, kPartSuffixSize, kPartSuffix) != 0)
    return false;
  const std::size_t tag = name.size() - kPartSuffixSize - kPartTagSize;
  for (std::size_t i = tag; i < tag + kPartTagSize; ++i)
    if (!isAsciiLetterOrDigit(name[i])) return false;
  const std::string stored = name.substr(0, tag - 1);
  return name[tag - 1] == '.' && !stored.empty() && downloadFileName(stored) == stored;
}

// Whether `name` in the folder `folder` (AT_FDCWD: a path) is still the open file `fd`, not
// removed, or replaced by another, meanwhile. Links are not followed.
bool stillNamed(int folder, const std::string& name, int fd) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Removes the part file `name` of the folder `folder` when no download holds it. The lock is
// asked on a descriptor open for writing: over NFS, where a home shared by two machines lives,
// an exclusive lock needs one. Only the file the lock was taken on goes, found by its name again.
void removeUnlessHeld(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      stillNamed(folder, name, fd))
    ::unlinkat(folder, name.c_str(), 0);
  ::close(fd);  // also lets the lock go
}

// Removes the part files in `folder` that no download holds: a running download, of this panel
// or of one on another machine sharing the home, keeps its part file locked until it is renamed
// or removed. Links are never followed: not the folder, nor an entry (only regular files go).
void removeLeftoverParts(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no folder yet, or not a real one
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (isPartFileName(name) && ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      leftovers.push_back(name);
  }
  for (const std::string& name : leftovers) removeUnlessHeld(fd, name);
  ::closedir(dir);  // closes fd
}

// Makes the part file of a download to `target`, locked before any sweep can take it, and returns
// its descriptor (-1 on failure). The file is new, of a name no other download has (and no link
// planted beforehand can take), 0600 until it is complete. A sweep may catch it between its making
// and its lock; it is then given up for a new one.
int makeLockedPart(const std::string& target, std::string& part, const UpdateDownloader::PartHook& partMade) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    part = target + ".XXXXXX" + kPartSuffix;
    const int fd = ::mkostemps(part.data(), static_cast<int>(kPartSuffixSize), O_CLOEXEC);
    if (fd < 0) return -1;
    if (partMade) partMade(part);
    // A file system without locks refuses every lock, so no sweep removes the file there either.
    const bool sweptMeanwhile = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!sweptMeanwhile && stillNamed(AT_FDCWD, part, fd)) return fd;
    ::close(fd);  // the sweep that holds or removed it has it
  }
  return -1;
}

struct Outcome {
  std::string path;
  std::string sha256;
  long long bytes = 0;
};

// The body of one download, on its worker thread. The part file stays open, and so locked, until
// it has been renamed or removed.
Outcome fetch(const std::string& url, const std::string& folder, const std::string& leaf, const WebOptions& options,
              const UpdateDownloader::PartHook& partMade, std::atomic<long long>& progress, TransferControl& control) {
  Outcome outcome;
  const std::string target = folder + "/" + leaf;
  removeLeftoverParts(folder);
  std::string part;
  const int fd = makeLockedPart(target, part, partMade);
  if (fd < 0) return outcome;

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    ::unlink(part.c_str());
    ::close(fd);
    return outcome;
  }

  // Pieces arrive 4 KiB at a time; hashing and writing them in larger blocks keeps the calls few.
  std::vector<char> pending;
  pending.reserve(1 << 20);
  bool sinkFailed = false;
  const auto flush = [&] {
    sinkFailed = sinkFailed || EVP_DigestUpdate(digest.get(), pending.data(), pending.size()) != 1 ||
                 !writeAll(fd, pending.data(), pending.size());
    pending.clear();
    return !sinkFailed;
  };
  long long count = 0;
  const WebChunk chunk = [&](const char* data, std::size_t size) {
    count += static_cast<long long>(size);
    progress.exchange(count);
    if (control.stopped() || count > UpdateDownloader::kMaxBytes) return false;
    if (pending.size() + size > pending.capacity() && !flush()) return false;
    pending.insert(pending.end(), data, data + size);
    return true;
  };
  bool whole = false;
  const int status = webRequest(false, url, std::string(), nullptr, &chunk, options, &control, &whole);
  outcome.bytes = count;

  // An answer cut short by a time-out or a broken connection is no installer, whatever its status.
  const bool complete = status == 200 && whole && flush() && ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0 &&
                        !control.stopped();
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (complete && EVP_DigestFinal_ex(digest.get(), value, &length) == 1) {
    outcome.sha256 = lowerHex(value, length);
    if (::rename(part.c_str(), target.c_str()) == 0) {
      if (::close(fd) == 0) {
        syncFolder(folder);
        outcome.path = target;
      } else {  // a late write error: the file is no installer
        ::unlink(target.c_str());
        outcome.sha256.clear();
      }
      return outcome;
    }
  }
  ::unlink(part.c_str());
  ::close(fd);
  if (!complete) outcome.sha256.clear();
  return outcome;
}

}  // namespace

std::string downloadFileName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  if (leaf == "." || leaf == "..") leaf.clear();
  return leaf;
}

UpdateDownloader::UpdateDownloader(PostToWindow post, std::string localData, WebOptions options)
    : post_(std::move(post)), localData_(std::move(localData)), options_(std::move(options)) {
  if (!localData_.empty()) removeLeftoverParts(updatesFolder());
}

void UpdateDownloader::download(const std::string& url, const std::string& name, Done done) {
  bytes_ = std::make_shared<std::atomic<long long>>(0);
  control_.reset();

  const std::string leaf = downloadFileName(name);
  const std::string folder = updatesFolder();
  if (leaf.empty() || folder.empty()) {
    post_([done = std::move(done)] { done(std::string(), std::string(), 0); });
    return;
  }
  makeFolders(folder);  // a failure shows when the part file cannot be made

  control_ = workers_.start([this, url, folder, leaf, done = std::move(done), bytes = bytes_,
                             partMade = partMade_](TransferControl& control) mutable {
    Outcome outcome = fetch(url, folder, leaf, options_, partMade, *bytes, control);
    if (control.aborted()) return;
    post_([done = std::move(done), outcome = std::move(outcome)] { done(outcome.path, outcome.sha256, outcome.bytes); });
  });
}

void UpdateDownloader::hashFile(const std::string& path, HashDone done) {
  workers_.start([this, path, done = std::move(done)](TransferControl& control) mutable {
    std::string sha256;
    long long bytes = 0;
    const bool ok = fileSha256(path, &sha256, &bytes, [&control] { return control.aborted(); });
    if (control.aborted()) return;
    post_([done = std::move(done), ok, sha256 = std::move(sha256), bytes] { done(ok, sha256, bytes); });
  });
}

}  // namespace kelva
