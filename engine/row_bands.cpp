#include "row_bands.h"

#include "common/processors.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vgx {

void forEachRowBand(int rows, int threads, const std::function<void(int first, int end)>& work)
{
    if (rows < 1)
        return;
    if (threads <= 0)
        threads = static_cast<int>(std::min<unsigned>(kelva::usableProcessors(), INT_MAX));
    threads = std::min(threads, rows);

    // Many small bands rather than one per thread: glass, light and clear areas cost very
    // different amounts, and a shared counter lets fast threads take over the rest.
    const int band = std::clamp(rows / (threads * 16), 1, 16);
    const int bands = (rows + band - 1) / band;
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;

    auto worker = [&] {
        try {
            for (int b = next.fetch_add(1); b < bands; b = next.fetch_add(1))
                work(b * band, std::min(b * band + band, rows));
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure)
                failure = std::current_exception();
            next.store(bands);
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones running take the remaining bands
        }
    }
    worker();
    for (auto& t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vgx
