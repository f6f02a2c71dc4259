// The row workers of one render: bands of rows handed out from a shared
// counter to threads that live for one call.
#pragma once

#include <functional>
#include <thread>

namespace kelva_adobe {

using RowBand = std::function<void(int first, int end)>;

// Starts one worker running `work`; throws, as std::thread does, when it
// cannot.
using StartThread = std::function<std::thread(std::function<void()> work)>;

// Threads for a reported processor count: at most 16, at least 1 (0, the
// count a system cannot tell, gives 1).
int rowThreads(unsigned concurrency);

// Rows per band: rows / (4 x threads), at least 8.
int bandHeight(int rows, int threads);

// Runs band(first, end) over rows 0 .. rows - 1 on rowThreads(concurrency)
// threads and returns when every band is done. Every started thread is joined
// before an exception leaves: a band's, or a thread that could not start.
void parallelRows(int rows, const RowBand& band, unsigned concurrency);

// The same with the workers started by `start`.
void parallelRows(int rows, const RowBand& band, unsigned concurrency, const StartThread& start);

// The same on the processors the process may run on.
void parallelRows(int rows, const RowBand& band);

}  // namespace kelva_adobe
