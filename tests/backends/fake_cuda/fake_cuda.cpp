// The test driver's entry points. Built in variants: FAKE_CUDA_NO_ASYNC leaves out the
// stream-ordered allocator, FAKE_CUDA_NO_CONTEXT_DEVICE the query of a context's device,
// FAKE_CUDA_NO_LAUNCH a required entry point.
#include "fake_cuda.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "cuda_items.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using fakecuda::State;

// A context handle is the address of one of these. Ids below 100 equal the device index; ids from
// 100 mark host contexts.
struct Context {
    int id;
};

struct Module;

// What a CUfunction points to. The flag picks the kernel that run() executes, and the module leads
// to the context the launch is checked against.
struct Function {
    Module* module;
    bool render;
};

// Both functions store this module's address, so a Module must never be copied or moved after
// construction.
struct Module {
    CUcontext context = nullptr;
    std::string image;
    Function highlights{this, false};
    Function render{this, true};
};

// Shared by all threads; the driver entry points take its mutex before they touch it.
State gState;
Context gPrimary[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
Context gHost[4] = {{100}, {101}, {102}, {103}};
// A deque because growing at the end leaves existing elements in place, and handed-out module and
// function handles are raw addresses into it.
std::deque<Module> gModules;
thread_local CUcontext tCurrent = nullptr;
// Bumped by a reset so that threads drop contexts made current before it.
int gEpoch = 0;
thread_local int tEpoch = 0;

// The calling thread's context, or null once a reset has happened since it was set. A reset cannot
// reach other threads' thread_local values, so each thread compares epochs here: a thread still at
// 3 when gEpoch is 4 drops its context and moves to 4. Callers hold the state's mutex, which also
// guards gEpoch.
CUcontext current()
{
    if (tEpoch != gEpoch) {
        tCurrent = nullptr;
        tEpoch = gEpoch;
    }
    return tCurrent;
}

// Puts every knob and record back to a driver with one working device. It takes no lock itself;
// fakeCudaReset holds the mutex around it.
void setDefaults(State& s)
{
    s.initResult = CUDA_SUCCESS;
    s.driverVersion = 12040;
    s.devices = {fakecuda::Device{"Fake GPU", 8, 6, CUDA_SUCCESS, 1}};
    s.setCurrentResult = CUDA_SUCCESS;
    s.deviceCountResult = CUDA_SUCCESS;
    s.moduleFailures.clear();
    // Launch indices start at 0, so -1 matches none and no launch fails.
    s.failLaunchAt = -1;
    s.launchFailure = 719;
    // A size threshold: requests of at least this many bytes fail. At SIZE_MAX no practical
    // request reaches it.
    s.failAllocFrom = SIZE_MAX;
    s.allocFailure = 2;
    s.htodResult = CUDA_SUCCESS;
    s.dtohResult = CUDA_SUCCESS;
    s.ctxSyncResult = CUDA_SUCCESS;
    s.streamSyncResult = CUDA_SUCCESS;
    s.execute = true;
    s.calls.clear();
    s.launches.clear();
    s.moduleLoads.clear();
    s.moduleLoadCalls = 0;
    s.retains = 0;
    // Frees the blocks before the map is cleared, since the map holds the only record of their
    // addresses. Device pointers from before a reset are dead afterwards.
    for (auto& block : s.live) std::free(reinterpret_cast<void*>(block.first));
    s.live.clear();
    s.allocations = 0;
    s.badCalls = 0;
    s.jitOptions.clear();
    s.jitSizes.clear();
    s.lastPyramid.clear();
}

// Applies the defaults when the library is loaded, so the driver works even before the first
// reset. gInit must stay below gState, because objects in one file are constructed in order.
struct Init {
    Init() { setDefaults(gState); }
} gInit;

// The limit of 8 is the size of gPrimary: a test may list more devices, but those beyond have no
// context to hand out.
bool validDevice(CUdevice d)
{
    return d >= 0 && d < static_cast<int>(gState.devices.size()) && d < 8;
}

// Whether [p, p + bytes) lies inside one allocation.
bool inside(CUdeviceptr p, std::size_t bytes)
{
    // upper_bound finds the first block that starts after p, so the one before it is the only
    // candidate. With a block of 64 bytes at 1000, p = 1010 passes with 54 bytes and fails with
    // 55.
    auto it = gState.live.upper_bound(p);
    // No block starts at or below p, and stepping back from begin() would be undefined.
    if (it == gState.live.begin()) return false;
    --it;
    return p >= it->first && p + bytes <= it->first + it->second;
}

// Shared by both allocators; name is what goes into the call log, and it is logged even when the
// request is refused. Failures leave *ptr untouched.
CUresult allocate(CUdeviceptr* ptr, std::size_t bytes, const char* name)
{
    gState.calls.push_back(name);
    if (!ptr || bytes == 0) return 1; // the driver refuses empty allocations
    if (bytes >= gState.failAllocFrom) return gState.allocFailure;
    void* p = std::malloc(bytes);
    if (!p) return 2;
    std::memset(p, 0xff, bytes); // NaNs: reading what nobody wrote shows
    *ptr = reinterpret_cast<CUdeviceptr>(p);
    gState.live[*ptr] = bytes;
    gState.allocations += 1;
    return CUDA_SUCCESS;
}

// A pointer that is not live, such as null or one already freed, adds to badCalls instead of
// reaching free(), so a test can assert that none occurred.
CUresult release(CUdeviceptr ptr, const char* name)
{
    gState.calls.push_back(name);
    auto it = gState.live.find(ptr);
    if (it == gState.live.end()) {
        gState.badCalls += 1;
        return 1;
    }
    std::free(reinterpret_cast<void*>(ptr));
    gState.live.erase(it);
    return CUDA_SUCCESS;
}

// Each params entry points to the argument's value, as cuLaunchKernel expects. Copying the bytes
// makes no demand on their alignment; T must match the kernel's parameter at index i exactly.
template <typename T>
T argument(void** params, int i)
{
    T value;
    std::memcpy(&value, params[i], sizeof value);
    return value;
}

// Runs a kernel on the CPU, one item after another. The item range is grid times block, so 3
// groups of 16 give x from 0 to 47, even where the image is narrower. The only caller is
// cuLaunchKernel, which one build variant leaves out, hence maybe_unused.
[[maybe_unused]] void run(const Function& f, unsigned int gx, unsigned int gy, unsigned int bx, unsigned int by, void** params)
{
    const VgxParams P = argument<VgxParams>(params, 0);
    const float* src = reinterpret_cast<const float*>(argument<CUdeviceptr>(params, 1));
    if (!f.render) {
        float* hi = reinterpret_cast<float*>(argument<CUdeviceptr>(params, 2));
        const unsigned int level = argument<unsigned int>(params, 3);
        for (unsigned int y = 0; y < gy * by; ++y)
            for (unsigned int x = 0; x < gx * bx; ++x)
                vgx::vgx_cuda_highlight_item(int(x), int(y), P, src, hi, level);
        return;
    }
    float* dst = reinterpret_cast<float*>(argument<CUdeviceptr>(params, 2));
    const CUdeviceptr hiArg = argument<CUdeviceptr>(params, 3);
    const float* hi = reinterpret_cast<const float*>(hiArg);
    const unsigned int ext = argument<unsigned int>(params, 4);
    // Keeps a copy of the pyramid the render kernel was given, for tests to inspect. One entry is
    // four floats or 16 bytes, so hiTotal = 10 needs 160 bytes and copies 40 floats; the range is
    // checked before anything is read.
    if (P.hiLevels > 0 && P.hiTotal > 0 && inside(hiArg, std::size_t(P.hiTotal) * 16))
        gState.lastPyramid.assign(hi, hi + std::size_t(P.hiTotal) * 4);
    for (unsigned int y = 0; y < gy * by; ++y)
        for (unsigned int x = 0; x < gx * bx; ++x)
            vgx::vgx_cuda_render_item(int(x), int(y), P, src, dst, hi, ext);
}

} // namespace

