#include "params.h"

#include "motion.h"
#include "sanitize.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vgx {

const LookScale kLookScale[3] = {
    {0.6, 0.7, 0.7},   // Subtle
    {1.0, 1.0, 1.0},   // Standard
    {1.45, 1.25, 1.4}, // Strong
};

const float kCover[kFilterCount] = {
    1.08f, 1.09f, 1.09f, 1.21f, 1.9f,  1.9f,  1.11f, 1.11f, 1.1f,  1.09f, // 0-9
    1.08f, 1.08f, 1.69f, 1.89f, 1.11f, 1.09f, 1.05f, 1.07f, 1.04f, 1.21f, // 10-19
    1.08f, 1.07f, 1.13f, 1.16f, 1.07f, 1.07f, 1.16f, 1.08f, 1.24f, 1.25f, // 20-29
    1.25f, 1.28f, 1.26f, 1.26f, 1.26f, 1.26f, 1.26f, 1.27f, 1.03f, 1.0f,  // 30-39
    1.08f, 1.28f, 1.05f, 1.11f, 1.52f, 1.07f, 1.18f, 1.3f,  1.35f, 1.3f,  // 40-49
};

bool usesHighlights(int mode)
{
    return (mode >= 29 && mode <= 37) || mode == 41 || mode > 46;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr int kTaps[3] = {6, 12, 24};
constexpr int kSpec[3] = {3, 6, 8};
// Frame coordinates are stored as floats and turned into ints by the kernel; beyond
// 2^24 neither is exact, so no meaningful frame lies outside this bound.
constexpr double kMaxFrameCoordinate = 16777216.0;

// Store a double into a float field; never out of the float range.
float toFloat(double v)
{
    return float(clampFinite(v, -double(FLT_MAX), double(FLT_MAX), 0.0));
}

int toInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// The glass size in millimetres less 100.
double sizeOffsetOf(const Settings& s)
{
    if (s.glassSize == 0) return 0.0;
    if (s.glassSize == 1) return 50.0;
    return std::clamp(s.customSize, 40.0, 300.0) - 100.0;
}

double focalFactorOf(const Settings& s)
{
    return s.focal < 10.0 ? 0.2 : std::min(s.focal, 300.0) / 50.0;
}

// Glass moves that carry the glass across the frame by pathTravel.
bool usesTravel(int path)
{
    return path == kMotionHorizontalSweep || path == kMotionVerticalSweep || path == kMotionDiagonalSweep ||
           path == kMotionArcSweep || path == kMotionPassThrough || path == kMotionSpinThrough;
}

// The factor E (percent) by which pathTravel is scaled so that a travel of 100 %
// carries the glass, with its optical footprint and motion-blur smear, exactly out
// of the frame at both ends of the move.
double travelEnvelope(const Settings& s, double aspect, int filter)
{
    const FilterInfo& cat = kFilters[filter];
    Settings probe = s;
    probe.shake = 0.0;
    probe.freeze = false;
    probe.motionBlur = 0.0;
    probe.pathReverse = false;
    probe.pathLoop = false;
    probe.pathPingPong = false;
    probe.rotationSpeed = 0.0;
    probe.driftX = 0.0;
    probe.driftY = 0.0;
    probe.tiltAnimation = 0.0;
    probe.pathStart = 0.0;
    probe.pathSpeed = 100.0;

    const double D = std::max(s.pathDuration, 0.05);
    const double fps = std::max(s.frameRate, 1.0);
    const double base = double(cat.radius) * s.scale / 100.0 * (1.0 + 0.7 * sizeOffsetOf(s) / 100.0) *
                        std::pow(focalFactorOf(s), 0.35);
    const double blurRate = (0.75 * s.motionBlur / 100.0) / (D * fps * 100.0 / std::max(s.pathSpeed, 1.0));

    double exitTravel = 0.0;
    for (const double t0 : {0.0, D}) {
        Settings still = probe;
        still.pathTravel = 0.0;
        Settings full = probe;
        full.pathTravel = 100.0;
        const MotionPose a = evalMotion(still, t0);
        const MotionPose b = evalMotion(full, t0);

        const double cx = aspect * (s.posX - 0.5) + double(cat.offsetX) + a.dx + aspect * a.dxWidth;
        const double cy = s.posY - 0.5 + double(cat.offsetY) + a.dy;
        const double dx = (b.dx - a.dx) + aspect * (b.dxWidth - a.dxWidth); // per 100 % travel
        const double dy = b.dy - a.dy;

        const double prox = std::clamp(s.proximity / 100.0 + a.proximity, 0.0, 1.5);
        const double sx = std::fabs(std::sin(std::clamp(a.tiltX + s.tiltX * kDegToRad, -1.3, 1.3)));
        const double sy = std::fabs(std::sin(std::clamp(a.tiltY + s.tiltY * kDegToRad, -1.3, 1.3)));
        const double reach = 1.1 * base * (0.6 + 0.8 * prox) * double(kCover[filter]) * (1.0 + 2.0 * (sx + sy)) *
                                 (1.0 + 0.25 * std::max(s.feather - 50.0, 0.0) / 50.0) *
                                 (1.0 + 0.2 * std::max(100.0 * prox - 50.0, 0.0) / 50.0) +
                             0.04 * s.pathIrregularity / 100.0;
        const double smear = std::hypot(dx, dy) * 2.0 * blurRate;

        // Distance by which the grown glass stays outside the frame at travel tr
        // (percent); negative while it overlaps the frame.
        auto gap = [&](double tr) {
            const double x = std::max(std::fabs(cx + dx * tr / 100.0) - aspect / 2.0, 0.0);
            const double y = std::max(std::fabs(cy + dy * tr / 100.0) - 0.5, 0.0);
            return std::hypot(x, y) - reach - smear * tr / 100.0;
        };

        double lo = 0.0;
        double hi = 20000.0;
        for (int i = 0; i < 60; ++i) {
            const double m1 = lo + (hi - lo) / 3.0;
            const double m2 = hi - (hi - lo) / 3.0;
            if (gap(m1) < gap(m2))
                hi = m2;
            else
                lo = m1;
        }
        const double closest = (lo + hi) / 2.0;
        if (gap(closest) >= 0.0) continue; // never over the frame at this end

        double outside = std::max(2.0 * closest, 100.0);
        while (outside < 1000000.0 && gap(outside) < 0.0) outside *= 2.0;
        lo = closest;
        hi = outside;
        for (int i = 0; i < 50; ++i) {
            const double m = (lo + hi) / 2.0;
            if (gap(m) < 0.0)
                lo = m;
            else
                hi = m;
        }
        exitTravel = std::max(exitTravel, hi);
    }
    return std::max(exitTravel, 1.0);
}

void fillSpectralTables(VgxParams& P)
{
    for (int k = 0; k < P.spectral; ++k) {
        const float u = (float(k) + 0.5f) / float(P.spectral);
        const float lambda = 400.0f + 300.0f * u; // nanometres
        const float r = 550.0f / lambda;
        P.specK[k] = (r * r - 1.0f) / 0.89f;
        const float red = (lambda - 605.0f) / 48.0f;
        const float violet = (lambda - 425.0f) / 22.0f;
        const float green = (lambda - 545.0f) / 42.0f;
        const float blue = (lambda - 455.0f) / 32.0f;
        P.specW[3 * k] = std::exp(-0.5f * red * red) + 0.18f * std::exp(-0.5f * violet * violet);
        P.specW[3 * k + 1] = std::exp(-0.5f * green * green);
        P.specW[3 * k + 2] = std::exp(-0.5f * blue * blue);
    }
}

} // namespace

