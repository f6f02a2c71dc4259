#pragma once
// The self-test's CPU reference render: a whole frame through the engine's
// renderer, rows split over up to 16 threads.

#include "params.h"

#include <vector>

namespace kelva_selftest {

constexpr unsigned kMaxCpuThreads = 16;

// Geometry of a frame that is its own source, destination and render window.
vgx::FrameGeom wholeFrame(int width, int height);

// Threads for a machine that reports `hardwareThreads`: 0 counts as 1, at most 16.
unsigned cpuThreadCount(unsigned hardwareThreads);

// Rows [first, end) of band k when `height` rows are split into n bands.
struct RowBand {
    int first;
    int end;
};
RowBand rowBand(int height, unsigned k, unsigned n);

// Renders `settings` at `seconds` over the whole source image on `threads`
// threads and returns the new image (same length as the source). Throws what
// the engine throws, after every thread has ended.
std::vector<float> cpu(const vgx::Settings& settings, const std::vector<float>& source, int width, int height,
                       double seconds, unsigned threads);

// The same on cpuThreadCount(kelva::usableProcessors()) threads.
std::vector<float> cpu(const vgx::Settings& settings, const std::vector<float>& source, int width, int height,
                       double seconds);

// Renders the block's whole render window on the calling thread, building the
// highlight pyramid first when the block needs one.
void cpuWindow(const VgxParams& params, const float* source, float* destination);

} // namespace kelva_selftest
