// Launches and the three render paths, run through the test driver, which executes
// the kernels with the engine's CPU code so every picture is held against the CPU
// reference renderer.
#include <algorithm>
#include <thread>

#include "cuda_render.h"
#include "cuda_test_support.h"
#include "frame_limits.h"
#include "test_image.h"

namespace {

using cudatest::CudaBackendTest;
using cudatest::frameParams;
using cudatest::referencePyramid;
using cudatest::referenceRender;
using cudatest::sameImage;

// An arbitrary non-null handle. The tests compare it with the stream recorded for each launch, to
// show that the caller's stream is the one used.
const CUstream kHostStream = reinterpret_cast<CUstream>(0x5150);

// Image sizes are passed to the render calls and the driver in bytes, while the vectors count
// floats.
size_t bytesOf(const std::vector<float>& v)
{
    return v.size() * sizeof(float);
}

// Fills a destination with known values from -0.2 to 0.76, so pixels a render should leave alone
// can be told from pixels it wrote. The period of 97 does not divide the row lengths used here, so
// neighbouring rows differ: with 160 floats a row, the next row starts 63 steps further on.
std::vector<float> pattern(size_t floats)
{
    std::vector<float> v(floats);
    for (size_t i = 0; i < floats; ++i) v[i] = float(i % 97) * 0.01f - 0.2f;
    return v;
}

class CudaRenderTest : public CudaBackendTest {
protected:
    void SetUp() override { useDriver(KELVA_FAKE_CUDA); }

    // Counts recorded driver calls by exact name. Calls a test makes itself through table() are
    // counted too, so expected numbers must include them.
    long count(const std::string& call) const
    {
        return std::count(fake.state->calls.begin(), fake.state->calls.end(), call);
    }

    CUcontext currentContext() const
    {
        CUcontext c = nullptr;
        table().cuCtxGetCurrent(&c);
        return c;
    }

    // Allocates in the thread's current context and copies the data over. The caller owns the
    // result and has to free it with cuMemFree_v2.
    CUdeviceptr deviceCopy(const std::vector<float>& host)
    {
        CUdeviceptr p = 0;
        EXPECT_EQ(table().cuMemAlloc_v2(&p, bytesOf(host)), CUDA_SUCCESS);
        EXPECT_EQ(table().cuMemcpyHtoD_v2(p, host.data(), bytesOf(host)), CUDA_SUCCESS);
        return p;
    }

    std::vector<float> hostCopy(CUdeviceptr p, size_t floats)
    {
        std::vector<float> host(floats);
        EXPECT_EQ(table().cuMemcpyDtoH_v2(host.data(), p, floats * sizeof(float)), CUDA_SUCCESS);
        return host;
    }

    // Renders P through the host's stream in a host context; returns the destination.
    std::vector<float> renderOnHostStream(const VgxParams& P, const std::vector<float>& src,
                                          const std::vector<float>& dst, std::string* error = nullptr)
    {
        // Host context 0 stays current after the helper returns, and all buffers below belong to
        // it.
        table().cuCtxSetCurrent(fake.hostContext(0));
        const CUdeviceptr dsrc = deviceCopy(src);
        const CUdeviceptr ddst = deviceCopy(dst);
        const bool ok = vgx::renderCUDA(kHostStream, P, reinterpret_cast<const void*>(dsrc),
                                        reinterpret_cast<void*>(ddst), error);
        // A failed render is accepted only when the caller passed an error string and can check
        // it. Without one, the failure is reported here.
        EXPECT_TRUE(ok || error);
        std::vector<float> out = hostCopy(ddst, dst.size());
        // These two releases come after the render's own calls, so they add two to any count of
        // cuMemFree_v2.
        table().cuMemFree_v2(dsrc);
        table().cuMemFree_v2(ddst);
        return out;
    }

    void TearDown() override
    {
        // Runs after every test of this class, so a wrong free or copy fails even a test that does
        // not look for one.
        EXPECT_EQ(fake.state->badCalls, 0) << "the backend freed or copied memory it did not own";
        CudaBackendTest::TearDown();
    }
};

TEST_F(CudaRenderTest, GridsCoverTheWindowAndEveryPyramidLevel)
{
    // With execution off, the made-up addresses 0x1000 and 0x2000 are recorded but no kernel reads
    // them.
    fake.state->execute = false; // only the launch geometry matters here
    const VgxParams P = frameParams(1920, 1080, 47);
    // Pins the geometry that the numbers below are worked out from: eight levels, the second being
    // 480 by 270.
    ASSERT_EQ(P.hiLevels, 8);
    ASSERT_EQ(P.hiW[1], 480);
    ASSERT_EQ(P.hiH[1], 270);
    table().cuCtxSetCurrent(fake.hostContext(0));
    std::string error;
    ASSERT_TRUE(vgx::renderCUDA(kHostStream, P, reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000),
                                &error))
        << error;

    const auto& launches = fake.state->launches;
    // Eight highlight launches, one per level, and then the render.
    ASSERT_EQ(launches.size(), 9u);
    // The levels must be launched in ascending order, each with its own index as the last
    // argument.
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(launches[k].function, "kelva_highlights_cuda");
        // Blocks are 16 by 8 pixels and the grid is rounded up, so a partly filled block at the
        // edge is still launched.
        EXPECT_EQ(launches[k].grid[0], unsigned((P.hiW[k] + 15) / 16));
        EXPECT_EQ(launches[k].grid[1], unsigned((P.hiH[k] + 7) / 8));
        EXPECT_EQ(launches[k].lastArgument, unsigned(k));
    }
    EXPECT_EQ(launches[1].grid[0], 30u);
    // 270 rows need (270 + 7) / 8 = 34 blocks. Plain division would give 33, which cover 264 rows
    // and miss the last six.
    EXPECT_EQ(launches[1].grid[1], 34u);
    EXPECT_EQ(launches[8].function, "kelva_render_cuda");
    // The render grid follows the window: 1920 / 16 = 120 and 1080 / 8 = 135, with nothing left
    // over.
    EXPECT_EQ(launches[8].grid[0], 120u);
    EXPECT_EQ(launches[8].grid[1], 135u);
    for (const auto& l : launches) {
        EXPECT_EQ(l.grid[2], 1u);
        EXPECT_EQ(l.block[0], 16u);
        EXPECT_EQ(l.block[1], 8u);
        EXPECT_EQ(l.block[2], 1u);
        EXPECT_EQ(l.sharedBytes, 0u);
        EXPECT_FALSE(l.extra);
        // Every launch goes to the caller's stream, which is what keeps the levels and the render
        // in order without a wait.
        EXPECT_EQ(l.stream, kHostStream);
        EXPECT_EQ(l.context, fake.hostContext(0));
    }
    // The pyramid comes and goes in stream order: nothing waits for the device.
    EXPECT_EQ(count("cuMemAllocAsync"), 1);
    EXPECT_EQ(count("cuMemFreeAsync"), 1);
    EXPECT_EQ(count("cuStreamSynchronize"), 0);
    EXPECT_TRUE(fake.state->live.empty());
}

