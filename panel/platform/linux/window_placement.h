#pragma once
// Where the panel window opens: at the position saved when it closed, while that still lies on
// a display, otherwise centred on the primary display's usable area.
#include <optional>
#include <vector>

#include "json.h"

namespace kelva {

struct ScreenRect {
  int x, y, w, h;
};

struct WindowPosition {
  int left, top;
};

// The saved "windowPos": an array of exactly two elements, each a number (truncated toward
// zero), a flag (1 or 0) or anything else (0). Numbers outside the int range give no position.
std::optional<WindowPosition> savedWindowPosition(const Json& settings);

// The saved position when a point just inside its title area lies on one of the displays;
// otherwise the window centred in `usable`.
WindowPosition chooseWindowPosition(const Json& settings, const std::vector<ScreenRect>& displays,
                                    const ScreenRect& usable, int width, int height);

}  // namespace kelva