// Level l halves level l - 1 (rounding up) while both sides of the last level are
// at least 5; level 0 is half the frame.
void fillPyramid(VgxParams& P, double frameW, double frameH)
{
    const int W = int(std::clamp(frameW, 0.0, double(kMaxPyramidFrameSide)));
    const int H = int(std::clamp(frameH, 0.0, double(kMaxPyramidFrameSide)));
    int w = (W + 1) / 2;
    int h = (H + 1) / 2;
    P.hiW[0] = std::max(w, 1);
    P.hiH[0] = std::max(h, 1);
    P.hiOff[0] = 0;
    int total = P.hiW[0] * P.hiH[0];
    int levels = 1;
    while (levels < VGX_HI_LEVELS && w >= 5 && h >= 5) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        P.hiW[levels] = std::max(w, 1);
        P.hiH[levels] = std::max(h, 1);
        P.hiOff[levels] = total;
        total += P.hiW[levels] * P.hiH[levels];
        ++levels;
    }
    P.hiLevels = levels;
    P.hiTotal = total;
}

VgxParams buildParams(const Settings& settings, const FrameGeom& geom, double time)
{
    VgxParams P;
    std::memset(&P, 0, sizeof P);

    const Settings s = sanitized(settings);
    const double t = sanitizedTime(time);
    const double frameX1 = clampFinite(geom.frameX1, -kMaxFrameCoordinate, kMaxFrameCoordinate, 0.0);
    const double frameY1 = clampFinite(geom.frameY1, -kMaxFrameCoordinate, kMaxFrameCoordinate, 0.0);
    const double frameW = clampFinite(geom.frameW, -kMaxFrameCoordinate, kMaxFrameCoordinate, 0.0);
    const double frameH = clampFinite(geom.frameH, -kMaxFrameCoordinate, kMaxFrameCoordinate, 0.0);

    const int f = std::clamp(s.filter, 0, kFilterCount - 1);
    const FilterInfo& cat = kFilters[f];
    const double A = frameW / std::max(frameH, 1.0);

    // Glass moves: the travel control is relative to the distance that takes the
    // glass out of the frame.
    Settings w = s;
    const double E = usesTravel(s.path) ? travelEnvelope(s, A, f) : 100.0;
    w.pathTravel = s.pathTravel / 100.0 * E;
    const MotionPose pose = evalMotion(w, t);

    P.srcX1 = geom.srcX1;
    P.srcY1 = geom.srcY1;
    P.srcW = geom.srcW;
    P.srcH = geom.srcH;
    P.srcRow = geom.srcRow;
    P.dstX1 = geom.dstX1;
    P.dstY1 = geom.dstY1;
    P.dstRow = geom.dstRow;
    P.winX1 = geom.winX1;
    P.winY1 = geom.winY1;
    // An inverted window is empty; backends size their grids from these.
    P.winW = std::max(toInt(std::int64_t(geom.winX2) - geom.winX1), 0);
    P.winH = std::max(toInt(std::int64_t(geom.winY2) - geom.winY1), 0);
    P.straightAlpha = geom.straightAlpha ? 1 : 0;
    P.frameX1 = toFloat(frameX1);
    P.frameY1 = toFloat(frameY1);
    P.frameW = toFloat(frameW);
    P.frameH = toFloat(frameH);

    P.mode = f;
    const int q = std::clamp(s.quality, 0, 2);
    P.taps = kTaps[q];
    P.spectral = kSpec[q];
    const LookScale& L = kLookScale[std::clamp(s.look, 0, 2)];
    P.edgeMode = s.edgeMode >= 1 ? std::min(s.edgeMode - 1, 3) : cat.defaultEdgeMode;
    P.diag = std::clamp(s.diagnostic, 0, 7);
    P.ss = 0;

    const double prox = std::clamp(s.proximity / 100.0 + pose.proximity, 0.0, 1.5);
    const double sizeOffset = sizeOffsetOf(s);
    const double focalF = focalFactorOf(s);
    const double apertureF = std::pow(2.8 / std::clamp(s.aperture, 1.0, 22.0), 0.7);

    P.radius = toFloat(double(cat.radius) * (1.0 + 0.7 * sizeOffset / 100.0) * s.scale / 100.0 * (0.6 + 0.8 * prox) *
                       std::pow(focalF, 0.35));
    P.cx = toFloat(A * (s.posX - 0.5) + double(cat.offsetX) + pose.dx + A * pose.dxWidth);
    P.cy = toFloat((s.posY - 0.5) + double(cat.offsetY) + pose.dy);
    P.rot = toFloat(pose.rot + (s.rotation + double(cat.rotationDeg)) * kDegToRad);

    // Turn about the pivot instead of the centre: shift the centre by the pivot's
    // offset less its rotated offset (both along the frame axes, in glass radii).
    if (s.pivotX != 0.0 || s.pivotY != 0.0) {
        const double px = s.pivotX * double(P.radius);
        const double py = s.pivotY * double(P.radius);
        const double c = std::cos(double(P.rot));
        const double sn = std::sin(double(P.rot));
        P.cx += toFloat(px - (px * c - py * sn));
        P.cy += toFloat(py - (px * sn + py * c));
    }

    P.tiltX = toFloat(std::clamp(pose.tiltX + s.tiltX * kDegToRad, -1.3, 1.3));
    P.tiltY = toFloat(std::clamp(pose.tiltY + s.tiltY * kDegToRad, -1.3, 1.3));
    P.strength = toFloat((0.8 + 0.4 * prox) * std::pow(focalF, double(cat.focalExponent)) * (s.strength / 100.0) *
                         L.strength * (std::max(s.ior, 1.0) - 1.0) / 0.52);
    P.chroma = toFloat(L.chroma * 0.16 * s.chroma / 100.0);
    P.softness = toFloat(2.0 * (1.0 - s.clarity / 100.0) * std::sqrt(apertureF));
    P.feather = toFloat(std::max(apertureF * s.feather * double(cat.featherScale) / 50.0, 0.0015));
    P.edgeSoft = toFloat(std::max(apertureF * (prox + 0.5) * s.feather * double(cat.edgeSoftScale) / 50.0, 0.002));
    P.ghost = toFloat(s.ghost / 100.0 * L.ghost);
    P.separation = toFloat(s.separation / 100.0);
    // Whole facet counts only stay exact in a float up to 2^24; the kernel turns
    // them back into ints.
    P.facets = toFloat(std::clamp(s.facets, 0, 1 << 24));
    P.irregular = toFloat(s.irregularity / 100.0);
    P.seed = toFloat(std::max(s.seed, 0));
    P.distortion = toFloat(s.distortion / 100.0);
    P.power = toFloat(s.power > 0.0 ? s.power : double(cat.defaultPower));
    P.gap = toFloat(s.gap / 100.0 * 0.3);
    P.split = toFloat(std::clamp(s.splitPos, -1.0, 1.0) * 0.8);
    P.opening = toFloat(std::max(s.opening / 100.0, 0.0));
    P.magnify = toFloat(std::max(s.magnification / 100.0, 0.2));
    P.time = s.freeze ? 0.0f : toFloat(t * s.surfaceSpeed / 100.0);
    P.clearOn = s.clearOn ? 1.0f : 0.0f;
    P.clearSize = toFloat(s.clearSize / 100.0);
    P.clearSoft = toFloat(std::max(s.clearSoft / 100.0, 0.002));
    P.clearAspect = toFloat(s.clearAspect);
    P.clearX = toFloat(s.clearX);
    P.clearY = toFloat(s.clearY);
    P.reflect = toFloat(s.reflection / 100.0);
    P.reflectOff = toFloat(s.reflectionOffset / 100.0 * 0.3);
    P.diffusion = toFloat(s.diffusion / 100.0 + double(cat.diffusionBase));
    P.bloom = toFloat(s.bloom / 100.0 + double(cat.bloomBase));
    P.dirBlur = toFloat(s.dirBlur / 100.0 * 0.06);
    P.tintR = toFloat(s.tintR);
    P.tintG = toFloat(s.tintG);
    P.tintB = toFloat(s.tintB);
    P.saturation = toFloat(s.saturation / 100.0);
    // exp2 of the exposure overflows single precision beyond 128 stops and turns pixels
    // into infinities; 32 stops already lift 1e-9 above white (the control stops at 4).
    P.exposure = toFloat(std::clamp(s.exposure, -32.0, 32.0));
    P.preserveCenter = toFloat(s.preserveCenter / 100.0);
    P.mix = toFloat(std::clamp(s.mix / 100.0, 0.0, 1.0));
    P.blurAbs = toFloat(s.blur / 100.0 * 0.02);
    P.threshold = toFloat(0.25 + 0.75 * std::clamp(s.threshold, 0.0, 100.0) / 100.0);
    P.twist = toFloat(std::clamp(s.twist, -100.0, 100.0) / 100.0);

    // Optical motion blur: the glass travel over half a frame interval (a
    // 180-degree shutter) at 100 %.
    if (s.motionBlur > 0.0) {
        const double fps = std::max(s.frameRate, 1.0);
        const MotionPose a = evalMotion(w, t - 0.25 / fps);
        const MotionPose b = evalMotion(w, t + 0.25 / fps);
        P.mbX = toFloat(((b.dx - a.dx) + A * (b.dxWidth - a.dxWidth)) * s.motionBlur / 100.0);
        P.mbY = toFloat((b.dy - a.dy) * s.motionBlur / 100.0);
    }

    fillSpectralTables(P);

    if (usesHighlights(P.mode)) {
        P.hiSource = P.mode > 46 ? 2 : 1;
        fillPyramid(P, frameW, frameH);
    }
    return P;
}

} // namespace vgx
