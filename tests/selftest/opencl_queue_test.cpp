// The self-test's own OpenCL devices and queue renders, on the fake runtime.

#include "opencl_queue.h"

#include "fake_environment.h"
#include "fake_opencl.h"
#include "fake_render.h"
#include "images.h"

#include <gtest/gtest.h>

using namespace kelva_selftest;
using namespace kelva_selftest_test;

namespace {

// Gives each test a freshly reset fake and a filled table of entry points; a failed look-up is
// fatal, so the body does not run with a half-filled cl.
class ClSetUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetFakeCl();
        ASSERT_TRUE(lookUpClEntryPoints(fakeClProc, cl));
    }
    ClEntryPoints cl;
};

TEST(ClLookUp, RequiredAndOptionalEntryPoints)
{
    const char* required[] = {"clGetPlatformIDs", "clGetDeviceIDs", "clGetDeviceInfo", "clCreateContext",
                              "clCreateCommandQueue", "clCreateBuffer", "clEnqueueReadBuffer", "clReleaseMemObject"};
    const char* optional[] = {"clGetPlatformInfo", "clReleaseCommandQueue", "clReleaseContext"};
    for (const char* name : required) {
        // One name is missing at a time, so each failure is due to that entry point alone.
        resetFakeCl().missing = {name};
        ClEntryPoints e;
        EXPECT_FALSE(lookUpClEntryPoints(fakeClProc, e)) << name;
    }
    for (const char* name : optional) {
        resetFakeCl().missing = {name};
        ClEntryPoints e;
        EXPECT_TRUE(lookUpClEntryPoints(fakeClProc, e)) << name;
    }
    ClEntryPoints e;
    EXPECT_FALSE(lookUpClEntryPoints([](const char*) -> void* { return nullptr; }, e));
    EXPECT_FALSE(lookUpClEntryPoints(nullptr, e));
}

TEST_F(ClSetUp, EveryDeviceOfEveryPlatformWithItsNameAndVersion)
{
    // Device numbers run over all platforms: 0 and 1 belong to the first, 2 to the third. The
    // empty one in between must not end the scan.
    fakeCl().devicesPerPlatform = {2, 0, 1};
    const std::vector<ClDevice> devices = setUpClDevices(cl, CL_DEVICE_TYPE_ALL);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, fakeDeviceName(0));
    EXPECT_EQ(devices[1].name, fakeDeviceName(1));
    EXPECT_EQ(devices[2].name, fakeDeviceName(2));
    EXPECT_EQ(fakeQueueDevice(devices[2].queue), 2);
    EXPECT_EQ(fakeCl().askedType, cl_device_type(CL_DEVICE_TYPE_ALL));
    // Each context names its own platform.
    EXPECT_EQ(fakeCl().askedPlatform, cl_context_properties(0x1000 + 2));
}

TEST_F(ClSetUp, DevicesWithoutAContextOrQueueAreSkipped)
{
    fakeCl().devicesPerPlatform = {4};
    fakeCl().contextFails = {1};
    fakeCl().queueFails = {2};
    const std::vector<ClDevice> devices = setUpClDevices(cl, CL_DEVICE_TYPE_GPU);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(fakeQueueDevice(devices[0].queue), 0);
    EXPECT_EQ(fakeQueueDevice(devices[1].queue), 3);
    EXPECT_EQ(fakeCl().releasedContexts, 1); // the context of the device without a queue
}

TEST_F(ClSetUp, AtMostEightPlatformsOfEightDevices)
{
    fakeCl().devicesPerPlatform = std::vector<int>(10, 12);
    // Of 120 devices 8 x 8 remain. A limit on platforms alone would leave 96, one on devices alone
    // 80.
    EXPECT_EQ(setUpClDevices(cl, CL_DEVICE_TYPE_GPU).size(), 64u);
}

