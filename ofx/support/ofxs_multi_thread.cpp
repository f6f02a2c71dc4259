/*
 * Runs a Processor on the host's threads and carries the first exception thrown there back to the
 * caller. The threads share a Job on multiThread's stack, which relies on the suite call returning
 * only after they have finished.
 */
#include "ofxs_multi_thread.h"

#include <exception>
#include <mutex>

#include "ofxs_exceptions.h"
#include "ofxs_suites.h"

namespace OFX {
namespace MultiThread {
namespace {

struct Job {
  Processor* processor;
  std::mutex lock;
  std::exception_ptr error;
};

void runOnHostThread(unsigned int threadIndex, unsigned int threadMax, void* customArg) {
  auto* job = static_cast<Job*>(customArg);
  try {
    job->processor->multiThreadFunction(threadIndex, threadMax);
  } catch (...) {
    std::lock_guard<std::mutex> guard(job->lock);
    if (!job->error) job->error = std::current_exception();
  }
}

}  // namespace

void Processor::multiThread(unsigned int nThreads) {
  if (nThreads == 0) nThreads = getNumCPUs();
  // One thread needs no suite: the work runs on the calling thread and exceptions pass through
  // normally.
  if (nThreads <= 1) {
    multiThreadFunction(0, 1);
    return;
  }
  Job job{this, {}, nullptr};
  const OfxStatus s = Private::multiThreadSuite().multiThread(&runOnHostThread, nThreads, &job);
  // A worker's exception is rethrown ahead of the status check, as it tells more about the
  // failure.
  if (job.error) std::rethrow_exception(job.error);
  throwSuiteStatusException(s);
}

unsigned int getNumCPUs() {
  unsigned int n = 1;
  if (Private::multiThreadSuite().multiThreadNumCPUs(&n) != kOfxStatOK || n == 0) return 1;
  return n;
}

unsigned int getThreadIndex() {
  unsigned int index = 0;
  if (Private::multiThreadSuite().multiThreadIndex(&index) != kOfxStatOK) return 0;
  return index;
}

bool isSpawnedThread() { return Private::multiThreadSuite().multiThreadIsSpawnedThread() != 0; }

}  // namespace MultiThread
}  // namespace OFX
