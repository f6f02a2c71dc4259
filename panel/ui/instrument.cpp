// The instrument, the main view while an effect is edited: the live glass between two arcs of
// knobs, filter stepping along the glass's sides, the status line, the filter title with its
// variants or category, and the lock and library buttons.
#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr Rect kGlassRect{0, 164, 372, 272};
// Tall strips along the glass's sides step the filter, not only the chevrons.
constexpr Rect kPrevStrip{6, 270, 28, 60};
constexpr Rect kNextStrip{338, 270, 28, 60};
constexpr float kCentreX = 186;
constexpr float kStatusY = 424;
constexpr float kStatusWidth = 356;

constexpr Font kTitleFont{21, 1, false, 0.2f};
constexpr Font kReadoutFont{9.5f, 2, true, 1};
constexpr Font kHintFont{8.5f, 2, false, 0.8f};

const char* const kHint = "DRAG TILT  \xC2\xB7  SHIFT ROTATE  \xC2\xB7  ALT MOVE  \xC2\xB7  SCROLL PROXIMITY  \xC2\xB7  CTRL FINE";
const char* const kOutsideClip = "PLAYHEAD OUTSIDE THE CLIP \xC2\xB7 ANIMATED CONTROLS LOCKED";

}  // namespace

// A status line wider than the window (the hint in a wide font, a readout of a huge value) is
// drawn smaller until it fits, so it is never cut at both edges.
void Panel::statusText(const std::string& text, Font font, Color colour) {
    const float width = painter->measureText(text, font);
    if (width > kStatusWidth) {
        const float k = kStatusWidth / width;
        font.size *= k;
        font.tracking *= k;
    }
    painter->drawText(text, kCentreX, kStatusY, font, colour, Align::Center, 0);
}

void Panel::instrument() {
    // Saturated: a host value far outside the catalogue (or below it) names no entry.
    const int filter = saturatedInt(store.value("filter"));
    const FilterEntry* entry =
        filter >= 0 && filter < static_cast<int>(store.catalogue.size()) ? &store.catalogue[filter] : nullptr;
    const std::vector<int> variants = store.variantsOf(filter);
    const bool connected = store.isConnected;
    const bool stepping = store.editable() && !store.filterLocked;

    glassView(kGlassRect);

    iconButton("prev", Icon::ChevronLeft, {20, 300}, "", false, stepping, 10,
               [this] { singleEdit([this] { store.stepFilter(-1); }); });
    iconButton("next", Icon::ChevronRight, {352, 300}, "", false, stepping, 10,
               [this] { singleEdit([this] { store.stepFilter(+1); }); });
    hits[hits.size() - 1].rect = kNextStrip;
    hits[hits.size() - 2].rect = kPrevStrip;

    // One status line: the running gesture's readout, else the first-time hint, else the notice.
    if (!hudText.empty())
        statusText(hudText, kReadoutFont, kAccent);
    else if (glassHover && connected && !readFlag(store.settings["hintsSeen"], false))
        statusText(kHint, kHintFont, kMuted);
    else if (store.outsideClip)
        statusText(kOutsideClip, kHintFont, kAccent);

    knob("proximity", "Proximity", "", 18, 90, true);
    knob("shake", "Shake", "", 138, 74, true);
    knob("rotation", "Rotation", "\xC2\xB0", 258, 90, true);

    // The lock works without a connection too: it guards the next choice as much as this one.
    iconButton("lock", store.filterLocked ? Icon::LockClosed : Icon::LockOpen, {29, 460}, "Lock the filter selection",
               store.filterLocked, true, 10, [this] { store.filterLocked = !store.filterLocked; });
    iconButton("library", Icon::Grid, {343, 460}, "Filter library", libraryOpen, true, 11, [this] {
        const bool wasOpen = libraryOpen;
        closePopovers();
        libraryOpen = !wasOpen;
    });

    if (!connected) {
        painter->drawText("Not connected", kCentreX, 451.5f, kTitleFont, kMuted, Align::Center, 0);
        caption("Choose or apply Kelva above", kCentreX, 475, kMuted, Align::Center);
    } else if (variants.size() >= 2) {
        painter->drawText(entry ? entry->family : "Kelva", kCentreX, 448, kTitleFont, kText, Align::Center, 0);
        std::vector<std::string> labels;
        int selected = 0;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const int v = variants[i];
            labels.push_back(v >= 0 && v < static_cast<int>(store.catalogue.size()) ? store.catalogue[v].variant : "");
            if (v == filter) selected = static_cast<int>(i);
        }
        segments("variant", labels, selected, kCentreX, 466, !store.filterLocked, 11.5f,
                 [this, variants](int i) {
                     if (i < 0 || i >= static_cast<int>(variants.size())) return;
                     const int chosen = variants[static_cast<std::size_t>(i)];
                     singleEdit([this, chosen] { store.selectFilter(chosen); });
                 },
                 Align::Center);
    } else {
        painter->drawText(entry ? entry->family : "Kelva", kCentreX, 451.5f, kTitleFont, kText, Align::Center, 0);
        caption(entry ? entry->category : " ", kCentreX, 475, kMuted, Align::Center);
    }

    knob("clarity", "Clarity", "", 18, 486, false);
    knob("feather", "Feather", "", 138, 498, false);
    knob("chroma", "Chroma", "", 258, 486, false);
}

}  // namespace kelva
