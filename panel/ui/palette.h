// The panel's colours and fixed fonts, shared by every widget.
#pragma once

#include "platform/types.h"

namespace kelva {

inline constexpr Color kBackground{0.043f, 0.043f, 0.05f, 1};
inline constexpr Color kText{0.93f, 0.915f, 0.885f, 1};
inline constexpr Color kMuted{0.53f, 0.52f, 0.5f, 1};
inline constexpr Color kAccent{0.93f, 0.71f, 0.42f, 1};
inline constexpr Color kConnectedGreen{0.55f, 0.85f, 0.62f, 1};
inline constexpr Color kSeparator{1, 1, 1, 0.075f};
inline constexpr Color kTextOnAccent{0, 0, 0, 0.85f};
// Behind a knob's typed entry.
inline constexpr Color kEntryFill{0.12f, 0.12f, 0.12f, 1};
inline constexpr Font kCaptionFont{9.5f, 2, false, 1.3f};

inline constexpr float kCanvasWidth = 372;
inline constexpr float kCanvasHeight = 710;

inline Color withAlpha(Color c, float alpha) {
    c.a = alpha;
    return c;
}

}  // namespace kelva
