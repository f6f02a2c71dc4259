// A CUDA driver of our own for tests: a shared library that exports the entry points
// the backend's table loads, keeps "device" memory in host memory and runs each
// launch by calling the kernel text's CPU build for every thread of the grid. Tests
// reach its state through fakeCudaState() (found with dlsym) to set failures and read
// what the backend asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cuda_driver_api.h"

namespace fakecuda {

struct Device {
    std::string name;
    int major = 8;
    int minor = 6;
    CUresult retainResult = CUDA_SUCCESS; // what cuDevicePrimaryCtxRetain answers
    int memoryPools = 1;                  // CU_DEVICE_ATTRIBUTE_MEMORY_POOLS_SUPPORTED
};

struct Launch {
    std::string function;             // "kelva_highlights_cuda" or "kelva_render_cuda"
    unsigned int grid[3] = {0, 0, 0};
    unsigned int block[3] = {0, 0, 0};
    unsigned int sharedBytes = 0;
    CUstream stream = nullptr;
    bool extra = false;               // extra launch options were given
    unsigned int lastArgument = 0;    // level (highlights) or ext flag (render)
    CUcontext context = nullptr;      // current on the launching thread
};

struct State {
    std::mutex mutex; // guards every field; the driver calls take it

    // Behaviour; fakeCudaReset() restores these defaults.
    CUresult initResult = CUDA_SUCCESS;
    int driverVersion = 12040;
    std::vector<Device> devices;
    CUresult setCurrentResult = CUDA_SUCCESS;  // for non-null contexts
    CUresult deviceCountResult = CUDA_SUCCESS;
    std::map<CUcontext, std::pair<CUresult, std::string>> moduleFailures; // result and error log
    int failLaunchAt = -1;                     // index of the launch that fails (counted from 0)
    CUresult launchFailure = 719;
    std::size_t failAllocFrom = SIZE_MAX;      // allocations of at least this many bytes fail
    CUresult allocFailure = 2;
    CUresult htodResult = CUDA_SUCCESS;
    CUresult dtohResult = CUDA_SUCCESS;
    CUresult ctxSyncResult = CUDA_SUCCESS;
    CUresult streamSyncResult = CUDA_SUCCESS;
    bool execute = true;                       // run the kernels (off: only record launches)

    // Records.
    std::vector<std::string> calls;            // entry points in call order (no queries)
    std::vector<Launch> launches;
    std::map<CUcontext, int> moduleLoads;      // successful loads per context
    int moduleLoadCalls = 0;
    int retains = 0;
    std::map<CUdeviceptr, std::size_t> live;   // allocations not yet freed
    int allocations = 0;
    int badCalls = 0;                          // frees or copies of memory the fake never handed out
    std::vector<CUjit_option> jitOptions;      // of the last module load
    std::vector<std::uintptr_t> jitSizes;      // the size options' values, in order
    std::vector<float> lastPyramid;            // pyramid as the render launch saw it
};

} // namespace fakecuda

extern "C" {
fakecuda::State* fakeCudaState();
// Back to the defaults: one device "Fake GPU" (sm_86), nothing failing, nothing recorded;
// frees what is still allocated and forgets contexts made current.
void fakeCudaReset();
// A context of a "host", distinct from every primary context (index 0 to 3).
CUcontext fakeCudaHostContext(int index);
// The primary context of a device, without retaining it.
CUcontext fakeCudaPrimaryContext(int device);
}
