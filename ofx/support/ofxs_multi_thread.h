// Work spread over the host's threads through the multithread suite.
#pragma once

namespace OFX {
namespace MultiThread {

class Processor {
 public:
  virtual ~Processor() = default;
  // Runs on each of the host's threads; threadIndex is 0 .. threadMax - 1.
  virtual void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) = 0;
  // Calls multiThreadFunction on nThreads host threads (0: one per CPU) and
  // returns when all are done. An exception thrown on any of them is caught
  // there, never crosses the host's threads, and is rethrown here.
  virtual void multiThread(unsigned int nThreads = 0);
};

unsigned int getNumCPUs();
unsigned int getThreadIndex();
bool isSpawnedThread();

}  // namespace MultiThread
}  // namespace OFX
