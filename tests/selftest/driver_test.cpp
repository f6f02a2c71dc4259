// The driver against fake backends: which lines appear, in which order, with
// which texts, and the exit status, for paths that work, fail, are absent or
// disagree with the CPU reference.

#include "cpu_render.h"
#include "driver.h"
#include "fake_environment.h"
#include "fake_opencl.h"

#include "settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kelva_selftest_test;

namespace {

// The expected lines are written out in full and compared as whole strings, so a changed space or
// digit in the driver's report fails these tests.
const std::string kIdentity = "PASS  CPU identity (Mix 0, glass off-frame) for all filters";
const std::string kDeterministic = "PASS  CPU deterministic render";
const std::string kHostPass = "PASS  CPU==OpenCL host-memory path, all filters (quality Standard)  - worst p99.9 "
                              "0.000000, Fake host device";
const std::string kPaddedPass =
    "PASS  OpenCL host-memory path: padded stride + sub-window leaves the outside untouched";

// Takes the name from the engine's filter table, so renaming a filter there does not break the
// expected lines.
std::string name(int filter)
{
    return vgx::filterInfo(filter)->name;
}

// The queue lines print the worst p99.9 in exponent form (0.00e+00), unlike the CUDA and
// host-memory lines, which use six decimals.
std::string queueLine(int filter)
{
    return "PASS  CPU==OpenCL " + name(filter) + " (quality 0-2, identities)  - worst p99.9 0.00e+00";
}

// Matches whole lines and gives the first position, or -1 when the line is absent. Tests assert on
// the result before they use it as an index, because -1 turned into size_t would read far outside
// the vector.
int indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : int(it - lines.begin());
}

// Counts lines by their beginning, for checks where the detail after the prefix does not matter or
// the line must be absent whatever it says.
int countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

// Each test gets a fresh FakeWorld, but the fake OpenCL runtime is one global shared by them all.
// SetUp resets it so that missing entry points or failing devices from one test do not reach the
// next.
class Driver : public ::testing::Test {
protected:
    void SetUp() override { resetFakeCl(); }
    FakeWorld world;
};

// A default FakeWorld has no GPU path, so the whole report can be pinned as one string. The 40 ms
// come from the fake clock, which moves on by 40 for a CPU render of the UHD width.
TEST_F(Driver, NoGpuAtAllPrintsTheCpuOnlyReportAndExitsZero)
{
    EXPECT_EQ(world.run(), 0);
    EXPECT_EQ(world.output,
              "Kelva self-test 2.1.1 - CPU reference vs CUDA and OpenCL GPU, 50 filters\n"
              "\n"
              "PASS  CPU identity (Mix 0, glass off-frame) for all filters\n"
              "PASS  CPU deterministic render\n"
              "OpenCL runtime not found: Kelva will render on the CPU.\n"
              "\n"
              "CUDA: libcuda.so.1 not found\n"
              "No CUDA device: the NVIDIA path is not used on this machine.\n"
              "\n"
              "Host-memory GPU path: not available (OpenCL runtime not available): Kelva renders on the CPU in "
              "that case.\n"
              "\n"
              "CPU: UHD Creative - Crystal (Standard): 40 ms per frame (4 threads)\n"
              "\n"
              "2 passed, 0 failed (CPU only)\n");
    // run() passes --no-pause by default, so the prompt must not have been reached.
    EXPECT_EQ(world.waits, 0);
    EXPECT_EQ(world.cpuUhdRenders, 1);
}