TEST_F(CudaRenderTest, ModesAbove28TakeTheExtendedPath)
{
    fake.state->execute = false;
    table().cuCtxSetCurrent(fake.hostContext(0));
    struct Case {
        int mode;
        unsigned int ext;
        size_t launches;
    };
    // Mode 28 is the last with ext 0 and 29 the first with ext 1. The launch count is separate
    // from that: mode 38 is extended but builds no pyramid, so it has one launch, while 29 and 49
    // have eight levels and the render.
    for (const Case& c : {Case{0, 0, 1}, Case{28, 0, 1}, Case{29, 1, 9}, Case{38, 1, 1}, Case{49, 1, 9}}) {
        SCOPED_TRACE(c.mode);
        // The record grows across renders, so it is emptied to make the size below that of one
        // mode.
        fake.state->launches.clear();
        ASSERT_TRUE(vgx::renderCUDA(kHostStream, frameParams(1920, 1080, c.mode), reinterpret_cast<void*>(0x1000),
                                    reinterpret_cast<void*>(0x2000), nullptr));
        ASSERT_EQ(fake.state->launches.size(), c.launches);
        EXPECT_EQ(fake.state->launches.back().lastArgument, c.ext);
    }
}

TEST_F(CudaRenderTest, HostStreamRenderMatchesTheCpuReference)
{
    const int w = 40;
    const int h = 30;
    const std::vector<float> src = vgx::syntheticImage(w, h);
    // Covers both sides of the step after mode 28, and modes with and without a pyramid.
    for (int mode : {0, 20, 28, 29, 47}) {
        SCOPED_TRACE(mode);
        const VgxParams P = frameParams(w, h, mode);
        const std::vector<float> dst = pattern(src.size());
        std::string error;
        const std::vector<float> out = renderOnHostStream(P, src, dst, &error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_TRUE(sameImage(referenceRender(P, src, dst), out));
        // The pyramid is compared on its own as well, so a wrong level is found even if the final
        // picture hides it.
        if (P.hiLevels > 0) { EXPECT_TRUE(sameImage(referencePyramid(P, src), fake.state->lastPyramid)); }
    }
    // Five frames in one context share a single module load.
    EXPECT_EQ(fake.state->moduleLoads[fake.hostContext(0)], 1);
}

// Modes up to 28 run with ext 0 on CUDA and with ext 1 on the CPU: the same picture.
TEST_F(CudaRenderTest, EveryModeMatchesTheCpuReference)
{
    // 20 by 14 is no multiple of the 16 by 8 block, so each mode also runs with partly filled
    // blocks at the right and bottom edges.
    const std::vector<float> src = vgx::syntheticImage(20, 14);
    for (int mode = 0; mode < VGX_MODE_COUNT; ++mode) {
        SCOPED_TRACE(mode);
        const VgxParams P = frameParams(20, 14, mode);
        std::vector<float> dst = pattern(src.size());
        // The reference is computed first, because the render below overwrites dst in place.
        const std::vector<float> expected = referenceRender(P, src, dst);
        std::string error;
        ASSERT_TRUE(vgx::renderCUDAHost(0, P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), nullptr, &error))
            << error;
        EXPECT_TRUE(sameImage(expected, dst));
    }
}

TEST_F(CudaRenderTest, HostStreamNeedsACurrentContextWithItsModule)
{
    std::string error;
    // A valid context is current here, so the null source is the only cause left for the refusal.
    table().cuCtxSetCurrent(fake.hostContext(0));
    EXPECT_FALSE(vgx::renderCUDA(kHostStream, frameParams(16, 16, 0), nullptr, reinterpret_cast<void*>(0x2000),
                                 &error));
    EXPECT_EQ(error, "missing CUDA buffers");

    // The reverse case: both buffers are given, but the thread has no context.
    table().cuCtxSetCurrent(nullptr);
    EXPECT_FALSE(vgx::renderCUDA(kHostStream, frameParams(16, 16, 0), reinterpret_cast<void*>(0x1000),
                                 reinterpret_cast<void*>(0x2000), &error));
    EXPECT_EQ(error, "no current CUDA context on the render thread");

    // The module failure belongs to this one context, and its stored text is passed on unchanged
    // as the render's error.
    fake.state->moduleFailures[fake.hostContext(2)] = {209, "no kernel image"};
    table().cuCtxSetCurrent(fake.hostContext(2));
    EXPECT_FALSE(vgx::renderCUDA(kHostStream, frameParams(16, 16, 0), reinterpret_cast<void*>(0x1000),
                                 reinterpret_cast<void*>(0x2000), &error));
    EXPECT_EQ(error, "cuModuleLoadDataEx failed (209): no kernel image");
    // None of the three refusals got as far as a launch.
    EXPECT_TRUE(fake.state->launches.empty());
}