TEST_F(ClSetUp, FailedOrEmptyPlatformQueryGivesNoDevice)
{
    fakeCl().platformResult = CL_OUT_OF_HOST_MEMORY;
    EXPECT_TRUE(setUpClDevices(cl, CL_DEVICE_TYPE_GPU).empty());
    // The reset also puts platformResult back to CL_SUCCESS, so this half tests a successful query
    // that finds nothing.
    resetFakeCl().devicesPerPlatform.clear();
    EXPECT_TRUE(setUpClDevices(cl, CL_DEVICE_TYPE_GPU).empty());
}

TEST_F(ClSetUp, DeviceNameWithoutTerminatorIsCutTo255Bytes)
{
    fakeCl().unterminatedNames = true;
    const std::vector<ClDevice> devices = setUpClDevices(cl, CL_DEVICE_TYPE_GPU);
    ASSERT_EQ(devices.size(), 1u);
    // The version still follows whole, so the cut applies to the name and not to the joined text.
    EXPECT_EQ(devices[0].name, std::string(255, 'N') + " (OpenCL 1.2 fake)");
}

class QueueRender : public ClSetUp {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it resets the fake and fills cl, which
        // setUpClDevices then calls through.
        ClSetUp::SetUp();
        devices = setUpClDevices(cl, CL_DEVICE_TYPE_GPU);
        ASSERT_EQ(devices.size(), 1u);
        backends = world.environment().backends;
        source = testImage(32, 18);
        settings.filter = 3;
    }
    // Errors put into world after the table was taken still reach its renders, so the table
    // depends on this object. Declared first, it is destroyed after the other members here.
    FakeWorld world;
    BackendTable backends;
    std::vector<ClDevice> devices;
    std::vector<float> source;
    vgx::Settings settings;
};

TEST_F(QueueRender, RendersTheWholeFrameAndReleasesItsBuffers)
{
    std::vector<float> out;
    std::string error;
    double ms = 0;
    ASSERT_TRUE(renderOnQueue(cl, backends, devices[0], settings, source, 32, 18, out, error, &ms));
    EXPECT_TRUE(sameValues(out, fakeCpu(settings, source, 32, 18, 0.0)));
    EXPECT_EQ(ms, 12.5);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(fakeCl().liveBuffers, 0);
    EXPECT_EQ(fakeCl().buffersMade, 2);
}

TEST_F(QueueRender, FailuresLeaveAZeroImageAReasonAndNoBuffers)
{
    struct Case {
        const char* what;
        void (*arrange)(FakeCl&, FakeWorld&);
        std::string error;
    };
    // With buffersBeforeFailure at 1 the source buffer exists when the destination fails, so that
    // case shows the first one is released.
    const Case cases[] = {
        {"source buffer", [](FakeCl& f, FakeWorld&) { f.buffersBeforeFailure = 0; }, "clCreateBuffer failed"},
        {"destination buffer", [](FakeCl& f, FakeWorld&) { f.buffersBeforeFailure = 1; }, "clCreateBuffer failed"},
        {"render", [](FakeCl&, FakeWorld& w) { w.queueErrors[3] = "clFinish failed (-36)"; }, "clFinish failed (-36)"},
        {"read back", [](FakeCl& f, FakeWorld&) { f.readFails = true; }, "clEnqueueReadBuffer failed (-5)"},
    };
    for (const Case& c : cases) {
        // All cases share one fake and one world, so the previous switches are cleared here; a
        // leftover buffer limit would stop the render case with the wrong error.
        fakeCl().buffersBeforeFailure = -1;
        fakeCl().readFails = false;
        world.queueErrors.clear();
        c.arrange(fakeCl(), world);
        // Three floats of 5 have the wrong size and content, so the 32 x 18 x 4 = 2304 zeros
        // expected below must have been written by the failing call.
        std::vector<float> out(3, 5.0f);
        std::string error;
        EXPECT_FALSE(renderOnQueue(cl, backends, devices[0], settings, source, 32, 18, out, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(sameValues(out, std::vector<float>(source.size(), 0.0f))) << c.what;
        EXPECT_EQ(fakeCl().liveBuffers, 0) << c.what;
    }
}

} // namespace
