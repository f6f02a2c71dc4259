/*
 * Assembles the Environment in which the self-test meets the real machine. realBackends wraps the
 * vgx render and diagnostic calls in lambdas, and those that take a timing record pass through
 * withTiming, which converts between the self-test's HostTimes and the backend's HostTiming in
 * both directions. systemEnvironment adds the CPU reference, the clock and the console functions.
 * The thread count is worked out once, so the CPU renders and the cpuThreads field agree.
 */
#include "system_environment.h"

#include "cpu_render.h"

#include "backends/opencl_device.h"
#include "backends/opencl_render.h"
#include "common/processors.h"
#include "cuda_render.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kelva_selftest {

namespace {

// Without a record nothing is copied and the target keeps its defaults. A field added to the
// timing types has to be added here and in copyOut, or its value is lost on the way.
void copyIn(const HostTimes* from, vgx::HostTiming& to)
{
    if (!from)
        return;
    to.buildMs = from->buildMs;
    to.uploadMs = from->uploadMs;
    to.kernelMs = from->kernelMs;
    to.downloadMs = from->downloadMs;
    to.device = from->device;
}

void copyOut(const vgx::HostTiming& from, HostTimes* to)
{
    if (!to)
        return;
    to->buildMs = from.buildMs;
    to->uploadMs = from.uploadMs;
    to->kernelMs = from.kernelMs;
    to->downloadMs = from.downloadMs;
    to->device = from.device;
}

// A host-memory render with the self-test's timing record: the backend sees the
// record's previous values, so fields it does not measure keep them.
template <typename Render>
bool withTiming(Render render, HostTimes* times)
{
    vgx::HostTiming timing;
    copyIn(times, timing);
    // A caller without a record makes the backend see null too. The copy back does not depend on
    // ok, so a failed render still hands over what the record holds by then.
    const bool ok = render(times ? &timing : nullptr);
    copyOut(timing, times);
    return ok;
}

BackendTable realBackends()
{
    BackendTable b;
    b.openclProc = [](const char* name) { return vgx::openclProc(name); };
    b.renderOpenCL = [](void* queue, const VgxParams& p, const void* src, void* dst, bool wait, double* ms,
                        std::string* error) { return vgx::renderOpenCL(queue, p, src, dst, wait, ms, error); };
    b.renderOpenCLHost = [](const VgxParams& p, const float* src, std::size_t srcBytes, float* dst,
                            std::size_t dstBytes, bool skipUpload, HostTimes* times, std::string* error) {
        // Capturing by reference is fine here, as withTiming runs the lambda before it returns.
        return withTiming(
            [&](vgx::HostTiming* t) {
                return vgx::renderOpenCLHost(p, src, srcBytes, dst, dstBytes, skipUpload, t, error);
            },
            times);
    };
    b.openclDiagnostics = [] { return vgx::openclDiagnostics(); };
    b.cudaDeviceCount = [](std::string* names) { return vgx::cudaDeviceCount(names); };
    b.cudaDiagnostics = [] { return vgx::cudaDiagnostics(); };
    // This entry reports a single time through ms, so it needs no record conversion.
    b.renderCUDAHost = [](int device, const VgxParams& p, const float* src, std::size_t srcBytes, float* dst,
                          std::size_t dstBytes, double* ms, std::string* error) {
        return vgx::renderCUDAHost(device, p, src, srcBytes, dst, dstBytes, ms, error);
    };
    b.renderCUDAHostPooled = [](const VgxParams& p, const float* src, std::size_t srcBytes, float* dst,
                                std::size_t dstBytes, bool skipUpload, HostTimes* times, std::string* error) {
        return withTiming(
            [&](vgx::HostTiming* t) {
                return vgx::renderCUDAHostPooled(p, src, srcBytes, dst, dstBytes, skipUpload, t, error);
            },
            times);
    };
    return b;
}

} // namespace

Environment systemEnvironment()
{
    Environment env;
    env.backends = realBackends();
    const unsigned threads = cpuThreadCount(kelva::usableProcessors());
    // threads is captured by value because the lambda outlives this function.
    env.cpu = [threads](const vgx::Settings& s, const std::vector<float>& source, int width, int height,
                        double seconds) { return cpu(s, source, width, height, seconds, threads); };
    env.cpuWindow = cpuWindow;
    env.cpuThreads = threads;
    // Read before any thread exists; the backend's own-device search reads the same variable.
    env.openclDeviceType = vgx::ocl::searchDeviceType(std::getenv("KELVA_OPENCL_DEVICE_TYPE"));
    env.nowMs = [] {
        using namespace std::chrono;
        // A double count keeps fractions of a millisecond. The clock's starting point is
        // arbitrary, so only differences between two readings mean anything.
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    };
    env.write = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Flushing after each text makes it appear at once, even when the output goes to a pipe or
        // a file.
        std::fflush(stdout);
    };
    env.waitForEnter = [] { std::getchar(); };
    return env;
}

} // namespace kelva_selftest
