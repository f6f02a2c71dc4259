// The footer: the look, the global mix, bypass and randomize, and the switch between the
// instrument and the parameters view. Drawn on every frame whatever the main area shows.
#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr Font kParametersFont{11.5f, 1, false, 0};

}  // namespace

void Panel::footer() {
    const bool connected = store.isConnected;
    const bool editable = store.editable();
    painter->fillRect({0, 608, kCanvasWidth, 1}, kSeparator);

    caption("Look", 16, 625.5f, kMuted, Align::Left);
    std::vector<std::string> looks;
    auto look = store.defById.find("look");
    if (look != store.defById.end()) looks = look->second.options;
    if (looks.empty()) looks = {"Subtle", "Standard", "Strong"};
    // NaN marks nothing; infinities and values beyond int saturate past the last segment.
    const int selected = connected ? roundToInt(store.value("look"), -1) : -1;
    segments("look", looks, selected, 68, 618, editable, 11.5f,
             [this](int i) { singleEdit([this, i] { store.set("look", Json(i), ""); }); }, Align::Left);

    caption("Mix", 16, 655.5f, kMuted, Align::Left);
    lineSlider("mix", {68, 646.5f, 236, 18});
    valueField("mix", {316, 646.5f, 40, 18}, 11.5f);

    const bool bypassed = store.bypass;
    iconButton("bypass", Icon::Power, {29, 687.5f}, "Bypass this Kelva instance (Fusion pass-through)", bypassed,
               editable, 13, [this, bypassed] { store.setBypass(!bypassed); });
    iconButton("random", Icon::Dice, {59, 687.5f}, "Randomize (Kelva: a balanced variation of the current filter)",
               false, editable, 13, [this] { singleEdit([this] { store.press("randomize"); }); });

    const bool open = connected && paramsOpen;
    const float w = painter->measureText("Parameters", kParametersFont);
    const Color colour = !connected ? withAlpha(kMuted, 0.4f) : open ? kText : kMuted;
    painter->drawText("Parameters", 343 - w, 687.5f, kParametersFont, colour, Align::Left, 0);
    icon(open ? Icon::ChevronUp : Icon::ChevronDown, {352, 688}, 8.5f, withAlpha(kMuted, connected ? 1.f : 0.4f));
    HitRegion region;
    region.rect = {339 - w, 674.5f, 21 + w, 26};
    region.id = "params";
    if (connected) {
        region.onPress = [this](Pt, Mods, int) {
            endTextEdit(true);
            paramsOpen = !paramsOpen;
            if (paramsOpen) libraryOpen = false;
        };
    } else {
        region.blocks = true;
    }
    hits.push_back(std::move(region));
}

}  // namespace kelva
