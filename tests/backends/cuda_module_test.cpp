// The per-context module cache.
#include "cuda_module.h"

#include "cuda_test_support.h"

namespace {

using cudatest::CudaBackendTest;
using vgx::cuda::Module;
using vgx::cuda::moduleFor;

class CudaModuleTest : public CudaBackendTest {
protected:
    void SetUp() override { useDriver(KELVA_FAKE_CUDA); }

    // Modules load into the thread's current context, as the callers arrange.
    Module& moduleIn(CUcontext context)
    {
        // moduleFor is told the context but does not make it current here, so the two must be set
        // to the same one first.
        table().cuCtxSetCurrent(context);
        return moduleFor(table(), context);
    }
};

TEST_F(CudaModuleTest, EachContextLoadsTheModuleOnce)
{
    const CUcontext a = fake.hostContext(0);
    const CUcontext b = fake.hostContext(1);
    Module& first = moduleIn(a);
    ASSERT_NE(first.module, nullptr) << first.error;
    EXPECT_NE(first.highlights, nullptr);
    EXPECT_NE(first.render, nullptr);
    EXPECT_GE(first.jitMs, 0.0);
    // The same address comes back, so the second lookup is served from the cache and the reference
    // stays valid between lookups.
    EXPECT_EQ(&moduleIn(a), &first);
    EXPECT_NE(moduleIn(b).module, nullptr);
    EXPECT_NE(moduleIn(b).module, first.module);

    EXPECT_EQ(fake.state->moduleLoads[a], 1);
    EXPECT_EQ(fake.state->moduleLoads[b], 1);
    // The total runs over all contexts: one load in each of the two.
    EXPECT_EQ(vgx::cuda::moduleTotals().loads, 2);

    // Compile logs go to two 4096-byte buffers: info, its size, error, its size.
    const std::vector<CUjit_option> options = {CU_JIT_INFO_LOG_BUFFER, CU_JIT_INFO_LOG_BUFFER_SIZE_BYTES,
                                               CU_JIT_ERROR_LOG_BUFFER, CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES};
    EXPECT_EQ(fake.state->jitOptions, options);
    EXPECT_EQ(fake.state->jitSizes, (std::vector<std::uintptr_t>{4096, 4096}));
}

TEST_F(CudaModuleTest, AFailedContextKeepsItsTextAndOthersStillLoad)
{
    const CUcontext broken = fake.hostContext(0);
    // The failure is tied to one context. Its code and log text both end up in the stored error.
    fake.state->moduleFailures[broken] = {218, "ptxas fatal: unsupported .target"};
    const std::string expected = "cuModuleLoadDataEx failed (218): ptxas fatal: unsupported .target";

    EXPECT_EQ(moduleIn(broken).module, nullptr);
    EXPECT_EQ(moduleIn(broken).error, expected);
    fake.state->moduleFailures.clear(); // a retry would now succeed; there must be none
    EXPECT_EQ(moduleIn(broken).error, expected);
    // Three lookups of the broken context made a single load attempt.
    EXPECT_EQ(fake.state->moduleLoadCalls, 1);

    Module& other = moduleIn(fake.hostContext(1));
    EXPECT_NE(other.module, nullptr) << other.error;
    // Two loads were attempted by now, but the total counts only the one that succeeded.
    EXPECT_EQ(vgx::cuda::moduleTotals().loads, 1);
}

TEST_F(CudaModuleTest, AModuleWithoutBothEntriesIsRefused)
{
    const std::string onlyHighlights = ".version 4.1\n.target sm_52\n.address_size 64\n"
                                       ".visible .entry kelva_highlights_cuda(\n)\n{\n}\n";
    // Replaces the module text with one that declares the highlight entry but not the render
    // entry.
    useDriver(KELVA_FAKE_CUDA, &onlyHighlights);
    Module& m = moduleIn(fake.hostContext(0));
    // A module with one usable entry is not handed out in part: the pointer stays null and the
    // total below does not count it.
    EXPECT_EQ(m.module, nullptr);
    EXPECT_EQ(m.error, "kernel entry points missing in the PTX module");
    EXPECT_EQ(vgx::cuda::moduleTotals().loads, 0);
}

} // namespace
