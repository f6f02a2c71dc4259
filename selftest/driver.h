#pragma once
// The self-test run: every check, timing and report line from the banner to the
// exit status, against whatever backends the environment hands over.

#include "backend_table.h"
#include "opencl_queue.h"
#include "params.h"

#include <functional>
#include <string>
#include <vector>

namespace kelva_selftest {

constexpr int kTestWidth = 480;
constexpr int kTestHeight = 270;
constexpr int kUhdWidth = 3840;
constexpr int kUhdHeight = 2160;

struct Environment {
    BackendTable backends;
    // The CPU reference render (see cpu_render.h) and the threads it runs on.
    std::function<std::vector<float>(const vgx::Settings&, const std::vector<float>& source, int width, int height,
                                     double seconds)>
        cpu;
    unsigned cpuThreads = 1;
    // The render window of a block on the calling thread, as the engine's renderCPU
    // does it (with the highlight pyramid when the block needs one).
    std::function<void(const VgxParams&, const float* source, float* destination)> cpuWindow;
    // Which OpenCL devices get a queue of their own: GPUs unless widened.
    cl_device_type openclDeviceType = CL_DEVICE_TYPE_GPU;
    // Size of the frame every filter is checked on, and of the timed frame.
    int testWidth = kTestWidth;
    int testHeight = kTestHeight;
    int uhdWidth = kUhdWidth;
    int uhdHeight = kUhdHeight;
    // Milliseconds from a steady clock.
    std::function<double()> nowMs;
    std::function<void(const std::string&)> write;
    // Waits for the user to press Enter.
    std::function<void()> waitForEnter;
};

// True when "--no-pause" is among the arguments after the program name.
bool noPauseRequested(int argc, const char* const argv[]);

// Runs every check and returns the exit status: 0 when nothing failed, else 1.
int runSelftest(const Environment& env, int argc, const char* const argv[]);

// The look the GPU paths are compared in: chroma 40, reflection 20, diffusion 10, bloom 20.
vgx::Settings comparisonLook(int filter);

// The padded-stride case: the test image in rows of 1,940 floats (20 zero floats
// of padding each), destinations of the same size filled with -7, and a render
// window from (160, 90) to (320, 180) of the full 480 x 270 frame.
struct PaddedCase {
    static constexpr int kRowFloats = 1940;
    VgxParams params;
    std::vector<float> source;
    std::vector<float> destination; // the -7 fill, to be copied for each render
};
PaddedCase makePaddedCase(const std::vector<float>& testImage480x270);

} // namespace kelva_selftest
