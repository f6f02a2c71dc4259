/*
 * Splits the window's height into bands counted from 0; renderCPU takes absolute rows, so winY1 is
 * added.
 */
#include "render_cpu.h"
#include "row_bands.h"

namespace vgx {

void renderCPUParallel(const VgxParams& P, const float* src, const float* hi, float* dst, int threads)
{
    if (P.winW < 1 || P.winH < 1)
        return;
    forEachRowBand(P.winH, threads, [&](int first, int end) {
        renderCPU(P, src, hi, dst, P.winY1 + first, P.winY1 + end);
    });
}

} // namespace vgx
