/*
 * Gives a CUDA backend test its driver, its input and its verdict. useDriver loads a driver
 * library, clears its state and points the backend at it, and TearDown undoes that in the same
 * order: backend first, driver second. frameParams builds a complete parameter block for one mode,
 * which the reference functions run through the CPU renderer. sameImage then compares two float
 * buffers with a small tolerance.
 */
#include "cuda_test_support.h"

#include <dlfcn.h>

#include <cmath>

#include "cuda_ptx.h"
#include "params.h"
#include "render_cpu.h"
#include "whole_frame_params.h"

namespace cudatest {

// Calls fakeCudaState at once, as the state's address is fixed, but keeps the other controls as
// function pointers. The handle is never closed, so these pointers stay valid. On a failed load
// the result has only null members, which useDriver and TearDown test for.
FakeDriver FakeDriver::open(const char* path)
{
    // The same library object the backend opens: both see one state.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << "cannot open the test driver " << path << ": " << dlerror();
        return {};
    }
    FakeDriver d;
    d.state = reinterpret_cast<fakecuda::State* (*)()>(dlsym(handle, "fakeCudaState"))();
    d.reset = reinterpret_cast<void (*)()>(dlsym(handle, "fakeCudaReset"));
    d.hostContext = reinterpret_cast<CUcontext (*)(int)>(dlsym(handle, "fakeCudaHostContext"));
    d.primaryContext = reinterpret_cast<CUcontext (*)(int)>(dlsym(handle, "fakeCudaPrimaryContext"));
    return d;
}

const std::string& testPtx()
{
    // Built once and kept until exit, so its address can serve as a default argument. The fallback
    // needs the "(" right after each name, because cuModuleGetFunction searches for the name with
    // it.
    static const std::string text =
        vgx::kCudaPtxLength > 0 ? std::string(vgx::kCudaPtx, vgx::kCudaPtxLength)
                                : std::string(".version 4.1\n.target sm_52\n.address_size 64\n"
                                              ".visible .entry kelva_highlights_cuda(\n)\n{\n}\n"
                                              ".visible .entry kelva_render_cuda(\n)\n{\n}\n");
    return text;
}

// Can be called several times in one test, with a different library each time. The backend must
// let go of the old driver before that driver's reset frees the memory behind its buffers.
void CudaBackendTest::useDriver(const char* path, const std::string* ptx)
{
    // What the backend kept in the driver used so far (the pool's buffers) goes back with it.
    if (fake.reset) {
        vgx::cuda::resetForTests(vgx::cuda::kDriverLibrary);
        fake.reset();
    }
    fake = FakeDriver::open(path);
    ASSERT_NE(fake.state, nullptr);
    // The library's state outlives a single test, so counters and injected failures from an
    // earlier one are cleared before the backend calls in.
    fake.reset();
    vgx::cuda::resetForTests(path, ptx);
}

void CudaBackendTest::TearDown()
{
    vgx::cuda::resetForTests(vgx::cuda::kDriverLibrary);
    // The pool keeps its buffers for good; here they go back with the test driver.
    if (fake.reset) fake.reset();
}

const vgx::cuda::CU& CudaBackendTest::table() const
{
    return vgx::cuda::cu();
}

VgxParams frameParams(int w, int h, int mode)
{
    VgxParams P = kelva_test::wholeFrameParams(w, h);
    P.mode = mode;
    P.taps = 12;
    P.spectral = 6;
    P.edgeMode = 1;
    P.cx = 0.05f;
    P.cy = -0.03f;
    P.rot = 0.3f;
    P.radius = 0.35f;
    P.strength = 1.0f;
    P.chroma = 0.048f;
    P.softness = 1.0f;
    P.feather = 0.02f;
    P.edgeSoft = 0.02f;
    P.ghost = 1.0f;
    P.separation = 0.5f;
    P.irregular = 0.3f;
    P.seed = 7.0f;
    P.distortion = 0.2f;
    P.power = 2.0f;
    P.opening = 0.3f;
    P.magnify = 1.0f;
    P.clearSize = 0.3f;
    P.clearSoft = 0.05f;
    P.clearAspect = 1.0f;
    P.reflect = 0.2f;
    P.diffusion = 0.2f;
    P.bloom = 0.3f;
    P.tintR = P.tintG = P.tintB = 1.0f;
    P.saturation = 1.0f;
    P.mix = 1.0f;
    P.threshold = 0.6f;
    // Samples the middle of equal slices of 400 to 700. With six slices, k = 0 gives lambda 425
    // and specK of about 0.758, k = 5 gives 675 and about -0.378; the sign changes at 550.
    for (int k = 0; k < P.spectral; ++k) {
        const float u = (float(k) + 0.5f) / float(P.spectral);
        const float lambda = 400.0f + 300.0f * u;
        P.specK[k] = ((550.0f / lambda) * (550.0f / lambda) - 1.0f) / 0.89f;
        P.specW[3 * k] = std::exp(-0.5f * std::pow((lambda - 605.0f) / 48.0f, 2.0f)) +
                         0.18f * std::exp(-0.5f * std::pow((lambda - 425.0f) / 22.0f, 2.0f));
        P.specW[3 * k + 1] = std::exp(-0.5f * std::pow((lambda - 545.0f) / 42.0f, 2.0f));
        P.specW[3 * k + 2] = std::exp(-0.5f * std::pow((lambda - 455.0f) / 32.0f, 2.0f));
    }
    if (vgx::usesHighlights(mode)) {
        P.hiSource = mode > 46 ? 2 : 1;
        vgx::fillPyramid(P, w, h);
    }
    return P;
}

// dst is taken by value: the caller's buffer stays as it was, and what the renderer leaves alone
// keeps the incoming value. Only the window's rows, winY1 up to winY1 + winH, are asked for.
std::vector<float> referenceRender(const VgxParams& P, const std::vector<float>& src, std::vector<float> dst)
{
    std::vector<float> hi;
    if (P.hiLevels > 0) vgx::buildHighlightsCPU(P, src.data(), hi);
    vgx::renderCPU(P, src.data(), P.hiLevels > 0 ? hi.data() : nullptr, dst.data(), P.winY1, P.winY1 + P.winH);
    return dst;
}

std::vector<float> referencePyramid(const VgxParams& P, const std::vector<float>& src)
{
    std::vector<float> hi;
    vgx::buildHighlightsCPU(P, src.data(), hi);
    return hi;
}

::testing::AssertionResult sameImage(const std::vector<float>& expected, const std::vector<float>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    size_t differing = 0;
    std::string first;
    for (size_t i = 0; i < expected.size(); ++i) {
        const float a = expected[i];
        const float b = actual[i];
        // The tolerance grows with the expected value: 1e-6 at 0, 4e-6 at 3. A NaN on one side
        // only makes the comparison false and so counts as a difference.
        const bool same = (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-6f * (1.0f + std::fabs(a));
        if (same) continue;
        // Counts every difference but describes just the first five, which keeps the message short
        // for a wholly wrong image.
        if (differing++ < 5)
            first += " [" + std::to_string(i) + "] " + std::to_string(a) + " vs " + std::to_string(b);
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " floats differ:" << first;
}

} // namespace cudatest
