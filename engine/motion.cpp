#include "motion.h"

#include "sanitize.h"
#include "vgx_kernel.h"

#include <algorithm>
#include <cmath>

namespace vgx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;

// Noise coordinates are single precision; keep the conversion defined for any value.
float noiseCoordinate(double v)
{
    return float(clampFinite(v, -1e30, 1e30, 0.0));
}

} // namespace

const MotionStyle kStyles[kMotionStyleCount] = {
    // amplitude, rotation, tilt, frequency, octaves, oscillate
    {0.0, 0.0, 0.0, 0.0, 1, false},        // Static
    {0.012, 0.02, 0.03, 0.55, 3, false},   // Subtle Handheld
    {0.05, 0.06, 0.06, 0.12, 2, false},    // Floating
    {0.028, 0.05, 0.05, 0.35, 3, false},   // Organic Handheld
    {0.065, 0.12, 0.1, 0.9, 4, false},     // Dynamic Handheld
    {0.06, 0.05, 0.04, 0.25, 1, true},     // Controlled Oscillation
};

const GlassPreset kPresets[kGlassPresetCount] = {
    // name, kind, duration, travel, amplitude, curvature, ease, rotation, tilt, proximity,
    // irregularity, direction, motion blur, loop
    {"Quick Glass Pass", 1, 0.8, 100, 30, 40, 40, 12, 10, 20, 10, 0, 60, false},
    {"Slow Horizontal Sweep", 1, 6, 100, 30, 40, 70, 0, 6, 0, 15, 0, 0, false},
    {"Vertical Reveal", 2, 2.5, 100, 30, 40, 80, 0, 0, 0, 0, 0, 30, false},
    {"Diagonal Flash", 3, 0.6, 100, 30, 40, 30, 20, 15, 25, 10, 35, 80, false},
    {"Spinning Glass", 7, 3, 100, 30, 40, 60, 0, 0, 0, 0, 0, 25, false},
    {"Handheld Drift", 8, 4, 140, 35, 40, 50, 0, 0, 10, 20, 0, 10, true},
    {"Organic Pendulum", 9, 3, 140, 35, 50, 50, 0, 8, 0, 15, 0, 20, false},
};

double motionNoise(double t, double freq, int octaves, double gain, double loop, unsigned channel, unsigned seed)
{
    uint h = uint(seed) * 31u;
    double a = 1.0;
    double sum = 0.0;
    double total = 0.0;
    double f = freq;
    for (int i = 0; i < octaves; ++i) {
        double px, py;
        if (loop > 0.0) {
            // Once round a circle per loop: t and t + loop meet without a seam.
            const double angle = kTwoPi * t / loop;
            const double r = loop * f / kTwoPi;
            px = r * std::cos(angle) + 13.7 * channel;
            py = r * std::sin(angle) + 5.3 * channel;
        } else {
            px = t * f;
            py = 13.7 * channel + 0.5;
        }
        const double n = double(vgx_noise(float2(noiseCoordinate(px), noiseCoordinate(py)), h));
        sum += a * n;
        total += a;
        a *= gain;
        f *= 2.1;
        h += 977u;
    }
    return total != 0.0 ? sum / total : 0.0;
}

