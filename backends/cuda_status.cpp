// The two CUDA status queries the plug-ins and the self-test log.
#include "cuda_render.h"

#include <cstring>

#include "cuda_driver.h"
#include "cuda_module.h"

namespace vgx {

// String growth can throw, so the whole body sits in a try and any exception becomes a count of 0,
// keeping the no-throw promise.
int cudaDeviceCount(std::string* names)
{
    try {
        const cuda::CU& t = cuda::cu();
        if (!t.ok) return 0;
        int count = 0;
        // A failed query and a negative count both end as 0, so callers can use the result as a
        // loop bound.
        if (t.cuDeviceGetCount(&count) != CUDA_SUCCESS || count < 0) return 0;
        if (!names) return count;
        for (int i = 0; i < count; ++i) {
            CUdevice device = 0;
            t.cuDeviceGet(&device, i);
            // One byte short of the buffer: a name that fills the limit stays terminated.
            char name[256] = {};
            t.cuDeviceGetName(name, static_cast<int>(sizeof name) - 1, device);
            int major = 0;
            int minor = 0;
            t.cuDeviceGetAttribute(&major, CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR, device);
            t.cuDeviceGetAttribute(&minor, CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, device);
            // The separator depends on the index, not on whether names is empty: text the caller
            // already had there runs straight into the first description.
            if (i > 0) *names += "; ";
            *names += std::string(name, strnlen(name, sizeof name)) + " (sm_" + std::to_string(major) +
                      std::to_string(minor) + ")";
        }
        return count;
    } catch (...) {
        return 0;
    }
}

bool cudaHasModule()
{
    return !cuda::ptxImage().empty();
}

std::string cudaDiagnostics()
{
    try {
        const cuda::CU& t = cuda::cu();
        if (!t.ok) return "CUDA: " + t.error;
        std::string names;
        const int n = cudaDeviceCount(&names);
        const cuda::ModuleTotals totals = cuda::moduleTotals();
        // The driver packs its version as 1000 * major + 10 * minor: 12040 gives 12 and 40 / 10 =
        // 4, printed "12.4". Casting the JIT total drops the fraction, so 812.7 prints as 812.
        std::string line = "CUDA driver " + std::to_string(t.driverVersion / 1000) + "." +
                           std::to_string((t.driverVersion % 1000) / 10) + ", " + std::to_string(n) +
                           " device(s): " + names + "; module loads=" + std::to_string(totals.loads) + " (" +
                           std::to_string(static_cast<long long>(totals.jitMs)) + " ms JIT total)";
        if (cuda::ptxImage().empty()) line += "; no CUDA PTX module in this build";
        return line;
    } catch (...) {
        return "CUDA: status unavailable";
    }
}

} // namespace vgx
