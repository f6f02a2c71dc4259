/*
 * Each reader checks the value's kind and otherwise returns the caller's default; both integer
 * conversions first make the number whole, then share one clamp.
 */
#include "json_read.h"

#include <climits>
#include <cmath>

namespace kelva {

namespace {

int clampToInt(double whole, int fallback) {
    if (std::isnan(whole)) return fallback;
    // Both limits are exact as doubles, so infinities and 1e999 stop here and the final cast stays
    // in range; outside it the cast would be undefined.
    if (whole <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(whole);
}

}  // namespace

bool readFlag(const Json& value, bool fallback) {
    if (value.kind == Json::Bool) return value.boolean;
    if (value.kind == Json::Number) return value.number != 0;  // NaN != 0 holds
    return fallback;
}

int roundToInt(double value, int fallback) { return clampToInt(std::round(value), fallback); }

int truncateToInt(double value, int fallback) { return clampToInt(std::trunc(value), fallback); }

// A Bool takes the fallback here, unlike in readNumber.
int readInt(const Json& value, int fallback) {
    return value.kind == Json::Number ? roundToInt(value.number, fallback) : fallback;
}

double readNumber(const Json& value, double fallback) {
    if (value.kind == Json::Number) return value.number;
    if (value.kind == Json::Bool) return value.boolean ? 1 : 0;
    return fallback;
}

std::string readText(const Json& value, const std::string& fallback) { return value.str(fallback); }

}  // namespace kelva
