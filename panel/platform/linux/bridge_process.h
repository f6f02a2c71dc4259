#pragma once
// The bridge script on Python 3 as a child process: its output is cut into lines on a reader
// thread and handed to the window thread; requests go to its input without ever blocking the
// window thread; stop closes its input, allows a grace time, then kills its process group.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/linux/bridge_lines.h"
#include "platform/linux/environment_snapshot.h"
#include "platform/linux/python_search.h"
#include "platform/post_to_window.h"

namespace kelva {

// The download address of Python that a build names (a build setting).
extern const char kPythonDownload[];

struct BridgeOptions {
  // How long a stopped bridge may take to end after its input is closed.
  std::chrono::milliseconds graceTime{1500};
  // Input bytes allowed to wait for a bridge that does not read before it counts as ended.
  std::size_t maxWaiting = std::size_t(1) << 20;
  std::size_t maxLine = BridgeLineSplitter::kMaxLine;
  // Where the no-Python message sends the user.
  std::string pythonDownload = kPythonDownload;
  std::vector<std::string> systemPythons = kelva::systemPythons();
};

extern const char kBridgeScriptMissing[];
extern const char kBridgeStopped[];

class BridgeProcess {
public:
  using TextFn = std::function<void(const std::string&)>;

  // `post` hands work to the window thread; `log` is called only there.
  BridgeProcess(PostToWindow post, TextFn log, BridgeOptions options = {});
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  // Runs `python -u <resources>/kelva_bridge.py` in `resources` with `environment` plus
  // PYTHONIOENCODING=utf-8. The callbacks replace earlier ones whatever the outcome; onLine
  // gets each output line and onStopped the stop text when the bridge ends by itself, both on
  // the window thread. On failure: false with the message in *error; *python is set whenever an
  // interpreter was found. A bridge still held (running or ended by itself) is released first.
  bool start(const std::string& resources, const EnvironmentSnapshot& environment, TextFn onLine, TextFn onStopped,
             std::string* error, std::string* python);
  // Queues the bytes for the bridge's input; never blocks. Nothing happens without a bridge.
  void write(const std::string& bytes);
  // Stops the bridge for good: no stop text follows, now or later. Safe when nothing runs.
  void stop();

  // The child's process id while one is held, else -1.
  pid_t pid() const;

  struct Run;
  struct Delivery;

private:
  void release();

  PostToWindow post_;
  BridgeOptions options_;
  std::shared_ptr<Delivery> delivery_;
  std::unique_ptr<Run> run_;
};

}  // namespace kelva
