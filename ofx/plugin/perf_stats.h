// Render and overlay statistics, collected while the "perf" flag file exists
// and summarised into the log about every five seconds (steady clock). Each
// record is process-wide behind its own lock; a summary is logged while that
// lock is held, so the lock order is always statistics, then log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What one rendered frame reports.
struct PerfFrame {
  double totalMs = 0;
  double fetchMs = 0;
  double paramsMs = 0;
  double processMs = 0;
  std::string backend;
  std::string device;   // empty unless an own GPU path rendered
  bool ownGpu = false;  // an own (host-memory) GPU path rendered the frame
  double uploadMs = 0;
  double kernelMs = 0;
  double downloadMs = 0;
  int windowW = 0;
  int windowH = 0;
  int filter = 0;
  int quality = 0;
};

class PerfStats {
 public:
  static constexpr std::size_t kRingSize = 240;

  // The process-wide record the render feeds.
  static PerfStats& process();

  void record(const PerfFrame& frame);
  void reset();

 private:
  std::mutex lock_;
  std::vector<double> totals_;  // the latest kRingSize frame totals
  std::uint64_t writes_ = 0;    // writes since the ring filled
  int frames_ = 0;              // since the last summary
  bool started_ = false;
  long long lastSummary_ = 0;   // steady whole seconds
  double fetchSum_ = 0, paramsSum_ = 0, processSum_ = 0;
  double uploadSum_ = 0, kernelSum_ = 0, downloadSum_ = 0;
  std::string backend_;
  std::string device_;
};

class OverlayPerf {
 public:
  static OverlayPerf& process();

  // One overlay draw (penMotion false) or one pen motion of a drag (true).
  static void record(double ms, bool penMotion) { process().add(ms, penMotion); }

  void add(double ms, bool penMotion);
  void reset();

 private:
  std::mutex lock_;
  std::vector<double> draws_;
  int motions_ = 0;
  double motionSum_ = 0;
  double motionMax_ = 0;
  bool started_ = false;
  long long lastSummary_ = 0;
};
