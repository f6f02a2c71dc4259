#include "cuda_launch.h"

namespace vgx::cuda {

namespace {

bool validPyramid(const VgxParams& p)
{
    return p.hiLevels <= VGX_HI_LEVELS && p.hiTotal >= 1;
}

} // namespace

bool launchCUDA(const CU& table, const Module& module, CUstream stream, const VgxParams& params, CUdeviceptr src,
                CUdeviceptr dst, std::string& error)
{
    // The driver rejects a zero-sized grid; an empty window has nothing to render.
    if (params.winW < 1 || params.winH < 1) return true;
    const bool pyramid = params.hiLevels >= 1;
    // The level arrays hold VGX_HI_LEVELS entries; a block claiming more is not ours.
    if (pyramid && !validPyramid(params)) {
        error = "invalid highlight pyramid in the parameter block";
        return false;
    }

    const bool streamOrdered = module.memoryPools;
    CUdeviceptr hi = 0;
    if (pyramid) {
        const size_t bytes = static_cast<size_t>(params.hiTotal) * 16;
        const CUresult r = streamOrdered ? table.cuMemAllocAsync(&hi, bytes, stream) : table.cuMemAlloc_v2(&hi, bytes);
        if (r != CUDA_SUCCESS) {
            error = "cuMemAlloc(highlights " + std::to_string(bytes / 1048576) + " MB) failed (" + std::to_string(r) +
                    ")";
            return false;
        }
    }

    VgxParams block = params; // passed by value: the driver copies it at the launch
    for (int k = 0; k < (pyramid ? params.hiLevels : 0); ++k) {
        // A level without texels has nothing to build (the CPU path skips it too).
        if (params.hiW[k] < 1 || params.hiH[k] < 1) continue;
        unsigned int level = static_cast<unsigned int>(k);
        void* args[] = {&block, &src, &hi, &level};
        const CUresult r = table.cuLaunchKernel(module.highlights, gridBlocks(params.hiW[k], kBlockX),
                                                gridBlocks(params.hiH[k], kBlockY), 1, kBlockX, kBlockY, 1, 0,
                                                stream, args, nullptr);
        if (r != CUDA_SUCCESS) {
            if (streamOrdered)
                table.cuMemFreeAsync(hi, stream);
            else
                table.cuMemFree_v2(hi);
            error = "highlight kernel launch failed (" + std::to_string(r) + ")";
            return false;
        }
    }

    CUdeviceptr pyramidOrSource = pyramid ? hi : src;
    unsigned int ext = params.mode > 28 ? 1u : 0u;
    void* args[] = {&block, &src, &dst, &pyramidOrSource, &ext};
    const CUresult r = table.cuLaunchKernel(module.render, gridBlocks(params.winW, kBlockX),
                                            gridBlocks(params.winH, kBlockY), 1, kBlockX, kBlockY, 1, 0, stream,
                                            args, nullptr);
    // A kernel fault shows in the wait: reporting the frame as rendered then would
    // hand the host a picture that was never made.
    CUresult waited = CUDA_SUCCESS;
    if (pyramid) {
        if (streamOrdered) {
            table.cuMemFreeAsync(hi, stream);
        } else {
            waited = table.cuStreamSynchronize(stream);
            table.cuMemFree_v2(hi);
        }
    }
    if (r != CUDA_SUCCESS) {
        error = "render kernel launch failed (" + std::to_string(r) + ")";
        return false;
    }
    if (waited != CUDA_SUCCESS) {
        error = "cuStreamSynchronize failed (" + std::to_string(waited) + ")";
        return false;
    }
    return true;
}

} // namespace vgx::cuda
