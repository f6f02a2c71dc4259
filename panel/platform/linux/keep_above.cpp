/*
 * Reads the "keepAbove" setting and works out the window's next move from its present state,
 * without touching the window.
 */
#include "platform/linux/keep_above.h"

namespace kelva {

bool keepAboveOff(const Json& settings) {
  const Json& v = settings["keepAbove"];
  return (v.kind == Json::Bool && !v.boolean) || (v.kind == Json::Number && v.number == 0);
}

bool keepAboveOn(const Json& settings) { return !keepAboveOff(settings); }

// Float and Sink are returned only on a change: a floating window with Resolve still active and
// the setting on gets Keep.
TopmostChange topmostChange(bool floating, bool keepAbove, bool activeIsResolve) {
  const bool wanted = keepAbove && activeIsResolve;
  if (wanted && !floating) return TopmostChange::Float;
  if (!wanted && floating) return TopmostChange::Sink;
  return TopmostChange::Keep;
}

}  // namespace kelva
