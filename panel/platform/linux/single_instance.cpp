#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/user_folders.h"

namespace kelva {
namespace {

// Named for this machine: a home shared between machines holds a panel's lock for each.
std::string socketName() { return "kelva-panel-" + machineName() + ".sock"; }

// A socket address holds about 100 bytes of path; a deep folder is reached through its open
// descriptor's short /proc name instead. `folderFd` stays open while the address is used.
bool socketAddress(const std::string& folder, int* folderFd, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::string path = folder + "/" + socketName();
  if (path.size() >= sizeof address->sun_path) {
    *folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folderFd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(*folderFd) + "/" + socketName();
  }
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

void sendRaise(const std::string& folder) {
  sockaddr_un address;
  int folderFd = -1;
  if (socketAddress(folder, &folderFd, &address)) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        static const char message[] = "raise\n";
        (void)!::send(fd, message, sizeof message - 1, MSG_NOSIGNAL);
      }
      ::close(fd);
    }
  }
  if (folderFd >= 0) ::close(folderFd);
}

}  // namespace

std::string instanceFolder() {
  const std::string folder = instanceLockFolder();
  return !folder.empty() && makeFolders(folder) ? folder : std::string();
}

SingleInstance::SingleInstance(const std::string& folder) {
  if (folder.empty()) return;
  socketPath_ = folder + "/" + socketName();
  const std::string lockPath = folder + "/kelva-panel-" + machineName() + ".lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) return;
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
    if (errno == EWOULDBLOCK) {
      first_ = false;
      sendRaise(folder);
    }
    return;
  }
  // Holding the lock, any socket file left is from a panel that ended without tidying up.
  sockaddr_un address;
  int folderFd = -1;
  if (!socketAddress(folder, &folderFd, &address)) return;
  ::unlink(socketPath_.c_str());
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ >= 0 && (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                         ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 4) != 0)) {
    ::close(listenFd_);
    listenFd_ = -1;
  }
  if (folderFd >= 0) ::close(folderFd);
}

SingleInstance::~SingleInstance() {
  stopListening();
  if (lockFd_ >= 0) {
    ::unlink(socketPath_.c_str());
    ::close(lockFd_);  // releases the lock
  }
}

void SingleInstance::listen(PostToWindow post, std::function<void()> onRaise) {
  if (listenFd_ < 0 || listener_.joinable()) return;
  const int fd = listenFd_;
  listener_ = std::thread([fd, post = std::move(post), onRaise = std::move(onRaise)] {
    for (;;) {
      const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      // One short message; a peer that sends nothing is cut off by the time-out.
      timeval limit{1, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char buffer[16] = {};
      const ssize_t n = ::recv(peer, buffer, sizeof buffer - 1, 0);
      ::close(peer);
      if (n >= 5 && std::strncmp(buffer, "raise", 5) == 0) post(onRaise);
    }
  });
}

void SingleInstance::stopListening() {
  if (listenFd_ < 0) return;
  ::shutdown(listenFd_, SHUT_RDWR);  // wakes the accept
  if (listener_.joinable()) listener_.join();
  ::close(listenFd_);
  listenFd_ = -1;
}

}  // namespace kelva
