/*
 * Turns the saved settings into an opening position. A saved position counts only if a probe point
 * near its top left corner falls on a display; otherwise the window is centred.
 */
#include "platform/linux/window_placement.h"

#include <climits>
#include <cmath>

namespace kelva {
namespace {

// INT_MIN marks a coordinate that cannot be used.
int coordinate(const Json& value) {
  switch (value.kind) {
    case Json::Number: {
      const double v = std::trunc(value.number);
      // NaN fails both comparisons and so also becomes INT_MIN.
      return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : INT_MIN;
    }
    case Json::Bool: return value.boolean ? 1 : 0;
    default: return 0;
  }
}

bool contains(const ScreenRect& r, long long x, long long y) {
  // The right and bottom edges are outside: a display at 0 that is 1920 wide contains 1919 but not
  // 1920. The wider type keeps the sums from overflowing.
  return x >= r.x && y >= r.y && x < static_cast<long long>(r.x) + r.w && y < static_cast<long long>(r.y) + r.h;
}

}  // namespace

std::optional<WindowPosition> savedWindowPosition(const Json& settings) {
  const Json& pos = settings["windowPos"];
  if (pos.kind != Json::Array || pos.items.size() != 2) return std::nullopt;
  const int left = coordinate(pos.items[0]);
  const int top = coordinate(pos.items[1]);
  if (left == INT_MIN || top == INT_MIN) return std::nullopt;
  return WindowPosition{left, top};
}

WindowPosition chooseWindowPosition(const Json& settings, const std::vector<ScreenRect>& displays,
                                    const ScreenRect& usable, int width, int height) {
  if (auto saved = savedWindowPosition(settings)) {
    // With a display at 0,0, a saved left of -50 probes x = 10 and is kept, while -70 probes -10
    // and is not.
    const long long x = static_cast<long long>(saved->left) + 60, y = static_cast<long long>(saved->top) + 20;
    for (const ScreenRect& d : displays)
      if (contains(d, x, y)) return *saved;
  }
  const long long left = (2LL * usable.x + usable.w - width) / 2;
  const long long top = (2LL * usable.y + usable.h - height) / 2;
  return WindowPosition{static_cast<int>(left), static_cast<int>(top)};
}

}  // namespace kelva