FAKE_EXPORT fakecuda::State* fakeCudaState()
{
    return &gState;
}

// Besides the state, this destroys all modules, so module and function handles from before it are
// invalid. The calling thread loses its context here, other threads at their next call to
// current().
FAKE_EXPORT void fakeCudaReset()
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    setDefaults(gState);
    gModules.clear();
    gEpoch += 1;
    tCurrent = nullptr;
    tEpoch = gEpoch;
}

// The mask wraps the index into the four host contexts: 5 gives the same one as 1.
FAKE_EXPORT CUcontext fakeCudaHostContext(int index)
{
    return reinterpret_cast<CUcontext>(&gHost[index & 3]);
}

FAKE_EXPORT CUcontext fakeCudaPrimaryContext(int device)
{
    return reinterpret_cast<CUcontext>(&gPrimary[device & 7]);
}

FAKE_EXPORT CUresult cuInit(unsigned int flags)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuInit");
    return flags == 0 ? gState.initResult : 1;
}

FAKE_EXPORT CUresult cuDriverGetVersion(int* version)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!version) return 1;
    *version = gState.driverVersion;
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuDeviceGetCount(int* count)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!count) return 1;
    if (gState.deviceCountResult != CUDA_SUCCESS) return gState.deviceCountResult;
    *count = static_cast<int>(gState.devices.size());
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuDeviceGet(CUdevice* device, int ordinal)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!device || !validDevice(ordinal)) return 101;
    *device = ordinal;
    return CUDA_SUCCESS;
}

