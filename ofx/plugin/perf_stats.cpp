/*
 * Turns single timing samples into periodic log lines. There is no timer: the sample that arrives
 * more than kSummarySeconds after the last summary also formats and logs the report on its
 * caller's thread, so an idle plug-in logs nothing. Both records lock, accumulate, compare the
 * clock, log and then zero the period's counters. The frame totals in the ring outlive a summary,
 * while overlay draws are dropped with it.
 */
#include "perf_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backends/opencl_render.h"
#include "plugin_clock.h"
#include "user_files.h"

namespace {
// The clock counts whole seconds and the test is "more than", so a summary is due at a difference
// of 5.
constexpr long long kSummarySeconds = 4;  // a summary follows once more than this has passed
}  // namespace

PerfStats& PerfStats::process() {
  static PerfStats stats;
  return stats;
}

void PerfStats::record(const PerfFrame& f) {
  std::lock_guard<std::mutex> guard(lock_);
  if (totals_.size() < kRingSize) {
    totals_.push_back(f.totalMs);
  } else {
    // Once the ring is full, writes_ counts from 0, so slot writes_ % kRingSize holds the oldest
    // total: the first overwrite hits slot 0, the 241st slot 0 again.
    totals_[writes_ % kRingSize] = f.totalMs;
    ++writes_;
  }
  ++frames_;
  fetchSum_ += f.fetchMs;
  paramsSum_ += f.paramsMs;
  processSum_ += f.processMs;
  backend_ = f.backend;
  device_ = f.device;
  if (f.ownGpu) {
    uploadSum_ += f.uploadMs;
    kernelSum_ += f.kernelMs;
    downloadSum_ += f.downloadMs;
  }

  const long long now = steadyWholeSeconds();
  // The first sample starts the period. Its difference is then 0, so it returns below and fps
  // never divides by zero.
  if (!started_) {
    started_ = true;
    lastSummary_ = now;
  }
  if (now - lastSummary_ <= kSummarySeconds) return;

  // Sorts a copy, because the ring's slot order tells which total is the oldest.
  std::vector<double> sorted = totals_;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  // With 240 totals the median is index 120 and p95 is index 228; with one total both are index 0.
  const double median = sorted[n / 2];
  const double p95 = sorted[std::min(n - 1, static_cast<std::size_t>(std::floor(static_cast<double>(n) * 0.95)))];
  const double max = sorted.back();
  const double fps = frames_ / static_cast<double>(now - lastSummary_);
  char line[512];
  std::snprintf(line, sizeof line,
                "perf backend=%s%s%s frames=%d fps=%.1f %dx%d filter=%d quality=%d total ms: median %.2f p95 %.2f "
                "max %.2f | avg ms: params %.3f fetch %.3f process %.2f (upload %.2f kernel %.2f download %.2f)",
                backend_.c_str(), device_.empty() ? "" : " device=", device_.c_str(), frames_, fps, f.windowW,
                f.windowH, f.filter, f.quality, median, p95, max, paramsSum_ / frames_, fetchSum_ / frames_,
                processSum_ / frames_, uploadSum_ / frames_, kernelSum_ / frames_, downloadSum_ / frames_);
  logLine(line);
  logLine(vgx::openclDiagnostics());
  // Sums and the frame count restart together, since the averages divide one by the other. totals_
  // stays, so the median, p95 and max may reach back before this period.
  frames_ = 0;
  fetchSum_ = paramsSum_ = processSum_ = 0;
  uploadSum_ = kernelSum_ = downloadSum_ = 0;
  lastSummary_ = now;
}

void PerfStats::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  totals_.clear();
  // Must go back to 0 with the emptied ring, or the next overwrites would not start at the oldest
  // slot.
  writes_ = 0;
  frames_ = 0;
  started_ = false;
  lastSummary_ = 0;
  fetchSum_ = paramsSum_ = processSum_ = 0;
  uploadSum_ = kernelSum_ = downloadSum_ = 0;
  backend_.clear();
  device_.clear();
}

OverlayPerf& OverlayPerf::process() {
  static OverlayPerf stats;
  return stats;
}

void OverlayPerf::add(double ms, bool penMotion) {
  std::lock_guard<std::mutex> guard(lock_);
  if (penMotion) {
    ++motions_;
    motionSum_ += ms;
    motionMax_ = std::max(motionMax_, ms);
  } else {
    draws_.push_back(ms);
  }
  const long long now = steadyWholeSeconds();
  if (!started_) {
    started_ = true;
    lastSummary_ = now;
    return;
  }
  if (now - lastSummary_ <= kSummarySeconds) return;
  if (!draws_.empty() || motions_ > 0) {
    std::sort(draws_.begin(), draws_.end());
    // A period may hold pen motions alone, and then there is no draw to index.
    const double median = draws_.empty() ? 0.0 : draws_[draws_.size() / 2];
    const double max = draws_.empty() ? 0.0 : draws_.back();
    char line[256];
    std::snprintf(line, sizeof line, "perf overlay draws=%zu (median %.2f max %.2f ms) pen-motions=%d (avg %.2f max %.2f ms)",
                  draws_.size(), median, max, motions_, motions_ > 0 ? motionSum_ / motions_ : 0.0, motionMax_);
    logLine(line);
  }
  // draws_ has no size limit of its own; this clearing bounds it to one period, and also makes
  // sorting it in place harmless.
  draws_.clear();
  motions_ = 0;
  motionSum_ = 0;
  motionMax_ = 0;
  lastSummary_ = now;
}

void OverlayPerf::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  draws_.clear();
  motions_ = 0;
  motionSum_ = 0;
  motionMax_ = 0;
  started_ = false;
  lastSummary_ = 0;
}
