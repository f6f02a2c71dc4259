// One interactive area of the painted frame. Widgets register them while they draw; the input
// entry points test points against the list of the last frame and call their callbacks.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

namespace kelva {

struct HitRegion {
    Rect rect;
    std::string id;       // hover, press, tooltip and widget looks are matched by it
    std::string tooltip;  // empty: none
    int cursor = 0;       // 0 arrow, 3 text beam, any other value the hand
    std::function<void(Pt, Mods, int clicks)> onPress;  // clicks 1, or 2 for a double click
    std::function<void(Pt, Mods)> onDrag;               // pointer moves while pressed
    std::function<void(Pt, Mods)> onRelease;            // end of the press, wherever the pointer is
    std::function<void(float notches, Mods)> onWheel;
    bool blocks = false;  // takes presses without onPress, so they reach nothing below
};

// Left and top edges inside, right and bottom edges outside; nothing is inside a rectangle
// without height or width.
inline bool contains(const Rect& r, Pt p) {
    return r.h > 0 && r.w > 0 && p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// The part of `a` inside `b`; zero width and height when they do not meet.
inline Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = a.x > b.x ? a.x : b.x;
    const float y0 = a.y > b.y ? a.y : b.y;
    const float x1 = (a.x + a.w) < (b.x + b.w) ? a.x + a.w : b.x + b.w;
    const float y1 = (a.y + a.h) < (b.y + b.h) ? a.y + a.h : b.y + b.h;
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace kelva