TEST_F(Driver, EveryPathAgreeingPassesEveryCheckInOrder)
{
    world.openclPresent = true;
    world.hostPresent = true;
    world.cudaDevices = 1;
    EXPECT_EQ(world.run(), 0);
    const std::vector<std::string> lines = world.lines();

    // The device heading anchors the block: filter f stands at gpu + 1 + f, which puts filter 49
    // at gpu + 50 and the timing at gpu + 51.
    const int gpu = indexOf(lines, "GPU: " + fakeDeviceName(0));
    ASSERT_GE(gpu, 0);
    for (int f = 0; f < 50; ++f)
        EXPECT_EQ(indexOf(lines, queueLine(f)), gpu + 1 + f) << f;
    EXPECT_EQ(lines[std::size_t(gpu + 51)], "      UHD Creative - Crystal (Standard): 12.5 ms per frame");

    const int pooled = indexOf(lines, "PASS  CPU==CUDA pooled host-memory path (5 filters)  - worst p99.9 0.000000");
    const int device = indexOf(lines, "PASS  CPU==CUDA device 0, all filters (quality Standard)  - worst p99.9 "
                                      "0.000000, first launch incl. JIT 300 ms");
    ASSERT_GE(pooled, 0);
    EXPECT_EQ(device, pooled + 1);
    EXPECT_EQ(lines[std::size_t(device + 1)], "      UHD Creative - Crystal (Standard), CUDA kernel only: 4.3 ms");
    // The pooled path is tried with these five filters in this order. The pooled tests below rely
    // on 20 being the third.
    EXPECT_EQ(world.pooledModes, (std::vector<int>{0, 5, 20, 35, 49}));

    const int host = indexOf(lines, kHostPass);
    ASSERT_GT(host, device);
    EXPECT_EQ(lines[std::size_t(host + 1)], kPaddedPass);
    EXPECT_EQ(lines[std::size_t(host + 2)], "      UHD Creative - Crystal (Standard), host memory: upload 1.0 + "
                                            "kernel 2.0 + download 3.0 ms (kernel build 1234 ms once)");
    EXPECT_EQ(lines[std::size_t(host + 3)], "      OpenCL runtime: present; fake");
    // 56 is 2 CPU checks, 50 queue filters, the pooled check, one CUDA device, the host-memory
    // comparison and the padded window check.
    EXPECT_EQ(lines.back(), "56 passed, 0 failed");
}

TEST_F(Driver, EachFiltersStandardComparisonIsRenderedOnTheCpuOnce)
{
    // Two queues, the host-memory path and two CUDA devices all compare against the same Standard
    // image, so this would show a path that rendered its own copy. The sum comes to 358.
    world.openclPresent = true;
    fakeCl().devicesPerPlatform = {2};
    world.hostPresent = true;
    world.cudaDevices = 2;
    EXPECT_EQ(world.run(), 0);
    // Identities 100, determinism 2, per filter Draft and High on each queue plus
    // Standard once, the pooled filters' default look 5, the UHD timing 1.
    EXPECT_EQ(world.cpuRenders, 100 + 2 + 50 * (2 * 2 + 1) + 5 + 1);
}

TEST_F(Driver, HostMemoryTimingLineCarriesTheBuildOfTheFirstRender)
{
    // Only the very first host-memory render builds; the timed renders come long after.
    world.hostPresent = true;
    world.run();
    EXPECT_EQ(world.count("      UHD Creative - Crystal (Standard), host memory: upload 1.0 + kernel 2.0 + "
                          "download 3.0 ms (kernel build 1234 ms once)"),
              1);
    // 50 comparison renders, one padded window render and two timed renders. The fake reports a
    // build time on its first call alone, so the driver has to keep that value across the other
    // 52.
    EXPECT_EQ(world.hostCalls, 50 + 1 + 2);
}

TEST_F(Driver, CudaFilterThatDisagreesFailsItsLineAndTheDeviceAndSkipsThePooledCheck)
{
    world.cudaDevices = 1;
    // A bias of 0.5 on filter 7 gives two failures, one for the filter and one for the device
    // summary. The two passes in the last line are the CPU checks.
    world.cudaBias[{0, 7}] = 0.5f;
    EXPECT_EQ(world.run(), 1);
    const std::vector<std::string> lines = world.lines();
    EXPECT_EQ(countPrefix(lines, "FAIL  CPU==CUDA "), 2);
    EXPECT_GE(indexOf(lines, "FAIL  CPU==CUDA " + name(7) + "  - p99.9 0.500000"), 0);
    EXPECT_GE(indexOf(lines, "FAIL  CPU==CUDA device 0, all filters (quality Standard)"), 0);
    // The pooled check and the kernel timing both depend on the device having passed its
    // comparison.
    EXPECT_TRUE(world.pooledModes.empty());
    EXPECT_EQ(countPrefix(lines, "      UHD Creative - Crystal (Standard), CUDA"), 0);
    EXPECT_EQ(lines.back(), "2 passed, 2 failed (CPU only)");
}

