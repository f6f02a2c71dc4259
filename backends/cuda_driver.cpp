/*
 * Opens the NVIDIA driver library at run time and collects its exported functions in one table
 * that the process shares. The first call of cu() loads the table under a mutex and publishes it
 * through an atomic pointer, which later calls read without locking. A failed load is published as
 * well, with ok false and a reason in error, so callers must check ok before calling through the
 * table.
 */
#include "cuda_driver.h"

#include <dlfcn.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace vgx::cuda {

namespace {

// The function type is deduced from the table member. A missing symbol leaves the member null, to
// be caught by the completeness check in loadDriver.
template <typename Fn>
void resolve(void* library, const char* name, Fn& entry)
{
    entry = reinterpret_cast<Fn>(dlsym(library, name));
}

// The table is read without a lock once published. Tables replaced by tests stay
// allocated, so a reference handed out earlier never dangles.
std::mutex gLoadMutex;
std::atomic<const CU*> gTable{nullptr};
// A deque, because push_back leaves existing elements where they are and gTable points straight at
// one.
std::deque<CU> gTables;
std::string gLibrary = kDriverLibrary;

} // namespace

CU loadDriver(const char* library)
{
    CU t;
    // Never closed: function pointers into it live as long as the process.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        t.error = std::string(kDriverLibrary) + " not found (no NVIDIA driver)";
        return t;
    }
    resolve(handle, "cuInit", t.cuInit);
    resolve(handle, "cuDriverGetVersion", t.cuDriverGetVersion);
    resolve(handle, "cuDeviceGetCount", t.cuDeviceGetCount);
    resolve(handle, "cuDeviceGet", t.cuDeviceGet);
    resolve(handle, "cuDeviceGetName", t.cuDeviceGetName);
    resolve(handle, "cuDeviceGetAttribute", t.cuDeviceGetAttribute);
    resolve(handle, "cuDevicePrimaryCtxRetain", t.cuDevicePrimaryCtxRetain);
    resolve(handle, "cuCtxSetCurrent", t.cuCtxSetCurrent);
    resolve(handle, "cuCtxGetCurrent", t.cuCtxGetCurrent);
    resolve(handle, "cuCtxSynchronize", t.cuCtxSynchronize);
    resolve(handle, "cuModuleLoadDataEx", t.cuModuleLoadDataEx);
    resolve(handle, "cuModuleGetFunction", t.cuModuleGetFunction);
    resolve(handle, "cuLaunchKernel", t.cuLaunchKernel);
    // The _v2 exports are the ones with 64-bit sizes and device addresses; the unsuffixed names
    // belong to an older ABI.
    resolve(handle, "cuMemAlloc_v2", t.cuMemAlloc_v2);
    resolve(handle, "cuMemFree_v2", t.cuMemFree_v2);
    resolve(handle, "cuMemAllocAsync", t.cuMemAllocAsync);
    resolve(handle, "cuMemFreeAsync", t.cuMemFreeAsync);
    resolve(handle, "cuMemcpyHtoD_v2", t.cuMemcpyHtoD_v2);
    resolve(handle, "cuMemcpyDtoH_v2", t.cuMemcpyDtoH_v2);
    resolve(handle, "cuStreamSynchronize", t.cuStreamSynchronize);
    resolve(handle, "cuCtxGetDevice", t.cuCtxGetDevice);

    // cuMemAllocAsync, cuMemFreeAsync and cuCtxGetDevice are left out on purpose: a driver without
    // them is accepted and those members stay null.
    const bool complete = t.cuInit && t.cuDriverGetVersion && t.cuDeviceGetCount && t.cuDeviceGet &&
                          t.cuDeviceGetName && t.cuDeviceGetAttribute && t.cuDevicePrimaryCtxRetain &&
                          t.cuCtxSetCurrent && t.cuCtxGetCurrent && t.cuCtxSynchronize &&
                          t.cuModuleLoadDataEx && t.cuModuleGetFunction && t.cuLaunchKernel &&
                          t.cuMemAlloc_v2 && t.cuMemFree_v2 && t.cuMemcpyHtoD_v2 && t.cuMemcpyDtoH_v2 &&
                          t.cuStreamSynchronize;
    if (!complete) {
        t.error = std::string(kDriverLibrary) + " lacks required entry points";
        return t;
    }
    if (t.cuInit(0) != CUDA_SUCCESS) {
        t.error = "cuInit failed";
        return t;
    }
    t.cuDriverGetVersion(&t.driverVersion);
    t.ok = true;
    return t;
}

const CU& cu()
{
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the filled table.
    if (const CU* table = gTable.load(std::memory_order_acquire)) return *table;
    std::lock_guard<std::mutex> lock(gLoadMutex);
    // Another thread may have loaded the table while this one waited for the lock. Relaxed order
    // is enough here because the mutex already orders the two.
    if (const CU* table = gTable.load(std::memory_order_relaxed)) return *table;
    gTables.push_back(loadDriver(gLibrary.c_str()));
    gTable.store(&gTables.back(), std::memory_order_release);
    return gTables.back();
}

void resetDriverForTests(const std::string& library)
{
    std::lock_guard<std::mutex> lock(gLoadMutex);
    gLibrary = library;
    gTable.store(nullptr, std::memory_order_release);
}

void resetForTests(const std::string& library, const std::string* ptx)
{
    // The driver table goes last, so any cu() call made by the two resets before it still gets the
    // old table.
    resetRendersForTests();
    resetModulesForTests(ptx);
    resetDriverForTests(library);
}

} // namespace vgx::cuda
