// Guards between what hosts hand over and the engine's arithmetic.
//
// Hosts may put any value in any field (NaN, infinities, 1e300, a bool byte that is
// neither 0 nor 1 after a raw copy). The engine reads every record through these
// guards, so that no conversion overflows and no value poisons the parameter block.
#pragma once

#include "settings.h"

namespace vgx {

// Bound for every double control and for times: far beyond any meaningful setting,
// small enough that no product of the engine's formulas leaves the float range.
constexpr double kMaxInputMagnitude = 1e9;

// A copy of s with every NaN double replaced by its default, every double clamped
// to +-kMaxInputMagnitude and every bool normalised to false or true.
Settings sanitized(const Settings& s);

// A time in seconds that is finite and within +-kMaxInputMagnitude (NaN gives 0).
double sanitizedTime(double t);

// v clamped to lo..hi, NaN giving fallback.
double clampFinite(double v, double lo, double hi, double fallback);

} // namespace vgx