TEST_F(Driver, SecondCudaDeviceIsCheckedAndTimedButNeverGetsThePooledCheck)
{
    world.cudaDevices = 2;
    EXPECT_EQ(world.run(), 0);
    const std::vector<std::string> lines = world.lines();
    EXPECT_EQ(countPrefix(lines, "PASS  CPU==CUDA pooled"), 1);
    EXPECT_EQ(world.pooledModes.size(), 5u);
    EXPECT_GE(indexOf(lines, "PASS  CPU==CUDA device 1, all filters (quality Standard)  - worst p99.9 0.000000, "
                             "first launch incl. JIT 300 ms"),
              0);
    // The fake reports 4.3 ms plus the device number, so 5.3 shows that the time was measured on
    // device 1.
    EXPECT_GE(indexOf(lines, "      UHD Creative - Crystal (Standard), CUDA kernel only: 5.3 ms"), 0);
    // 50 comparison renders and 2 timed ones. The pooled calls are recorded in pooledModes and do
    // not add to this list.
    EXPECT_EQ(std::count(world.cudaDevicesRendered.begin(), world.cudaDevicesRendered.end(), 1), 50 + 2);
}

TEST_F(Driver, FailingCudaRenderStopsThatDeviceWithItsReasonAndNoTiming)
{
    world.cudaDevices = 2;
    world.cudaErrors[{0, 3}] = "cannot create the CUDA context";
    EXPECT_EQ(world.run(), 1);
    const std::vector<std::string> lines = world.lines();
    EXPECT_GE(indexOf(lines, "FAIL  CPU==CUDA device 0, all filters (quality Standard)  - cannot create the CUDA "
                             "context"),
              0);
    // Filters 0, 1, 2 and 3 make four calls. The fake notes the device before it fails, so the
    // failing call is counted, and a fifth entry would mean the driver went on after the error.
    EXPECT_EQ(std::count(world.cudaDevicesRendered.begin(), world.cudaDevicesRendered.end(), 0), 4);
    EXPECT_TRUE(world.pooledModes.empty());
    // Device 1 still runs in full and gets its timing.
    EXPECT_EQ(countPrefix(lines, "PASS  CPU==CUDA device 1"), 1);
    EXPECT_EQ(countPrefix(lines, "      UHD Creative - Crystal (Standard), CUDA kernel only"), 1);
}

// Filter 20 is the third of the five, so 35 and 49 must never be asked for. The pooled verdict is
// separate from the device's own line, which still passes, but it does make the exit status 1.
TEST_F(Driver, PooledCheckStopsAtTheFirstFilterThatFailsAndStillPassesTheDevice)
{
    struct Case {
        const char* what;
        bool error;
        std::vector<int> modes;
        std::string line;
    };
    const Case cases[] = {
        {"render fails", true, {0, 5, 20},
         "FAIL  CPU==CUDA pooled host-memory path (5 filters)  - cuMemAlloc failed (7 MB)"},
        {"disagrees", false, {0, 5, 20},
         "FAIL  CPU==CUDA pooled host-memory path (5 filters)  - worst p99.9 0.250000"},
    };
    for (const Case& c : cases) {
        // Each case needs its own world, because recorded modes and output pile up in a FakeWorld
        // and would carry over from the case before.
        resetFakeCl();
        FakeWorld w;
        w.cudaDevices = 1;
        if (c.error)
            w.pooledErrors[20] = "cuMemAlloc failed (7 MB)";
        else
            w.pooledBias[20] = 0.25f;
        EXPECT_EQ(w.run(), 1) << c.what;
        EXPECT_EQ(w.pooledModes, c.modes) << c.what;
        EXPECT_EQ(w.count(c.line), 1) << c.what << "\n" << w.output;
        EXPECT_EQ(countPrefix(w.lines(), "PASS  CPU==CUDA device 0"), 1) << c.what;
    }
}

