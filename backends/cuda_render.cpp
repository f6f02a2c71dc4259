// The three CUDA render paths: the host's stream, pooled host memory on device 0, and
// a private render on any device's primary context.
#include "cuda_render.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

#include "backends/host_frame.h"
#include "cuda_driver.h"
#include "cuda_launch.h"
#include "cuda_module.h"
#include "frame_limits.h"

namespace vgx {

namespace {

using cuda::CU;
using cuda::Module;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

// No exception may leave the backend; the only ones possible are allocation failures.
template <typename Body>
bool guarded(std::string* error, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(error, "CUDA render failed: out of memory");
    } catch (...) {
        return fail(error, "CUDA render failed");
    }
}

// State of the pooled path: one context, one pair of buffers that only grow.
struct HostPool {
    CUcontext context = nullptr; // primary context of device 0, retained once, never released
    CUdeviceptr src = 0;
    CUdeviceptr dst = 0;
    size_t srcCap = 0;
    size_t dstCap = 0;
    std::string error;           // once set, the pooled path is off for the process
    std::mutex mutex;            // held for every pooled render
};

HostPool& pool()
{
    static HostPool p;
    return p;
}

// Primary contexts of the private render, retained once per device. The driver table
// has no release, so retaining again on every call would pile up references.
std::mutex gDeviceMutex;
std::map<CUdevice, CUcontext> gDeviceContexts;

CUcontext primaryContext(const CU& t, CUdevice device)
{
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    auto found = gDeviceContexts.find(device);
    if (found != gDeviceContexts.end()) return found->second;
    CUcontext context = nullptr;
    if (t.cuDevicePrimaryCtxRetain(&context, device) != CUDA_SUCCESS || !context) return nullptr;
    gDeviceContexts[device] = context;
    return context;
}

// Makes the thread's context at construction current again on every way out.
class CurrentContextRestorer {
public:
    explicit CurrentContextRestorer(const CU& t) : t_(t)
    {
        if (t_.cuCtxGetCurrent(&saved_) != CUDA_SUCCESS) saved_ = nullptr;
    }
    ~CurrentContextRestorer() { t_.cuCtxSetCurrent(saved_); }
    CurrentContextRestorer(const CurrentContextRestorer&) = delete;
    CurrentContextRestorer& operator=(const CurrentContextRestorer&) = delete;

private:
    const CU& t_;
    CUcontext saved_ = nullptr;
};

// Keeps `mem` when it holds `need` bytes, else replaces it with exactly `need` bytes;
// a failed allocation leaves the buffer empty.
bool grow(const CU& t, CUdeviceptr& mem, size_t& cap, size_t need)
{
    if (mem && cap >= need) return true;
    if (mem) t.cuMemFree_v2(mem);
    mem = 0;
    cap = 0;
    if (t.cuMemAlloc_v2(&mem, need) != CUDA_SUCCESS) {
        mem = 0;
        return false;
    }
    cap = need;
    return true;
}

// After a failed allocation, copy or launch the pool's buffers go, so that the next
// frame starts from a fresh allocation rather than from memory the driver may not have
// been able to back.
void releasePoolBuffers(const CU& t, HostPool& p)
{
    if (p.src) t.cuMemFree_v2(p.src);
    if (p.dst) t.cuMemFree_v2(p.dst);
    p.src = p.dst = 0;
    p.srcCap = p.dstCap = 0;
}

bool pooledRender(const VgxParams& params, const float* src, size_t srcBytes, float* dst, size_t dstBytes,
                  bool fullWidth, HostTiming* timing, std::string* error)
{
    const CU& t = cuda::cu();
    if (!t.ok) return fail(error, t.error);
    if (params.winW < 1 || params.winH < 1) return true;

    HostPool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    CurrentContextRestorer restorer(t);

    if (!p.context && p.error.empty()) {
        CUdevice device = 0;
        CUcontext context = nullptr;
        if (t.cuDeviceGet(&device, 0) != CUDA_SUCCESS || t.cuDevicePrimaryCtxRetain(&context, device) != CUDA_SUCCESS ||
            !context)
            p.error = "cannot create the CUDA context";
        else
            p.context = context;
    }
    if (!p.context) return fail(error, p.error);
    if (t.cuCtxSetCurrent(p.context) != CUDA_SUCCESS) return fail(error, "cannot activate the CUDA context");

    const Module& m = cuda::moduleFor(t, p.context);
    if (!m.module) return fail(error, m.error);
    if (timing) timing->buildMs = m.jitMs;

    // The refusals of the OpenCL own path, with its texts: a kernel writing past a device
    // buffer would leave the context unusable for the host as well.
    size_t offset = 0;
    size_t end = 0;
    if (const char* refusal = hostFrameRefusal(params, src, srcBytes, dst, dstBytes, offset, end))
        return fail(error, refusal);
    const size_t bytes = end - offset;
    char* dstBase = reinterpret_cast<char*>(dst);

    if (!grow(t, p.src, p.srcCap, srcBytes) || !grow(t, p.dst, p.dstCap, dstBytes)) {
        releasePoolBuffers(t, p);
        return fail(error, "cuMemAlloc failed (" + std::to_string((srcBytes + dstBytes) / 1048576) + " MB)");
    }

    std::string launchError;
    bool done = false;
    bool downloading = false;
    Clock::time_point t0 = Clock::now();
    bool uploaded = t.cuMemcpyHtoD_v2(p.src, src, srcBytes) == CUDA_SUCCESS;
    if (uploaded && !fullWidth) uploaded = t.cuMemcpyHtoD_v2(p.dst + offset, dstBase + offset, bytes) == CUDA_SUCCESS;
    if (timing) timing->uploadMs = msSince(t0);

    if (uploaded) {
        t0 = Clock::now();
        bool ran = cuda::launchCUDA(t, m, nullptr, params, p.src, p.dst, launchError);
        if (ran && timing) {
            ran = t.cuCtxSynchronize() == CUDA_SUCCESS;
            timing->kernelMs = msSince(t0);
        }
        if (ran) {
            t0 = Clock::now();
            downloading = true;
            done = t.cuMemcpyDtoH_v2(dstBase + offset, p.dst + offset, bytes) == CUDA_SUCCESS;
        }
    }
    // Only a read-back that started has a time; earlier failures report none.
    if (timing) timing->downloadMs = downloading ? msSince(t0) : 0.0;
    if (done) return true;
    releasePoolBuffers(t, p);
    return fail(error, launchError.empty() ? "CUDA host-memory render failed" : launchError);
}

bool privateRender(int device, const VgxParams& params, const float* src, size_t srcBytes, float* dst,
                   size_t dstBytes, double* ms, std::string* error)
{
    const CU& t = cuda::cu();
    if (!t.ok) return fail(error, t.error);
    // The driver rejects a zero-sized grid: an empty window renders nothing.
    if (params.winW < 1 || params.winH < 1) {
        if (ms) *ms = 0.0;
        return true;
    }

    CUdevice handle = 0;
    CUcontext context = nullptr;
    if (t.cuDeviceGet(&handle, device) != CUDA_SUCCESS || !(context = primaryContext(t, handle)) ||
        t.cuCtxSetCurrent(context) != CUDA_SUCCESS)
        return fail(error, "cannot create the CUDA context");

    const Module& m = cuda::moduleFor(t, context);
    if (!m.module) return fail(error, m.error);
    size_t start = 0;
    size_t end = 0;
    if (const char* refusal = hostFrameRefusal(params, src, srcBytes, dst, dstBytes, start, end))
        return fail(error, refusal);

    CUdeviceptr dsrc = 0;
    CUdeviceptr ddst = 0;
    if (t.cuMemAlloc_v2(&dsrc, srcBytes) != CUDA_SUCCESS) dsrc = 0;
    if (dsrc && t.cuMemAlloc_v2(&ddst, dstBytes) != CUDA_SUCCESS) ddst = 0;
    if (!dsrc || !ddst) {
        if (dsrc) t.cuMemFree_v2(dsrc);
        return fail(error, "cuMemAlloc failed");
    }

    std::string launchError;
    bool done = false;
    double elapsed = 0.0; // stays 0 when nothing was launched
    if (t.cuMemcpyHtoD_v2(dsrc, src, srcBytes) == CUDA_SUCCESS &&
        t.cuMemcpyHtoD_v2(ddst, dst, dstBytes) == CUDA_SUCCESS) {
        const Clock::time_point t0 = Clock::now();
        bool ran = cuda::launchCUDA(t, m, nullptr, params, dsrc, ddst, launchError);
        if (ran) ran = t.cuCtxSynchronize() == CUDA_SUCCESS;
        elapsed = msSince(t0);
        if (ran) done = t.cuMemcpyDtoH_v2(dst, ddst, dstBytes) == CUDA_SUCCESS;
    }
    if (ms) *ms = elapsed;
    t.cuMemFree_v2(dsrc);
    t.cuMemFree_v2(ddst);
    if (done) return true;
    return fail(error, launchError.empty() ? "CUDA run failed" : launchError);
}

} // namespace

