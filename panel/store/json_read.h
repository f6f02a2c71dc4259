// Lenient readers for what the bridge and the settings file hand the store: a missing or
// wrongly typed member takes the caller's default and never fails.
#pragma once

#include <string>

#include "json.h"

namespace kelva {

// A Bool gives its value, a Number true when it is not 0 (NaN included), anything else `fallback`.
bool readFlag(const Json& value, bool fallback = false);

// The nearest int to a double, halves away from zero, clamped to the int range; NaN gives
// `fallback`. The parser takes "nan", "inf" and "1e999", so a plain cast could overflow.
int roundToInt(double value, int fallback);
// The same toward zero.
int truncateToInt(double value, int fallback);

// A Number read as an int (roundToInt), anything else `fallback`.
int readInt(const Json& value, int fallback);

// A Number as it is, a Bool as 1 or 0, anything else `fallback`.
double readNumber(const Json& value, double fallback);

// A String's text, anything else `fallback`.
std::string readText(const Json& value, const std::string& fallback = std::string());

}  // namespace kelva
