#include "randomize.h"

#include "params.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace vgx {

namespace {

// Uniform in [0, 1) from two consecutive outputs, the first as the low word.
double uniform(std::mt19937& mt)
{
    const double x1 = double(mt());
    const double x2 = double(mt());
    const double u = (x1 + x2 * 4294967296.0) * 0x1p-64;
    // Rounding to double can carry the very top of the range up to exactly 1.
    return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}

bool hasFullTurnRotation(int filter)
{
    return filter == VGX_KALEIDOSCOPE || filter == VGX_SPECTRE || filter == VGX_HALO || filter == VGX_CRYSTAL ||
           filter == VGX_MIRROR_KALEIDOSCOPE || filter == VGX_RADIAL_PRISM;
}

enum ControlUse : unsigned {
    kFacets = 1u << 0,
    kSplit = 1u << 1,
    kGap = 1u << 2,
    kPower = 1u << 3,
    kDistortion = 1u << 4,
    kGhost = 1u << 5, // ghost and separation
    kTwist = 1u << 6,
    kSurface = 1u << 7,
};

// The filter-dependent controls of each filter; "threshold" follows the highlight
// pyramid, and "ghost"/"separation" are also used by every highlight filter.
const unsigned kControlUse[kFilterCount] = {
    kFacets,                   // 0 Kaleidoscope
    kFacets | kSplit,          // 1 Split Kaleidoscope
    0,                         // 2 Linear Prism Circular
    0,                         // 3 Linear Prism Rect
    kGhost,                    // 4 Ghost Subtle
    kGhost,                    // 5 Ghost Full
    kGhost,                    // 6 Phantom Half
    kGhost,                    // 7 Phantom Full
    kGhost,                    // 8 Spectre
    kSplit | kGhost,           // 9 Split Phantom
    kFacets | kDistortion,     // 10 Ripple Core
    kFacets | kDistortion,     // 11 Ripple Full
    kFacets | kSplit | kDistortion, // 12 Split Ripple Arc
    kFacets | kSplit | kDistortion, // 13 Split Ripple Wave
    kGhost,                    // 14 Halo
    kSplit | kGhost,           // 15 Split Halo
    kSplit | kPower,           // 16 Split Diopter
    kGap | kPower,             // 17 Double Split
    kFacets,                   // 18 Split Prism
    kDistortion,               // 19 Distorted Lens
    kFacets | kGhost,          // 20 Crystal
    kFacets,                   // 21 Mirror Kaleidoscope
    kGhost,                    // 22 Rainbow Prism
    0,                         // 23 Anamorphic Stretch
    kGhost,                    // 24 Double Vision
    kFacets,                   // 25 Fractured Glass
    kDistortion | kSurface,    // 26 Liquid Glass
    kFacets,                   // 27 Radial Prism
    kDistortion | kGhost,      // 28 Dream Glass
    kGhost,                    // 29 Spectral Streak Neutral
    kGhost,                    // 30 Spectral Streak Amber
    kGhost,                    // 31 Spectral Streak Blue
    kGhost,                    // 32 Spectral Streak Spectrum
    kFacets | kGhost,          // 33 Starburst 4 Point
    kFacets | kGhost,          // 34 Starburst 6 Point
    kFacets | kGhost,          // 35 Starburst 8 Point
    kDistortion | kGhost,      // 36 Solar Ribbon Clear
    kDistortion | kGhost,      // 37 Solar Ribbon Amber
    kPower,                    // 38 Magnifying Glass
    kGhost,                    // 39 Tilted Glass
    kFacets,                   // 40 Asymmetric Prism
    kFacets | kGhost,          // 41 Diffraction Glass
    kFacets,                   // 42 Faceted Lens
    kDistortion,               // 43 Organic Surround
    kDistortion,               // 44 Stretch Glass
    kSplit | kGhost,           // 45 Mirror Glass
    kTwist,                    // 46 Swirl
    kGhost,                    // 47 Optical Diffusion Clear
    kGhost,                    // 48 Optical Diffusion Soft
    kGhost,                    // 49 Optical Diffusion Black
};

} // namespace

void randomize(Settings& s, unsigned seed)
{
    std::mt19937 mt(uint(12345u + uint(seed) * 2654435761u));
    auto draw = [&](double lo, double hi) { return lo + (hi - lo) * uniform(mt); };

    const bool fullTurn = hasFullTurnRotation(s.filter);
    s.rotation = fullTurn ? draw(0.0, 360.0) : draw(-25.0, 25.0);
    s.proximity = draw(35.0, 70.0);
    s.clarity = draw(35.0, 75.0);
    s.feather = draw(35.0, 70.0);
    s.chroma = draw(10.0, 55.0);
    s.posX = draw(0.42, 0.58);
    s.posY = draw(0.44, 0.56);
    s.irregularity = draw(10.0, 60.0);
    s.strength = draw(80.0, 125.0);
    s.tiltX = draw(-8.0, 8.0);
    s.tiltY = draw(-8.0, 8.0);
    s.seed = int(draw(1.0, 999.0)); // truncated: 1..998
}

bool filterUsesControl(int filter, const char* key)
{
    if (!key) return true;
    const int f = std::clamp(filter, 0, kFilterCount - 1);
    const unsigned use = kControlUse[f];
    const bool highlights = usesHighlights(f);
    const auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };

    if (is("facets")) return (use & kFacets) != 0;
    if (is("splitPos")) return (use & kSplit) != 0;
    if (is("gap")) return (use & kGap) != 0;
    if (is("power")) return (use & kPower) != 0;
    if (is("distortion")) return (use & kDistortion) != 0;
    if (is("ghost") || is("separation")) return (use & kGhost) != 0 || highlights;
    if (is("threshold")) return highlights;
    if (is("twist")) return (use & kTwist) != 0;
    if (is("surfaceSpeed")) return (use & kSurface) != 0;
    return true;
}

bool isIdentity(const Settings& s)
{
    return s.mix <= 0.0; // false for NaN
}

} // namespace vgx
