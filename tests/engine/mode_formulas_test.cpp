// Every field of the optics of filters 0 to 28, the faceted ring and the ripple cell,
// held against a second, independent writing of their formulas. The CPU build of the
// kernel text is the picture every GPU path is compared with, so a constant or sign
// copied wrongly there would be wrong everywhere; the property tests elsewhere cannot
// see most such slips. The hashing, noise, shape and cell helpers are taken from the
// kernel text (they have tests of their own); everything built on them is written
// out here again, in single precision as the kernel computes.
#include "kernel_test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vgx;
using kelva_test::defaultOpticsBlock;

namespace {

namespace ref {

const float kTwoPi = 6.2831853f;

// A cubic step: x is mapped to t, clamped to 0..1, then eased, so ss(0, 4, 1) has t = 0.25 and
// returns 0.15625. When e0 equals e1 it becomes a hard step: x above the edge divides to infinity
// and gives 1, and x on the edge gives 0/0, which fmax turns into 0.
float ss(float e0, float e1, float x)
{
    float t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0f), 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float sat(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }
// The ramp from a clear centre cs out to the rim at 1, never narrower than a hair; a centre past
// the rim makes an edge at its outline that widens from the hair with the distance d past the
// rim in pixels of the frame (1 / (frame height x glass radius) in glass units, at most the
// glass's radius): it opens over the first 1/180 pixel, grows as (0.755 + 0.245 d / 0.21)^8 of a
// pixel, and stays a pixel.
float rampFromCentre(float cs, float x, const VgxParams& P)
{
    // With cs = 0.4 the ramp is 0.6 wide, so x = 0.7 gives 0.5. The floor keeps the division below
    // finite when cs reaches 1.
    float width = std::fmax(1.0f - cs, 1e-4f);
    if (cs > 1.0f) {
        // The floor of 1 on the product is what caps a pixel at one glass radius.
        const float pixel = 1.0f / std::fmax(P.frameH * P.radius, 1.0f);
        const float d = (cs - 1.0f) / pixel;
        // Starting from zero makes the width 1e-4 just past cs = 1, the same as the floor gives at
        // cs = 1. Without this factor it would jump there, since 0.755^8 is already about 0.11 of
        // a pixel.
        const float opened = std::fmin(180.0f * d, 1.0f);
        const float grown = std::pow(0.755f + 0.245f * std::fmin(d / 0.21f, 1.0f), 8.0f);
        // From d = 0.21 the growth term is 1, so hair plus pixel would exceed one pixel; the outer
        // minimum holds the width at exactly one.
        width = std::fmin(1e-4f + pixel * opened * grown, pixel);
    }
    return sat((x - cs) / width);
}
float lerp(float a, float b, float t) { return a + (b - a) * t; }
float len(float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float2 unit(float2 v)
{
    float l = len(v);
    // A zero vector comes back unchanged, which avoids 0/0; callers that need a real direction at
    // the origin must add their own fallback.
    return l > 0.0f ? float2(v.x / l, v.y / l) : v;
}
float2 scale(float2 v, float s) { return float2(v.x * s, v.y * s); }
float2 add(float2 a, float2 b) { return float2(a.x + b.x, a.y + b.y); }
float2 sub(float2 a, float2 b) { return float2(a.x - b.x, a.y - b.y); }
float2 dir(float angle) { return float2(std::cos(angle), std::sin(angle)); }
// Seeds the noise, ripple and cell helpers, so seed 3 gives 32. The per-facet random picks take
// uint(P.seed) directly instead, and the two must not be swapped.
uint modeSeed(const VgxParams& P) { return uint(P.seed) * 7u + 11u; }
// The remainder in C++ keeps the sign of k, so n is added before the second one: wrapMod(-3, 8)
// goes -3, 5, 5. n must be above zero.
int wrapMod(int k, int n) { return ((k % n) + n) % n; }
// Returns 0 at exactly 0, unlike the u.x >= 0 tests in some modes, which count the axis as the
// right half.
float sgn(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// Splits the angle into N sectors centred on multiples of seg and measures distance along the
// sector's own direction, which makes the inner opening a polygon. Fields of o that are not
// assigned here pass through as the caller gave them.
Optic facetRing(float2 u, const VgxParams& P, Optic o, float defN)
{
    float N = P.facets > 0.5f ? P.facets : defN;
    float seg = kTwoPi / N;
    float a = std::atan2(u.y, u.x);
    // The nearest sector. atan2 spans -pi to pi, so with 8 sectors k runs from -4 to 4 and both
    // ends name the same facet; random picks and regions therefore use a wrapped index, not k.
    float k = std::floor(a / seg + 0.5f);
    float phi = k * seg;
    float2 d = dir(phi);
    float dn = u.x * d.x + u.y * d.y;
    float inner = 0.40f * P.opening;
    // frac is 0.5 on the facet's axis and runs to 0 or 1 at its seams, so seamDist, an arc length
    // in glass units, falls to zero at a seam.
    float frac = a / seg + 0.5f - std::floor(a / seg + 0.5f);
    float seamDist = (0.5f - std::fabs(frac - 0.5f)) * seg * len(u);
    int Ni = int(N + 0.5f);
    // The lowest index of the wrapped range: 8 facets give -3, so the range is -3 to 4.
    int lo = -((Ni - 1) / 2);
    // An irregular of 0 makes jr zero, which leaves this facet at a shift of 0.55 with no turn.
    float jr = (vgx_rand1(vgx_wrap_index(int(k), lo, Ni), uint(P.seed)) - 0.5f) * P.irregular;
    float mag = 0.55f * (1.0f + 0.35f * jr);
    float2 fdir = vgx_rot(d, 0.25f * jr);
    // Picks the neighbour across the nearer seam: the upper half of the sector looks to k + 1, the
    // lower half to k - 1.
    int side = frac > 0.5f ? 1 : -1;
    float jn = (vgx_rand1(vgx_wrap_index(int(k) + side, lo, Ni), uint(P.seed)) - 0.5f) * P.irregular;
    // The neighbour is turned by its own jitter, so its shift here is the one it uses on its own
    // side.
    float2 ndir = vgx_rot(dir(phi + float(side) * seg), 0.25f * jn);
    float ring = ss(inner - P.feather, inner + P.feather, dn);
    o.covGlass = vgx_disk(len(u), 1.0f, P.edgeSoft);
    o.cov = o.covGlass * ring;
    o.region = ring > 0.5f ? 1 + wrapMod(int(k), int(N)) : 0;
    o.off = scale(fdir, mag);
    o.offB = scale(ndir, 0.55f * (1.0f + 0.35f * jn));
    // The weight is 0.5 right at the seam, so both sides mix the same two shifts equally and the
    // result is continuous across it. The added 0.01 keeps the ramp's width above zero when
    // feather is 0.
    o.wB = 0.5f * (1.0f - ss(0.0f, 4.0f * P.feather + 0.01f, seamDist));
    o.soft = 0.012f;
    o.slope = 0.7f;
    o.edgeGlow = 0.5f * (1.0f - ss(0.0f, 0.05f, std::fabs(dn - inner)));
    return o;
}

// Samples the warp at u and takes its slope by forward differences with step e, so that rippleGrad
// can work near u without sampling noise again.
Ripple rippleLocal(float2 u, const VgxParams& P, uint s)
{
    Ripple r;
    float irr = 0.35f + 0.65f * P.irregular;
    float e = 0.01f;
    r.u0 = u;
    // Waves per unit length follow the facet count: 12 facets give k = 36, and a count of 0 gives
    // 40.
    r.k = P.facets > 0.5f ? 3.0f * P.facets : 40.0f;
    auto wav = [&](float2 p) { return vgx_fbm(float2(p.x * 0.9f, p.y * 2.2f), 2, s) * 0.20f * irr; };
    r.w = wav(u);
    r.gw = float2((wav(float2(u.x + e, u.y)) - r.w) / e, (wav(float2(u.x, u.y + e)) - r.w) / e);
    r.amp = 0.55f + 0.9f * (0.5f + 0.5f * vgx_noise(float2(1.1f * u.x + 3.7f, 1.1f * u.y + 9.1f), s + 5u)) *
                        (0.5f + 0.5f * irr);
    r.ph = 3.0f * vgx_noise(float2(0.7f * u.x, 0.7f * u.y), s + 13u);
    return r;
}

// Extends the warp linearly from r.u0 and differentiates the wave. The factor 0.665 is 0.35 x 1.9,
// from the chain rule on a second wave of weight 0.35, and the warp's slope enters through 1 +
// gw.x and gw.y. The factor k is left out of the result.
float2 rippleGrad(const Ripple& r, float2 u)
{
    float2 j = sub(u, r.u0);
    float phase = r.k * (u.x + r.w + (r.gw.x * j.x + r.gw.y * j.y));
    float d = r.amp * (0.65f * std::cos(phase) + 0.665f * std::cos(1.9f * phase + r.ph));
    return float2(d * (1.0f + r.gw.x), d * r.gw.y);
}

// d is expected at unit length, so length times separation is the streak's real length. The weight
// is clamped: 0.68 at a ghost of 1.5 would be 1.02 and becomes 1.
Optic ghostStreak(Optic o, float2 d, float length, float w, const VgxParams& P)
{
    o.streak = scale(d, length * P.separation);
    o.streakW = sat(w * P.ghost);
    return o;
}

// One for y under the split line and zero above it, passing 0.5 on the line itself.
float below(const VgxParams& P, float y) { return 1.0f - ss(P.split - P.edgeSoft, P.split + P.edgeSoft, y); }

// The optics of P.mode at u, for modes 0 to 28 (and anything else as Dream Glass).
Optic mode(float2 u, const VgxParams& P)
{
    // Starting from the defaults means a field that a branch leaves alone is still compared, so a
    // kernel mode that sets something extra is caught too.
    Optic o = vgx_optic();
    const float r = len(u);
    const float a = std::atan2(u.y, u.x);
    const uint s = modeSeed(P);
    const float es = P.edgeSoft, fe = P.feather;
    const int m = P.mode;
    const float ax = std::fabs(u.x);

    if (m == 0 || m == 1) {
        o = facetRing(u, P, o, 8.0f);
        // Cuts cov alone; covGlass keeps the whole disk. Mode 15 below cuts both.
        if (m == 1) o.cov *= below(P, u.y);
    } else if (m == 2 || m == 3) {
        float w = 0.30f * P.opening;
        // Zero in the middle band and one on the wings, crossing 0.5 at w. With opening 1 and
        // feather 0.01 it rises from 0.25 to 0.35; the 0.02 keeps it from collapsing at feather 0.
        float t = ss(w - 3.0f * fe - 0.02f, w + 3.0f * fe + 0.02f, ax);
        float sd = sgn(u.x);
        // The sign selects the random id, 2 for the left wing and 4 for the right, so the two
        // wings get separate jitter.
        float j = 1.0f + 0.2f * (vgx_rand1(int(sd) + 3, uint(P.seed)) - 0.5f) * P.irregular;
        o.off = float2(0.0f, 0.0f);
        o.offB = float2(sd * 0.50f * j, sd * 0.04f * P.irregular);
        o.wB = t;
        o.cov = m == 2 ? vgx_disk(r, 1.0f, es) : vgx_box(u, float2(1.0f, 0.62f), es);
        o.region = t < 0.5f ? 2 : (sd > 0.0f ? 3 : 1);
        o.soft = 0.010f;
        o.slope = 0.5f * t;
        o.edgeGlow = (1.0f - ss(0.0f, 0.03f, std::fabs(ax - w))) * 0.35f;
    } else if (m == 4 || m == 5) {
        float full = m == 5 ? 1.0f : 0.0f;
        float x0 = -0.15f;
        o.cov = ss(x0 - es, x0 + es, u.x) * vgx_box(float2(u.x - 0.6f, u.y), float2(0.95f, 1.0f), es);
        // Runs from 0 at x = -0.15 to 1 at x = 1.15. At that end the streak length is 0.5 for mode
        // 5 and 0.325 for mode 4.
        float t = sat((u.x - x0) / 1.3f);
        float length = (0.20f + 0.30f * t) * lerp(0.65f, 1.0f, full);
        o.off = float2(0.015f + 0.02f * t, 0.0f);
        float wob = vgx_fbm(float2(u.x * 0.6f, u.y * 2.2f), 2, s) * 0.12f * P.irregular;
        // unit() lets the wobble tilt the streak without lengthening it.
        o = ghostStreak(o, unit(float2(1.0f, wob)), length, lerp(0.42f, 0.68f, full), P);
        o.soft = lerp(0.004f, 0.007f, full);
        o.slope = 0.3f;
    } else if (m == 6 || m == 7) {
        float full = m == 7 ? 1.0f : 0.0f;
        float sd = u.x >= 0.0f ? 1.0f : -1.0f;
        float cw = 0.035f * P.opening;
        float clear = ss(cw - 0.5f * fe, cw + 0.5f * fe + 0.005f, ax);
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * clear;
        o.region = sd > 0.0f ? 2 : 1;
        o.off = float2(sd * 0.03f * ax, 0.0f);
        float wob = vgx_fbm(float2(u.x * 0.5f, u.y * 2.0f), 2, s) * 0.10f * P.irregular;
        // The streak grows away from the middle line: 0.10 there and 0.46 at ax = 1 for mode 7,
        // with both scaled by 0.7 for mode 6.
        o = ghostStreak(o, unit(float2(sd, wob)), (0.10f + 0.36f * ax) * lerp(0.7f, 1.0f, full),
                        lerp(0.38f, 0.66f, full), P);
        o.soft = 0.004f + 0.004f * full;
        o.slope = 0.35f;
    } else if (m == 8) {
        float cs = 0.26f * P.opening;
        // The larger of the two coordinates, so the opening is a square rather than a circle.
        float mx = std::fmax(ax, std::fabs(u.y));
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * ss(cs - fe, cs + fe, mx);
        // Four wedges split by the diagonals. A point exactly on a diagonal takes the vertical
        // wedge, so (0.3, 0.3) is region 2.
        if (ax > std::fabs(u.y)) o.region = u.x > 0.0f ? 1 : 3;
        else o.region = u.y > 0.0f ? 2 : 4;
        float2 dx(sgn(u.x), 0.0f), dy(0.0f, sgn(u.y));
        // Turns the direction smoothly from vertical to horizontal across a diagonal, where bal is
        // 0.5 and both count equally.
        float bal = ss(-fe - 0.02f, fe + 0.02f, ax - std::fabs(u.y));
        // At the origin both signs are zero; the 1e-5 then gives unit() something to normalise,
        // and d becomes (1, 0).
        float2 d = unit(float2(lerp(dy.x, dx.x, bal) + 1e-5f, lerp(dy.y, dx.y, bal)));
        float t = rampFromCentre(cs, mx, P);
        o.off = scale(d, 0.02f);
        o = ghostStreak(o, d, 0.20f + 0.40f * t, 0.62f, P);
        o.soft = 0.008f;
        o.slope = 0.35f;
    } else if (m == 9) {
        o.cov = vgx_disk(r, 1.0f, es) * below(P, u.y);
        float sd = u.x >= 0.0f ? 1.0f : -1.0f;
        o.region = sd > 0.0f ? 2 : 1;
        o.off = scale(u, 0.16f);
        o = ghostStreak(o, float2(sd, 0.0f), 0.12f + 0.28f * ax, 0.55f, P);
        o.soft = 0.005f;
        o.slope = 0.4f;
    } else if (m >= 10 && m <= 13) {
        Ripple rl = vgx_ripple_local(u, P, s);
        // Taken at the cell's own point, where the linear warp terms vanish; the separate ripple
        // test covers points away from it.
        float2 g = vgx_ripple_grad_at(rl, u);
        o.off = scale(g, 0.085f * P.distortion);
        o.slope = 0.5f * len(g);
        o.soft = 0.004f;
        o.chromaMul = 0.5f;
        // A little over one wavelength, 2 pi / k: k = 40 gives about 0.181.
        o.footprint = 1.15f * 6.2831853f / rl.k;
        if (m == 10) {
            float cs = 0.33f * P.opening + 0.03f * vgx_noise_ang(a, 1.3f, 0.5f, s + 5u) * P.irregular;
            o.covGlass = vgx_disk(r, 1.0f, es);
            o.cov = o.covGlass * ss(cs - fe, cs + fe, r);
        } else if (m == 11) {
            o.cov = vgx_disk(r, 1.0f, es);
        } else if (m == 12) {
            float top = 0.35f + P.split;
            // Half the split goes to the centre and half to the half-height, so the upper edge
            // moves to 0.35 + split, the same top the cut is centred on, while the lower edge
            // stays at -1.05.
            float plate = vgx_box(float2(u.x, u.y - (-0.35f + 0.5f * P.split)), float2(1.25f, 0.70f + 0.5f * P.split), es);
            float cut = ss(0.62f * P.opening - fe, 0.62f * P.opening + fe, len(float2(u.x, u.y - top)));
            o.covGlass = plate;
            o.cov = plate * cut;
        } else {
            float edge = P.split + 0.10f * std::sin(3.4f * u.x + P.seed) +
                         0.06f * vgx_fbm(float2(2.5f * u.x, 0.3f), 2, s + 9u) * (0.5f + P.irregular);
            o.cov = (1.0f - ss(edge - es, edge + es, u.y)) * vgx_box(u, float2(1.3f, 1.3f), es);
        }
    } else if (m == 14 || m == 15) {
        bool split = m == 15;
        float cs = (split ? 0.22f : 0.40f) * P.opening;
        float ring = ss(cs - fe, cs + fe, r);
        o.covGlass = vgx_disk(r, 1.0f, es);
        if (split) o.covGlass *= below(P, u.y);
        o.cov = o.covGlass * ring;
        // This is where the past-the-rim case of the ramp is reached: mode 14 with opening 3 has
        // cs = 1.2.
        float t = rampFromCentre(cs, r, P);
        // The origin has no radial direction, so a fixed one replaces 0/0.
        float2 rd = r > 1e-5f ? float2(u.x / r, u.y / r) : float2(1.0f, 0.0f);
        float org = 0.55f + 0.9f * (0.5f + 0.5f * vgx_noise_ang(a, 1.6f, 1.2f * t, s)) * (0.4f + 0.6f * P.irregular);
        // Half a sine wave: no radial shift at either end of the ramp and 0.07 at its middle.
        o.off = scale(rd, 0.07f * std::sin(3.14159f * t));
        o.arc = (split ? 1.05f : 0.75f) * ss(0.0f, 0.85f, t) * org * P.separation;
        o.streakW = sat(0.85f * P.ghost);
        o.soft = 0.010f + 0.022f * t;
        o.slope = 0.4f;
    } else if (m == 16) {
        o.cov = vgx_disk(r, 1.0f, es) * below(P, u.y);
        float mg = 1.0f + 0.11f * P.power;
        // Chosen so that u - off equals u / mg: a power of 2 gives mg = 1.22 and a factor of about
        // 0.18.
        o.off = scale(u, 1.0f - 1.0f / mg);
        o.off.y -= 0.05f * std::exp(-std::fabs(P.split - u.y) / 0.06f);
        o.soft = 0.034f * P.power;
        o.chromaMul = 0.35f;
        o.slope = 0.25f;
    } else if (m == 17) {
        float g = 0.16f * P.opening + P.gap;
        float sd = u.x >= 0.0f ? 1.0f : -1.0f;
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * ss(g - fe, g + fe, ax);
        o.region = sd > 0.0f ? 2 : 1;
        float mg = 1.0f + 0.11f * P.power;
        // x is measured from the inner edge of its own half, so the horizontal shift is zero at x
        // = g and at x = -g.
        o.off = scale(float2(u.x - sd * g, u.y), 1.0f - 1.0f / mg);
        o.soft = 0.040f * P.power;
        o.chromaMul = 0.35f;
        o.slope = 0.2f;
    } else if (m == 18) {
        float N = P.facets > 0.5f ? P.facets : 3.0f;
        float seg = kTwoPi / N;
        // Sectors start at multiples of seg here, so the axis lies half a sector further on,
        // unlike facetRing. With 3 facets k runs from -2 to 1, and both ends are one facet, so the
        // index is wrapped again.
        float k = std::floor(a / seg);
        float phi = (k + 0.5f) * seg;
        float fr = a / seg - k;
        float side = fr > 0.5f ? 1.0f : -1.0f;
        float seamDist = (0.5f - std::fabs(fr - 0.5f)) * seg * r;
        float2 d0 = dir(phi), d1 = dir(phi + side * seg);
        o.region = 1 + wrapMod(int(k), int(N));
        int Ni = int(N + 0.5f);
        float mg = 0.30f * (1.0f + 0.3f * (vgx_rand1(vgx_wrap_index(int(k), -(Ni / 2), Ni), uint(P.seed)) - 0.5f) *
                                       P.irregular);
        o.off = scale(d0, mg);
        o.offB = scale(d1, mg);
        o.wB = 0.5f * (1.0f - ss(0.0f, 0.6f * fe + 0.002f, seamDist));
        o.cov = vgx_disk(r, 1.0f, es);
        o.chromaMul = 1.6f;
        o.soft = 0.002f;
        o.slope = 0.6f;
    } else if (m == 19) {
        float2 ua(0.8f * u.x, u.y);
        float base = vgx_fbm(scale(ua, 1.1f), 3, s);
        float e = 0.01f;
        // The step is added before the factor 1.1, so the slope is per unit of ua, not of the
        // noise's own coordinate.
        float2 gn((vgx_fbm(scale(float2(ua.x + e, ua.y), 1.1f), 3, s) - base) / e,
                  (vgx_fbm(scale(float2(ua.x, ua.y + e), 1.1f), 3, s) - base) / e);
        o.off = add(scale(ua, -0.22f * (1.0f - 0.5f * r)), scale(gn, 0.022f * P.distortion));
        o.cov = vgx_disk(r, 1.0f, es);
        o.soft = 0.004f + 0.008f * sat(1.5f * std::fabs(base));
        o.chromaMul = 0.8f;
        o.slope = 0.2f * len(gn);
    } else if (m == 20) {
        float dens = P.facets > 0.5f ? 0.5f * P.facets : 2.6f;
        Vor v = vgx_voronoi(scale(u, dens), s, 0.6f + 0.4f * P.irregular);
        float ra = vgx_rand1(v.id, s) * kTwoPi;
        float rm = vgx_rand1(v.id, s + 3u);
        float2 off = scale(dir(ra), 0.06f + 0.14f * rm);
        // Adding 1 keeps cell regions in 1 to 997, clear of 0. Two cells can share a number
        // because the hash is reduced.
        o.region = 1 + int(vgx_hash(uint(v.id)) % 997u);
        // A second, coarser cell pattern; its shift and its own seed keep its cells from lining up
        // with the first.
        Vor vg = vgx_voronoi(add(scale(scale(u, dens), 0.7f), float2(13.1f, 7.7f)), s + 19u, 0.9f);
        float rb = vgx_rand1(vg.id, s + 5u) * kTwoPi;
        o.g2off = scale(dir(rb), 0.18f);
        o.g2W = 0.32f * P.ghost;
        o.g2soft = 0.002f;
        // Cells are found in coordinates scaled by dens, so dividing brings the border distance
        // back to glass units.
        float border = (v.f2 - v.f1) / dens;
        o.off = scale(off, 0.75f + 0.25f * ss(0.0f, 0.5f * fe + 0.003f, border));
        o.edgeGlow = (1.0f - ss(0.0f, 0.012f, border)) * 0.6f;
        o.cov = vgx_disk(r, 1.0f, es);
        o.chromaMul = 1.5f;
        o.soft = 0.002f;
        o.slope = 0.6f;
    } else if (m == 21) {
        float N = P.facets > 0.5f ? P.facets : 6.0f;
        float seg = kTwoPi / N;
        float af = a / seg - std::floor(a / seg);
        // Mirrors the upper half of a sector onto the lower: with 6 sectors, 50 degrees folds to
        // 10. The shift is then u minus the folded point, so u - off lands on that point.
        af = (af > 0.5f ? 1.0f - af : af) * seg;
        o.off = sub(u, scale(dir(af), r));
        float cs = 0.18f * P.opening;
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * ss(cs - fe - 0.02f, cs + fe + 0.02f, r);
        o.region = 1 + wrapMod(int(std::floor(a / seg)), int(N));
        o.soft = 0.001f;
        o.slope = 0.5f;
    } else if (m == 22) {
        o.cov = vgx_disk(r, 1.0f, es);
        o.off = float2(0.05f, 0.0f);
        o.chromaMul = 7.0f;
        o.g2off = float2(0.24f * P.separation, 0.0f);
        o.g2W = 1.6f * P.ghost;
        o.g2soft = 0.006f;
        o.hiOnly = 1.0f;
        o.soft = 0.002f;
        o.slope = 0.3f;
    } else if (m == 23) {
        float bw = 0.55f * P.opening;
        // An opening of 0 makes bw zero, and the band shrinks to the line y = 0, where ss still
        // returns 0 and w is 1.
        float w = 1.0f - ss(0.0f, bw, std::fabs(u.y));
        w = w * w * (3.0f - 2.0f * w);
        float mg = 1.0f + 0.45f * w;
        o.off = float2(u.x * (1.0f - 1.0f / mg), -0.08f * u.y * w);
        o.cov = vgx_disk(r, 1.0f, es);
        o.soft = 0.002f + 0.004f * w;
        o.slope = 0.2f;
    } else if (m == 24) {
        o.cov = vgx_disk(r, 1.0f, es);
        o.off = float2(0.0f, 0.0f);
        o.g2off = add(scale(float2(0.13f, 0.05f), P.separation), scale(u, 0.05f));
        o.g2W = 0.42f * P.ghost;
        o.g2soft = 0.008f;
        o.chromaMul = 1.3f;
        o.soft = 0.0f;
        o.slope = 0.2f;
    } else if (m == 25) {
        float dens = P.facets > 0.5f ? 0.5f * P.facets : 3.2f;
        float2 q = scale(u, 1.7f);
        float2 w = scale(float2(vgx_fbm(q, 2, s + 1u), vgx_fbm(float2(q.x + 4.0f, q.y + 4.0f), 2, s + 2u)),
                         0.35f * (0.4f + P.irregular));
        Vor v = vgx_voronoi(scale(add(u, w), dens), s, 1.0f);
        float ra = vgx_rand1(v.id, s) * kTwoPi;
        float rm = vgx_rand1(v.id, s + 3u);
        // The cell's point was found in warped, scaled coordinates; undoing the scale and then the
        // warp at u brings it back beside u.
        float2 cell = sub(scale(v.pt, 1.0f / dens), w);
        o.region = 1 + int(vgx_hash(uint(v.id) + 7u) % 997u);
        // A shift fixed for the cell plus a part that grows with distance from the cell's point,
        // whose sign depends on rm.
        float2 off = add(scale(dir(ra), 0.02f + 0.05f * rm), scale(sub(u, cell), (rm - 0.5f) * 0.25f));
        float border = (v.f2 - v.f1) / dens;
        float crack = 1.0f - ss(0.0f, 0.4f * fe + 0.006f, border);
        o.off = add(off, scale(dir(ra + 1.7f), 0.03f * crack));
        o.edgeGlow = crack;
        o.cov = vgx_disk(r, 1.0f, es);
        o.chromaMul = 1.2f;
        o.soft = 0.0015f;
        o.slope = 0.4f + crack;
    } else if (m == 26) {
        float t = P.time, e = 0.006f;
        float2 q = scale(u, 1.6f);
        auto h = [&](float2 x) {
            return vgx_fbm(float2(x.x + 0.11f * t, x.y - 0.07f * t), 3, s) +
                   0.35f * std::sin(2.1f * x.x + 0.7f * x.y + 0.9f * t);
        };
        float hq = h(q);
        // Slopes are taken per unit of q, without the factor 1.6 that a slope in u would carry.
        float2 g((h(float2(q.x + e, q.y)) - hq) / e, (h(float2(q.x, q.y + e)) - hq) / e);
        o.off = scale(g, 0.028f * P.distortion);
        o.cov = vgx_disk(r, 1.0f, es);
        o.soft = 0.002f + 0.004f * sat(0.3f * len(g));
        o.slope = 0.3f * len(g);
    } else if (m == 27) {
        float N = P.facets > 0.5f ? P.facets : 4.0f;
        float cs = 0.22f * P.opening;
        float w = (1.0f - cs) / N;
        // Counts rings outward from the opening. With 4 rings and opening 1, cs is 0.22 and w is
        // 0.195, so r = 0.5 gives rr of about 1.44: k = 1, a shift of 0.22 and region 2.
        float rr = (r - cs) / w;
        float k = std::floor(rr);
        float fr = rr - k;
        float2 rd = r > 1e-5f ? float2(u.x / r, u.y / r) : float2(1.0f, 0.0f);
        // Points inside the opening have a negative k and use ring 0; points beyond the rim stop
        // at N, which makes region N + 1 possible. The random turn still uses the unclamped k.
        float kk = std::fmin(std::fmax(k, 0.0f), N);
        float tw = 0.06f * (vgx_rand1(int(k), uint(P.seed)) - 0.5f) * P.irregular;
        o.off = scale(vgx_rot(rd, tw), (kk + 1.0f) * 0.11f);
        o.offB = scale(vgx_rot(rd, -tw), (std::fmin(kk + 1.0f, N) + 1.0f) * 0.11f);
        // The blend with the next ring reaches one half at the outer edge of this one.
        o.wB = 0.5f * ss(1.0f - 6.0f * fe - 0.08f, 1.0f, fr);
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * ss(cs - fe, cs + fe, r);
        o.region = 1 + int(kk);
        o.soft = 0.002f;
        o.slope = 0.5f;
    } else {
        float c0 = 0.12f * P.opening;
        o.covGlass = vgx_disk(r, 1.0f, es);
        o.cov = o.covGlass * ss(c0, c0 + 0.35f + fe, r);
        // The same noise is read at two distant places so that the x and y shifts differ.
        o.off = scale(float2(vgx_noise(scale(u, 1.3f), s), vgx_noise(add(scale(u, 1.3f), float2(9.0f, 9.0f)), s)),
                      0.02f * P.distortion);
        o.soft = 0.012f;
        o.g2off = scale(float2(0.06f, 0.035f), P.separation);
        o.g2W = 0.30f * P.ghost;
        o.g2soft = 0.02f;
        o.slope = 0.1f;
    }
    return o;
}

} // namespace ref

// Field-by-field difference of two records; empty when they agree within single-precision
// rounding (what differs is the order some products are taken in).
std::string differences(const Optic& got, const Optic& want, float tol)
{
    std::string out;
    auto check = [&](const char* name, float g, float w) {
        // Written as a negated "within" so that a NaN on either side counts as a difference. The
        // allowance is absolute near zero and relative for large values: at a want of 7 it is 8 x
        // tol.
        if (!(std::fabs(g - w) <= tol * (1.0f + std::fabs(w))))
            out += std::string(" ") + name + " " + std::to_string(g) + " want " + std::to_string(w);
    };
    check("cov", got.cov, want.cov);
    check("off.x", got.off.x, want.off.x);
    check("off.y", got.off.y, want.off.y);
    check("streak.x", got.streak.x, want.streak.x);
    check("streak.y", got.streak.y, want.streak.y);
    check("streakW", got.streakW, want.streakW);
    check("soft", got.soft, want.soft);
    check("g2off.x", got.g2off.x, want.g2off.x);
    check("g2off.y", got.g2off.y, want.g2off.y);
    check("g2W", got.g2W, want.g2W);
    check("g2soft", got.g2soft, want.g2soft);
    check("hiOnly", got.hiOnly, want.hiOnly);
    check("chromaMul", got.chromaMul, want.chromaMul);
    check("edgeGlow", got.edgeGlow, want.edgeGlow);
    check("slope", got.slope, want.slope);
    check("offB.x", got.offB.x, want.offB.x);
    check("offB.y", got.offB.y, want.offB.y);
    check("wB", got.wB, want.wB);
    check("footprint", got.footprint, want.footprint);
    check("arc", got.arc, want.arc);
    check("covGlass", got.covGlass, want.covGlass);
    // Region is a whole number, so it must match exactly.
    if (got.region != want.region)
        out += " region " + std::to_string(got.region) + " want " + std::to_string(want.region);
    return out;
}

// Blocks over the range the controls reach: the default look, then controls drawn at random
// (whole facet counts and seeds, as the parameter block holds them).
std::vector<VgxParams> blocksFor(int mode, std::mt19937& rng)
{
    // Draws come from the shared generator in a fixed order, so adding, removing or moving one
    // changes the blocks and modes that follow.
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<VgxParams> blocks{defaultOpticsBlock(mode)};
    for (int n = 0; n < 12; n++) {
        VgxParams P = defaultOpticsBlock(mode);
        // A count of 0 selects the mode's own default number of facets, so both paths can be
        // drawn.
        P.facets = float(std::uniform_int_distribution<int>(0, 48)(rng));
        P.seed = float(std::uniform_int_distribution<int>(0, 9999)(rng));
        P.irregular = uni(0.0f, 1.0f);
        P.opening = uni(0.0f, 3.0f);
        P.feather = uni(0.0015f, 0.2f);
        P.edgeSoft = uni(0.002f, 0.3f);
        P.ghost = uni(0.0f, 1.5f);
        P.separation = uni(0.0f, 2.0f);
        P.distortion = uni(0.0f, 2.0f);
        P.power = uni(0.5f, 8.0f);
        P.gap = uni(0.0f, 0.3f);
        P.split = uni(-0.8f, 0.8f);
        P.time = uni(0.0f, 10.0f);
        blocks.push_back(P);
    }
    return blocks;
}

std::vector<float2> probePoints(std::mt19937& rng)
{
    // The fixed points sit on the origin, the axes, a diagonal and outside the unit disk, where
    // sign ties and zero lengths occur; random points would hardly hit the exact ties.
    std::vector<float2> points{{0.0f, 0.0f}, {0.0f, 0.4f}, {0.5f, 0.0f}, {-0.5f, 0.0f}, {0.0f, -0.7f},
                               {0.3f, 0.3f}, {-0.6f, 0.25f}, {0.85f, -0.4f}, {1.2f, 0.1f}, {-0.2f, 1.1f}};
    std::uniform_real_distribution<float> coord(-1.3f, 1.3f);
    for (int i = 0; i < 40; i++) points.push_back(float2(coord(rng), coord(rng)));
    return points;
}

} // namespace

TEST(ModeFormulas, EveryFieldOfModesZeroToTwentyEightFollowsItsFormula)
{
    std::mt19937 rng(1118);
    const std::vector<float2> points = probePoints(rng);
    for (int m = 0; m <= VGX_DREAM_GLASS; m++) {
        int mismatches = 0;
        // 13 blocks and 50 points make 650 comparisons per mode.
        for (const VgxParams& P : blocksFor(m, rng)) {
            for (float2 u : points) {
                std::string diff = differences(vgx_eval_mode(u, P, 0), ref::mode(u, P), 2e-4f);
                if (diff.empty()) continue;
                // Details are printed for the first three mismatches of a mode; the total is still
                // counted and checked at the end.
                if (++mismatches <= 3)
                    ADD_FAILURE() << "mode " << m << " at (" << u.x << ", " << u.y << ") facets " << P.facets
                                  << " seed " << P.seed << ":" << diff;
            }
        }
        EXPECT_EQ(0, mismatches) << "mode " << m;
    }
}

TEST(ModeFormulas, IdsWithoutACaseFollowTheDreamGlassFormula)
{
    for (int m : {29, 41, 49, 50, -3}) {
        VgxParams P = defaultOpticsBlock(m);
        // Distortion and separation scale the shift and the second ghost in the final branch, so
        // setting them here puts both factors to the test.
        P.distortion = 1.7f;
        P.separation = 0.6f;
        for (float2 u : {float2(0.3f, -0.2f), float2(-0.7f, 0.5f)})
            EXPECT_EQ("", differences(vgx_eval_mode(u, P, 0), ref::mode(u, P), 2e-4f)) << "mode " << m;
    }
}

TEST(ModeFormulas, FacetRingFollowsItsFormulaAndKeepsWhatItDoesNotSet)
{
    std::mt19937 rng(8);
    const std::vector<float2> points = probePoints(rng);
    // Values placed in fields that the ring does not assign: the reference passes them through, so
    // a kernel that reset them would differ.
    Optic in = vgx_optic();
    in.streak = float2(0.1f, -0.2f);
    in.g2W = 0.3f;
    in.footprint = 0.25f;
    // The default count matters just for blocks whose facets is at most 0.5; two values show that
    // the argument is really used.
    for (float defN : {8.0f, 5.0f}) {
        for (const VgxParams& P : blocksFor(VGX_KALEIDOSCOPE, rng)) {
            for (float2 u : points) {
                std::string diff = differences(vgx_facet_ring(u, P, in, defN), ref::facetRing(u, P, in, defN), 2e-4f);
                EXPECT_EQ("", diff) << "at (" << u.x << ", " << u.y << ") facets " << P.facets << " defN " << defN;
            }
        }
    }
}

TEST(ModeFormulas, RippleCellAndItsSlopeFollowTheirFormulas)
{
    std::mt19937 rng(13);
    const std::vector<float2> points = probePoints(rng);
    auto near = [](float g, float w) { return std::fabs(g - w) <= 2e-4f * (1.0f + std::fabs(w)); };
    for (const VgxParams& P : blocksFor(VGX_RIPPLE_FULL, rng)) {
        for (float2 u : points) {
            uint s = uint(P.seed) * 7u + 11u;
            Ripple got = vgx_ripple_local(u, P, s), want = ref::rippleLocal(u, P, s);
            // u0 is a plain copy of the input, so it is compared exactly, while the computed
            // fields get the tolerance.
            EXPECT_TRUE(near(got.k, want.k) && near(got.w, want.w) && near(got.gw.x, want.gw.x) &&
                        near(got.gw.y, want.gw.y) && near(got.amp, want.amp) && near(got.ph, want.ph) &&
                        got.u0.x == u.x && got.u0.y == u.y)
                << "at (" << u.x << ", " << u.y << "): k " << got.k << "/" << want.k << " w " << got.w << "/"
                << want.w << " gw " << got.gw.x << "," << got.gw.y << "/" << want.gw.x << "," << want.gw.y << " amp "
                << got.amp << "/" << want.amp << " ph " << got.ph << "/" << want.ph;
            // The slope a little way from the cell's own point, where the linear terms count.
            float2 v(u.x + 0.013f, u.y - 0.021f);
            // Both sides receive the reference cell, so a mismatch here points to the slope
            // formula and not to an error in the cell.
            float2 g = vgx_ripple_grad_at(want, v), w = ref::rippleGrad(want, v);
            EXPECT_TRUE(near(g.x, w.x) && near(g.y, w.y)) << g.x << "," << g.y << " want " << w.x << "," << w.y;
        }
    }
}
