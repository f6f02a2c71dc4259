// Small fixtures for testing the kernel text's optics directly in its CPU build:
// a parameter block with the look a default filter has, and a highlight pyramid that
// the tests fill themselves, so that the light filters are checked on known texels.
#pragma once

#include "params.h"
#include "vgx_kernel.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace optics_test {

using namespace vgx;

// The block of a default-looking glass: every control at a typical value, no pyramid.
inline VgxParams defaultParams(int mode)
{
    VgxParams P;
    std::memset(&P, 0, sizeof P);
    P.frameW = 256.0f;
    P.frameH = 128.0f;
    P.mode = mode;
    P.taps = 6;
    P.spectral = 3;
    P.edgeMode = VGX_EDGE_MIRROR;
    P.radius = 0.5f;
    P.strength = 1.0f;
    P.chroma = 0.048f;
    P.softness = 1.0f;
    P.feather = 0.01f;
    P.edgeSoft = 0.01f;
    P.ghost = 1.0f;
    P.separation = 1.0f;
    P.facets = 0.0f;
    P.irregular = 0.3f;
    P.seed = 1.0f;
    P.distortion = 1.0f;
    P.power = 2.0f;
    P.opening = 1.0f;
    P.magnify = 1.0f;
    P.twist = 0.6f;
    P.threshold = 0.8875f;
    P.mix = 1.0f;
    P.tintR = P.tintG = P.tintB = 1.0f;
    P.saturation = 1.0f;
    return P;
}

// The optics of P's mode at u, as the extended (full) build evaluates them.
inline Optic optic(float2 u, const VgxParams& P) { return vgx_eval_mode(u, P, 1); }

inline bool finite(float v) { return std::isfinite(v); }
inline bool finite(float2 v) { return finite(v.x) && finite(v.y); }
inline bool finite(float3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }
inline bool finite(float4 v) { return finite(v.x) && finite(v.y) && finite(v.z) && finite(v.w); }

inline bool finite(const Optic& o)
{
    return finite(o.cov) && finite(o.off) && finite(o.streak) && finite(o.streakW) && finite(o.soft) &&
           finite(o.g2off) && finite(o.g2W) && finite(o.g2soft) && finite(o.hiOnly) && finite(o.chromaMul) &&
           finite(o.edgeGlow) && finite(o.slope) && finite(o.offB) && finite(o.wB) && finite(o.footprint) &&
           finite(o.arc) && finite(o.covGlass);
}

// A highlight pyramid over the frame of P, sized as the parameter-block builder sizes it.
// Level 0 is set texel by texel; finish() builds the coarser levels from it (maximum for
// light filters, average for diffusion).
struct Pyramid {
    VgxParams& P;
    std::vector<float> hi;

    Pyramid(VgxParams& params, int source) : P(params)
    {
        P.hiSource = source;
        vgx::fillPyramid(P, P.frameW, P.frameH);
        hi.assign(std::size_t(P.hiTotal) * 4, 0.0f);
    }

    float* texel(int l, int x, int y) { return &hi[std::size_t(P.hiOff[l] + y * P.hiW[l] + x) * 4]; }

    void set(int x, int y, float4 c)
    {
        float* t = texel(0, x, y);
        t[0] = c.x;
        t[1] = c.y;
        t[2] = c.z;
        t[3] = c.w;
    }

    void fill(float4 c)
    {
        for (int y = 0; y < P.hiH[0]; ++y)
            for (int x = 0; x < P.hiW[0]; ++x) set(x, y, c);
    }

    void finish()
    {
        for (int l = 1; l < P.hiLevels; ++l)
            for (int y = 0; y < P.hiH[l]; ++y)
                for (int x = 0; x < P.hiW[l]; ++x) {
                    float acc[4] = {0, 0, 0, 0};
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i) {
                            int cx = 2 * x + i, cy = 2 * y + j;
                            bool inside = cx < P.hiW[l - 1] && cy < P.hiH[l - 1];
                            if (P.hiSource == 2) {
                                cx = cx < P.hiW[l - 1] ? cx : P.hiW[l - 1] - 1;
                                cy = cy < P.hiH[l - 1] ? cy : P.hiH[l - 1] - 1;
                                inside = true;
                            }
                            if (!inside) continue;
                            const float* c = texel(l - 1, cx, cy);
                            for (int k = 0; k < 4; ++k)
                                acc[k] = P.hiSource == 1 ? std::fmax(acc[k], c[k]) : acc[k] + 0.25f * c[k];
                        }
                    std::memcpy(texel(l, x, y), acc, sizeof acc);
                }
    }

    // The frame-unit point at the centre of level-0 texel (x, y).
    float2 centreOf(int x, int y) const
    {
        return float2((2.0f * float(x) + 1.0f - P.frameW * 0.5f) / P.frameH,
                      (2.0f * float(y) + 1.0f - P.frameH * 0.5f) / P.frameH);
    }

    const float* data() const { return hi.data(); }
};

} // namespace optics_test
