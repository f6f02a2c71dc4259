// Hand-filled parameter blocks for testing kernel-text functions on their own.
#pragma once

#include "vgx_kernel.h"

#include <cmath>
#include <cstring>

namespace kelva_test {

// The optical fields as the default controls give them (look Standard, f/2.8, 50 %
// feather and proximity), with a glass that covers the frame centre.
inline VgxParams defaultOpticsBlock(int mode)
{
    VgxParams P;
    std::memset(&P, 0, sizeof P);
    P.mode = mode;
    P.taps = 12;
    P.spectral = 6;
    P.radius = 0.5f;
    P.strength = 1.0f;
    P.chroma = 0.048f;
    P.softness = 1.0f;
    P.feather = 0.03f;
    P.edgeSoft = 0.1f;
    P.ghost = 1.0f;
    P.separation = 1.0f;
    P.facets = 0.0f;
    P.irregular = 0.3f;
    P.seed = 1.0f;
    P.distortion = 1.0f;
    P.power = 2.0f;
    P.gap = 0.0f;
    P.split = 0.0f;
    P.opening = 1.0f;
    P.magnify = 1.0f;
    P.mix = 1.0f;
    return P;
}

inline bool finite2(vgx::float2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

inline bool opticFinite(const vgx::Optic& o)
{
    return std::isfinite(o.cov) && finite2(o.off) && finite2(o.streak) && std::isfinite(o.streakW) &&
           std::isfinite(o.soft) && finite2(o.g2off) && std::isfinite(o.g2W) && std::isfinite(o.g2soft) &&
           std::isfinite(o.hiOnly) && std::isfinite(o.chromaMul) && std::isfinite(o.edgeGlow) &&
           std::isfinite(o.slope) && finite2(o.offB) && std::isfinite(o.wB) && std::isfinite(o.footprint) &&
           std::isfinite(o.arc) && std::isfinite(o.covGlass);
}

// Bit-for-bit equality of two records, field by field (the struct may hold padding).
inline bool sameOptic(const vgx::Optic& a, const vgx::Optic& b)
{
    auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    auto same2 = [&](vgx::float2 x, vgx::float2 y) { return same(x.x, y.x) && same(x.y, y.y); };
    return same(a.cov, b.cov) && same2(a.off, b.off) && same2(a.streak, b.streak) && same(a.streakW, b.streakW) &&
           same(a.soft, b.soft) && same2(a.g2off, b.g2off) && same(a.g2W, b.g2W) && same(a.g2soft, b.g2soft) &&
           same(a.hiOnly, b.hiOnly) && same(a.chromaMul, b.chromaMul) && same(a.edgeGlow, b.edgeGlow) &&
           same(a.slope, b.slope) && same2(a.offB, b.offB) && same(a.wB, b.wB) && same(a.footprint, b.footprint) &&
           same(a.arc, b.arc) && same(a.covGlass, b.covGlass) && a.region == b.region;
}

} // namespace kelva_test