// The driver refuses a zero-sized grid, so an empty window must not reach it.
TEST_F(CudaRenderTest, AnEmptyWindowRendersNothingOnEveryPath)
{
    const std::vector<float> src = vgx::syntheticImage(16, 16);
    // The first pass empties the window's width, the second its height; either one alone must be
    // enough. Mode 47 would otherwise build a pyramid, so that work has to be skipped too.
    for (int axis = 0; axis < 2; ++axis) {
        VgxParams P = frameParams(16, 16, 47);
        (axis == 0 ? P.winW : P.winH) = 0;
        std::vector<float> dst = pattern(src.size());
        const std::vector<float> before = dst;
        std::string error;
        // A start value no timing could give shows that the call writes 0 itself instead of
        // leaving the variable alone.
        double ms = -1.0;
        table().cuCtxSetCurrent(fake.hostContext(0));
        EXPECT_TRUE(vgx::renderCUDA(kHostStream, P, reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000),
                                    &error))
            << error;
        // An empty window counts as success: the call returns true and, as checked below, dst
        // keeps its contents.
        EXPECT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), false, nullptr,
                                              &error))
            << error;
        EXPECT_TRUE(vgx::renderCUDAHost(0, P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), &ms, &error))
            << error;
        EXPECT_EQ(ms, 0.0);
        EXPECT_EQ(dst, before);
    }
    EXPECT_TRUE(fake.state->launches.empty());
    // Neither the pyramid nor the host paths' image buffers were allocated.
    EXPECT_EQ(fake.state->allocations, 0);
}

TEST_F(CudaRenderTest, WithoutStreamOrderedAllocationThePyramidIsFreedAfterTheStreamEnds)
{
    // Replaces the driver chosen in SetUp with one that has no cuMemAllocAsync or cuMemFreeAsync.
    useDriver(KELVA_FAKE_CUDA_NO_ASYNC);
    const std::vector<float> src = vgx::syntheticImage(24, 20);
    const VgxParams P = frameParams(24, 20, 47);
    const std::vector<float> dst = pattern(src.size());
    const std::vector<float> out = renderOnHostStream(P, src, dst);
    EXPECT_TRUE(sameImage(referenceRender(P, src, dst), out));

    // Past the test's own copies: the pyramid's allocation, the launches, then the wait
    // before its release.
    const auto& calls = fake.state->calls;
    // Searching from the back finds the last launch, which is the render.
    const auto render = std::find(calls.rbegin(), calls.rend(), "cuLaunchKernel");
    ASSERT_NE(render, calls.rend());
    // base() of a reverse iterator points one element further on, so after[0] is the first call
    // made after the render launch.
    const auto after = render.base();
    // Both entries read below must exist before they are indexed.
    ASSERT_GE(calls.end() - after, 2);
    // The kernels may still be using the pyramid when the launch call returns, so a plain free
    // must come after the wait.
    EXPECT_EQ(after[0], "cuStreamSynchronize");
    EXPECT_EQ(after[1], "cuMemFree_v2");
    EXPECT_EQ(count("cuMemAlloc_v2"), 3); // the test's two buffers and the pyramid
}

// The stream-ordered allocator only where the device has memory pools; elsewhere the
// plain allocator, and the pyramid is freed after the stream has finished.
TEST_F(CudaRenderTest, StreamOrderedAllocationOnlyOnDevicesWithMemoryPools)
{
    // Expected outcome for one driver and one pool setting. Stream-ordered allocation needs all
    // three: the async functions, a way to find the context's device, and pools on that device.
    struct Case {
        const char* driver;
        int memoryPools;
        bool streamOrdered;
    };
    const std::vector<float> src = vgx::syntheticImage(24, 20);
    const VgxParams P = frameParams(24, 20, 47);
    // A driver that cannot name the context's device cannot say it has pools either.
    for (const Case& c : {Case{KELVA_FAKE_CUDA, 1, true}, Case{KELVA_FAKE_CUDA, 0, false},
                          Case{KELVA_FAKE_CUDA_NO_ASYNC, 1, false}, Case{KELVA_FAKE_CUDA_NO_CONTEXT_DEVICE, 1, false}}) {
        SCOPED_TRACE(std::string(c.driver) + " pools " + std::to_string(c.memoryPools));
        useDriver(c.driver);
        fake.state->devices[0].memoryPools = c.memoryPools; // behind the host's context and the pool's
        const std::vector<float> dst = pattern(src.size());
        const std::vector<float> out = renderOnHostStream(P, src, dst);
        EXPECT_TRUE(sameImage(referenceRender(P, src, dst), out));
        // The pooled render starts from the same destination as the host-stream one, so both are
        // held against the same reference.
        std::vector<float> pooled = dst;
        ASSERT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), pooled.data(), bytesOf(pooled), false,
                                              nullptr, nullptr));
        EXPECT_TRUE(sameImage(referenceRender(P, src, dst), pooled));
        // One pyramid on the host stream and one in the pooled render make two. In the other cases
        // each of them needs a wait of its own instead.
        EXPECT_EQ(count("cuMemAllocAsync"), c.streamOrdered ? 2 : 0);
        EXPECT_EQ(count("cuMemFreeAsync"), c.streamOrdered ? 2 : 0);
        EXPECT_EQ(count("cuStreamSynchronize"), c.streamOrdered ? 0 : 2);
    }
}

// A fault of the kernels shows in the wait for the stream: the frame fails with the
// driver's code instead of being reported as rendered.
TEST_F(CudaRenderTest, AFailedStreamWaitFailsTheFrame)
{
    // Without the async functions the render has to wait for the stream itself, which is where the
    // error can be seen.
    useDriver(KELVA_FAKE_CUDA_NO_ASYNC);
    fake.state->streamSyncResult = 700;
    const std::vector<float> src = vgx::syntheticImage(16, 16);
    std::string error;
    // The returned image is ignored, since a failed frame makes no promise about the device
    // buffer. Passing error lets the helper accept the failure.
    renderOnHostStream(frameParams(16, 16, 47), src, pattern(src.size()), &error);
    EXPECT_EQ(error, "cuStreamSynchronize failed (700)");
    EXPECT_EQ(count("cuMemFree_v2"), 3); // the pyramid too, after the test's two buffers

    // The pooled path builds its pyramid the same way and must stop at the same wait.
    std::vector<float> dst = pattern(src.size());
    const std::vector<float> before = dst;
    EXPECT_FALSE(vgx::renderCUDAHostPooled(frameParams(16, 16, 47), src.data(), bytesOf(src), dst.data(),
                                           bytesOf(dst), false, nullptr, &error));
    EXPECT_EQ(error, "cuStreamSynchronize failed (700)");
    // The frame failed before the read-back, so the host image is untouched.
    EXPECT_EQ(dst, before);
}

