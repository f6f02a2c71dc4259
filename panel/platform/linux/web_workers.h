#pragma once
// Worker threads of web requests and downloads. They are joined, never detached: shut-down
// aborts every transfer first, so nothing is left running in libcurl when the program ends.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/web_request.h"

namespace kelva {

class WebWorkers {
public:
  WebWorkers() = default;
  ~WebWorkers() { shutdown(); }
  WebWorkers(const WebWorkers&) = delete;
  WebWorkers& operator=(const WebWorkers&) = delete;

  // Runs the job on a new thread with a control that shut-down aborts, and returns that
  // control (the owner may cancel the job's transfer with it). Returns null (and runs nothing)
  // after shut-down.
  std::shared_ptr<TransferControl> start(std::function<void(TransferControl&)> job);
  // Aborts every running transfer and joins every thread. Later starts are refused.
  void shutdown();

private:
  struct Worker {
    std::shared_ptr<TransferControl> control = std::make_shared<TransferControl>();
    std::thread thread;
    bool finished = false;
  };
  void joinFinished();

  std::mutex lock_;
  std::list<std::unique_ptr<Worker>> workers_;
  bool closed_ = false;
};

}  // namespace kelva
