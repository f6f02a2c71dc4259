/*
 * Each worker stays in the list until joinFinished or shutdown takes it out and joins its thread.
 * One lock guards the list, closed_ and the finished flags. Joins happen outside it, because a
 * worker needs the same lock to mark itself finished.
 */
#include "platform/linux/web_workers.h"

namespace kelva {

std::shared_ptr<TransferControl> WebWorkers::start(std::function<void(TransferControl&)> job) {
  joinFinished();
  std::lock_guard<std::mutex> lock(lock_);
  if (closed_) return nullptr;
  workers_.push_back(std::make_unique<Worker>());
  Worker* worker = workers_.back().get();
  worker->thread = std::thread([this, worker, job = std::move(job)] {
    job(*worker->control);
    std::lock_guard<std::mutex> finishedLock(lock_);
    worker->finished = true;
  });
  return worker->control;
}

void WebWorkers::joinFinished() {
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if ((*it)->finished) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  for (auto& worker : finished) worker->thread.join();
}

void WebWorkers::shutdown() {
  std::list<std::unique_ptr<Worker>> all;
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
    all.swap(workers_);
  }
  // All transfers are aborted before the first join, so they wind down together rather than in
  // turn.
  for (auto& worker : all) worker->control->abort();
  for (auto& worker : all) worker->thread.join();
}

}  // namespace kelva
