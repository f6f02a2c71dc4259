/*
 * Builds a self-test environment whose backends all draw the same picture through fakeShade and
 * take their faults from the maps and flags of a FakeWorld. The driver calls the backends through
 * function objects that point back to that world, so a test sets faults before the run and reads
 * counters, parameter blocks and captured output after it. Time is a plain number that chosen
 * renders move forward, which makes printed timings exact. The world has to outlive, and stay at
 * the address of, any environment made from it.
 */
#include "fake_environment.h"

#include "cpu_render.h"
#include "fake_opencl.h"
#include "fake_render.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

namespace kelva_selftest_test {

using kelva_selftest::HostTimes;

// Goes through buildParams like the GPU paths do, so a comparison also covers how settings become
// a parameter block. The window is the whole frame, so every pixel of the output is shaded.
std::vector<float> fakeCpu(const vgx::Settings& s, const std::vector<float>& src, int w, int h, double t)
{
    std::vector<float> out(src.size(), 0.0f);
    fakeShade(vgx::buildParams(s, kelva_selftest::wholeFrame(w, h), t), src.data(), out.data());
    return out;
}

namespace {

// Looks up without inserting, which operator[] would do, so maps that a test left empty stay
// empty.
template <typename Map, typename Key>
auto valueOr(const Map& m, const Key& k, typename Map::mapped_type fallback)
{
    const auto it = m.find(k);
    return it == m.end() ? fallback : it->second;
}

// Returns false so that a backend can store its reason and report failure in one statement. The
// error pointer may be null.
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

kelva_selftest::Environment FakeWorld::environment()
{
    kelva_selftest::Environment env;
    kelva_selftest::BackendTable& b = env.backends;

    b.openclProc = [this](const char* name) { return openclPresent ? fakeClProc(name) : nullptr; };
    b.renderOpenCL = [this](void* queue, const VgxParams& p, const void* src, void* dst, bool wait, double* ms,
                            std::string* error) {
        // Refuses a call that does not wait, because the driver compares the buffer afterwards and
        // needs a finished render.
        if (!queue || !src || !dst || !wait)
            return fail(error, "missing OpenCL queue or buffers");
        const auto errorIt = queueErrors.find(p.mode);
        if (errorIt != queueErrors.end())
            return fail(error, errorIt->second);
        const auto* s = static_cast<const FakeBuffer*>(src);
        auto* d = static_cast<FakeBuffer*>(dst);
        // The handles are really FakeBuffer objects from the fake runtime, so their bytes can be
        // shaded directly as floats. The bias is looked up by the device stored in the queue.
        fakeShade(p, reinterpret_cast<const float*>(s->bytes.data()), reinterpret_cast<float*>(d->bytes.data()),
                  valueOr(queueBias, std::make_pair(fakeQueueDevice(queue), p.mode), 0.0f));
        if (ms)
            *ms = 12.5;
        return true;
    };
    b.renderOpenCLHost = [this](const VgxParams& p, const float* src, std::size_t, float* dst, std::size_t dstBytes,
                                bool, HostTimes* timing, std::string* error) {
        if (!hostPresent)
            return fail(error, hostAbsentText);
        // emplace keeps the first block for a filter. The padded and timed renders come later with
        // other geometry and must not replace the comparison's block.
        hostParams.emplace(p.mode, p);
        // The counter comes first in the condition so that it moves even when no timing is asked
        // for. It also counts calls that go on to fail, but not those of an absent path.
        if (hostCalls++ == 0 && timing)
            timing->buildMs = 1234.0; // only the call that builds the kernels reports a build
        if (timing) {
            timing->device = "Fake host device";
            timing->uploadMs = 1.0;
            timing->kernelMs = 2.0;
            timing->downloadMs = 3.0;
        }
        const auto errorIt = hostErrors.find(p.mode);
        if (errorIt != hostErrors.end())
            return fail(error, errorIt->second);
        // Covers the full destination, padding and surroundings included, before the window itself
        // is shaded.
        if (hostWritesOutsideWindow)
            std::fill(dst, dst + dstBytes / sizeof(float), 0.0f);
        fakeShade(p, src, dst, valueOr(hostBias, p.mode, 0.0f));
        if (hostNonFinite.count(p.mode))
            dst[7] = std::numeric_limits<float>::infinity();
        return true;
    };
    b.openclDiagnostics = [] { return std::string("OpenCL runtime: present; fake"); };

    b.cudaDeviceCount = [this](std::string*) { return cudaDevices; };
    b.cudaDiagnostics = [this] {
        return cudaDevices > 0 ? std::string("CUDA driver fake, ") + std::to_string(cudaDevices) + " devices"
                               : std::string("CUDA: libcuda.so.1 not found");
    };
    b.renderCUDAHost = [this](int device, const VgxParams& p, const float* src, std::size_t, float* dst, std::size_t,
                              double* ms, std::string* error) {
        // The first launch on a device loads the module.
        if (std::count(cudaDevicesRendered.begin(), cudaDevicesRendered.end(), device) == 0)
            clockMs += 300.4;
        cudaDevicesRendered.push_back(device);
        const auto errorIt = cudaErrors.find({device, p.mode});
        if (errorIt != cudaErrors.end())
            return fail(error, errorIt->second);
        fakeShade(p, src, dst, valueOr(cudaBias, std::make_pair(device, p.mode), 0.0f));
        if (ms)
            *ms = 4.3 + device;
        return true;
    };
    b.renderCUDAHostPooled = [this](const VgxParams& p, const float* src, std::size_t, float* dst, std::size_t, bool,
                                    HostTimes*, std::string* error) {
        // Recorded before the error lookup, so the list also shows the filter at which the check
        // stopped.
        pooledModes.push_back(p.mode);
        pooledParams[p.mode] = p;
        const auto errorIt = pooledErrors.find(p.mode);
        if (errorIt != pooledErrors.end())
            return fail(error, errorIt->second);
        fakeShade(p, src, dst, valueOr(pooledBias, p.mode, 0.0f));
        return true;
    };

    env.cpu = [this](const vgx::Settings& s, const std::vector<float>& src, int w, int h, double t) {
        ++cpuRenders;
        if (w == kUhdWidth) {
            ++cpuUhdRenders;
            clockMs += 40.0;
        }
        return fakeCpu(s, src, w, h, t);
    };
    // Does not touch the counters, so renders through this entry are not part of cpuRenders.
    env.cpuWindow = [](const VgxParams& p, const float* src, float* dst) { fakeShade(p, src, dst); };
    env.cpuThreads = 4;
    env.openclDeviceType = CL_DEVICE_TYPE_GPU;
    env.testWidth = kTestWidth;
    env.testHeight = kTestHeight;
    env.uhdWidth = kUhdWidth;
    env.uhdHeight = kUhdHeight;
    env.nowMs = [this] { return clockMs; };
    env.write = [this](const std::string& text) { output += text; };
    env.waitForEnter = [this] { ++waits; };
    return env;
}

// The argument list includes the program name, as a real command line does.
int FakeWorld::run(std::vector<const char*> args)
{
    const kelva_selftest::Environment env = environment();
    return kelva_selftest::runSelftest(env, int(args.size()), args.data());
}

std::vector<std::string> FakeWorld::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(output);
    // getline drops the newline and adds no empty entry after the last one, so the last element is
    // the summary line. Blank lines in between are kept and count towards positions.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

int FakeWorld::count(const std::string& line) const
{
    const std::vector<std::string> all = lines();
    return int(std::count(all.begin(), all.end(), line));
}

} // namespace kelva_selftest_test
