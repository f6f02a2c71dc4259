#pragma once
// Keeping the panel above DaVinci Resolve: the panel floats while Resolve is the active window
// and "keepAbove" is on, and is an ordinary window otherwise.
#include "json.h"

namespace kelva {

// "keepAbove" is on when absent, true, or a number other than 0 (NaN included); false and 0
// turn it off; other kinds count as on.
bool keepAboveOn(const Json& settings);

// Whether the setting is explicitly off (false or 0): the applier then drops the window out of
// the floating band at once.
bool keepAboveOff(const Json& settings);

enum class TopmostChange { Keep, Float, Sink };

// What the window should do when another window becomes active.
TopmostChange topmostChange(bool floating, bool keepAbove, bool activeIsResolve);

}  // namespace kelva
