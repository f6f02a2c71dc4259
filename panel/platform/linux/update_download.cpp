#include "platform/linux/update_download.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <openssl/evp.h>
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

struct Outcome {
  std::string path;
  std::string sha256;
  long long bytes = 0;
};

// The body of one download, on its worker thread.
Outcome fetch(const std::string& url, const std::string& folder, const std::string& target, const WebOptions& options,
              std::atomic<long long>& progress, TransferControl& control) {
  Outcome outcome;
  // A new file of a name no other download has (and no link planted beforehand can take), 0600
  // until it is complete.
  std::string part = target + ".XXXXXX.part";
  const int fd = ::mkostemps(part.data(), 5, O_CLOEXEC);
  if (fd < 0) return outcome;

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    ::unlink(part.c_str());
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
  bool complete = status == 200 && whole && flush() && ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
  complete = ::close(fd) == 0 && complete && !control.stopped();
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (complete && EVP_DigestFinal_ex(digest.get(), value, &length) == 1) {
    outcome.sha256 = lowerHex(value, length);
    if (::rename(part.c_str(), target.c_str()) == 0) {
      syncFolder(folder);
      outcome.path = target;
      return outcome;
    }
  }
  ::unlink(part.c_str());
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

void UpdateDownloader::download(const std::string& url, const std::string& name, Done done) {
  bytes_ = std::make_shared<std::atomic<long long>>(0);
  control_.reset();

  const std::string leaf = downloadFileName(name);
  const std::string folder = localData_.empty() ? std::string() : localData_ + "/Updates";
  if (leaf.empty() || folder.empty()) {
    post_([done = std::move(done)] { done(std::string(), std::string(), 0); });
    return;
  }
  makeFolders(folder);  // a failure shows when the part file cannot be made

  control_ = workers_.start([this, url, folder, target = folder + "/" + leaf, done = std::move(done),
                             bytes = bytes_](TransferControl& control) mutable {
    Outcome outcome = fetch(url, folder, target, options_, *bytes, control);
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
