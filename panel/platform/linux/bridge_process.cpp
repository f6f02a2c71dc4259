#include "platform/linux/bridge_process.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelva {

const char kBridgeScriptMissing[] = "The Kelva bridge script is missing: reinstall Kelva.";
const char kBridgeStopped[] = "The Resolve bridge stopped. Close and reopen Kelva.";

// What the window thread's deliveries need; shared with posted callbacks, which may outlive
// this object in the window's queue.
struct BridgeProcess::Delivery {
  TextFn log;
  TextFn onLine;
  TextFn onStopped;
  std::atomic<bool> stopping{false};
};

struct BridgeProcess::Run {
  pid_t pid = -1;
  int pidfd = -1;  // readable once the child has ended; -1 when the kernel has none
  int input = -1;  // our end of the child's standard input, non-blocking
  int output = -1; // our end of the child's standard output and error, non-blocking
  int readerWake = -1;
  int writerWake = -1;
  std::thread reader;
  std::thread writer;

  std::mutex inputLock;  // guards input writes and the fields below
  std::condition_variable inputReady;
  std::condition_variable inputWritten;  // waiting became empty, or the input closed
  std::string waiting;
  bool inputClosed = false;  // released, broken or over the waiting limit: writes are dropped
  bool writerQuit = false;

  std::mutex reapLock;  // the group is signalled only while the child is not yet reaped
  bool reaped = false;

  // Set before a release wakes the reader: an end seen after it is ours, not the bridge's.
  std::atomic<bool> released{false};

  void killGroup() {
    std::lock_guard<std::mutex> lock(reapLock);
    if (reaped) return;
    ::killpg(pid, SIGKILL);
    ::kill(pid, SIGKILL);  // in case the script left its group
  }
};

namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void signalFd(int fd) {
  const std::uint64_t one = 1;
  ssize_t written;
  do written = ::write(fd, &one, sizeof one);
  while (written < 0 && errno == EINTR);
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Moves a descriptor above the standard three, so the child's dup2 onto 0 to 2 never meets a
// descriptor that already has that number (dup2 onto itself would keep close-on-exec).
bool keepAboveStandard(int& fd) {
  if (fd > 2) return true;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  fd = moved;
  return fd >= 0;
}

bool makePipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  if (keepAboveStandard(ends[0]) && keepAboveStandard(ends[1])) return true;
  closeFd(ends[0]);
  closeFd(ends[1]);
  return false;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The child starts in the Resources folder, so every path it is given must not depend on ours.
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string folder(4096, '\0');
  if (!::getcwd(folder.data(), folder.size())) return path;
  folder.resize(std::strlen(folder.c_str()));
  return folder + "/" + path;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Waits until the child has ended, without reaping it, for at most `limit`.
bool waitForEnd(const BridgeProcess::Run& run, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == run.pid)
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (run.pidfd >= 0) {
      pollfd ended{run.pidfd, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
}

void writerLoop(BridgeProcess::Run& run) {
  std::unique_lock<std::mutex> lock(run.inputLock);
  for (;;) {
    run.inputReady.wait(lock, [&] { return run.writerQuit || (!run.waiting.empty() && !run.inputClosed); });
    if (run.writerQuit) return;
    lock.unlock();
    pollfd fds[2] = {{run.input, POLLOUT, 0}, {run.writerWake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    lock.lock();
    if (run.writerQuit) return;
    if (ready < 0 || run.inputClosed || run.waiting.empty()) continue;
    const ssize_t written = ::write(run.input, run.waiting.data(), run.waiting.size());
    if (written > 0) {
      run.waiting.erase(0, static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
      // The bridge closed its input or ended; the reader reports the end.
      run.waiting.clear();
      run.inputClosed = true;
    }
    if (run.waiting.empty()) run.inputWritten.notify_all();
  }
}

}  // namespace

BridgeProcess::BridgeProcess(PostToWindow post, TextFn log, BridgeOptions options)
    : post_(std::move(post)), options_(std::move(options)), delivery_(std::make_shared<Delivery>()) {
  delivery_->log = std::move(log);
}

BridgeProcess::~BridgeProcess() { stop(); }

pid_t BridgeProcess::pid() const { return run_ ? run_->pid : -1; }

bool BridgeProcess::start(const std::string& resources, const EnvironmentSnapshot& environment, TextFn onLine,
                          TextFn onStopped, std::string* error, std::string* python) {
  delivery_->onLine = std::move(onLine);
  delivery_->onStopped = std::move(onStopped);
  if (run_) release();

  const std::string folder = absolute(resources);
  const std::string script = folder + "/kelva_bridge.py";
  if (!exists(script) || isFolder(script)) {
    if (error) *error = kBridgeScriptMissing;
    return false;
  }
  const std::string interpreter = absolute(findPython(environment, options_.systemPythons));
  if (interpreter.empty()) {
    if (error)
      *error = "Python 3 (64-bit) was not found. Install it from " + options_.pythonDownload +
               " (see the Kelva manual), then reopen Kelva.";
    delivery_->log("no Python found");
    return false;
  }
  if (python) *python = interpreter;

  // A write to a bridge that has ended must fail with EPIPE, not end the panel.
  std::signal(SIGPIPE, SIG_IGN);

  auto run = std::make_unique<Run>();
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  run->readerWake = ::eventfd(0, EFD_CLOEXEC);
  run->writerWake = ::eventfd(0, EFD_CLOEXEC);
  if (!makePipe(input) || !makePipe(output) || run->readerWake < 0 || run->writerWake < 0) {
    for (int* fd : {&input[0], &input[1], &output[0], &output[1], &run->readerWake, &run->writerWake}) closeFd(*fd);
    if (error) *error = "Could not start the Resolve bridge (pipes).";
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setpgroup(&attributes, 0);  // its own group, so stop reaches its children too
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> arguments = {interpreter, "-u", script};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment.with("PYTHONIOENCODING", "utf-8").entries();
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, interpreter.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeFd(input[0]);
  closeFd(output[1]);
  if (spawned != 0) {
    for (int* fd : {&input[1], &output[0], &run->readerWake, &run->writerWake}) closeFd(*fd);
    if (error) *error = "Could not start Python (" + interpreter + ").";
    return false;
  }

  run->pid = child;
  run->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  run->input = input[1];
  run->output = output[0];
  setNonBlocking(run->input);
  setNonBlocking(run->output);
  delivery_->log("bridge started with " + interpreter);

  Run& started = *run;
  run->writer = std::thread([&started] { writerLoop(started); });
  run->reader = std::thread([&started, post = post_, delivery = delivery_, maxLine = options_.maxLine] {
    BridgeLineSplitter splitter(maxLine);
    const auto onLine = [&](std::string&& line) {
      post([delivery, line = std::move(line)] {
        if (delivery->onLine) delivery->onLine(line);
      });
    };
    const auto onDropped = [&] {
      post([delivery] { delivery->log("bridge output line over 16 MiB dropped"); });
    };
    std::vector<char> buffer(8192);
    // Reads what is there now; false at the end of the output.
    const auto readAvailable = [&](int maxReads) {
      for (int reads = 0; reads < maxReads; ++reads) {
        const ssize_t got = ::read(started.output, buffer.data(), buffer.size());
        if (got > 0) {
          splitter.feed(buffer.data(), static_cast<std::size_t>(got), onLine, onDropped);
        } else if (got < 0 && errno == EINTR) {
          continue;
        } else {
          return got < 0 && errno == EAGAIN;
        }
      }
      return true;
    };

    for (;;) {
      pollfd fds[3] = {{started.output, POLLIN, 0}, {started.readerWake, POLLIN, 0}, {started.pidfd, POLLIN, 0}};
      if (::poll(fds, started.pidfd >= 0 ? 3 : 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents) break;
      if (fds[0].revents && !readAvailable(1)) break;
      if (started.pidfd >= 0 && fds[2].revents) {
        // The script has ended: its last output is already in the pipe. A child of its own
        // may still hold the pipe open, so the end is not left to the pipe.
        readAvailable(128);
        started.killGroup();
        break;
      }
    }
    if (!started.released) {
      post([delivery] {
        if (delivery->stopping) return;
        delivery->log("bridge exited");
        if (delivery->onStopped) delivery->onStopped(kBridgeStopped);
      });
    }
  });
  run_ = std::move(run);
  return true;
}

void BridgeProcess::write(const std::string& bytes) {
  if (!run_ || bytes.empty()) return;
  Run& run = *run_;
  std::unique_lock<std::mutex> lock(run.inputLock);
  if (run.inputClosed) return;
  std::size_t offset = 0;
  if (run.waiting.empty()) {
    const ssize_t written = ::write(run.input, bytes.data(), bytes.size());
    if (written > 0) {
      offset = static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
      run.inputClosed = true;  // the bridge has ended; the reader reports it
      return;
    }
  }
  if (offset == bytes.size()) return;
  run.waiting.append(bytes, offset, std::string::npos);
  if (run.waiting.size() <= options_.maxWaiting) {
    run.inputReady.notify_one();
    return;
  }
  // The bridge no longer reads: end it as if it had stopped by itself, so the user is told.
  run.waiting.clear();
  run.waiting.shrink_to_fit();
  run.inputClosed = true;
  lock.unlock();
  delivery_->log("bridge stopped reading its input");
  run.killGroup();
}

void BridgeProcess::stop() {
  delivery_->stopping = true;
  if (run_) release();
}

void BridgeProcess::release() {
  Run& run = *run_;
  run.released = true;

  {
    // Requests already handed over (a drag's last value, its group's end) are written first,
    // within the grace time.
    std::unique_lock<std::mutex> lock(run.inputLock);
    run.inputWritten.wait_for(lock, options_.graceTime, [&] { return run.waiting.empty() || run.inputClosed; });
  }
  {
    std::lock_guard<std::mutex> lock(run.inputLock);
    run.writerQuit = true;
    run.inputClosed = true;
    run.waiting.clear();
  }
  run.inputReady.notify_one();
  signalFd(run.writerWake);
  if (run.writer.joinable()) run.writer.join();
  closeFd(run.input);  // the script sees the end of its input

  if (!waitForEnd(run, options_.graceTime)) run.killGroup();
  // Children of the script that keep the output pipe open go with it.
  run.killGroup();
  {
    std::lock_guard<std::mutex> lock(run.reapLock);
    int status = 0;
    while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.reaped = true;
  }

  signalFd(run.readerWake);
  if (run.reader.joinable()) run.reader.join();
  for (int* fd : {&run.output, &run.pidfd, &run.readerWake, &run.writerWake}) closeFd(*fd);
  run_.reset();
}

}  // namespace kelva
