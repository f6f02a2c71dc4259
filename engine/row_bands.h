#pragma once
// Rows of a picture worked through on several threads: small bands handed out from a shared
// counter, since the work per row is uneven across a frame.

#include <functional>

namespace vgx {

// Calls work(first, end) for bands of rows covering [0, rows) on `threads` threads (the
// caller's included; 0 or less means one per processor the process may run on, never more than
// there are rows). The first exception a band throws stops the hand-out and is rethrown once
// every thread has ended.
void forEachRowBand(int rows, int threads, const std::function<void(int first, int end)>& work);

} // namespace vgx
