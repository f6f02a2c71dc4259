// The panel object and one frame: what is drawn in which order and under which clip.
#include "glass/glass_renderer.h"
#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr Rect kCanvas{0, 0, kCanvasWidth, kCanvasHeight};
constexpr Rect kMainArea{0, 68, kCanvasWidth, 532};
constexpr double kHintDelay = 6.0;

}  // namespace

Panel::Panel(Platform* platformIn)
    : store(platformIn), platform(platformIn), glassRenderer(std::make_unique<GlassRenderer>()) {}

// Defined here, where GlassRenderer is a complete type: the header only declares it, and
// unique_ptr needs the whole class to delete it.
Panel::~Panel() = default;

void Panel::start() {
    store.start();
    updater->start();
}

void Panel::setSetting(const std::string& key, Json value) {
    // Settings that are not an object give way to an empty one, so whatever they held is gone from
    // the save below.
    if (store.settings.kind != Json::Object) store.settings = Json(Json::Object);
    store.settings.members[key] = std::move(value);
    platform->saveSettings(store.settings);
}

void Panel::closePopovers() {
    settingsOpen = false;
    targetOpen = false;
    dropdownOpen = false;
    libraryOpen = false;
    endTextEdit(true);
}

void Panel::paint(Painter& p) {
    followStoreGesture();
    painter = &p;
    hits.clear();
    drawFrame();
    painter = nullptr;
}

// The order decides both what covers what and what gets the pointer: topmost searches from the
// region added last, so a layer drawn later wins the press.
void Panel::drawFrame() {
    painter->fillRect(kCanvas, kBackground);
    header();
    targetStrip();
    painter->pushClip(kMainArea);
    // Without a connection the parameters view gives way, but paramsOpen is not cleared here.
    if (paramsOpen && store.isConnected) paramsPanel(kMainArea);
    else if (mainArea) mainArea(kMainArea);
    else instrument();
    painter->popClip();
    footer();
    notice();
    if (libraryOpen) library({0, 68, kCanvasWidth, 642});
    if (targetOpen || settingsOpen) popover();
    dropdownMenu();
    updateDialog();
    tooltip();
    gestureHint();
}

void Panel::popover() {
    HitRegion dismiss;
    dismiss.rect = kCanvas;
    dismiss.id = "popdismiss";
    dismiss.onPress = [this](Pt, Mods, int) {
        settingsOpen = false;
        targetOpen = false;
        endTextEdit(true);
        platform->repaint();
    };
    // A layer's background takes the wheel, so nothing hidden under it turns.
    dismiss.onWheel = [](float, Mods) {};
    // Added before the card's background and contents, so it gets only the presses that land
    // outside the card.
    hits.push_back(std::move(dismiss));

    const bool target = targetOpen;
    // This first box has the final position and width but no height; it serves to measure the
    // content, whose height then sizes the real one.
    Rect box = popoverCard(target, 0);
    box = popoverCard(target, target ? targetPopover(box, false) : settingsPopover(box, false));
    card(box);

    HitRegion background;
    background.rect = box;
    background.id = "popbg";
    background.blocks = true;
    background.onWheel = [](float, Mods) {};
    hits.push_back(std::move(background));

    painter->pushClip(box);
    if (target) targetPopover(box, true);
    else settingsPopover(box, true);
    painter->popClip();
}

Rect popoverCard(bool target, float contentHeight) {
    Rect box = target ? Rect{16, 72, 340, 0} : Rect{32, 38, 330, 0};
    // A target content of 700 gives a box 630 high that ends at 72 + 630 = 702. NaN fails the
    // comparison below and takes the limit too.
    const float limit = target ? 630.f : 664.f;
    box.h = contentHeight < limit ? contentHeight : limit;  // taller content is cut by the card's clip
    if (!(box.h > 0)) box.h = 0;  // a negative height gives an empty card
    return box;
}

void Panel::gestureHint() {
    // hintArmed keeps later frames from starting a second timer; moving off the glass leaves the
    // first one running.
    if (!glassHover || hintArmed || readFlag(store.settings["hintsSeen"], false)) return;
    hintArmed = true;
    platform->after(kHintDelay, [this, serial = hintSerial] {
        if (serial != hintSerial) return;  // "Show glass gesture hints again" came in between
        setSetting("hintsSeen", Json(true));
        hintArmed = false;
        platform->repaint();
    });
}

}  // namespace kelva