TEST_F(Driver, PooledCheckHasNoMeanBound)
{
    // A bias of 0.015 on every value breaks the mean bound of the other checks
    // but keeps p99.9 under 0.02.
    world.cudaDevices = 1;
    // The bias reaches one of the five filters, yet the line reports the worst p99.9 over all of
    // them, so 0.015 has to appear in it.
    world.pooledBias[5] = 0.015f;
    world.run();
    EXPECT_EQ(world.count("PASS  CPU==CUDA pooled host-memory path (5 filters)  - worst p99.9 0.015000"), 1);
}

TEST_F(Driver, HostMemoryPathFailingAtOnceLeavesItsChecksOut)
{
    world.openclPresent = true;
    world.hostPresent = true;
    // Filter 0 is the first host-memory render. An error there is taken to mean that the path is
    // absent, so the reason is printed, nothing fails and the status stays 0. The same error at a
    // later filter is a failure, as the next test shows.
    world.hostErrors[0] = "no OpenCL GPU device";
    EXPECT_EQ(world.run(), 0);
    const std::vector<std::string> lines = world.lines();
    EXPECT_GE(indexOf(lines, "Host-memory GPU path: not available (no OpenCL GPU device): Kelva renders on the CPU "
                             "in that case."),
              0);
    EXPECT_EQ(countPrefix(lines, "PASS  CPU==OpenCL host-memory"), 0);
    EXPECT_EQ(countPrefix(lines, "PASS  OpenCL host-memory path: padded"), 0);
    EXPECT_EQ(countPrefix(lines, "      OpenCL runtime:"), 0);
    EXPECT_EQ(countPrefix(lines, "      UHD Creative - Crystal (Standard), host memory"), 0);
    // One call shows that the driver tried no other filter, padded window or timed render after
    // the first error.
    EXPECT_EQ(world.hostCalls, 1);
}

TEST_F(Driver, HostMemoryPathFailingLaterFailsCheckSevenButStillRunsTheRest)
{
    world.hostPresent = true;
    world.hostErrors[12] = "kernel failed (-5)";
    EXPECT_EQ(world.run(), 1);
    const std::vector<std::string> lines = world.lines();
    const int host =
        indexOf(lines, "FAIL  CPU==OpenCL host-memory path, all filters (quality Standard)  - kernel failed (-5)");
    ASSERT_GE(host, 0);
    EXPECT_EQ(lines[std::size_t(host + 1)], kPaddedPass);
    EXPECT_EQ(countPrefix(lines, "      UHD Creative - Crystal (Standard), host memory"), 1);
    EXPECT_EQ(countPrefix(lines, "      OpenCL runtime:"), 1);
    // Filters 0 to 12 are 13 calls, then come one padded and two timed renders. Those three still
    // succeed because the fake's error is tied to filter 12.
    EXPECT_EQ(world.hostCalls, 13 + 1 + 2);
}

TEST_F(Driver, NonFiniteGpuValueFailsEvenWithinTheBounds)
{
    world.hostPresent = true;
    // The fake puts one infinity into the output. The 48 x 27 frame holds 5184 values, so a single
    // one is too small a share to move p99.9, which still prints as 0.000000. The failure has to
    // come from a separate check for finite values.
    world.hostNonFinite.insert(3);
    EXPECT_EQ(world.run(), 1);
    EXPECT_EQ(countPrefix(world.lines(), "FAIL  CPU==OpenCL host-memory path, all filters (quality Standard)  - worst "
                                         "p99.9 0.000000, Fake host device"),
              1);
}

