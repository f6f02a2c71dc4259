// One frame's kernel launches: the highlight pyramid levels, then the render entry.
// Internal to the CUDA backend.
#pragma once

#include <string>

#include "cuda_driver.h"
#include "cuda_module.h"
#include "vgx_kernel.h"

namespace vgx::cuda {

// Threads per block of every launch.
constexpr unsigned int kBlockX = 16;
constexpr unsigned int kBlockY = 8;

// Blocks needed to cover `items` with blocks of `block` threads.
inline unsigned int gridBlocks(int items, unsigned int block)
{
    return (static_cast<unsigned int>(items) + block - 1) / block;
}

// Enqueues the frame on `stream` (null: the default stream) without waiting, except
// that a pyramid made without the stream-ordered allocator (the module's context has
// no memory pools) is freed only after the stream has finished. True when every
// launch was accepted and that wait, when there was one, succeeded.
bool launchCUDA(const CU& table, const Module& module, CUstream stream, const VgxParams& params, CUdeviceptr src,
                CUdeviceptr dst, std::string& error);

} // namespace vgx::cuda
