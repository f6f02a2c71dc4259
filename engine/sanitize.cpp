/*
 * Turns a raw settings record or a time into values the engine can compute with. The record is
 * first copied whole, then each listed double is rewritten through clampFinite and each listed
 * bool through boolByte. A double or bool added to Settings must also join its list here, or it
 * keeps its raw value.
 */
#include "sanitize.h"

#include <cmath>
#include <cstring>

namespace vgx {

namespace {

// Every double field of the record.
#define VGX_SETTINGS_DOUBLES(X)                                                                    \
    X(proximity) X(shake) X(rotation) X(clarity) X(feather) X(chroma) X(mix) X(posX) X(posY)        \
    X(scale) X(tiltX) X(tiltY) X(strength) X(ior) X(magnification) X(distortion) X(irregularity)    \
    X(separation) X(opening) X(splitPos) X(gap) X(power) X(customSize) X(reflection)                \
    X(reflectionOffset) X(clearSize) X(clearSoft) X(clearAspect) X(clearX) X(clearY) X(focal)       \
    X(aperture) X(blur) X(dirBlur) X(diffusion) X(bloom) X(ghost) X(tintR) X(tintG) X(tintB)         \
    X(saturation) X(exposure) X(preserveCenter) X(shakeSpeed) X(shakeFrequency) X(complexity)       \
    X(smoothness) X(rotationSpeed) X(driftX) X(driftY) X(tiltAnimation) X(surfaceSpeed)             \
    X(loopDuration) X(threshold) X(twist) X(pathDirection) X(pathDuration) X(pathStart)             \
    X(pathSpeed) X(pathTravel) X(pathAmplitude) X(pathCurvature) X(pathEase) X(pathRotation)        \
    X(pathTilt) X(pathProximity) X(pathIrregularity) X(motionBlur) X(pivotX) X(pivotY) X(frameRate)

#define VGX_SETTINGS_BOOLS(X) X(clearOn) X(loop) X(freeze) X(pathReverse) X(pathLoop) X(pathPingPong)

// Reads the byte of a bool without reading it as a bool: a raw copy may hold any byte.
bool boolByte(const bool& b)
{
    unsigned char byte;
    std::memcpy(&byte, &b, 1);
    return byte != 0;
}

} // namespace

double clampFinite(double v, double lo, double hi, double fallback)
{
    // NaN compares false with both bounds and would slip through the next line, so it is caught
    // first; infinities need no test, as they clamp to lo or hi.
    if (std::isnan(v)) return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

Settings sanitized(const Settings& s)
{
    const Settings defaults;
    Settings out;
    // The int fields get their values from this copy alone and stay unchecked.
    std::memcpy(&out, &s, sizeof out); // bytes, not bools: see boolByte
// The fallback is the same field's default: a NaN ior becomes 1.52, while 1e300 becomes 1e9.
#define VGX_GUARD_DOUBLE(f) out.f = clampFinite(s.f, -kMaxInputMagnitude, kMaxInputMagnitude, defaults.f);
    VGX_SETTINGS_DOUBLES(VGX_GUARD_DOUBLE)
#undef VGX_GUARD_DOUBLE
#define VGX_GUARD_BOOL(f) out.f = boolByte(s.f);
    VGX_SETTINGS_BOOLS(VGX_GUARD_BOOL)
#undef VGX_GUARD_BOOL
    return out;
}

double sanitizedTime(double t)
{
    return clampFinite(t, -kMaxInputMagnitude, kMaxInputMagnitude, 0.0);
}

} // namespace vgx