// Past 2^31 floats an image's int indices wrap: every CUDA path refuses the frame
// before a launch, whatever the buffers.
TEST_F(CudaRenderTest, FramesPastIntIndicesAreRefusedOnTheHostStream)
{
    fake.state->execute = false;
    table().cuCtxSetCurrent(fake.hostContext(0));
    VgxParams wide = frameParams(64, 64, 0);
    // 64 rows of 2^30 floats reach 2^36, far past what an int index can hold.
    wide.srcRow = 1 << 30;
    VgxParams tall = frameParams(64, 64, 0);
    // Here the rows are short, but the window starts at row 2^30. With 256 floats to a row the
    // index passes 2^31 as well.
    tall.winY1 = 1 << 30;
    tall.winH = 8;
    for (const VgxParams& P : {wide, tall}) {
        std::string error;
        // This path is given bare pointers with no sizes, so the geometry is all it can judge by.
        EXPECT_FALSE(vgx::renderCUDA(kHostStream, P, reinterpret_cast<void*>(0x1000),
                                     reinterpret_cast<void*>(0x2000), &error));
        EXPECT_EQ(error, vgx::kFrameTooLargeText);
    }
    EXPECT_TRUE(fake.state->launches.empty());
}

TEST_F(CudaRenderTest, LaunchFailuresNameTheStepAndReleaseThePyramid)
{
    fake.state->execute = false;
    const VgxParams P = frameParams(1920, 1080, 47);
    // A pyramid pixel is four floats, 16 bytes.
    const size_t pyramidBytes = size_t(P.hiTotal) * 16;
    // Pins the figure in the expected allocation text, which shows whole megabytes with the rest
    // cut off.
    ASSERT_EQ(pyramidBytes / 1048576, 10u);
    // failLaunchAt is the zero-based index of the launch that fails, -1 for none. failAllocFrom is
    // the smallest request that is refused, with SIZE_MAX for no limit.
    struct Case {
        int failLaunchAt;
        size_t failAllocFrom;
        const char* error;
    };
    // Launches 0 and 5 are pyramid levels and 8 is the render, so the text must change with the
    // step. The last case refuses the pyramid's own allocation.
    for (const Case& c : {Case{0, SIZE_MAX, "highlight kernel launch failed (719)"},
                          Case{5, SIZE_MAX, "highlight kernel launch failed (719)"},
                          Case{8, SIZE_MAX, "render kernel launch failed (719)"},
                          Case{-1, pyramidBytes, "cuMemAlloc(highlights 10 MB) failed (2)"}}) {
        SCOPED_TRACE(c.error);
        // The reset also clears the launch record, so launch indices start from zero in each case,
        // and execution has to be switched off again.
        fake.reset();
        fake.state->execute = false;
        fake.state->failLaunchAt = c.failLaunchAt;
        fake.state->failAllocFrom = c.failAllocFrom;
        table().cuCtxSetCurrent(fake.hostContext(0));
        std::string error;
        EXPECT_FALSE(vgx::renderCUDA(kHostStream, P, reinterpret_cast<void*>(0x1000),
                                     reinterpret_cast<void*>(0x2000), &error));
        EXPECT_EQ(error, c.error);
        // Whichever step failed, no pyramid memory may be left allocated.
        EXPECT_TRUE(fake.state->live.empty());
        // The failed launch is recorded as well, and nothing may follow it: failing at index 5
        // leaves six entries.
        if (c.failLaunchAt >= 0) { EXPECT_EQ(fake.state->launches.size(), size_t(c.failLaunchAt + 1)); }
    }
}

// The level arrays hold eight entries: a block that claims more is refused before any
// of them is read.
TEST_F(CudaRenderTest, ABlockWithTooManyPyramidLevelsIsRefused)
{
    // Starts from a valid block and changes only the level count, so nothing else can cause the
    // refusal.
    VgxParams P = frameParams(64, 64, 47);
    P.hiLevels = 9;
    table().cuCtxSetCurrent(fake.hostContext(0));
    std::string error;
    EXPECT_FALSE(vgx::renderCUDA(kHostStream, P, reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000),
                                 &error));
    EXPECT_EQ(error, "invalid highlight pyramid in the parameter block");
    EXPECT_TRUE(fake.state->launches.empty());
}

// ---- pooled host memory ------------------------------------------------------------

TEST_F(CudaRenderTest, PooledRenderWritesOnlyTheWindow)
{
    const int w = 40;
    const int h = 30;
    const std::vector<float> src = vgx::syntheticImage(w, h);
    for (int mode : {0, 29, 47}) {
        SCOPED_TRACE(mode);
        VgxParams P = frameParams(w, h, mode);
        // The window covers columns 5 to 29 and rows 4 to 20 of a 40 by 30 image. It touches no
        // edge, so pixels on all four sides have to survive.
        P.winX1 = 5;
        P.winY1 = 4;
        P.winW = 25;
        P.winH = 17;
        std::vector<float> dst = pattern(src.size());
        // The reference starts from the same pattern, so comparing whole images also checks the
        // pixels outside the window.
        const std::vector<float> expected = referenceRender(P, src, dst);
        vgx::HostTiming timing;
        // The render must leave the device text alone but replace the -1 in buildMs.
        timing.device = "set by the caller";
        timing.buildMs = -1.0;
        std::string error;
        ASSERT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), false, &timing,
                                              &error))
            << error;
        EXPECT_TRUE(sameImage(expected, dst));
        EXPECT_EQ(timing.device, "set by the caller");
        EXPECT_GE(timing.buildMs, 0.0); // the module's load time, on every call
        EXPECT_GE(timing.uploadMs, 0.0);
        EXPECT_GE(timing.kernelMs, 0.0);
        EXPECT_GE(timing.downloadMs, 0.0);
        // Pooled frames run in the device's primary context on its default stream, not in a
        // context of the caller.
        EXPECT_EQ(fake.state->launches.back().context, fake.primaryContext(0));
        EXPECT_EQ(fake.state->launches.back().stream, nullptr);
    }
    // Three frames share one retained context and one module load.
    EXPECT_EQ(fake.state->retains, 1);
    EXPECT_EQ(fake.state->moduleLoads[fake.primaryContext(0)], 1);
}