// Copies up to len bytes and terminates only when the name is shorter, so a caller
// that hands over its whole buffer can be caught.
FAKE_EXPORT CUresult cuDeviceGetName(char* name, int len, CUdevice device)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!name || len <= 0 || !validDevice(device)) return 1;
    const std::string& n = gState.devices[device].name;
    const std::size_t limit = static_cast<std::size_t>(len);
    // A buffer of 8 receives all of "Fake GPU" and no terminator, one of 9 gets the terminator
    // too.
    std::memcpy(name, n.data(), n.size() < limit ? n.size() : limit);
    if (n.size() < limit) name[n.size()] = '\0';
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuDeviceGetAttribute(int* value, CUdevice_attribute attribute, CUdevice device)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!value || !validDevice(device)) return 1;
    if (attribute == CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR) *value = gState.devices[device].major;
    else if (attribute == CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR) *value = gState.devices[device].minor;
    else if (attribute == CU_DEVICE_ATTRIBUTE_MEMORY_POOLS_SUPPORTED) *value = gState.devices[device].memoryPools;
    else return 1;
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuDevicePrimaryCtxRetain(CUcontext* context, CUdevice device)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuDevicePrimaryCtxRetain");
    if (!context || !validDevice(device)) return 101;
    // An injected failure returns before the counter, so retains counts successes only while the
    // call log holds every attempt.
    if (gState.devices[device].retainResult != CUDA_SUCCESS) return gState.devices[device].retainResult;
    gState.retains += 1;
    *context = reinterpret_cast<CUcontext>(&gPrimary[device]);
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuCtxSetCurrent(CUcontext context)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    // Brings this thread's epoch up to date first. Without it, the next current() after a reset
    // would see an old epoch and throw away the context set below.
    current();
    // Clearing the context with null succeeds even while failures are injected, so a caller can
    // still undo its change.
    if (context && gState.setCurrentResult != CUDA_SUCCESS) return gState.setCurrentResult;
    tCurrent = context;
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuCtxGetCurrent(CUcontext* context)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!context) return 1;
    *context = current();
    return CUDA_SUCCESS;
}

#ifndef FAKE_CUDA_NO_CONTEXT_DEVICE
FAKE_EXPORT CUresult cuCtxGetDevice(CUdevice* device)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    const CUcontext c = current();
    if (!device) return 1;
    // 201 is the result throughout this driver when the current context is absent or the wrong
    // one.
    if (!c) return 201;
    const Context* context = reinterpret_cast<const Context*>(c);
    *device = context->id >= 100 ? 0 : context->id; // host contexts live on device 0
    return CUDA_SUCCESS;
}
#endif

