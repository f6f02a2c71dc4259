// Push buttons, icon buttons, check boxes, toggle switches and segmented choices. Each callback
// holds what its frame showed (checked state, index, rectangle), so a press acts on what the
// user saw.
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

// A disabled control still takes its presses, so they never reach what lies beneath it.
HitRegion disabledRegion(Rect rect, const std::string& id) {
    // No press handler is set here: the blocks flag alone marks the region as one that takes
    // presses, so a disabled control's callback is never stored.
    HitRegion region;
    region.rect = rect;
    region.id = id;
    region.blocks = true;
    return region;
}

}  // namespace

// Draws the button around the vertical centre y and returns its width, so a caller can place the
// next control beside it. With Align::Right, x is the right edge; any other alignment takes x as
// the left edge. A primary label 40 wide right-aligned at 356 gives w = 60 and left = 296.
float Panel::button(const std::string& id, const std::string& label, float x, float y, bool primary, bool enabled,
                    std::function<void()> onClick, Align align) {
    const Font font{11, primary ? 2 : 1, false, 0};
    const float w = painter->measureText(label, font) + (primary ? 20.f : 18.f);
    const float left = align == Align::Right ? x - w : x;
    const Rect rect{left, y - 10.5f, w, 21};
    // The pressed look is matched by id across frames, so an id must stay the same from one frame
    // to the next and be unique among the controls shown.
    const bool isPressed = pressing && pressed.id == id;
    if (primary) {
        painter->fillRoundRect(rect, 4, withAlpha(kAccent, isPressed ? 0.75f : 1.f));
        painter->drawText(label, left + w / 2, y, font, kTextOnAccent, Align::Center, 0);
    } else {
        // The half-unit inset keeps the whole 1-unit stroke inside rect, so its outer edge matches
        // the 21-high hit area.
        painter->strokeRoundRect({left + 0.5f, rect.y + 0.5f, w - 1, 20}, 4, {1, 1, 1, 0.075f}, 1);
        const float alpha = (isPressed ? 0.6f : 0.9f) * (enabled ? 1.f : 0.45f);
        painter->drawText(label, left + w / 2, y, font, withAlpha(kText, alpha), Align::Center, 0);
    }
    if (!enabled) {
        hits.push_back(disabledRegion(rect, id));
        return w;
    }
    HitRegion region;
    region.rect = rect;
    region.id = id;
    // The press itself does nothing. The action waits for a release inside the rectangle, so
    // sliding off before letting go cancels it.
    region.onPress = [](Pt, Mods, int) {};
    region.onRelease = [onClick = std::move(onClick), rect](Pt p, Mods) {
        if (onClick && contains(rect, p)) onClick();
    };
    hits.push_back(std::move(region));
    return w;
}

// Unlike button, this acts on the press. The hit area stays 26 by 26 around the centre whatever
// the icon size, so small icons remain easy to hit.
void Panel::iconButton(const std::string& id, int kind, Pt centre, const std::string& tip, bool active, bool enabled,
                       float size, std::function<void()> onClick) {
    Color colour;
    // Active is tested before hover, so an active icon keeps the accent colour under the pointer.
    if (active) colour = withAlpha(kAccent, enabled ? 1.f : 0.4f);
    else if (!enabled) colour = withAlpha(kMuted, 0.4f);
    else colour = hoverId == id ? kText : kMuted;
    icon(kind, centre, size * 1.08f, colour);
    const Rect rect{centre.x - 13, centre.y - 13, 26, 26};
    HitRegion region = enabled ? HitRegion() : disabledRegion(rect, id);
    region.rect = rect;
    region.id = id;
    // Set for both states, so a disabled button still carries its tooltip.
    region.tooltip = tip;
    if (enabled)
        region.onPress = [onClick = std::move(onClick)](Pt, Mods, int) {
            if (onClick) onClick();
        };
    hits.push_back(std::move(region));
}

