// The host target strip under the header: what the panel is attached to in Resolve, in one
// line, with the one action that state calls for. A press on its text opens the target popover.
#include <algorithm>

#include "json_read.h"
#include "palette.h"
#include "panel.h"
#include "placement.h"

namespace kelva {

namespace {

constexpr Color kIdleDot{0.35f, 0.35f, 0.35f, 1};
constexpr Color kReadyDot{0.93f, 0.915f, 0.885f, 0.6f};
constexpr Font kMainFont{11.5f, 1, false, 0};
constexpr Font kSecondaryFont{10.5f, 0, false, 0};
// The middle of the strip, which runs from 39 to 67 between its two separator lines.
constexpr float kMidY = 53;

// The connected flag is tested before the state, so a live connection shows green even if the link
// state describes another clip.
Color dotColour(LinkState state, bool connected) {
    if (connected || state == LinkState::connected) return kConnectedGreen;
    switch (state) {
    case LinkState::ready: return kReadyDot;
    case LinkState::found:
    case LinkState::multiple: return kAccent;
    default: return kIdleDot;
    }
}

// A clip the last status no longer reports has no say.
Placement clipPlacement(const Store& store) {
    return store.hasClip ? placementOf(store.clip.compKind) : Placement::Automatic;
}

// A connection shows its own name whatever the link state says. Ready, found and multiple reach
// the default branch and show the clip, or a dash if there is none.
std::string mainText(const Store& store) {
    if (store.isConnected) return store.connectedInstance.name;
    switch (store.linkState) {
    case LinkState::starting: return "Connecting to Resolve\xE2\x80\xA6";
    case LinkState::unavailable: return "Resolve not reachable";
    case LinkState::noProject:
    case LinkState::noTimeline: return "Open a timeline in Resolve";
    case LinkState::noClip: return "Select a clip";
    default: return store.hasClip ? store.clip.name : "\xE2\x80\x94";
    }
}

// The order sets the priority: a connection hides a running apply, and a running apply hides the
// link state. "Pinned" means that following the playhead is off.
std::string secondaryText(const Store& store, bool follow) {
    if (store.isConnected) return follow ? "Connected" : "Connected \xC2\xB7 pinned";
    if (store.applying) return "Applying Kelva\xE2\x80\xA6";
    switch (store.linkState) {
    case LinkState::ready:
        return clipPlacement(store) == Placement::Automatic ? "Ready to apply" : "Manual placement required";
    case LinkState::found: return "Kelva found";
    case LinkState::multiple: return "Multiple Kelva instances found";
    default: return "";
    }
}

// The width the painter gives a text drawn with that limit: cut to the limit only past half a unit.
float drawnWidth(float measured, float limit) { return measured > limit + 0.5f ? limit : measured; }

}  // namespace

bool Panel::followPlayhead() const { return readFlag(store.settings["follow"], true); }

// The flag is set after closePopovers, so whatever that call resets cannot undo it.
void Panel::openTargetPopover() {
    closePopovers();
    targetOpen = true;
}

void Panel::targetStrip() {
    painter->fillRect({0, 38, kCanvasWidth, 1}, kSeparator);
    painter->fillRect({0, 67, kCanvasWidth, 1}, kSeparator);
    const bool connected = store.isConnected;
    const LinkState state = store.linkState;
    painter->fillEllipse({17, kMidY}, 3, 3, dotColour(state, connected));

    // Negative stands for no button, which the test for >= 0 below relies on.
    float buttonWidth = -1;  // none
    if (!connected && state == LinkState::ready) {
        // Without automatic placement the button cannot apply directly, so it opens the popover,
        // where the choices are explained.
        if (clipPlacement(store) != Placement::Automatic) {
            buttonWidth = button("apply", "Options\xE2\x80\xA6", 358, kMidY, true, true, [this] { openTargetPopover(); },
                                 Align::Right);
        } else {
            const bool applying = store.applying;
            buttonWidth = button("apply", applying ? "Applying\xE2\x80\xA6" : "Apply Kelva", 358, kMidY, true,
                                 !applying, [this] { store.apply(""); }, Align::Right);
        }
    } else if (!connected && state == LinkState::found) {
        // The first instance is copied into the handler, so a later change of the clip's list does
        // not affect it. Without an instance the press does nothing.
        const bool any = store.hasClip && !store.clip.instances.empty();
        const InstanceInfo first = any ? store.clip.instances[0] : InstanceInfo();
        buttonWidth = button("connect", "Connect", 358, kMidY, true, true, [this, any, first] {
            if (any) store.connect(first);
        }, Align::Right);
    } else if (!connected && state == LinkState::multiple) {
        buttonWidth = button("choose", "Choose\xE2\x80\xA6", 358, kMidY, true, true, [this] { openTargetPopover(); },
                             Align::Right);
    }

    // A button 80 wide leaves 306 - 80 = 226 for the texts. They start at 28, so with the gaps end
    // comes to at most 260 and the press region to 270, short of the button's left edge at 278.
    // This holds until the minimum widths below take over.
    const float area = buttonWidth >= 0 ? 306 - buttonWidth : 310;
    const std::string main = mainText(store);
    const std::string secondary = secondaryText(store, followPlayhead());
    const float s = secondary.empty() ? 0 : painter->measureText(secondary, kSecondaryFont);
    // The secondary text is measured first and the main text gets the rest, but at least 40: with
    // an area of 226 and a secondary text of 100, the main text is cut at 120.
    const float mainLimit = std::max(area - s - 6, 40.f);
    painter->drawText(main, 28, kMidY, kMainFont, kText, Align::Left, mainLimit);
    const float m = drawnWidth(painter->measureText(main, kMainFont), mainLimit);
    float end = 28 + m + 6;
    if (!secondary.empty()) {
        // Uses the width the main text really took, so a short name leaves the secondary text more
        // room.
        const float secondaryLimit = std::max(area - m - 6, 10.f);
        painter->drawText(secondary, end, kMidY, kSecondaryFont, kMuted, Align::Left, secondaryLimit);
        end += drawnWidth(s, secondaryLimit) + 6;
    }
    icon(Icon::ChevronDown, {end + 4, kMidY + 0.5f}, 8, kMuted);

    HitRegion region;
    // Ends just past the chevron, so the region follows the text and leaves the rest of the strip
    // alone.
    region.rect = {24, 39, end + 10 - 24, 28};
    region.id = "target";
    if (state == LinkState::unavailable) region.tooltip = store.linkMessage;
    region.onPress = [this](Pt, Mods, int) {
        // Read before closePopovers can change it; otherwise a press on the open strip would open
        // the popover again rather than close it.
        const bool wasOpen = targetOpen;
        closePopovers();
        targetOpen = !wasOpen;
    };
    hits.push_back(std::move(region));
}

}  // namespace kelva