// When the window spans whole rows, each row that is read back has been fully rendered, so the old
// destination need not be on the device. Rows above and below the window stay as they are in host
// memory.
TEST_F(CudaRenderTest, AFullWidthWindowSkipsTheDestinationUpload)
{
    const std::vector<float> src = vgx::syntheticImage(32, 24);
    VgxParams P = frameParams(32, 24, 0);
    P.winY1 = 6;
    P.winH = 10;
    std::vector<float> dst = pattern(src.size());
    const std::vector<float> expected = referenceRender(P, src, dst);
    // The true argument states that the window is full width; the caller has to get this right.
    ASSERT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), true, nullptr,
                                          nullptr));
    // The single upload is the source image.
    EXPECT_EQ(count("cuMemcpyHtoD_v2"), 1);
    EXPECT_TRUE(sameImage(expected, dst));
    EXPECT_EQ(count("cuCtxSynchronize"), 0); // no timing record, no extra wait
}

TEST_F(CudaRenderTest, PooledRenderRestoresTheCallersContext)
{
    const std::vector<float> src = vgx::syntheticImage(16, 16);
    std::vector<float> dst(src.size());
    const VgxParams P = frameParams(16, 16, 0);

    // A caller may have a context of its own or none at all, and null has to be restored just like
    // a real one.
    for (CUcontext host : {fake.hostContext(1), CUcontext(nullptr)}) {
        table().cuCtxSetCurrent(host);
        ASSERT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), false, nullptr,
                                              nullptr));
        EXPECT_EQ(currentContext(), host);

        // Launch indices count from zero, so the number recorded so far is the index of the next
        // launch. Mode 0 makes only the render launch, which is therefore the one that fails.
        fake.state->failLaunchAt = int(fake.state->launches.size());
        std::string error;
        EXPECT_FALSE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), false,
                                               nullptr, &error));
        EXPECT_EQ(error, "render kernel launch failed (719)");
        // The context must be restored on the failure path too.
        EXPECT_EQ(currentContext(), host);
        // Switched off again so that the first render of the next pass can succeed.
        fake.state->failLaunchAt = -1;
    }
}

TEST_F(CudaRenderTest, PooledBuffersGrowToTheExactSizeAndAreReused)
{
    const std::vector<float> small = vgx::syntheticImage(16, 16);
    const std::vector<float> large = vgx::syntheticImage(32, 32);
    std::vector<float> smallOut(small.size());
    std::vector<float> largeOut(large.size());
    // Sizes of all blocks still allocated, sorted so that the comparison does not depend on the
    // order in which they are stored.
    auto sizes = [&] {
        std::vector<size_t> s;
        for (const auto& block : fake.state->live) s.push_back(block.second);
        std::sort(s.begin(), s.end());
        return s;
    };

    ASSERT_TRUE(vgx::renderCUDAHostPooled(frameParams(16, 16, 0), small.data(), bytesOf(small), smallOut.data(),
                                          bytesOf(smallOut), false, nullptr, nullptr));
    // One buffer for the source and one for the destination, 16 * 16 * 16 = 4096 bytes each.
    EXPECT_EQ(fake.state->allocations, 2);
    EXPECT_EQ(sizes(), (std::vector<size_t>{bytesOf(small), bytesOf(small)}));

    ASSERT_TRUE(vgx::renderCUDAHostPooled(frameParams(32, 32, 0), large.data(), bytesOf(large), largeOut.data(),
                                          bytesOf(largeOut), false, nullptr, nullptr));
    // Four allocations in total but two live blocks: growing releases the old buffers instead of
    // keeping both sizes.
    EXPECT_EQ(fake.state->allocations, 4);
    EXPECT_EQ(sizes(), (std::vector<size_t>{bytesOf(large), bytesOf(large)}));

    std::vector<float> again(small.size());
    ASSERT_TRUE(vgx::renderCUDAHostPooled(frameParams(16, 16, 0), small.data(), bytesOf(small), again.data(),
                                          bytesOf(again), false, nullptr, nullptr));
    // The smaller frame fits into the 16384-byte buffers, so nothing new is allocated.
    EXPECT_EQ(fake.state->allocations, 4);
    // Larger buffers with contents from another frame must not change the result.
    EXPECT_EQ(again, smallOut);
}

// The pool tries to get its context once and remembers a failure, so later calls return the same
// error without asking the driver again.
TEST_F(CudaRenderTest, APoolWithoutAContextStaysOffForTheProcess)
{
    fake.state->devices[0].retainResult = 999;
    const std::vector<float> src = vgx::syntheticImage(16, 16);
    std::vector<float> dst(src.size());
    for (int call = 0; call < 2; ++call) {
        std::string error;
        EXPECT_FALSE(vgx::renderCUDAHostPooled(frameParams(16, 16, 0), src.data(), bytesOf(src), dst.data(),
                                               bytesOf(dst), false, nullptr, &error));
        EXPECT_EQ(error, "cannot create the CUDA context");
        // From here on the driver would grant the context, so an error in the second call can only
        // be the remembered one.
        fake.state->devices[0].retainResult = CUDA_SUCCESS;
    }
    EXPECT_EQ(count("cuDevicePrimaryCtxRetain"), 1);
}