MotionPose evalMotion(const Settings& settings, double t)
{
    const Settings s = sanitized(settings);
    MotionPose pose;
    const double time = s.freeze ? 0.0 : sanitizedTime(t);

    const MotionStyle& style = kStyles[std::clamp(s.motionStyle, 0, kMotionStyleCount - 1)];
    const double L = s.loop ? std::max(s.loopDuration, 0.1) : 0.0;
    const uint mseed = uint(std::max(s.motionSeed, 0)) + 1u;
    const double A = s.shake / 50.0;
    double f = style.frequency * s.shakeSpeed / 100.0;

    // Handheld shake.
    if (A > 0.0 && style.frequency > 0.0) {
        if (style.oscillate) {
            if (L > 0.0) f = std::max(std::round(L * f), 1.0) / L; // whole cycles per loop
            const double phi = kTwoPi * f * time;
            pose.dx = A * style.amplitude * std::sin(phi);
            pose.dy = 0.35 * A * style.amplitude * std::sin(2.0 * phi + 0.7);
            pose.rot = A * style.rotation * std::sin(phi + 1.3);
            pose.tiltY = A * style.tilt * std::cos(phi);
        } else {
            const double gain = 0.65 - 0.4 * s.smoothness / 100.0;
            const int oct = int(std::clamp(style.octaves + std::round(s.complexity), 4.0, 9.0)) - 3;
            const double jitter = s.shakeFrequency / 100.0;
            // A slow wander plus a micro-tremor at six times the speed.
            auto shakeSignal = [&](unsigned c) {
                return motionNoise(time, f, oct, gain, L, c, mseed) +
                       0.35 * jitter * motionNoise(time, 6.0 * f, 2, 0.5, L, c + 50, mseed);
            };
            pose.dx = A * style.amplitude * shakeSignal(1);
            pose.dy = A * style.amplitude * shakeSignal(2);
            pose.rot = A * style.rotation * shakeSignal(3);
            pose.tiltX = A * style.tilt * shakeSignal(4);
            pose.tiltY = A * style.tilt * shakeSignal(5);
            pose.proximity = 0.06 * A * shakeSignal(6);
        }
    }

    // Slow random tilting.
    if (s.tiltAnimation > 0.0) {
        const double amp = s.tiltAnimation / 100.0 * 0.4363323129985824; // 25 degrees
        const double ft = 0.18 * s.shakeSpeed / 100.0;
        pose.tiltX += amp * motionNoise(time, ft, 2, 0.5, L, 7, mseed);
        pose.tiltY += amp * motionNoise(time, ft, 2, 0.5, L, 8, mseed);
    }

    // Continuous rotation and drift; looped, they come back round within the loop.
    double rs = s.rotationSpeed;
    if (L > 0.0) {
        rs = std::round(rs * L / 360.0) * 360.0 / L; // whole turns per loop
        const double swing = L / kTwoPi * std::sin(kTwoPi * time / L);
        pose.dx += s.driftX / 100.0 * swing;
        pose.dy += s.driftY / 100.0 * swing;
    } else {
        pose.dx += s.driftX / 100.0 * time;
        pose.dy += s.driftY / 100.0 * time;
    }
    pose.rot += rs * kDegToRad * time;

    // Glass move along a path.
    const int kind = std::clamp(s.path, 0, 10);
    if (kind == kMotionStatic || kind == kMotionCustom) return pose;

    const uint pseed = uint(std::max(s.pathSeed, 0)) * 7u + 3u;
    const double elapsed = std::max(time - s.pathStart, 0.0) * s.pathSpeed / 100.0;
    const double D = std::max(s.pathDuration, 0.05);
    double u = elapsed / D;
    if (s.pathPingPong) {
        u -= 2.0 * std::floor(u / 2.0); // floor-based, so a negative speed still lands in 0..2
        if (u > 1.0) u = 2.0 - u;
    } else if (s.pathLoop) {
        u -= std::floor(u);
    }
    double p = std::clamp(u, 0.0, 1.0);
    if (s.pathReverse) p = 1.0 - p;
    const double e = std::clamp(s.pathEase / 100.0, 0.0, 1.0);
    const double q = (1.0 - e) * p + e * p * p * (3.0 - 2.0 * p);
    double c = q - 0.5;         // centred progress
    double b = std::sin(kPi * q); // 0 at both ends, 1 mid-move

    const double T = s.pathTravel / 100.0;
    const double Am = s.pathAmplitude / 100.0;
    const double kc = s.pathCurvature / 100.0;
    const double dir = s.pathDirection * kDegToRad;
    const double Lp = s.pathLoop ? D : 0.0;

    double ox = 0.0; // frame widths
    double oy = 0.0; // frame units
    switch (kind) {
    case kMotionHorizontalSweep:
        ox = T * c;
        break;
    case kMotionVerticalSweep:
        oy = -T * c; // top to bottom
        break;
    case kMotionDiagonalSweep:
        ox = T * c * std::cos(dir);
        oy = T * c * std::sin(dir);
        break;
    case kMotionArcSweep:
        ox = T * c * std::cos(dir) - 0.5 * kc * b * std::sin(dir);
        oy = T * c * std::sin(dir) + 0.5 * kc * b * std::cos(dir);
        break;
    case kMotionPassThrough:
        ox = 0.6 * T * c * std::cos(dir);
        oy = 0.6 * T * c * std::sin(dir);
        pose.proximity += 1.6 * Am * b;
        pose.tiltY += 0.2 * kPi * c;
        break;
    case kMotionPushPull:
        pose.proximity += 3.2 * Am * c;
        break;
    case kMotionSpinThrough:
        ox = T * c;
        pose.rot += kTwoPi * q;
        break;
    case kMotionHandheld: {
        auto hw = [&](unsigned ch) { return motionNoise(elapsed, 0.6 / D, 3, 0.45, Lp, ch, pseed); };
        ox = 0.5 * Am * hw(21);
        oy = 0.5 * Am * hw(22);
        pose.rot += 0.25 * Am * motionNoise(elapsed, 0.5 / D, 2, 0.5, Lp, 23, pseed);
        break;
    }
    case kMotionPendulum: {
        // Neither wrapped nor eased: the pendulum swings for ever.
        const double ph = kTwoPi * elapsed / D;
        const double sw = s.pathReverse ? -std::sin(ph) : std::sin(ph);
        ox = 0.8 * Am * sw;
        oy = -0.125 * Am * (kc + 0.5) * (1.0 - std::cos(2.0 * ph));
        pose.rot += -0.6 * Am * sw;
        // Rotation, tilt and proximity follow the swing too, for as long as it swings: the
        // progress is where the glass is between the ends of its swing (Loop and Ping Pong,
        // which wrap a one-pass progress, do not apply to it).
        c = 0.5 * sw;
        b = std::cos(0.5 * kPi * sw);
        break;
    }
    default:
        break;
    }

    if (s.pathIrregularity > 0.0) {
        const double ai = 0.04 * s.pathIrregularity / 100.0;
        ox += ai * motionNoise(elapsed, 0.9, 2, 0.5, 0.0, 31, pseed);
        oy += ai * motionNoise(elapsed, 0.9, 2, 0.5, 0.0, 32, pseed);
    }

    pose.dxWidth += ox;
    pose.dy += oy;
    pose.rot += s.pathRotation * kDegToRad * c;
    pose.tiltY += 2.0 * c * s.pathTilt * kDegToRad;
    pose.proximity += 0.5 * b * s.pathProximity / 100.0;
    return pose;
}

const GlassPreset* glassPresets(int* count)
{
    if (count) *count = kGlassPresetCount;
    return kPresets;
}

void applyGlassPreset(Settings& s, int index)
{
    if (index < 0 || index >= kGlassPresetCount) return;
    const GlassPreset& p = kPresets[index];
    s.path = p.glassMotion;
    s.pathDuration = p.duration;
    s.pathTravel = p.travel;
    s.pathAmplitude = p.amplitude;
    s.pathCurvature = p.curvature;
    s.pathEase = p.ease;
    s.pathRotation = p.rotation;
    s.pathTilt = p.tilt;
    s.pathProximity = p.proximity;
    s.pathIrregularity = p.irregularity;
    s.pathDirection = p.direction;
    s.motionBlur = p.motionBlur;
    s.pathLoop = p.loop;
    s.pathReverse = false;
    s.pathPingPong = false;
}

} // namespace vgx
