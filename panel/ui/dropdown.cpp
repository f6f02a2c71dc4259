// The one dropdown menu: a scrolling list of items opened under (or above) its control.
#include <algorithm>

#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

// Shared by measuring and drawing, so the menu width fits the text as painted.
constexpr Font kItemFont{11, 0, false, 0};
constexpr float kRow = 22;
constexpr Color kHoverFill{0.93f, 0.71f, 0.42f, 0.22f};

}  // namespace

// Only records what to show; dropdownMenu draws it on the next frame. There is a single set of
// fields, so opening a menu replaces one already open.
void Panel::openDropdown(const Rect& anchor, const std::vector<std::string>& items, int selected,
                         std::function<void(int)> onPick) {
    endTextEdit(true);
    dropdownOpen = true;
    dropdownAnchor = anchor;
    dropdownItems = items;
    dropdownSelected = selected;
    dropdownPick = std::move(onPick);
    // Each opening starts at the top, even when the selected item lies further down.
    dropdownScroll = 0;
    platform->repaint();
}

// Regions are added from back to front: the full-canvas dismiss area, the card, then the rows.
// Rows must come after the other two to receive their own presses.
void Panel::dropdownMenu() {
    if (!dropdownOpen) return;
    const Rect a = dropdownAnchor;
    const float n = static_cast<float>(dropdownItems.size());

    HitRegion dismiss;
    dismiss.rect = {0, 0, kCanvasWidth, kCanvasHeight};
    dismiss.id = "dddismiss";
    dismiss.onPress = [this](Pt, Mods, int) {
        dropdownOpen = false;
        platform->repaint();
    };
    dismiss.onWheel = [](float, Mods) {};  // nothing under the open menu turns
    hits.push_back(std::move(dismiss));

    float w = a.w;
    for (const std::string& item : dropdownItems) w = std::max(w, painter->measureText(item, kItemFont) + 40);
    w = std::min(w, 356.f);
    const float h = std::min(kRow * n + 8, 686.f);
    // Shifts the menu left to keep its right edge within 364. As w is at most 356, the shift
    // cannot push the left edge below 8.
    const float x = std::min(a.x, 364 - w);
    float y = a.y + a.h + 4;
    // Opens upwards when there is no room below. Ten items give h = 228; under an anchor at 646 of
    // height 18 the menu would end at 896, so y becomes 414.
    if (y + h > 702) y = std::max(a.y - 4 - h, 8.f);
    card({x, y, w, h});

    const float maxScroll = std::max(0.f, kRow * n + 8 - h);
    // Clamped on every frame because the limit depends on the list. Forty items need 888 units, so
    // 686 visible leaves 202 to scroll.
    dropdownScroll = std::clamp(dropdownScroll, 0.f, maxScroll);
    HitRegion background;
    background.rect = {x, y, w, h};
    background.id = "ddbg";
    background.blocks = true;
    background.onWheel = [this, maxScroll](float notches, Mods) {
        dropdownScroll = std::clamp(dropdownScroll - 30 * notches, 0.f, maxScroll);
        platform->repaint();
    };
    hits.push_back(std::move(background));

    const Rect clip{x, y + 4, w, h - 8};
    painter->pushClip(clip);
    for (std::size_t i = 0; i < dropdownItems.size(); ++i) {
        const float rowY = y + 4 + kRow * i - dropdownScroll;
        // Skips rows wholly outside the card, so long lists cost little to draw.
        if (rowY + kRow < y || rowY > y + h) continue;
        const std::string id = "dd:" + std::to_string(i);
        const Rect row{x + 4, rowY, w - 8, kRow};
        if (hoverId == id) painter->fillRoundRect(row, 4, kHoverFill);
        if (static_cast<int>(i) == dropdownSelected) icon(Icon::Check, {x + 15, rowY + 11}, 9, kAccent);
        painter->drawText(dropdownItems[i], x + 26, rowY + 11, kItemFont, kText, Align::Left, w - 34);
        // Only the part of a row inside the list takes presses: a row scrolled half out must
        // not catch a press meant for what lies below the card.
        const Rect visible = intersection(row, clip);
        if (visible.h <= 0) continue;
        HitRegion region;
        region.rect = visible;
        region.id = id;
        const int index = static_cast<int>(i);
        region.onPress = [this, index](Pt, Mods, int) {
            // Closed before the callback runs, so a pick that opens another menu leaves that one
            // open. The callback is copied for the same reason: openDropdown would replace
            // dropdownPick while it is still running.
            dropdownOpen = false;
            auto pick = dropdownPick;
            if (pick) pick(index);
            platform->repaint();
        };
        hits.push_back(std::move(region));
    }
    painter->popClip();
}

}  // namespace kelva