TEST_F(CudaRenderTest, PooledFailuresNameTheirCause)
{
    const int w = 16;
    const int h = 16;
    const std::vector<float> src = vgx::syntheticImage(w, h);
    // Each fault stops the pooled render at a different step. The last three share one text.
    enum Fault { WindowPastEnd, WindowBeforeStart, NoMemory, NoActivation, NoUpload, NoWait, NoReadBack };
    struct Case {
        Fault fault;
        const char* error;
    };
    for (const Case& c : {Case{WindowPastEnd, "render window outside the destination image"},
                          Case{WindowBeforeStart, "render window outside the destination image"},
                          Case{NoMemory, "cuMemAlloc failed (3 MB)"},
                          Case{NoActivation, "cannot activate the CUDA context"},
                          Case{NoUpload, "CUDA host-memory render failed"},
                          Case{NoWait, "CUDA host-memory render failed"},
                          Case{NoReadBack, "CUDA host-memory render failed"}}) {
        SCOPED_TRACE(c.error);
        useDriver(KELVA_FAKE_CUDA);
        VgxParams P = frameParams(w, h, 0);
        size_t srcBytes = bytesOf(src);
        std::vector<float> dst = pattern(src.size());
        switch (c.fault) {
        // 17 rows starting at row 0 do not fit into 16.
        case WindowPastEnd: P.winH = h + 1; break;
        case WindowBeforeStart: P.winY1 = -1; break;
        // The source is 3 * 1048576 - 4096 + 1000 = 3142632 bytes, just under 3 MB. Only together
        // with the 4096-byte destination does it pass 3 MB, so the 3 in the text shows that both
        // buffers are counted.
        case NoMemory: srcBytes = 3 * 1048576 - bytesOf(dst) + 1000; fake.state->failAllocFrom = 1048576; break;
        case NoActivation: fake.state->setCurrentResult = 201; break;
        case NoUpload: fake.state->htodResult = 1; break;
        case NoWait: fake.state->ctxSyncResult = 700; break;
        case NoReadBack: fake.state->dtohResult = 700; break;
        }
        // The extra float covers any remainder of the division, so the vector holds at least
        // srcBytes.
        std::vector<float> bigSource(srcBytes / sizeof(float) + 1);
        const float* source = c.fault == NoMemory ? bigSource.data() : src.data();
        const std::vector<float> before = dst;
        vgx::HostTiming timing;
        // The -1 shows whether the render sets the download time itself.
        timing.downloadMs = -1.0;
        std::string error;
        EXPECT_FALSE(
            vgx::renderCUDAHostPooled(P, source, srcBytes, dst.data(), bytesOf(dst), false, &timing, &error));
        EXPECT_EQ(error, c.error);
        // Even a failed read-back must leave the host image as it was.
        EXPECT_EQ(dst, before);
        // A failure before the read-back started reports no download time.
        if (c.fault == NoUpload || c.fault == NoWait) { EXPECT_EQ(timing.downloadMs, 0.0); }
    }
}

// The pooled path refuses what the OpenCL own path refuses, with the same texts, before
// anything is allocated or copied; the private render refuses the same frames. A frame
// that got through would have its kernels read or write past the device buffers.
TEST_F(CudaRenderTest, HostMemoryPathsRefuseBadFramesLikeTheOpenCLOwnPath)
{
    const int w = 16;
    const int h = 12;
    const std::vector<float> src = vgx::syntheticImage(w, h);
    enum Fault { NoSource, NoDestination, WindowPastRowEnd, WindowLeftOfRow, WindowPastLastRow, ShortSource,
                 PastIntIndices };
    struct Case {
        Fault fault;
        const char* error;
    };
    for (const Case& c : {Case{NoSource, "missing source or destination image"},
                          Case{NoDestination, "missing source or destination image"},
                          Case{WindowPastRowEnd, "render window outside the destination image"},
                          Case{WindowLeftOfRow, "render window outside the destination image"},
                          Case{WindowPastLastRow, "render window outside the destination image"},
                          Case{ShortSource, "source image smaller than its geometry"},
                          Case{PastIntIndices, vgx::kFrameTooLargeText}}) {
        SCOPED_TRACE(c.error);
        // Mode 47 would also build a pyramid, so the refusal has to come before that allocation
        // too.
        VgxParams P = frameParams(w, h, 47);
        size_t srcBytes = bytesOf(src);
        std::vector<float> dst = pattern(src.size());
        const float* source = src.data();
        float* destination = dst.data();
        switch (c.fault) {
        case NoSource: source = nullptr; break;
        case NoDestination: destination = nullptr; break;
        // Columns 4 to 19 in a row of 16.
        case WindowPastRowEnd: P.winX1 = 4; break;       // the window's last columns are past the row
        // The window ends at column 1, well inside the row, so only its left edge is wrong.
        case WindowLeftOfRow: P.winX1 = -2; P.winW = 4; break;
        // Rows 2 to 13 in an image of 12 rows.
        case WindowPastLastRow: P.winY1 = 2; break;      // its last rows are past the image
        // One float short is already too small.
        case ShortSource: srcBytes -= 4; break;
        case PastIntIndices: P.srcRow = 1 << 30; break;  // rows of 2^30 floats, never read
        }
        const std::vector<float> before = dst;
        // Both host paths get the same arguments and must give the same text.
        for (int path = 0; path < 2; ++path) {
            SCOPED_TRACE(path == 0 ? "pooled" : "private");
            // Cleared for each path so that the check below speaks for that path alone.
            fake.state->allocations = 0;
            std::string error;
            const bool ok = path == 0 ? vgx::renderCUDAHostPooled(P, source, srcBytes, destination, bytesOf(dst),
                                                                  false, nullptr, &error)
                                      : vgx::renderCUDAHost(0, P, source, srcBytes, destination, bytesOf(dst),
                                                            nullptr, &error);
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(fake.state->allocations, 0);
        }
        // The call and launch records are not cleared between cases, so these two checks cover all
        // the faults tried so far.
        EXPECT_EQ(count("cuMemcpyHtoD_v2"), 0);
        EXPECT_TRUE(fake.state->launches.empty());
        EXPECT_EQ(dst, before);
    }
}

