#pragma once
// CPU reference renderer: the kernel text's pixel pipeline run on the host, a range of rows of
// the render window at a time, plus the highlight pyramid the light and diffusion filters read
// (which filters need it: vgx::usesHighlights, beside the parameter block that sizes it).

#include "vgx_kernel.h"

#include <vector>

namespace vgx {

// Sizes hi to max(hiTotal, 1) * 4 floats, all zero, then fills every level of the pyramid that
// P describes, the larger levels on `threads` threads (the caller's included; 0 or less means
// one per processor the process may run on). Call once per frame, before the first renderCPU
// call of the frame; two frames in flight need two arrays. Throws std::invalid_argument for a
// block whose levels do not fit in hiTotal, or for a null source when there is something to
// build.
void buildHighlightsCPU(const VgxParams& P, const float* src, std::vector<float>& hi, int threads = 0);

// Renders rows y0 .. y1 - 1 (absolute rows) over columns winX1 .. winX1 + winW - 1 into dst.
// Re-entrant and stateless: calls on disjoint rows or rectangles (each with its own copy of P
// narrowed to its columns) may run at once on the same images. hi may be null when hiLevels is
// 0; otherwise it must hold the complete pyramid of P. Writes nothing when y0 >= y1 or
// winW < 1. Throws std::invalid_argument for a null image, or a null pyramid that P needs.
void renderCPU(const VgxParams& P, const float* src, const float* hi, float* dst, int y0, int y1);

// Renders the whole window of P on `threads` threads (the caller's included; 0 or less means
// one per processor the process may run on). Rows are handed out in small bands from a shared
// counter, since the work per row is uneven across a frame.
void renderCPUParallel(const VgxParams& P, const float* src, const float* hi, float* dst, int threads);

// The renderer runs code built for x86-64-v3 where the processor has it and code for any
// x86-64 elsewhere; both draw the same bits. Tests switch to the second everywhere with this.
void useGenericRowCodeOnly(bool on);

} // namespace vgx
