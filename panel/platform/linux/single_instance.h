#pragma once
// One panel per user and machine: the first start holds an flock on "kelva-panel-<machine>.lock"
// and listens on the Unix socket "kelva-panel-<machine>.sock" beside it (mode 0600); a later
// start finds the lock taken, sends "raise" on the socket and ends.
#include <functional>
#include <string>
#include <thread>

#include "platform/post_to_window.h"

namespace kelva {

// instanceLockFolder(), created as needed, where every start of the user looks whatever its
// environment; empty when there is none.
std::string instanceFolder();

class SingleInstance {
public:
  // Takes the lock in `folder`. When another panel holds it, asks that one to raise its window
  // and first() is false. A folder where no lock can be made counts as first.
  explicit SingleInstance(const std::string& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool first() const { return first_; }
  // Hands every "raise" from later starts to the window thread.
  void listen(PostToWindow post, std::function<void()> onRaise);

private:
  void stopListening();

  bool first_ = true;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::string socketPath_;
  std::thread listener_;
};

}  // namespace kelva