// Buffers a failed frame grew are released: the next, smaller frame allocates its own
// exact sizes instead of reusing them.
TEST_F(CudaRenderTest, APooledFailureReleasesTheGrownBuffers)
{
    const std::vector<float> large = vgx::syntheticImage(32, 32);
    const std::vector<float> small = vgx::syntheticImage(16, 16);
    std::vector<float> largeOut(large.size());
    std::vector<float> smallOut(small.size());
    // No sorting is needed here, because the two blocks compared are equal in size.
    auto sizes = [&] {
        std::vector<size_t> s;
        for (const auto& block : fake.state->live) s.push_back(block.second);
        return s;
    };
    // Holds a plain function pointer, which works because the lambdas below capture nothing.
    struct Case {
        const char* what;
        void (*fault)(fakecuda::State&);
    };
    // The launch fault reads the number of launches at the moment it is applied, so it hits the
    // next one made.
    for (const Case& c : {Case{"upload", [](fakecuda::State& s) { s.htodResult = 1; }},
                          Case{"launch", [](fakecuda::State& s) { s.failLaunchAt = int(s.launches.size()); }},
                          Case{"read-back", [](fakecuda::State& s) { s.dtohResult = 700; }}}) {
        SCOPED_TRACE(c.what);
        useDriver(KELVA_FAKE_CUDA);
        // A good frame first, so the pool already owns both large buffers when the fault strikes.
        ASSERT_TRUE(vgx::renderCUDAHostPooled(frameParams(32, 32, 0), large.data(), bytesOf(large), largeOut.data(),
                                              bytesOf(largeOut), false, nullptr, nullptr));
        EXPECT_EQ(sizes(), (std::vector<size_t>{bytesOf(large), bytesOf(large)}));
        c.fault(*fake.state);
        EXPECT_FALSE(vgx::renderCUDAHostPooled(frameParams(32, 32, 0), large.data(), bytesOf(large), largeOut.data(),
                                               bytesOf(largeOut), false, nullptr, nullptr));
        // The release also covers buffers that came from the earlier, successful frame.
        EXPECT_TRUE(fake.state->live.empty());

        // The driver is healthy again, but the pool stays empty until the next frame allocates.
        fake.state->htodResult = fake.state->dtohResult = CUDA_SUCCESS;
        fake.state->failLaunchAt = -1;
        const int before = fake.state->allocations;
        ASSERT_TRUE(vgx::renderCUDAHostPooled(frameParams(16, 16, 0), small.data(), bytesOf(small), smallOut.data(),
                                              bytesOf(smallOut), false, nullptr, nullptr));
        EXPECT_EQ(fake.state->allocations, before + 2);
        // Had the large buffers been kept, the small frame would have fitted into them and
        // allocated nothing.
        EXPECT_EQ(sizes(), (std::vector<size_t>{bytesOf(small), bytesOf(small)}));
        EXPECT_TRUE(sameImage(referenceRender(frameParams(16, 16, 0), small, std::vector<float>(small.size())),
                              smallOut));
    }
}

// With fullWidth the window's rows are not uploaded: whatever the row padding held on
// the device (here from the frame before) comes back in it.
TEST_F(CudaRenderTest, FullWidthLeavesRowPaddingToTheDeviceBuffer)
{
    const int w = 12;
    const int h = 10;
    // 48 floats of pixels and 6 of padding make a row of 54.
    const int row = 4 * w + 6;
    const std::vector<float> src = vgx::syntheticImage(w, h);
    VgxParams P = frameParams(w, h, 0);
    P.dstRow = row;
    P.winY1 = 2;
    P.winH = 5;
    // The two frames are filled with different values, so each float that comes back shows which
    // frame it came from: -7 the first, -9 the second.
    std::vector<float> first(size_t(row) * h, -7.0f);
    ASSERT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), first.data(), bytesOf(first), false, nullptr,
                                          nullptr));
    std::vector<float> second(size_t(row) * h, -9.0f);
    // Only this frame claims full width, so its own -9 never reaches the device.
    ASSERT_TRUE(vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), second.data(), bytesOf(second), true, nullptr,
                                          nullptr));
    for (int y = 0; y < h; ++y) {
        // The window is rows 2 to 6. All other rows are never read back and keep the second
        // frame's -9.
        const bool windowRow = y >= P.winY1 && y < P.winY1 + P.winH;
        for (int f = 0; f < row; ++f) {
            const size_t i = size_t(y) * row + f;
            // Window rows: the same pixels, and the padding the first frame uploaded.
            EXPECT_EQ(second[i], windowRow ? first[i] : -9.0f) << "float " << f << " of row " << y;
            // From float 48 on the kernel writes nothing, so the first frame's -7 is still in the
            // buffer.
            if (windowRow && f >= 4 * w) { EXPECT_EQ(second[i], -7.0f) << "padding float " << f << " of row " << y; }
        }
    }
}

// ---- private context -----------------------------------------------------------------

TEST_F(CudaRenderTest, PrivateRenderMatchesTheReferenceAndKeepsItsContextCurrent)
{
    // Two devices are listed so that index 1 below can be told from the default.
    fake.state->devices = {{"A", 8, 6}, {"B", 7, 5}};
    const std::vector<float> src = vgx::syntheticImage(32, 24);
    for (int mode : {0, 29, 47}) {
        SCOPED_TRACE(mode);
        const VgxParams P = frameParams(32, 24, mode);
        std::vector<float> dst = pattern(src.size());
        const std::vector<float> expected = referenceRender(P, src, dst);
        double ms = -1.0;
        std::string error;
        ASSERT_TRUE(vgx::renderCUDAHost(1, P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), &ms, &error))
            << error;
        EXPECT_TRUE(sameImage(expected, dst));
        EXPECT_GE(ms, 0.0);
        // Unlike the pooled path, this one does not put the caller's context back: the device's
        // primary context stays current.
        EXPECT_EQ(currentContext(), fake.primaryContext(1));
        EXPECT_TRUE(fake.state->live.empty()); // per-call buffers are gone
    }
    // The primary context is retained once, not again on every call.
    EXPECT_EQ(fake.state->retains, 1);
}

