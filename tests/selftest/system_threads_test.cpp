// The self-test's CPU line on a machine whose processors the program may not all use: run as
// `taskset -c 0,1 kelva_selftest` does, it counts the two it may run on.

#include "driver.h"
#include "pinned_processors.h"
#include "system_environment.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelva_selftest;

namespace {

// No GPU runtime at all, so only the CPU checks and the CPU timing run.
BackendTable absentBackends()
{
    BackendTable b;
    b.openclProc = [](const char*) -> void* { return nullptr; };
    b.renderOpenCLHost = [](const VgxParams&, const float*, std::size_t, float*, std::size_t, bool, HostTimes*,
                            std::string* error) {
        *error = "absent";
        return false;
    };
    b.openclDiagnostics = [] { return std::string(); };
    b.cudaDeviceCount = [](std::string*) { return 0; };
    b.cudaDiagnostics = [] { return std::string("CUDA: absent"); };
    return b;
}

TEST(SelftestOnThisMachine, PinnedToTwoProcessorsTheCpuLineReportsTwoThreads)
{
    kelva_test::PinnedToProcessors pin(2);
    if (!pin.pinned())
        GTEST_SKIP() << "fewer than 2 processors to pin to";
    Environment env = systemEnvironment();
    env.backends = absentBackends();
    env.testWidth = 48;
    env.testHeight = 27;
    env.uhdWidth = 64;
    env.uhdHeight = 36;
    std::string output;
    env.write = [&output](const std::string& text) { output += text; };
    const char* args[] = {"kelva_selftest", "--no-pause"};

    EXPECT_EQ(runSelftest(env, 2, args), 0) << output;
    EXPECT_NE(output.find(" ms per frame (2 threads)\n"), std::string::npos) << output;
}

} // namespace