FAKE_EXPORT CUresult cuCtxSynchronize()
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuCtxSynchronize");
    if (!current()) return 201;
    return gState.ctxSyncResult;
}

// Counts every attempt in moduleLoadCalls, but only successes in moduleLoads, per context. The
// options of the latest call replace those recorded before, so tests see one call's set.
FAKE_EXPORT CUresult cuModuleLoadDataEx(CUmodule* module, const void* image, unsigned int numOptions,
                                        CUjit_option* options, void** optionValues)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuModuleLoadDataEx");
    gState.moduleLoadCalls += 1;
    if (!module || !image) return 1;
    const CUcontext context = current();
    if (!context) return 201; // modules load into the current context
    char* errorLog = nullptr;
    std::uintptr_t errorSize = 0;
    gState.jitOptions.clear();
    gState.jitSizes.clear();
    for (unsigned int i = 0; i < numOptions; ++i) {
        gState.jitOptions.push_back(options[i]);
        // Size options carry the number itself in the pointer slot, not an address, so it is
        // converted rather than dereferenced.
        const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(optionValues[i]);
        if (options[i] == CU_JIT_INFO_LOG_BUFFER_SIZE_BYTES || options[i] == CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES)
            gState.jitSizes.push_back(value);
        if (options[i] == CU_JIT_ERROR_LOG_BUFFER) errorLog = static_cast<char*>(optionValues[i]);
        if (options[i] == CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES) errorSize = value;
    }
    // Failures are keyed by context, so a test can make loading fail on one and succeed on
    // another.
    auto failure = gState.moduleFailures.find(context);
    if (failure != gState.moduleFailures.end()) {
        if (errorLog && errorSize > 0) {
            const std::string& log = failure->second.second;
            // Leaves room for the terminator: a 20-character log in an 8-byte buffer becomes 7
            // characters and a zero.
            const std::size_t n = log.size() < errorSize - 1 ? log.size() : errorSize - 1;
            std::memcpy(errorLog, log.data(), n);
            errorLog[n] = '\0';
        }
        return failure->second.first;
    }
    // Built in place: its functions point back at it.
    Module& m = gModules.emplace_back();
    m.context = context;
    // Copies the image as zero-terminated text, so the caller may release its own after the load.
    m.image = static_cast<const char*>(image);
    gState.moduleLoads[context] += 1;
    *module = reinterpret_cast<CUmodule>(&m);
    return CUDA_SUCCESS;
}

FAKE_EXPORT CUresult cuModuleGetFunction(CUfunction* function, CUmodule module, const char* name)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    if (!function || !module || !name) return 1;
    Module* m = reinterpret_cast<Module*>(module);
    // The trailing "(" keeps a name from matching a longer one that begins with it. A module whose
    // text lacks the entry gives 500, even though both Function members exist.
    if (m->image.find(std::string(".entry ") + name + "(") == std::string::npos) return 500;
    if (std::strcmp(name, "kelva_highlights_cuda") == 0) *function = reinterpret_cast<CUfunction>(&m->highlights);
    else if (std::strcmp(name, "kelva_render_cuda") == 0) *function = reinterpret_cast<CUfunction>(&m->render);
    else return 500;
    return CUDA_SUCCESS;
}