TEST_F(CudaRenderTest, PrivateRenderFailuresNameTheirCause)
{
    const std::vector<float> src = vgx::syntheticImage(16, 16);
    // Steps at which the private render can fail. Upload and wait share one text, while the launch
    // error keeps the driver's code.
    enum Fault { NoDevice, NoMemory, NoUpload, NoLaunch, NoWait };
    struct Case {
        Fault fault;
        const char* error;
    };
    for (const Case& c : {Case{NoDevice, "cannot create the CUDA context"}, Case{NoMemory, "cuMemAlloc failed"},
                          Case{NoUpload, "CUDA run failed"}, Case{NoLaunch, "render kernel launch failed (719)"},
                          Case{NoWait, "CUDA run failed"}}) {
        SCOPED_TRACE(c.error);
        useDriver(KELVA_FAKE_CUDA);
        int device = 0;
        switch (c.fault) {
        case NoDevice: device = 3; break;
        // The limit equals the size of one image buffer, so the very first request is refused.
        case NoMemory: fake.state->failAllocFrom = bytesOf(src); break;
        case NoUpload: fake.state->htodResult = 1; break;
        // Mode 0 has no pyramid, so launch 0 is the render itself.
        case NoLaunch: fake.state->failLaunchAt = 0; break;
        case NoWait: fake.state->ctxSyncResult = 700; break;
        }
        std::vector<float> dst = pattern(src.size());
        const std::vector<float> before = dst;
        double ms = -1.0;
        std::string error;
        EXPECT_FALSE(vgx::renderCUDAHost(device, frameParams(16, 16, 0), src.data(), bytesOf(src), dst.data(),
                                         bytesOf(dst), &ms, &error));
        EXPECT_EQ(error, c.error);
        // dst is written only by a read-back that follows all these steps, so each failure leaves
        // it unchanged.
        EXPECT_EQ(dst, before);
        // Buffers belong to the single call and must be freed on each of these failures too.
        EXPECT_TRUE(fake.state->live.empty());
        // Nothing launched, nothing timed: no start time was ever taken.
        if (c.fault == NoUpload) { EXPECT_EQ(ms, 0.0); }
    }
}

// Host render threads use the host-stream and pooled paths at once; the pooled ones
// are serialised and every thread keeps its own context.
TEST_F(CudaRenderTest, ConcurrentRendersStayIndependent)
{
    const std::vector<float> src = vgx::syntheticImage(16, 12);
    const VgxParams P = frameParams(16, 12, 0);
    const std::vector<float> expected = referenceRender(P, src, std::vector<float>(src.size()));
    const vgx::cuda::CU& t = table();
    // One slot per thread, so the threads never write to the same element and need no lock.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value, because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, i] {
            const CUcontext mine = fake.hostContext(i);
            // The current context belongs to the thread, so each one sets its own.
            t.cuCtxSetCurrent(mine);
            for (int frame = 0; frame < 3; ++frame) {
                std::vector<float> dst(src.size());
                if (!vgx::renderCUDAHostPooled(P, src.data(), bytesOf(src), dst.data(), bytesOf(dst), false, nullptr,
                                               nullptr) ||
                    dst != expected)
                    failures[i] += 1;
                CUcontext now = nullptr;
                t.cuCtxGetCurrent(&now);
                // The pooled render switches to the primary context inside the call, and the
                // thread's own must be back afterwards.
                if (now != mine) failures[i] += 1;
                // An empty frame succeeds even with null buffers, since the empty window is
                // recognised before the buffers are checked.
                if (!vgx::renderCUDA(kHostStream, frameParams(0, 0, 0), nullptr, nullptr, nullptr)) failures[i] += 1;
            }
        });
    }
    // The counters are read only after all threads have ended.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // Twelve frames from four threads share one retained context.
    EXPECT_EQ(fake.state->retains, 1);
}

// Host render threads, each on its own host context and stream with buffers of its own,
// render windows of their frames at once: every frame is its own CPU reference picture.
TEST_F(CudaRenderTest, HostStreamRendersOnSeveralThreadsStayIndependent)
{
    const vgx::cuda::CU& t = table();
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            t.cuCtxSetCurrent(fake.hostContext(i));
            const CUstream stream = reinterpret_cast<CUstream>(0x7000 + i);
            // Sizes run from 20 by 14 to 32 by 20, so a frame mixed up with another thread's
            // cannot match its reference.
            const int w = 20 + 4 * i;
            const int h = 14 + 2 * i;
            const std::vector<float> src = vgx::syntheticImage(w, h);
            for (int frame = 0; frame < 3; ++frame) {
                // Frames alternate between mode 47 with its pyramid and a plain mode from 20 to
                // 23. Neighbouring threads start on opposite ones, so both kinds can run at once.
                VgxParams P = frameParams(w, h, (i + frame) % 2 ? 47 : 20 + i);
                // The window moves right and narrows by the same amount, so it ends two columns
                // before the edge in every frame: 1 + frame + w - 3 - frame = w - 2.
                P.winX1 = 1 + frame;
                P.winY1 = 2;
                P.winW = w - 3 - frame;
                P.winH = h - 4;
                const std::vector<float> dst = pattern(src.size());
                CUdeviceptr dsrc = 0;
                CUdeviceptr ddst = 0;
                std::vector<float> out(dst.size());
                // The chain stops at the first call that fails, so the render runs only with both
                // buffers filled.
                const bool ok = t.cuMemAlloc_v2(&dsrc, bytesOf(src)) == CUDA_SUCCESS &&
                                t.cuMemAlloc_v2(&ddst, bytesOf(dst)) == CUDA_SUCCESS &&
                                t.cuMemcpyHtoD_v2(dsrc, src.data(), bytesOf(src)) == CUDA_SUCCESS &&
                                t.cuMemcpyHtoD_v2(ddst, dst.data(), bytesOf(dst)) == CUDA_SUCCESS &&
                                vgx::renderCUDA(stream, P, reinterpret_cast<const void*>(dsrc),
                                                reinterpret_cast<void*>(ddst), nullptr) &&
                                t.cuMemcpyDtoH_v2(out.data(), ddst, bytesOf(out)) == CUDA_SUCCESS;
                if (!ok || !sameImage(referenceRender(P, src, dst), out)) failures[i] += 1;
                t.cuMemFree_v2(dsrc);
                t.cuMemFree_v2(ddst);
                CUcontext now = nullptr;
                t.cuCtxGetCurrent(&now);
                // The host-stream path has to leave the thread's context as it found it.
                if (now != fake.hostContext(i)) failures[i] += 1;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // Each context loaded its module once for its three frames, with all four loading while the
    // others ran.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fake.state->moduleLoads[fake.hostContext(i)], 1);
    EXPECT_TRUE(fake.state->live.empty());
}

} // namespace
