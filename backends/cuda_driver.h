// The CUDA driver's entry points, resolved once per process from "libcuda.so.1".
// Internal to the CUDA backend.
#pragma once

#include <string>

#include "cuda_driver_api.h"

namespace vgx::cuda {

// The library the driver table is loaded from.
constexpr const char* kDriverLibrary = "libcuda.so.1";

struct CU {
    PFN_cuInit cuInit = nullptr;
    PFN_cuDriverGetVersion cuDriverGetVersion = nullptr;
    PFN_cuDeviceGetCount cuDeviceGetCount = nullptr;
    PFN_cuDeviceGet cuDeviceGet = nullptr;
    PFN_cuDeviceGetName cuDeviceGetName = nullptr;
    PFN_cuDeviceGetAttribute cuDeviceGetAttribute = nullptr;
    PFN_cuDevicePrimaryCtxRetain cuDevicePrimaryCtxRetain = nullptr;
    PFN_cuCtxSetCurrent cuCtxSetCurrent = nullptr;
    PFN_cuCtxGetCurrent cuCtxGetCurrent = nullptr;
    PFN_cuCtxSynchronize cuCtxSynchronize = nullptr;
    PFN_cuModuleLoadDataEx cuModuleLoadDataEx = nullptr;
    PFN_cuModuleGetFunction cuModuleGetFunction = nullptr;
    PFN_cuLaunchKernel cuLaunchKernel = nullptr;
    PFN_cuMemAlloc_v2 cuMemAlloc_v2 = nullptr;
    PFN_cuMemFree_v2 cuMemFree_v2 = nullptr;
    PFN_cuMemAllocAsync cuMemAllocAsync = nullptr; // optional: stream-ordered allocation
    PFN_cuMemFreeAsync cuMemFreeAsync = nullptr;   // optional
    PFN_cuMemcpyHtoD_v2 cuMemcpyHtoD_v2 = nullptr;
    PFN_cuMemcpyDtoH_v2 cuMemcpyDtoH_v2 = nullptr;
    PFN_cuStreamSynchronize cuStreamSynchronize = nullptr;
    // Optional: the device of the current context, asked whether it serves the
    // stream-ordered allocator; without it the plain allocator is used.
    PFN_cuCtxGetDevice cuCtxGetDevice = nullptr;

    bool ok = false;        // the driver is usable
    int driverVersion = 0;  // as the driver reports it, e.g. 12040
    std::string error;      // why it is not usable
};

// Opens the library (kept open for good), resolves the entries and initialises the
// driver. Each call is a fresh attempt; cu() makes the one the process keeps.
CU loadDriver(const char* library);

// The process's table, loaded by the first call (thread-safe); later calls return the
// same table whatever the outcome.
const CU& cu();

// Tests only: forget the process's CUDA state (table, modules, pooled context and
// buffers, retained device contexts) so that the next call loads the table from
// `library`, and load `ptx` in place of the embedded module when given. No render may
// run meanwhile; earlier references to records become invalid.
void resetForTests(const std::string& library, const std::string* ptx = nullptr);

// Parts of resetForTests that live with the state they reset.
void resetDriverForTests(const std::string& library);
void resetModulesForTests(const std::string* ptx);
void resetRendersForTests();

} // namespace vgx::cuda
