/*
 * Splits a frame's rows into bands that short-lived threads take from an atomic counter, so a
 * quick thread simply takes more of them. The calling thread runs no band itself; it starts the
 * workers, joins them and rethrows the first failure.
 */
#include "parallel_rows.h"

#include "common/processors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kelva_adobe {

namespace {
constexpr int kMaxThreads = 16;
constexpr int kBandsPerThread = 4;
constexpr int kMinBand = 8;
}  // namespace

int rowThreads(unsigned concurrency) {
  return static_cast<int>(std::clamp<unsigned>(concurrency, 1u, unsigned(kMaxThreads)));
}

// 1080 rows on 16 threads give 1080 / 64 = 16 rows; 100 rows on 4 threads give 6, raised to 8.
int bandHeight(int rows, int threads) {
  return std::max(kMinBand, rows / (kBandsPerThread * std::max(threads, 1)));
}

void parallelRows(int rows, const RowBand& band, unsigned concurrency, const StartThread& start) {
  if (rows <= 0) return;
  const int threads = rowThreads(concurrency);
  const int height = bandHeight(rows, threads);
  std::atomic<int> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      for (;;) {
        // The atomic add gives each band to exactly one worker.
        const int first = next.fetch_add(height);
        if (first >= rows) return;
        band(first, std::min(first + height, rows));
      }
    } catch (...) {
      next.store(rows);  // the other workers stop at their next band
      std::lock_guard<std::mutex> guard(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };

  std::vector<std::thread> pool;
  try {
    // Reserved first so that push_back cannot fail on memory while it holds a running thread,
    // whose destruction would end the process.
    pool.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) pool.push_back(start(work));
  } catch (...) {
    // A thread that could not start fails the frame, but only after the
    // others are joined: destroying a joinable thread would end the host.
    next.store(rows);
    std::lock_guard<std::mutex> guard(failureLock);
    if (!failure) failure = std::current_exception();
  }
  for (std::thread& t : pool) t.join();
  // Read without the lock, as no worker is left after the joins.
  if (failure) std::rethrow_exception(failure);
}

void parallelRows(int rows, const RowBand& band, unsigned concurrency) {
  parallelRows(rows, band, concurrency, [](std::function<void()> work) { return std::thread(std::move(work)); });
}

void parallelRows(int rows, const RowBand& band) { parallelRows(rows, band, kelva::usableProcessors()); }

}  // namespace kelva_adobe