#ifndef FAKE_CUDA_NO_LAUNCH
FAKE_EXPORT CUresult cuLaunchKernel(CUfunction function, unsigned int gridX, unsigned int gridY, unsigned int gridZ,
                                    unsigned int blockX, unsigned int blockY, unsigned int blockZ,
                                    unsigned int sharedMemBytes, CUstream stream, void** kernelParams, void** extra)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuLaunchKernel");
    if (!function || !kernelParams) return 1;
    const Function& f = *reinterpret_cast<const Function*>(function);
    fakecuda::Launch launch;
    launch.function = f.render ? "kelva_render_cuda" : "kelva_highlights_cuda";
    launch.grid[0] = gridX;
    launch.grid[1] = gridY;
    launch.grid[2] = gridZ;
    launch.block[0] = blockX;
    launch.block[1] = blockY;
    launch.block[2] = blockZ;
    launch.sharedBytes = sharedMemBytes;
    launch.stream = stream;
    launch.extra = extra != nullptr;
    // The last argument is ext at index 4 for the render kernel and level at index 3 for the
    // highlights kernel.
    launch.lastArgument = argument<unsigned int>(kernelParams, f.render ? 4 : 3);
    launch.context = current();
    // Taken before the push, so it is zero-based: failLaunchAt = 1 fails the second launch. The
    // launch is recorded ahead of all the checks below, and rejected ones therefore show up in
    // launches as well.
    const int index = static_cast<int>(gState.launches.size());
    gState.launches.push_back(launch);
    if (index == gState.failLaunchAt) return gState.launchFailure;
    // As the driver does: a function runs only in its own context, and empty grids
    // are invalid.
    if (launch.context != f.module->context) return 201;
    if (gridX == 0 || gridY == 0 || gridZ == 0 || blockX == 0 || blockY == 0 || blockZ == 0) return 1;
    // The kernel finishes before this call returns, with the mutex held throughout; the stream is
    // only recorded. With execute off, launches succeed but write no pixels.
    if (gState.execute) run(f, gridX, gridY, blockX, blockY, kernelParams);
    return CUDA_SUCCESS;
}
#endif

FAKE_EXPORT CUresult cuMemAlloc_v2(CUdeviceptr* ptr, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    return allocate(ptr, bytes, "cuMemAlloc_v2");
}

FAKE_EXPORT CUresult cuMemFree_v2(CUdeviceptr ptr)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    return release(ptr, "cuMemFree_v2");
}

#ifndef FAKE_CUDA_NO_ASYNC
// Uses the same block map as cuMemAlloc_v2, so only the call log tells which allocator served a
// block. The stream is ignored.
FAKE_EXPORT CUresult cuMemAllocAsync(CUdeviceptr* ptr, std::size_t bytes, CUstream)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    return allocate(ptr, bytes, "cuMemAllocAsync");
}

// Frees at once instead of in stream order, which works because launches have already finished by
// the time they return.
FAKE_EXPORT CUresult cuMemFreeAsync(CUdeviceptr ptr, CUstream)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    return release(ptr, "cuMemFreeAsync");
}
#endif

// An injected failure returns before the range check and is not counted in badCalls; that counter
// is for null sources and ranges outside a live block.
FAKE_EXPORT CUresult cuMemcpyHtoD_v2(CUdeviceptr dst, const void* src, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuMemcpyHtoD_v2");
    if (gState.htodResult != CUDA_SUCCESS) return gState.htodResult;
    if (!src || !inside(dst, bytes)) {
        gState.badCalls += 1;
        return 1;
    }
    std::memcpy(reinterpret_cast<void*>(dst), src, bytes);
    return CUDA_SUCCESS;
}

// Mirrors the upload: the source range must lie within one live block, or nothing is copied and
// badCalls goes up.
FAKE_EXPORT CUresult cuMemcpyDtoH_v2(void* dst, CUdeviceptr src, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuMemcpyDtoH_v2");
    if (gState.dtohResult != CUDA_SUCCESS) return gState.dtohResult;
    if (!dst || !inside(src, bytes)) {
        gState.badCalls += 1;
        return 1;
    }
    std::memcpy(dst, reinterpret_cast<const void*>(src), bytes);
    return CUDA_SUCCESS;
}

// There is nothing to wait for, so this logs the call and returns the configured result. Unlike
// cuCtxSynchronize it does not require a current context.
FAKE_EXPORT CUresult cuStreamSynchronize(CUstream)
{
    std::lock_guard<std::mutex> lock(gState.mutex);
    gState.calls.push_back("cuStreamSynchronize");
    return gState.streamSyncResult;
}
