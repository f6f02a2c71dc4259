/*
 * Turns settings records into flat lists of key, kind and value for a host to write, and answers
 * two smaller questions for it: whether a control applies, and which seed a Randomize press gets.
 * The three list builders differ in where their values come from: a default record with a preset
 * laid over it, a record the caller has already randomized, or an untouched default record.
 * Nothing here keeps state between calls, and the keys are string literals, so the returned
 * pointers stay valid.
 */
#include "param_actions.h"

#include <cstring>

#include "motion.h"
#include "randomize.h"

namespace vgx {

std::vector<ParamWrite> glassPresetWrites(int index) {
    // applyGlassPreset ignores a bad index, so without this check the plain defaults would be
    // written as if they were a preset.
    if (index < 0 || index >= kGlassPresetCount) return {};
    // From the defaults, not the current values: a preset is the same move everywhere.
    Settings s;
    applyGlassPreset(s, index);
    // The first key differs from its field: glassMotion carries s.path. Reverse and ping-pong are
    // written although GlassPreset has no field for them, so a flag left on in the host cannot
    // alter the move.
    return {
        {"glassMotion", WriteKind::Choice, double(s.path)},
        {"pathDuration", WriteKind::Number, s.pathDuration},
        {"pathTravel", WriteKind::Number, s.pathTravel},
        {"pathAmplitude", WriteKind::Number, s.pathAmplitude},
        {"pathCurvature", WriteKind::Number, s.pathCurvature},
        {"pathEase", WriteKind::Number, s.pathEase},
        {"pathRotation", WriteKind::Number, s.pathRotation},
        {"pathTilt", WriteKind::Number, s.pathTilt},
        {"pathProximity", WriteKind::Number, s.pathProximity},
        {"pathIrregularity", WriteKind::Number, s.pathIrregularity},
        {"pathDirection", WriteKind::Number, s.pathDirection},
        {"motionBlur", WriteKind::Number, s.motionBlur},
        {"pathReverse", WriteKind::Flag, s.pathReverse ? 1.0 : 0.0},
        {"pathLoop", WriteKind::Flag, s.pathLoop ? 1.0 : 0.0},
        {"pathPingPong", WriteKind::Flag, s.pathPingPong ? 1.0 : 0.0},
    };
}

// Draws no random values itself, so the caller must randomize s first; otherwise the current look
// is simply written back.
std::vector<ParamWrite> randomizeWrites(const Settings& s) {
    return {
        {"rotation", WriteKind::Number, s.rotation},
        {"proximity", WriteKind::Number, s.proximity},
        {"clarity", WriteKind::Number, s.clarity},
        {"feather", WriteKind::Number, s.feather},
        {"chroma", WriteKind::Number, s.chroma},
        {"irregularity", WriteKind::Number, s.irregularity},
        {"strength", WriteKind::Number, s.strength},
        {"tiltX", WriteKind::Number, s.tiltX},
        {"tiltY", WriteKind::Number, s.tiltY},
        {"seed", WriteKind::Whole, double(s.seed)},
    };
}

std::vector<ParamWrite> resetWrites() {
    // Values come from the member defaults of Settings, so changing a default there changes the
    // reset too. Keys not listed, such as seed, keep their host value.
    const Settings d;
    return {
        {"proximity", WriteKind::Number, d.proximity},
        {"shake", WriteKind::Number, d.shake},
        {"rotation", WriteKind::Number, d.rotation},
        {"clarity", WriteKind::Number, d.clarity},
        {"feather", WriteKind::Number, d.feather},
        {"chroma", WriteKind::Number, d.chroma},
        {"mix", WriteKind::Number, d.mix},
        {"scale", WriteKind::Number, d.scale},
        {"tiltX", WriteKind::Number, d.tiltX},
        {"tiltY", WriteKind::Number, d.tiltY},
        {"strength", WriteKind::Number, d.strength},
        {"ior", WriteKind::Number, d.ior},
        {"magnification", WriteKind::Number, d.magnification},
        {"distortion", WriteKind::Number, d.distortion},
        {"irregularity", WriteKind::Number, d.irregularity},
        {"separation", WriteKind::Number, d.separation},
        {"opening", WriteKind::Number, d.opening},
        {"splitPos", WriteKind::Number, d.splitPos},
        {"gap", WriteKind::Number, d.gap},
    };
}

bool controlInUse(const char* key, int filter, int glassSize, bool clearOn) {
    // Must come first, since strcmp needs a valid string; a null key counts as in use.
    if (!key) return true;
    if (std::strcmp(key, "customSize") == 0) return glassSize == 2;
    for (const char* clear : {"clearSize", "clearSoft", "clearAspect", "clearOffset", "clearOffsetX", "clearOffsetY"})
        if (std::strcmp(key, clear) == 0) return clearOn;
    // Only keys not settled above reach the filter test, so the filter has no say over customSize
    // or the clear-zone controls.
    return filterUsesControl(filter, key);
}

// Press 2 on filter 5 with time term 0 gives 2 x 7919 + 5 = 15843.
unsigned randomizeSeed(unsigned press, int filter, unsigned timeTerm) {
    // Unsigned arithmetic wraps by definition; the int sum of the hosts would overflow.
    return press * 7919u + static_cast<unsigned>(filter) + timeTerm;
}

} // namespace vgx
