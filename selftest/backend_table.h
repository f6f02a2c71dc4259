#pragma once
// Everything the self-test asks of the GPU backends, as one table of functions:
// the program fills it with the real OpenCL and CUDA backends, tests fill it with
// fakes that fail, are absent or disagree.

#include "vgx_kernel.h"

#include <cstddef>
#include <functional>
#include <string>

namespace kelva_selftest {

// Times of one host-memory GPU render. A render sets buildMs only when it built
// its kernels, so a record reused across renders keeps the time of that build.
struct HostTimes {
    double buildMs = 0;
    double uploadMs = 0;
    double kernelMs = 0;
    double downloadMs = 0;
    std::string device;
};

struct BackendTable {
    // Address of an OpenCL entry point, null when the runtime or the name is missing.
    std::function<void*(const char* name)> openclProc;
    // Renders on a caller's queue (cl_command_queue) from and to its buffers (cl_mem).
    std::function<bool(void* queue, const VgxParams&, const void* source, void* destination, bool wait,
                       double* milliseconds, std::string* error)>
        renderOpenCL;
    std::function<bool(const VgxParams&, const float* source, std::size_t sourceBytes, float* destination,
                       std::size_t destinationBytes, bool skipDestinationUpload, HostTimes*, std::string* error)>
        renderOpenCLHost;
    std::function<std::string()> openclDiagnostics;

    std::function<int(std::string* names)> cudaDeviceCount;
    std::function<std::string()> cudaDiagnostics;
    std::function<bool(int device, const VgxParams&, const float* source, std::size_t sourceBytes, float* destination,
                       std::size_t destinationBytes, double* milliseconds, std::string* error)>
        renderCUDAHost;
    std::function<bool(const VgxParams&, const float* source, std::size_t sourceBytes, float* destination,
                       std::size_t destinationBytes, bool skipDestinationUpload, HostTimes*, std::string* error)>
        renderCUDAHostPooled;
};

} // namespace kelva_selftest
