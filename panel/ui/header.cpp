// The header bar with its four buttons, the notice under it, and the tooltip.
#include <algorithm>

#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

// Draws the panel's top bar and the two short texts laid over it, and adds their clickable areas
// to the shared hits list as it draws. The edit buttons reach the store through singleEdit, which
// closes an open drag or wheel run first. The tooltip looks up its text in hits by hoverId, so it
// finds only regions that were registered before it runs.
constexpr Font kWordmarkFont{15, 2, false, 0};
constexpr Font kNoticeFont{11, 0, false, 0};
constexpr Font kTooltipFont{10.5f, 0, false, 0};
constexpr double kTooltipDelay = 0.8;

float widest(Painter& painter, const std::vector<std::string>& lines, const Font& font) {
    float w = 0;
    for (const std::string& line : lines) w = std::max(w, painter.measureText(line, font));
    return w;
}

}  // namespace

void Panel::header() {
    const Image* wordmark = platform->image("kelva_wordmark.png");
    if (wordmark && wordmark->width > 0 && wordmark->height > 0) {
        // The image is scaled so that 186 of its pixels make 15 units: one of 1240 by 186 is drawn
        // 100 by 15, centred on y 19.
        const float h = 15.f * wordmark->height / 186.f;
        const float w = wordmark->width * h / wordmark->height;
        painter->drawImage(wordmark, {16, 19 - h / 2, w, h}, 1, false);
    } else {
        painter->drawText("KELVA", 16, 19, kWordmarkFont, kText, Align::Left, 0);
    }
    // Off while the panel is leaving its instance too: an undo or reset now would not be for it.
    const bool editable = store.editable();
    iconButton("undo", Icon::Undo, {249, 19}, "Undo (this clip's Fusion composition)", false, editable, 13,
               [this] { singleEdit([this] { store.undo(false); }); });
    iconButton("redo", Icon::Redo, {283, 19}, "Redo", false, editable, 13,
               [this] { singleEdit([this] { store.undo(true); }); });
    iconButton("reset", Icon::Reset, {317, 19},
               "Reset Controls (Kelva: main and geometry controls to defaults; keys kept)", false, editable, 13,
               [this] { singleEdit([this] { store.press("reset"); }); });
    iconButton("settings", Icon::Sliders, {351, 19}, "Settings", settingsOpen, true, 13, [this] {
        // Read before the next line closes every popover; otherwise a press on the open settings
        // would open them again.
        const bool wasOpen = settingsOpen;
        dropdownOpen = settingsOpen = targetOpen = libraryOpen = false;
        endTextEdit(true);
        settingsOpen = !wasOpen;
    });
}

void Panel::notice() {
    if (store.toastText.empty()) return;
    const std::vector<std::string> lines = wrapText(store.toastText, kNoticeFont, 308);
    const float w = widest(*painter, lines, kNoticeFont) + 24;
    // One line gives a height of 29, so its centre is 76 + 14.5, the 90.5 used for the text below.
    const float h = 15.f * lines.size() + 14;
    const float x = 186 - w / 2;
    // The shadow is four faint layers, largest first, which overlap and so darken towards the box.
    for (int n = 4; n >= 1; --n) {
        const float g = 2.f * n;
        painter->fillRoundRect({x - g, 76 - g, w + 2 * g, h + 2 * g}, g + 5, {0, 0, 0, 0.08f});
    }
    painter->fillRoundRect({x, 76, w, h}, 5, {0.13f, 0.13f, 0.13f, 1});
    for (std::size_t i = 0; i < lines.size(); ++i)
        painter->drawText(lines[i], 186, 90.5f + 15.f * i, kNoticeFont, kText, Align::Center, 0);
    HitRegion region;
    region.rect = {x, 76, w, h};
    region.id = "notice";
    region.onPress = [this](Pt, Mods, int) { store.say("", 4); };
    hits.push_back(std::move(region));
}

void Panel::tooltip() {
    if (pressing || hoverId.empty() || platform->now() - hoverSince < kTooltipDelay) return;
    const HitRegion* source = nullptr;
    // There is no break, so when regions share an id the one registered last supplies the tooltip.
    for (const HitRegion& region : hits)
        if (region.id == hoverId) source = &region;
    if (!source || source->tooltip.empty()) return;
    const std::vector<std::string> lines = wrapText(source->tooltip, kTooltipFont, 240);
    const float widestLine = widest(*painter, lines, kTooltipFont);
    const float w = widestLine + 14;
    const float h = 14.f * lines.size() + 8;
    // The box is widestLine + 14 wide, so this keeps 4 units free at the right edge. The left
    // margin wins when both cannot hold.
    const float x0 = std::min(kCanvasWidth - widestLine - 18, lastPointer.x + 4);
    const float x = x0 > 4 ? x0 : 4;
    float y = lastPointer.y + 18;
    // A one-line box is 22 high, so it flips above the pointer once lastPointer.y passes 666.
    if (y + h > 706) y = lastPointer.y - h - 8;
    painter->fillRoundRect({x, y, w, h}, 4, {0.16f, 0.16f, 0.16f, 1});
    painter->strokeRoundRect({x + 0.5f, y + 0.5f, w - 1, h - 1}, 4, {1, 1, 1, 0.12f}, 1);
    for (std::size_t i = 0; i < lines.size(); ++i)
        painter->drawText(lines[i], x + 7, y + 11 + 14.f * i, kTooltipFont, kText, Align::Left, 0);
}

}  // namespace kelva
