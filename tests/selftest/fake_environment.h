#pragma once
// A self-test environment of fakes: the fake OpenCL runtime, fake host-memory
// OpenCL and CUDA paths, a cheap CPU reference, a fake clock and captured output.
// Every path renders fakeShade, so all agree unless a test makes one disagree,
// fail or vanish.

#include "driver.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelva_selftest_test {

struct FakeWorld {
    // OpenCL on the self-test's own queues (the devices come from fakeCl()).
    bool openclPresent = false;
    std::map<std::pair<int, int>, float> queueBias; // (device, mode) -> bias
    std::map<int, std::string> queueErrors;         // mode -> render failure text
    // Host-memory OpenCL.
    bool hostPresent = false;
    std::string hostAbsentText = "OpenCL runtime not available";
    std::map<int, std::string> hostErrors;          // mode -> failure text (identity-free look renders only)
    std::map<int, float> hostBias;
    std::set<int> hostNonFinite;                    // modes whose output gets one infinite value
    bool hostWritesOutsideWindow = false;
    int hostCalls = 0;
    std::map<int, VgxParams> hostParams;            // mode -> parameter block of its first host-memory render
    // CUDA.
    int cudaDevices = 0;
    std::map<std::pair<int, int>, float> cudaBias;  // (device, mode) -> bias
    std::map<std::pair<int, int>, std::string> cudaErrors;
    std::map<int, float> pooledBias;
    std::map<int, std::string> pooledErrors;
    std::vector<int> pooledModes;                   // modes the pooled path was asked for
    std::map<int, VgxParams> pooledParams;          // mode -> parameter block the pooled path was given
    std::vector<int> cudaDevicesRendered;           // device of every renderCUDAHost call
    // Clock, output, prompt.
    double clockMs = 0;
    std::string output;
    int waits = 0;
    int cpuUhdRenders = 0;
    int cpuRenders = 0;

    static constexpr int kTestWidth = 48;
    static constexpr int kTestHeight = 27;
    static constexpr int kUhdWidth = 64;
    static constexpr int kUhdHeight = 36;

    kelva_selftest::Environment environment();
    int run(std::vector<const char*> args = {"kelva_selftest", "--no-pause"});
    std::vector<std::string> lines() const;
    int count(const std::string& line) const;
};

// What the fake CPU reference and every agreeing path produce.
std::vector<float> fakeCpu(const vgx::Settings& s, const std::vector<float>& src, int w, int h, double t);

} // namespace kelva_selftest_test
