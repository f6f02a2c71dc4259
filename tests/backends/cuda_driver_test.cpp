// Loading the driver table and the two status queries.
#include <dlfcn.h>

#include <algorithm>

#include "cuda_render.h"
#include "cuda_test_support.h"

namespace {

using cudatest::CudaBackendTest;
using vgx::cuda::CU;
using vgx::cuda::loadDriver;

// Each way a load can fail leaves ok false and stores a text of its own: a library that is not
// found, one that lacks required functions, and one whose cuInit returns an error.
TEST(CudaDriverTable, ReportsWhyTheDriverIsUnusable)
{
    const CU missing = loadDriver("/nonexistent/libcuda.so.1");
    EXPECT_FALSE(missing.ok);
    // The expected text carries the bare library name, not the path that was passed in.
    EXPECT_EQ(missing.error, "libcuda.so.1 not found (no NVIDIA driver)");

    const CU incomplete = loadDriver(KELVA_FAKE_CUDA_INCOMPLETE);
    EXPECT_FALSE(incomplete.ok);
    EXPECT_EQ(incomplete.error, "libcuda.so.1 lacks required entry points");

    // State set through this handle has to reach the cuInit that loadDriver calls, so both must
    // work on the same loaded library.
    cudatest::FakeDriver fake = cudatest::FakeDriver::open(KELVA_FAKE_CUDA);
    ASSERT_NE(fake.state, nullptr);
    fake.reset();
    fake.state->initResult = 100;
    const CU noDevice = loadDriver(KELVA_FAKE_CUDA);
    EXPECT_FALSE(noDevice.ok);
    EXPECT_EQ(noDevice.error, "cuInit failed");
    // Clears initResult again, because the next test loads the same library and expects it to
    // succeed.
    fake.reset();
}

// An optional function that is absent leaves its pointer null and ok true, so code using the table
// must test the pointer before calling through it.
TEST(CudaDriverTable, StreamOrderedAllocationIsOptional)
{
    const CU full = loadDriver(KELVA_FAKE_CUDA);
    EXPECT_TRUE(full.ok) << full.error;
    // The driver packs its version as major * 1000 + minor * 10, so 12040 is 12.4.
    EXPECT_EQ(full.driverVersion, 12040);
    EXPECT_NE(full.cuMemAllocAsync, nullptr);
    EXPECT_NE(full.cuCtxGetDevice, nullptr);

    // Without the query of a context's device the driver is still usable.
    const CU unnamed = loadDriver(KELVA_FAKE_CUDA_NO_CONTEXT_DEVICE);
    EXPECT_TRUE(unnamed.ok) << unnamed.error;
    EXPECT_EQ(unnamed.cuCtxGetDevice, nullptr);

    const CU older = loadDriver(KELVA_FAKE_CUDA_NO_ASYNC);
    EXPECT_TRUE(older.ok) << older.error;
    EXPECT_TRUE(older.error.empty());
    EXPECT_EQ(older.cuMemAllocAsync, nullptr);
    EXPECT_EQ(older.cuMemFreeAsync, nullptr);
}

TEST_F(CudaBackendTest, WithoutDriverThereAreNoDevicesAndTheStatusSaysWhy)
{
    vgx::cuda::resetForTests("/nonexistent/libcuda.so.1");
    // The non-empty start value shows that a query finding no devices leaves the caller's text as
    // it was.
    std::string names = "kept";
    EXPECT_EQ(vgx::cudaDeviceCount(&names), 0);
    EXPECT_EQ(names, "kept");
    EXPECT_EQ(vgx::cudaDiagnostics(), "CUDA: libcuda.so.1 not found (no NVIDIA driver)");

    std::string error;
    // Both buffers are null as well, yet the missing driver is the cause that gets reported.
    EXPECT_FALSE(vgx::renderCUDA(nullptr, cudatest::frameParams(8, 8, 0), nullptr, nullptr, &error));
    EXPECT_EQ(error, "libcuda.so.1 not found (no NVIDIA driver)");
}

TEST_F(CudaBackendTest, ThisMachineHasNoNvidiaDriver)
{
    // The outcome depends on the machine, so the real library is probed first and the test is
    // skipped where it opens.
    void* real = dlopen(vgx::cuda::kDriverLibrary, RTLD_NOW | RTLD_LOCAL);
    if (real) {
        dlclose(real);
        GTEST_SKIP() << "an NVIDIA driver is installed";
    }
    vgx::cuda::resetForTests(vgx::cuda::kDriverLibrary);
    EXPECT_EQ(vgx::cudaDiagnostics(), "CUDA: libcuda.so.1 not found (no NVIDIA driver)");
    EXPECT_EQ(vgx::cudaDeviceCount(nullptr), 0);
}

TEST_F(CudaBackendTest, TheTableIsLoadedOnceAndKeepsItsOutcome)
{
    useDriver(KELVA_FAKE_CUDA);
    const CU& first = vgx::cuda::cu();
    fake.state->initResult = 3; // a later failure must not be seen by this process
    const CU& again = vgx::cuda::cu();
    // Comparing addresses proves that both calls return the one table, not an equal copy.
    EXPECT_EQ(&first, &again);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(std::count(fake.state->calls.begin(), fake.state->calls.end(), "cuInit"), 1);
}

TEST_F(CudaBackendTest, DeviceNamesAreAppendedToTheCallersText)
{
    useDriver(KELVA_FAKE_CUDA);
    // Each entry is a name with the major and minor compute capability; 8 and 6 are shown as
    // sm_86.
    fake.state->devices = {{"A", 8, 6}, {"B", 7, 5}};
    std::string names = "GPUs: ";
    EXPECT_EQ(vgx::cudaDeviceCount(&names), 2);
    EXPECT_EQ(names, "GPUs: A (sm_86); B (sm_75)");
    EXPECT_EQ(vgx::cudaDeviceCount(nullptr), 2);

    // A failing count query reads as zero devices, although two are still listed.
    fake.state->deviceCountResult = 999;
    EXPECT_EQ(vgx::cudaDeviceCount(nullptr), 0);
}

// A driver that fills the whole buffer it is given leaves no terminator; the name must
// still end inside the buffer.
TEST_F(CudaBackendTest, AnOverlongDeviceNameIsCutAndTerminated)
{
    useDriver(KELVA_FAKE_CUDA);
    fake.state->devices = {{std::string(400, 'N'), 9, 0}};
    std::string names;
    EXPECT_EQ(vgx::cudaDeviceCount(&names), 1);
    // 255 characters and the terminator fill 256 bytes. The suffix is added after the cut, so it
    // survives whole.
    EXPECT_EQ(names, std::string(255, 'N') + " (sm_90)");
}

TEST_F(CudaBackendTest, StatusLineShowsDriverDevicesAndModuleLoads)
{
    struct Case {
        int version;
        const char* shown;
    };
    for (const Case& c : {Case{12040, "12.4"}, Case{11080, "11.8"}, Case{12000, "12.0"}}) {
        // The table keeps its first outcome, so every version needs a fresh load before it can
        // show.
        useDriver(KELVA_FAKE_CUDA);
        fake.state->driverVersion = c.version;
        fake.state->devices = {{"GPU A", 8, 6}};
        EXPECT_EQ(vgx::cudaDiagnostics(), std::string("CUDA driver ") + c.shown +
                                              ", 1 device(s): GPU A (sm_86); module loads=0 (0 ms JIT total)");
    }

    useDriver(KELVA_FAKE_CUDA);
    std::vector<float> image(8 * 8 * 4, 0.5f);
    std::vector<float> out(image.size());
    // One render makes the module load, which moves the counter from the 0 seen above to 1.
    ASSERT_TRUE(vgx::renderCUDAHost(0, cudatest::frameParams(8, 8, 0), image.data(), image.size() * 4, out.data(),
                                    out.size() * 4, nullptr, nullptr));
    const std::string line = vgx::cudaDiagnostics();
    // The load time varies from run to run, so only the text on either side of it is compared.
    EXPECT_NE(line.find("; module loads=1 ("), std::string::npos) << line;
    EXPECT_NE(line.find(" ms JIT total)"), std::string::npos) << line;
}

TEST_F(CudaBackendTest, ABuildWithoutPtxSaysSo)
{
    const std::string none;
    useDriver(KELVA_FAKE_CUDA, &none);
    std::vector<float> image(8 * 8 * 4, 0.5f);
    std::string error;
    EXPECT_FALSE(vgx::renderCUDAHost(0, cudatest::frameParams(8, 8, 0), image.data(), image.size() * 4,
                                     image.data(), image.size() * 4, nullptr, &error));
    EXPECT_EQ(error, "no CUDA PTX module in this build");
    // The render gives up before the driver is asked to load anything.
    EXPECT_EQ(fake.state->moduleLoadCalls, 0);
    EXPECT_NE(vgx::cudaDiagnostics().find("no CUDA PTX module in this build"), std::string::npos);
}

} // namespace