TEST_F(Driver, HostRenderThatWritesOutsideItsWindowFailsThePaddedCheck)
{
    world.hostPresent = true;
    // The fake clears the whole destination before it shades. In the full-frame comparison the
    // shading covers all of it again, so that line still passes, and just the padded check can see
    // the damage.
    world.hostWritesOutsideWindow = true;
    EXPECT_EQ(world.run(), 1);
    EXPECT_EQ(world.count("FAIL  OpenCL host-memory path: padded stride + sub-window leaves the outside untouched"), 1);
    EXPECT_EQ(world.count(kHostPass), 1);
}

TEST_F(Driver, OpenCLQueueFailuresAndDisagreementsFailTheirFilterLines)
{
    world.openclPresent = true;
    fakeCl().devicesPerPlatform = {2};
    // Errors are set per filter and hit both devices, while the bias below is set per device and
    // filter. So filter 4 fails twice, but filter 9 fails on the second device alone.
    world.queueErrors[4] = "OpenCL build failed (-11): " + std::string(300, 'x');
    world.queueBias[{1, 9}] = 0.5f;
    EXPECT_EQ(world.run(), 1);
    const std::vector<std::string> lines = world.lines();
    const int second = indexOf(lines, "GPU: " + fakeDeviceName(1));
    ASSERT_GT(second, 0);

    // The failing render is the first identity; its text is cut to 255 characters.
    const std::string failed = "FAIL  CPU==OpenCL " + name(4) + " (quality 0-2, identities)  - " +
                               ("OpenCL build failed (-11): " + std::string(300, 'x')).substr(0, 255);
    EXPECT_EQ(world.count(failed), 2);
    EXPECT_EQ(indexOf(lines, "FAIL  CPU==OpenCL " + name(9) + " (quality 0-2, identities)  - worst p99.9 5.00e-01"),
              second + 1 + 9);
    // The second device's heading comes 53 lines after the first one's, so second - 53 is the
    // first heading and filter 9 stands 1 + 9 lines below it.
    EXPECT_EQ(indexOf(lines, queueLine(9)), second - 53 + 10);
    // Failed filters do not suppress the timing here: each queue still gets its line, unlike a
    // CUDA device that disagrees.
    EXPECT_EQ(countPrefix(lines, "      UHD Creative - Crystal (Standard): "), 2);
}

TEST_F(Driver, OpenCLIdentityThatIsNotExactFailsEvenWhenQualitiesPass)
{
    world.openclPresent = true;
    // A queue render that turns identities into near-identities: the bias reaches the
    // identity renders through a wrapper that nudges one value.
    kelva_selftest::Environment env = world.environment();
    auto inner = env.backends.renderOpenCL;
    env.backends.renderOpenCL = [inner](void* q, const VgxParams& p, const void* src, void* dst, bool wait,
                                        double* ms, std::string* e) {
        const bool ok = inner(q, p, src, dst, wait, ms, e);
        // Changes one value by a millionth, and just when filter 11 renders with Mix 0. That is
        // far inside the tolerances of the quality comparison, whose p99.9 still prints as zero,
        // so the line can fail only through the exact identity check.
        if (ok && p.mode == 11 && p.mix == 0.0f)
            reinterpret_cast<float*>(static_cast<FakeBuffer*>(dst)->bytes.data())[100] += 1e-6f;
        return ok;
    };
    const char* args[] = {"kelva_selftest", "--no-pause"};
    // The changed environment goes straight to runSelftest. world.run() would build a new one and
    // lose the wrapper.
    EXPECT_EQ(kelva_selftest::runSelftest(env, 2, args), 1);
    EXPECT_EQ(world.count("FAIL  CPU==OpenCL " + name(11) + " (quality 0-2, identities)  - worst p99.9 0.00e+00"), 1);
}