void Panel::checkbox(const std::string& id, float x, float y, const std::string& label, bool checked,
                     std::function<void(bool)> onChange) {
    if (checked) {
        painter->fillRoundRect({x, y - 7, 14, 14}, 3.5f, kAccent);
        icon(Icon::Check, {x + 7, y}, 10, kTextOnAccent);
    } else {
        painter->strokeRoundRect({x + 0.5f, y - 6.5f, 13, 13}, 3.5f, {1, 1, 1, 0.3f}, 1);
    }
    const Font font{11.5f, 0, false, 0};
    painter->drawText(label, x + 21, y, font, kText, Align::Left, 0);
    HitRegion region;
    // Box and label form one target, so the width follows the measured label.
    region.rect = {x - 2, y - 9, painter->measureText(label, font) + 22, 18};
    region.id = id;
    // The new state is only handed to the callback. The box looks different once a later frame
    // passes in a changed checked value.
    region.onPress = [onChange = std::move(onChange), checked](Pt, Mods, int) {
        if (onChange) onChange(!checked);
    };
    hits.push_back(std::move(region));
}

void Panel::toggleSwitch(const std::string& id, float x, float y, bool on, bool enabled,
                         std::function<void(bool)> onChange) {
    const float k = enabled ? 1.f : 0.4f;
    painter->fillRoundRect({x, y - 7.5f, 36, 15}, 7.5f, on ? withAlpha(kAccent, k) : Color{1, 1, 1, 0.1f * k});
    // The 21.5-wide knob keeps a 1-unit margin at both ends of the 36-wide track: x + 1 to x +
    // 22.5 when off, x + 13.5 to x + 35 when on.
    painter->fillRoundRect({on ? x + 13.5f : x + 1, y - 6.5f, 21.5f, 13}, 6.5f, {0.9f, 0.9f, 0.9f, k});
    const Rect rect{x - 3, y - 10.5f, 42, 21};
    if (!enabled) {
        hits.push_back(disabledRegion(rect, id));
        return;
    }
    HitRegion region;
    region.rect = rect;
    region.id = id;
    region.onPress = [onChange = std::move(onChange), on](Pt, Mods, int) {
        if (onChange) onChange(!on);
    };
    hits.push_back(std::move(region));
}

// Returns the width of the whole row without its outer hit margins. A selected index outside the
// labels, such as -1, highlights nothing. Only Align::Center shifts the row; otherwise x is its
// left edge.
float Panel::segments(const std::string& id, const std::vector<std::string>& labels, int selected, float x, float y,
                      bool enabled, float fontSize, std::function<void(int)> onSelect, Align align) {
    // Needed before the gap sum below, where size() - 1 on an empty list would wrap to a huge
    // unsigned value.
    if (labels.empty()) return 0;
    std::vector<float> widths;
    float total = 14.f * static_cast<float>(labels.size() - 1);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Measured with the same font the drawing loop picks, because the chosen label's width can
        // differ. Widths 40, 50 and 45 plus two gaps of 14 total 163, so centring on 190 starts at
        // 108.5.
        widths.push_back(painter->measureText(labels[i], {fontSize, static_cast<int>(i) == selected ? 2 : 0, false, 0}));
        total += widths.back();
    }
    const float alpha = enabled ? 1.f : 0.4f;
    float cx = align == Align::Center ? x - total / 2 : x;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool chosen = static_cast<int>(i) == selected;
        const Font font{fontSize, chosen ? 2 : 0, false, 0};
        painter->drawText(labels[i], cx, y + 7, font, withAlpha(chosen ? kText : kMuted, alpha), Align::Left, 0);
        if (chosen) painter->fillRect({cx, y + 17, widths[i], 1.5f}, withAlpha(kAccent, alpha));
        // Each target reaches 4 past its text on both sides, which leaves 6 of the 14-unit gap
        // dead between neighbours.
        const Rect rect{cx - 4, y - 3, widths[i] + 8, 24};
        const std::string segmentId = id + ":" + std::to_string(i);
        if (enabled) {
            HitRegion region;
            region.rect = rect;
            region.id = segmentId;
            const int index = static_cast<int>(i);
            // onSelect is copied, not moved, since every segment needs its own. It also fires for
            // the segment already chosen.
            region.onPress = [onSelect, index](Pt, Mods, int) {
                if (onSelect) onSelect(index);
            };
            hits.push_back(std::move(region));
        } else {
            hits.push_back(disabledRegion(rect, segmentId));
        }
        cx += widths[i] + 14;
    }
    return total;
}

}  // namespace kelva
