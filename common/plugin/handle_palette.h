// The colours of the on-screen glass handles, one palette for every host's
// overlay: red, green, blue and straight alpha, 0 to 1. An overlay takes the
// names in with `using namespace kelva::palette`.
#pragma once

namespace kelva {

struct HandleColour {
  double r, g, b, a;
};

namespace palette {

constexpr HandleColour kHandleShadow{0, 0, 0, 0.55};         // the wide dark pass under strokes and labels
constexpr HandleColour kHandlePath{1, 0.78, 0.35, 0.4};      // the glass-motion path
constexpr HandleColour kHandleFaint{1, 1, 1, 0.28};          // glass outline, rotation ring, tilt pad
constexpr HandleColour kHandleNormal{1, 1, 1, 0.85};         // handles, clear zone, arrows, text
constexpr HandleColour kHandleHot{1, 0.78, 0.35, 0.95};      // the centre cross and the active handle
constexpr HandleColour kHandleTiltX{0.55, 0.72, 1, 0.55};    // the tilt pad's horizontal line
constexpr HandleColour kHandleTiltY{0.55, 0.85, 0.7, 0.55};  // the tilt pad's vertical line

}  // namespace palette

}  // namespace kelva