TEST_F(Driver, OpenCLRuntimeOrDevicesMissing)
{
    struct Case {
        const char* what;
        void (*arrange)(FakeCl&);
        std::string line;
    };
    // The first case finds no usable runtime and the others find a runtime without a usable
    // device. The report words these differently, but both leave a CPU-only run that exits with
    // zero.
    const Case cases[] = {
        {"required entry point missing", [](FakeCl& f) { f.missing = {"clEnqueueReadBuffer"}; },
         "OpenCL runtime not found: Kelva will render on the CPU."},
        {"platform query fails", [](FakeCl& f) { f.platformResult = CL_OUT_OF_HOST_MEMORY; },
         "No OpenCL GPU device found: Kelva will render on the CPU."},
        {"no platform", [](FakeCl& f) { f.devicesPerPlatform.clear(); },
         "No OpenCL GPU device found: Kelva will render on the CPU."},
        {"no device takes a context", [](FakeCl& f) { f.contextFails = {0}; },
         "No OpenCL GPU device found: Kelva will render on the CPU."},
    };
    for (const Case& c : cases) {
        FakeWorld w;
        w.openclPresent = true;
        // The global runtime is reset for each case before it is arranged, since SetUp runs once
        // for the whole table.
        c.arrange(resetFakeCl());
        EXPECT_EQ(w.run(), 0) << c.what;
        EXPECT_EQ(w.count(c.line), 1) << c.what;
        EXPECT_EQ(w.lines().back(), "2 passed, 0 failed (CPU only)") << c.what;
    }
}

TEST_F(Driver, OptionalEntryPointsMayBeMissing)
{
    world.openclPresent = true;
    // Nothing is lost without these three: the last filter's line still appears, so the devices
    // were found and compared in full.
    fakeCl().missing = {"clGetPlatformInfo", "clReleaseCommandQueue", "clReleaseContext"};
    EXPECT_EQ(world.run(), 0);
    EXPECT_EQ(world.count(queueLine(49)), 1);
}

TEST_F(Driver, PromptUnlessNoPauseIsAmongTheArguments)
{
    struct Case {
        std::vector<const char*> args;
        int waits;
    };
    // The option counts at any place after the program name but has to match in full: a longer
    // word or one without the dashes still prompts.
    const Case cases[] = {
        {{"kelva_selftest"}, 1},
        {{"kelva_selftest", "--verbose", "--no-pause"}, 0},
        {{"kelva_selftest", "--no-pause", "x"}, 0},
        {{"kelva_selftest", "--no-pausex"}, 1},
        {{"kelva_selftest", "no-pause"}, 1},
    };
    for (const Case& c : cases) {
        FakeWorld w;
        w.run(c.args);
        EXPECT_EQ(w.waits, c.waits) << c.args.back();
        // The prompt is 21 characters long and ends the output without a newline. The size is
        // tested first because the unsigned subtraction would wrap on shorter output.
        const bool prompted = w.output.size() >= 21 && w.output.compare(w.output.size() - 21, 21, "Press Enter to close.") == 0;
        EXPECT_EQ(prompted, c.waits == 1) << c.args.back();
    }
}

TEST_F(Driver, ProgramNameAloneIsNotAnOption)
{
    // The first argument is the program's own name, so even a program called --no-pause has not
    // been given the option.
    const char* args[] = {"--no-pause"};
    EXPECT_FALSE(kelva_selftest::noPauseRequested(1, args));
}

TEST_F(Driver, CpuIdentityFailureStopsAtTheFirstFailingFilter)
{
    kelva_selftest::Environment env = world.environment();
    int renders = 0;
    auto inner = env.cpu;
    env.cpu = [&](const vgx::Settings& s, const std::vector<float>& src, int w, int h, double t) {
        ++renders;
        std::vector<float> out = inner(s, src, w, h, t);
        // Spoils one value for filter 2 when the glass sits at posX 6, which leaves that filter's
        // other identity render untouched.
        if (s.filter == 2 && s.posX == 6)
            out[0] += 1.0f;
        return out;
    };
    const char* args[] = {"kelva_selftest", "--no-pause"};
    EXPECT_EQ(kelva_selftest::runSelftest(env, 2, args), 1);
    EXPECT_EQ(world.count("FAIL  CPU identity (Mix 0, glass off-frame) for all filters"), 1);
    // The total of 9 shows that filters 3 to 49 were skipped after the failure, while the later
    // checks still ran.
    EXPECT_EQ(renders, 3 * 2 + 2 + 1); // filters 0 to 2, the deterministic pair, the UHD timing
}

