/*
 * Compiles the PTX text into a module for each CUDA context and keeps the module with its two
 * kernel handles in a map keyed by context. moduleFor finds the record and has load fill it on
 * first use; a failure is kept too, so later calls return the same error without compiling again.
 * The context passed in must be current on the calling thread, because loading and the memory pool
 * query act on the current context.
 */
#include "cuda_module.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "cuda_ptx.h"

namespace vgx::cuda {

namespace {

constexpr std::size_t kLogBytes = 4096;

// Held for a whole load: a first-time compile blocks other threads' lookups, and the
// two log buffers are shared.
std::mutex gModuleMutex;
// Map nodes do not move when others are added, so the reference moduleFor returns stays valid
// after the lock is released, until a test reset clears the map.
std::map<CUcontext, Module> gModules;
int gModuleLoads = 0;
char gInfoLog[kLogBytes];
char gErrorLog[kLogBytes];

// Returned as a mutable reference so that a test reset can swap the text.
std::string& ptxText()
{
    static std::string text(kCudaPtx, kCudaPtxLength);
    return text;
}

// Whether the device of the current context serves cuMemAllocAsync: a driver may
// export the stream-ordered allocator for devices that have no memory pools.
bool memoryPoolsSupported(const CU& table)
{
    if (!table.cuMemAllocAsync || !table.cuMemFreeAsync || !table.cuCtxGetDevice) return false;
    CUdevice device = 0;
    int supported = 0;
    // The order matters: the attribute is asked for only once the device is known, and a failed
    // query counts as no support.
    return table.cuCtxGetDevice(&device) == CUDA_SUCCESS &&
           table.cuDeviceGetAttribute(&supported, CU_DEVICE_ATTRIBUTE_MEMORY_POOLS_SUPPORTED, device) ==
               CUDA_SUCCESS &&
           supported != 0;
}

void load(const CU& table, Module& m)
{
    const std::string& image = ptxImage();
    if (image.empty()) {
        m.error = "no CUDA PTX module in this build";
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    // The buffers are shared by all loads, so text from an earlier one must not show up in this
    // error message.
    std::memset(gInfoLog, 0, kLogBytes);
    std::memset(gErrorLog, 0, kLogBytes);

    CUjit_option options[4] = {CU_JIT_INFO_LOG_BUFFER, CU_JIT_INFO_LOG_BUFFER_SIZE_BYTES, CU_JIT_ERROR_LOG_BUFFER,
                               CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES};
    void* values[4] = {gInfoLog, reinterpret_cast<void*>(static_cast<std::uintptr_t>(kLogBytes)), gErrorLog,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(kLogBytes))};
    CUmodule module = nullptr;
    // PTX text has to end in a null byte, which c_str() guarantees.
    const CUresult r = table.cuModuleLoadDataEx(&module, image.c_str(), 4, options, values);
    if (r != CUDA_SUCCESS) {
        // A log that fills the buffer may come without its terminator.
        m.error = "cuModuleLoadDataEx failed (" + std::to_string(r) + "): " +
                  std::string(gErrorLog, strnlen(gErrorLog, kLogBytes));
        return;
    }
    CUfunction highlights = nullptr;
    CUfunction render = nullptr;
    if (table.cuModuleGetFunction(&highlights, module, "kelva_highlights_cuda") != CUDA_SUCCESS || !highlights ||
        table.cuModuleGetFunction(&render, module, "kelva_render_cuda") != CUDA_SUCCESS || !render) {
        m.error = "kernel entry points missing in the PTX module";
        return;
    }
    // Stored only after both kernels were found, so a record with a module set also has usable
    // entry points.
    m.module = module;
    m.highlights = highlights;
    m.render = render;
    m.memoryPools = memoryPoolsSupported(table);
    gModuleLoads += 1;
    m.jitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

const std::string& ptxImage()
{
    return ptxText();
}

Module& moduleFor(const CU& table, CUcontext context)
{
    std::lock_guard<std::mutex> lock(gModuleMutex);
    Module& m = gModules[context];
    // Either a module or an error means the context was already tried.
    if (m.module || !m.error.empty()) return m;
    load(table, m);
    return m;
}

ModuleTotals moduleTotals()
{
    std::lock_guard<std::mutex> lock(gModuleMutex);
    ModuleTotals totals;
    totals.loads = gModuleLoads;
    for (const auto& entry : gModules) totals.jitMs += entry.second.jitMs;
    return totals;
}

void resetModulesForTests(const std::string* ptx)
{
    std::lock_guard<std::mutex> lock(gModuleMutex);
    gModules.clear();
    gModuleLoads = 0;
    // An empty text is allowed and makes the next load report that the build has no module.
    ptxText() = ptx ? *ptx : std::string(kCudaPtx, kCudaPtxLength);
}

} // namespace vgx::cuda
