// Glass motion: handheld shake, slow animation and glass moves along a path, summed
// into one pose offset, plus the motion styles and the glass-motion presets.
// Everything is a pure function of the settings and the time, built on hashed noise,
// so any frame renders alone and identically on every path.
#pragma once

#include "settings.h"

namespace vgx {

// Pose offsets added to the static glass of the settings record.
struct MotionPose {
    double dx = 0;        // centre offset x, frame units (fractions of the frame height)
    double dy = 0;        // centre offset y, frame units, y up
    double rot = 0;       // radians
    double tiltX = 0;     // radians
    double tiltY = 0;     // radians
    double proximity = 0; // fraction, added to the Proximity control / 100
    double dxWidth = 0;   // centre offset x in frame widths
};

// One handheld character.
struct MotionStyle {
    double amplitude; // position amplitude, frame units
    double rotation;  // radians
    double tilt;      // radians
    double frequency; // cycles per second at Shake Speed 100 %
    int octaves;
    bool oscillate;   // periodic oscillation instead of noise
};

constexpr int kMotionStyleCount = 6;
extern const MotionStyle kStyles[kMotionStyleCount];

// Glass move kinds (the record's path).
enum GlassMotion {
    kMotionStatic = 0,
    kMotionHorizontalSweep = 1,
    kMotionVerticalSweep = 2,
    kMotionDiagonalSweep = 3,
    kMotionArcSweep = 4,
    kMotionPassThrough = 5,
    kMotionPushPull = 6,
    kMotionSpinThrough = 7,
    kMotionHandheld = 8,
    kMotionPendulum = 9,
    kMotionCustom = 10,
};

// A ready-made glass move; each value is the record field named in the comment.
struct GlassPreset {
    const char* name;
    int glassMotion;     // path
    double duration;     // pathDuration
    double travel;       // pathTravel
    double amplitude;    // pathAmplitude
    double curvature;    // pathCurvature
    double ease;         // pathEase
    double rotation;     // pathRotation
    double tilt;         // pathTilt
    double proximity;    // pathProximity
    double irregularity; // pathIrregularity
    double direction;    // pathDirection
    double motionBlur;   // motionBlur
    bool loop;           // pathLoop
};

constexpr int kGlassPresetCount = 7;
extern const GlassPreset kPresets[kGlassPresetCount];

// The pose offsets at time t (seconds).
MotionPose evalMotion(const Settings& s, double t);

// Smooth random signal of t, roughly within -1..1: an octave sum of gradient noise.
// With loop > 0 the signal repeats every loop seconds without a seam. Each channel
// gives a different signal.
double motionNoise(double t, double freq, int octaves, double gain, double loop, unsigned channel, unsigned seed);

// Writes 7 to *count (when count is not null) and returns the first preset.
const GlassPreset* glassPresets(int* count);

// Copies preset 0..6 into the Glass Motion fields of s; any other index changes nothing.
void applyGlassPreset(Settings& s, int index);

} // namespace vgx
