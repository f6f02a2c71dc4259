/*
 * Opens the fake CUDA library once, on the first driver() call, and looks up by name the entry
 * points that tests call directly; later calls return the same table.
 */
#include "fake_cuda_driver.h"

#include <dlfcn.h>

namespace kelvatest {

// The driver test_main loaded before anything else.
const Driver& driver() {
  static const Driver d = [] {
    Driver r;
    void* handle = ::dlopen(KELVA_FAKE_CUDA, RTLD_NOW | RTLD_LOCAL);
    // Without the library the pointers stay null, so check state before calling through the table.
    if (!handle) return r;
    // fakeCudaState is called here; the other symbols are only stored.
    r.state = reinterpret_cast<fakecuda::State* (*)()>(::dlsym(handle, "fakeCudaState"))();
    r.hostContext = reinterpret_cast<CUcontext (*)(int)>(::dlsym(handle, "fakeCudaHostContext"));
    r.setCurrent = reinterpret_cast<CUresult (*)(CUcontext)>(::dlsym(handle, "cuCtxSetCurrent"));
    r.alloc = reinterpret_cast<CUresult (*)(CUdeviceptr*, std::size_t)>(::dlsym(handle, "cuMemAlloc_v2"));
    r.toDevice = reinterpret_cast<CUresult (*)(CUdeviceptr, const void*, std::size_t)>(::dlsym(handle, "cuMemcpyHtoD_v2"));
    r.toHost = reinterpret_cast<CUresult (*)(void*, CUdeviceptr, std::size_t)>(::dlsym(handle, "cuMemcpyDtoH_v2"));
    r.release = reinterpret_cast<CUresult (*)(CUdeviceptr)>(::dlsym(handle, "cuMemFree_v2"));
    return r;
  }();
  return d;
}

}  // namespace kelvatest
