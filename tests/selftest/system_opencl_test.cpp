// The self-test's building blocks on the real OpenCL backend and PoCL: its own
// queues, the padded sub-window render and the timing record that carries the
// kernel build time across renders.

#include "cpu_render.h"
#include "driver.h"
#include "images.h"
#include "opencl_queue.h"
#include "system_environment.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace kelva_selftest;

namespace {

bool insideWindow(const VgxParams& p, std::size_t index, int rowFloats)
{
    const int y = int(index / std::size_t(rowFloats));
    const int x = int(index % std::size_t(rowFloats)) / 4; // padding lies at x >= 480
    return y >= p.winY1 && y < p.winY1 + p.winH && x >= p.winX1 && x < p.winX1 + p.winW;
}

// Stricter than the self-test's own check: outside the window, the padding
// included, every value must still be the -7 it was, exactly.
void expectOutsideUntouched(const PaddedCase& c, const std::vector<float>& image, const char* path)
{
    int changed = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        if (!insideWindow(c.params, i, PaddedCase::kRowFloats) && !(image[i] == -7.0f))
            ++changed;
    EXPECT_EQ(changed, 0) << path;
}

TEST(SelftestOnOpenCL, PaddedSubWindowLeavesEveryValueOutsideItExactlyAsItWas)
{
    const Environment env = systemEnvironment();
    const PaddedCase c = makePaddedCase(testImage(kTestWidth, kTestHeight));
    ASSERT_EQ(c.params.winW, 160);
    ASSERT_EQ(c.params.winH, 90);

    std::vector<float> cpuImage = c.destination;
    env.cpuWindow(c.params, c.source.data(), cpuImage.data());
    expectOutsideUntouched(c, cpuImage, "CPU");

    std::vector<float> gpuImage = c.destination;
    std::string error;
    ASSERT_TRUE(env.backends.renderOpenCLHost(c.params, c.source.data(), c.source.size() * sizeof(float),
                                              gpuImage.data(), gpuImage.size() * sizeof(float), false, nullptr,
                                              &error))
        << error;
    expectOutsideUntouched(c, gpuImage, "OpenCL host memory");
    EXPECT_TRUE(passesRule(compareImages(cpuImage, gpuImage)));
    // The window itself was rendered, not left at -7.
    EXPECT_NE(gpuImage[std::size_t(100) * PaddedCase::kRowFloats + 200 * 4], -7.0f);
}

TEST(SelftestOnOpenCL, TimingRecordKeepsTheBuildTimeOfTheRenderThatBuilt)
{
    const Environment env = systemEnvironment();
    const std::vector<float> image = testImage(64, 36);
    vgx::Settings s;
    s.filter = 20;
    const VgxParams p = vgx::buildParams(s, wholeFrame(64, 36), 0.0);
    std::vector<float> out(image.size());
    HostTimes timing;
    timing.buildMs = -1;
    std::string error;
    ASSERT_TRUE(env.backends.renderOpenCLHost(p, image.data(), image.size() * 4, out.data(), out.size() * 4, true,
                                              &timing, &error))
        << error;
    EXPECT_GE(timing.buildMs, 0.0); // this call built (or loaded) the kernels
    EXPECT_FALSE(timing.device.empty());
    timing.buildMs = 777;
    ASSERT_TRUE(env.backends.renderOpenCLHost(p, image.data(), image.size() * 4, out.data(), out.size() * 4, true,
                                              &timing, &error))
        << error;
    EXPECT_EQ(timing.buildMs, 777); // nothing built: the record keeps what it held
    EXPECT_GE(timing.kernelMs, 0.0);
}

TEST(SelftestOnOpenCL, OwnQueueRendersMatchTheCpuAndKeepIdentitiesExact)
{
    const Environment env = systemEnvironment();
    ClEntryPoints cl;
    ASSERT_TRUE(lookUpClEntryPoints(env.backends.openclProc, cl));
    const std::vector<ClDevice> devices = setUpClDevices(cl, env.openclDeviceType);
    ASSERT_FALSE(devices.empty());

    const int w = 96;
    const int h = 54;
    const std::vector<float> image = testImage(w, h);
    std::vector<float> out;
    std::string error;
    for (int filter : {0, 20, 31}) {
        vgx::Settings off;
        off.filter = filter;
        off.mix = 0;
        ASSERT_TRUE(renderOnQueue(cl, env.backends, devices[0], off, image, w, h, out, error)) << error;
        EXPECT_TRUE(sameValues(out, image)) << filter;

        const vgx::Settings look = comparisonLook(filter);
        double ms = -1;
        ASSERT_TRUE(renderOnQueue(cl, env.backends, devices[0], look, image, w, h, out, error, &ms)) << error;
        EXPECT_GE(ms, 0.0);
        const DiffStats d = compareImages(env.cpu(look, image, w, h, 0.0), out);
        EXPECT_TRUE(passesRule(d)) << filter << " mean " << d.mean << " p99.9 " << d.p999;
    }
}

} // namespace
