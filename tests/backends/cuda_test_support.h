// Shared pieces of the CUDA backend tests: the test driver, frames and the CPU
// reference they are held against.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cuda_driver.h"
#include "fake_cuda.h"
#include "vgx_kernel.h"

namespace cudatest {

// The test driver's own controls, found in the library the backend opens.
struct FakeDriver {
    fakecuda::State* state = nullptr;
    void (*reset)() = nullptr;
    CUcontext (*hostContext)(int) = nullptr;
    CUcontext (*primaryContext)(int) = nullptr;

    static FakeDriver open(const char* path);
};

// A PTX text with both entries: the embedded module, or a stand-in when the build had
// no CUDA compiler (the test driver only looks for the entry names).
const std::string& testPtx();

// Points the backend at a fresh test driver; afterwards at the real driver name again.
class CudaBackendTest : public ::testing::Test {
protected:
    void useDriver(const char* path, const std::string* ptx = &testPtx());
    void TearDown() override;
    const vgx::cuda::CU& table() const;

    FakeDriver fake;
};

// The parameter block of a whole w x h frame (source, destination and window alike)
// for `mode`, with the pyramid the mode needs.
VgxParams frameParams(int w, int h, int mode);

// The CPU reference renderer's picture of P over dst.
std::vector<float> referenceRender(const VgxParams& P, const std::vector<float>& src, std::vector<float> dst);

// The pyramid the CPU builds for P.
std::vector<float> referencePyramid(const VgxParams& P, const std::vector<float>& src);

// Positions where two images differ (NaNs equal each other), at most `report` listed.
::testing::AssertionResult sameImage(const std::vector<float>& expected, const std::vector<float>& actual);

} // namespace cudatest
