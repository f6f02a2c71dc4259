// The part of the CUDA driver interface the backend calls, declared by us: the
// driver is opened at run time, so nothing links against CUDA and no toolkit header
// is needed. Types, values and signatures follow the driver's published ABI.
#pragma once

#include <cstddef>

extern "C" {

// A plain int of the same size as the driver's enum, so codes not listed here can still be held
// and printed as numbers.
typedef int CUresult;
typedef int CUdevice;
// Device addresses are integers, so host code cannot dereference one by mistake.
typedef unsigned long long CUdeviceptr;
// The structs are never defined: these are opaque handles, yet distinct types, so a module cannot
// be passed where a function is expected.
typedef struct CUctx_st* CUcontext;
typedef struct CUmod_st* CUmodule;
typedef struct CUfunc_st* CUfunction;
typedef struct CUstream_st* CUstream;
typedef int CUjit_option;
typedef int CUdevice_attribute;

enum : CUresult { CUDA_SUCCESS = 0 };

// Each log buffer is paired with an option giving its size in bytes.
enum : CUjit_option {
    CU_JIT_INFO_LOG_BUFFER = 3,
    CU_JIT_INFO_LOG_BUFFER_SIZE_BYTES = 4,
    CU_JIT_ERROR_LOG_BUFFER = 5,
    CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES = 6,
};

enum : CUdevice_attribute {
    CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR = 75,
    CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR = 76,
    CU_DEVICE_ATTRIBUTE_MEMORY_POOLS_SUPPORTED = 115,
};

typedef CUresult (*PFN_cuInit)(unsigned int flags);
typedef CUresult (*PFN_cuDriverGetVersion)(int* version);
typedef CUresult (*PFN_cuDeviceGetCount)(int* count);
typedef CUresult (*PFN_cuDeviceGet)(CUdevice* device, int ordinal);
typedef CUresult (*PFN_cuDeviceGetName)(char* name, int len, CUdevice device);
typedef CUresult (*PFN_cuDeviceGetAttribute)(int* value, CUdevice_attribute attribute, CUdevice device);
typedef CUresult (*PFN_cuDevicePrimaryCtxRetain)(CUcontext* context, CUdevice device);
typedef CUresult (*PFN_cuCtxSetCurrent)(CUcontext context);
typedef CUresult (*PFN_cuCtxGetCurrent)(CUcontext* context);
typedef CUresult (*PFN_cuCtxSynchronize)(void);
typedef CUresult (*PFN_cuCtxGetDevice)(CUdevice* device);
// options[i] belongs to optionValues[i]. A buffer option passes its address, while a size option
// passes the number itself cast to a pointer.
typedef CUresult (*PFN_cuModuleLoadDataEx)(CUmodule* module, const void* image, unsigned int numOptions,
                                            CUjit_option* options, void** optionValues);
typedef CUresult (*PFN_cuModuleGetFunction)(CUfunction* function, CUmodule module, const char* name);
// The grid is counted in blocks, not threads: 10 blocks of 16 threads cover 160 items.
// kernelParams holds the address of each argument, in the order of the kernel's parameters.
typedef CUresult (*PFN_cuLaunchKernel)(CUfunction function, unsigned int gridX, unsigned int gridY,
                                       unsigned int gridZ, unsigned int blockX, unsigned int blockY,
                                       unsigned int blockZ, unsigned int sharedMemBytes, CUstream stream,
                                       void** kernelParams, void** extra);
typedef CUresult (*PFN_cuMemAlloc_v2)(CUdeviceptr* ptr, size_t bytes);
typedef CUresult (*PFN_cuMemFree_v2)(CUdeviceptr ptr);
// The memory becomes usable in stream order, so work on other streams must synchronise with this
// one first.
typedef CUresult (*PFN_cuMemAllocAsync)(CUdeviceptr* ptr, size_t bytes, CUstream stream);
typedef CUresult (*PFN_cuMemFreeAsync)(CUdeviceptr ptr, CUstream stream);
typedef CUresult (*PFN_cuMemcpyHtoD_v2)(CUdeviceptr dst, const void* src, size_t bytes);
typedef CUresult (*PFN_cuMemcpyDtoH_v2)(void* dst, CUdeviceptr src, size_t bytes);
// Blocks until the stream's queued work is done, and also reports errors from kernels that were
// accepted earlier.
typedef CUresult (*PFN_cuStreamSynchronize)(CUstream stream);

} // extern "C"