bool renderCUDA(void* stream, const VgxParams& params, const void* src, void* dst, std::string* error)
{
    return guarded(error, [&] {
        const CU& t = cuda::cu();
        if (!t.ok) return fail(error, t.error);
        if (params.winW <= 0 || params.winH <= 0) return true;
        // A kernel fault on null buffers would leave the host's context unusable.
        if (!src || !dst) return fail(error, "missing CUDA buffers");
        // The host's buffers carry no size here: the block's geometry is all there is to check.
        if (!indicesFitInt(params)) return fail(error, kFrameTooLargeText);
        CUcontext context = nullptr;
        if (t.cuCtxGetCurrent(&context) != CUDA_SUCCESS || !context)
            return fail(error, "no current CUDA context on the render thread");
        const Module& m = cuda::moduleFor(t, context);
        if (!m.module) return fail(error, m.error);
        std::string launchError;
        if (!cuda::launchCUDA(t, m, static_cast<CUstream>(stream), params,
                              static_cast<CUdeviceptr>(reinterpret_cast<std::uintptr_t>(src)),
                              static_cast<CUdeviceptr>(reinterpret_cast<std::uintptr_t>(dst)), launchError))
            return fail(error, launchError);
        return true;
    });
}

bool renderCUDAHostPooled(const VgxParams& params, const float* src, size_t srcBytes, float* dst, size_t dstBytes,
                          bool fullWidth, HostTiming* timing, std::string* error)
{
    return guarded(error, [&] { return pooledRender(params, src, srcBytes, dst, dstBytes, fullWidth, timing, error); });
}

bool renderCUDAHost(int device, const VgxParams& params, const float* src, size_t srcBytes, float* dst,
                    size_t dstBytes, double* ms, std::string* error)
{
    return guarded(error, [&] { return privateRender(device, params, src, srcBytes, dst, dstBytes, ms, error); });
}

namespace cuda {

void resetRendersForTests()
{
    HostPool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.context = nullptr;
        p.src = p.dst = 0;
        p.srcCap = p.dstCap = 0;
        p.error.clear();
    }
    std::lock_guard<std::mutex> lock(gDeviceMutex);
    gDeviceContexts.clear();
}

} // namespace cuda

} // namespace vgx