TEST_F(Driver, CpuThatDiffersBetweenTwoRendersFailsDeterminism)
{
    kelva_selftest::Environment env = world.environment();
    int calls = 0;
    auto inner = env.cpu;
    env.cpu = [&](const vgx::Settings& s, const std::vector<float>& src, int w, int h, double t) {
        std::vector<float> out = inner(s, src, w, h, t);
        // The counter moves only for renders that match both filter and time, because && stops
        // before it otherwise. The first matching render stays as it is and the second gets one
        // value with its sign flipped, so the pair differs.
        if (s.filter == 26 && t == 2.0 && calls++ == 1)
            out[5] = -out[5];
        return out;
    };
    const char* args[] = {"kelva_selftest", "--no-pause"};
    EXPECT_EQ(kelva_selftest::runSelftest(env, 2, args), 1);
    EXPECT_EQ(world.count("FAIL  CPU deterministic render"), 1);
}

TEST_F(Driver, AnErrorInsideTheRunIsReportedAndFailsTheRun)
{
    kelva_selftest::Environment env = world.environment();
    // Throws on the first CPU render, before any check has finished, which is why the summary
    // still counts 0 passed and 0 failed. The exit status is 1 all the same, so it cannot rest on
    // the failure count alone.
    env.cpu = [](const vgx::Settings&, const std::vector<float>&, int, int, double) -> std::vector<float> {
        throw std::invalid_argument("renderCPU: the filter needs its highlight pyramid");
    };
    const char* args[] = {"kelva_selftest"};
    EXPECT_EQ(kelva_selftest::runSelftest(env, 1, args), 1);
    EXPECT_EQ(world.count("Self-test stopped by an error: renderCPU: the filter needs its highlight pyramid"), 1);
    EXPECT_EQ(world.count("0 passed, 0 failed (CPU only)"), 1);
    // The error path still reaches the prompt, as --no-pause was not given.
    EXPECT_EQ(world.waits, 1);
}

} // namespace

// What the GPU paths are compared in is part of what the self-test proves: a
// change of either look must show here. The host-memory comparison renders
// every filter in the comparison look, the pooled check five filters in the
// default look, both on the whole test frame at time 0.
TEST_F(Driver, ComparisonAndPooledLooksArePinned)
{
    world.hostPresent = true;
    world.cudaDevices = 1;
    EXPECT_EQ(world.run(), 0);
    const vgx::FrameGeom frame = kelva_selftest::wholeFrame(FakeWorld::kTestWidth, FakeWorld::kTestHeight);
    // Compares the blocks byte by byte, so a member added to VgxParams later is covered without a
    // change here. Any padding bytes count too, so both blocks must be filled in the same way.
    const auto same = [](const VgxParams& a, const VgxParams& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int f = 0; f < 50; ++f) {
        // The look is spelled out here and not taken from the driver. Sharing the driver's own
        // values would let a change there pass unseen.
        vgx::Settings look;
        look.filter = f;
        look.chroma = 40;
        look.reflection = 20;
        look.diffusion = 10;
        look.bloom = 20;
        // The lookup with [] below would insert an empty block for a filter that was never
        // rendered, so its presence is asserted first.
        ASSERT_TRUE(world.hostParams.count(f)) << f;
        EXPECT_TRUE(same(world.hostParams[f], vgx::buildParams(look, frame, 0.0))) << "comparison look, filter " << f;
    }
    for (int f : {0, 5, 20, 35, 49}) {
        vgx::Settings plain;
        // Apart from the filter number, the settings keep their defaults.
        plain.filter = f;
        ASSERT_TRUE(world.pooledParams.count(f)) << f;
        EXPECT_TRUE(same(world.pooledParams[f], vgx::buildParams(plain, frame, 0.0))) << "default look, filter " << f;
    }
}
