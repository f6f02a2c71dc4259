/*
 * Splits the rows of an image into bands and runs them on several threads. glassBandPlan picks the
 * counts; in runBands the workers draw band numbers from a shared atomic counter, so a slow band
 * does not hold up the rest. The call returns after all workers are joined and rethrows the first
 * recorded exception.
 */
#include "panel/glass/glass_renderer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace kelva {

GlassBandPlan glassBandPlan(unsigned hardwareThreads, int height)
{
    const int n = static_cast<int>(std::min(hardwareThreads, 16u));
    GlassBandPlan plan;
    if (n > 1) {
        // With 8 threads a height of 1080 gives 32 bands and 8 workers; a height of 3 gives 3 and
        // 3.
        plan.bands = std::min(height, 4 * n);
        plan.workers = std::max(1, std::min(n, plan.bands)); // more workers than bands would idle
    } else {
        plan.bands = std::min(height, 4);
        plan.workers = 1;
    }
    plan.bands = std::max(plan.bands, 0);
    return plan;
}

void runBands(const GlassBandPlan& plan, int height, const std::function<void(int, int)>& band, const WorkerStarter& start)
{
    const int bands = plan.bands;
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        try {
            for (int b = next.fetch_add(1); b < bands; b = next.fetch_add(1)) {
                // Neighbouring bands share their boundary: height 10 in 4 bands gives 0-2, 2-5,
                // 5-7, 7-10.
                const long long y0 = static_cast<long long>(b) * height / bands;
                const long long y1 = static_cast<long long>(b + 1) * height / bands;
                band(static_cast<int>(y0), static_cast<int>(y1));
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure)
                failure = std::current_exception();
            next.store(bands); // the others stop after their current band
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(std::max(plan.workers, 0)));
    for (int t = 0; t < plan.workers; ++t) {
        try {
            std::thread worker = start ? start(work) : std::thread(work);
            if (worker.joinable())
                pool.push_back(std::move(worker));
        } catch (...) {
            break; // no more threads to be had: the running workers take the remaining bands
        }
    }
    // Without any joinable worker the calling thread does the work.
    if (pool.empty())
        work();
    for (std::thread& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kelva
