// The kernels of the embedded PTX module, loaded once per CUDA context.
// Internal to the CUDA backend.
#pragma once

#include <string>

#include "cuda_driver.h"

namespace vgx::cuda {

struct Module {
    CUmodule module = nullptr;       // null: not ready
    CUfunction highlights = nullptr; // "kelva_highlights_cuda"
    CUfunction render = nullptr;     // "kelva_render_cuda"
    std::string error;               // why loading failed; empty while not failed
    double jitMs = 0.0;              // how long the successful load (the driver's compile) took
    bool memoryPools = false;        // the stream-ordered allocator serves this context (driver and device)
};

// The module record of `context`, loaded on first use; `context` must be current on
// the calling thread. A failed context keeps its failure and is not tried again. The
// record lives as long as the process; callers test `module` and copy `error`.
Module& moduleFor(const CU& table, CUcontext context);

struct ModuleTotals {
    int loads = 0;         // successful loads
    double jitMs = 0.0;    // summed over every record
};
ModuleTotals moduleTotals();

// The text handed to the driver: the embedded PTX (or a test's replacement).
const std::string& ptxImage();

} // namespace vgx::cuda
