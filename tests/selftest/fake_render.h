#pragma once
// A cheap stand-in for the optical model, so that driver tests run in
// milliseconds: window pixels of the source times a gain that depends on the
// filter mode and the quality, or the source unchanged where the real model
// leaves the image alone (mix 0, glass far off the frame).

#include "vgx_kernel.h"

#include <cmath>
#include <cstddef>

namespace kelva_selftest_test {

inline bool fakeIdentity(const VgxParams& p)
{
    return p.mix == 0.0f || std::fabs(p.cx) > 2.0f;
}

// `bias` is added to every window value of a non-identity render: a render that disagrees.
inline void fakeShade(const VgxParams& p, const float* src, float* dst, float bias = 0.0f)
{
    const bool identity = fakeIdentity(p);
    const float gain = identity ? 1.0f : 1.0f + 0.01f * float(p.mode + 1) + 0.001f * float(p.taps);
    for (int y = p.winY1; y < p.winY1 + p.winH; ++y)
        for (int x = p.winX1; x < p.winX1 + p.winW; ++x)
            for (int c = 0; c < 4; ++c) {
                const float v = src[std::ptrdiff_t(y - p.srcY1) * p.srcRow + std::ptrdiff_t(x - p.srcX1) * 4 + c];
                dst[std::ptrdiff_t(y - p.dstY1) * p.dstRow + std::ptrdiff_t(x - p.dstX1) * 4 + c] =
                    identity ? v : v * gain + bias;
            }
}

} // namespace kelva_selftest_test
