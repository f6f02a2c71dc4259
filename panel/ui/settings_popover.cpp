// The settings popover: the lockup with the version, the panel's own settings, the software
// updates block and the Support section with the instances of the last timeline scan. The
// frame lays it out twice a paint, to measure and to draw, with the same arithmetic.
#include <algorithm>
#include <cstdlib>

#include "common/user_folders.h"
#include "diagnostics.h"
#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr Font kBylineFont{10.5f, 0, false, 0};
constexpr Font kInstanceFont{11, 1, false, 0};
constexpr Font kInstanceDetailFont{10, 0, false, 0};
constexpr std::size_t kInstanceRows = 4;

struct SettingBox {
    // Also forms the checkbox id, as "cb:" plus the key, so two rows must not share one.
    const char* key;
    const char* label;
    bool fallback;  // shown when the key is missing or neither a boolean nor a number
};

// Rows appear in this order. The loop in settingsPopover adds 26 units for each entry in both
// passes, so a new entry makes the popover taller without further changes.
constexpr SettingBox kSettingBoxes[] = {
    {"keepAbove", "Keep the panel above DaVinci Resolve", true},
    {"follow", "Follow the playhead", true},
    {"showAllParams", "Show controls the current filter does not use", false},
};

// Layout divides by the image height, so an image with a zero side counts as missing.
bool usableImage(const Image* image) { return image && image->width > 0 && image->height > 0; }

// rfind with position 0 can match only at the start, which makes this a case-sensitive prefix
// test. An empty link fails it and gets no button.
bool supportLinkShown(const std::string& link) {
    return link.rfind("https://", 0) == 0 || link.rfind("mailto:", 0) == 0;
}

// Id, tool and composition must all agree. While nothing is connected, whatever connectedInstance
// still holds is ignored.
bool isConnectedInstance(const Store& store, const InstanceInfo& instance) {
    const ConnectedInstance& c = store.connectedInstance;
    return store.isConnected && c.id == instance.id && c.tool == instance.tool && c.comp == instance.comp;
}

}  // namespace

// H is the running vertical position, and the result is how far it moved plus a bottom margin.
// Every step of H stays outside the draw branches: a step made only while drawing would make the
// measured card differ from the drawn one.
float Panel::settingsPopover(Rect box, bool draw) {
    const float l = box.x + 14;
    const float m = box.w - 28;
    const float E = l + m;
    float H = box.y + 14;
    // Captures H by reference, so each call draws at the position reached by then.
    const auto separator = [&] {
        if (draw) painter->fillRect({l, H, m, 1}, kSeparator);
    };

    // The lockup at 30/186 of its pixel size; without it an empty band keeps the version line.
    const Image* lockup = platform->image("kelva_lockup.png");
    // An image 186 pixels high gives 30 units, one of 372 gives 60. The image is looked up in the
    // measuring pass too, because its height moves everything below it.
    const float I = usableImage(lockup) ? 30.f * lockup->height / 186.f : 40.f;
    if (draw) {
        if (usableImage(lockup)) painter->drawImage(lockup, {l, H, lockup->width * I / lockup->height, I}, 1, false);
        // Placed from the bottom of the band, so it keeps its distance to the byline whatever the
        // lockup's height: in the empty band of 40 it sits 14 below the top.
        caption("v" + platform->version(), E, H + I - 26, kMuted, Align::Right);
        const Image* byline = platform->image("kelva_by_quillmere.png");
        if (usableImage(byline)) {
            // Scaled to 12 units high with its proportions kept; the width is needed first because
            // the image ends at the right edge E.
            const float w = byline->width * 12.f / byline->height;
            painter->drawImage(byline, {E - w, H + I - 14, w, 12}, 1, false);
        } else {
            painter->drawText("by quillmere.", E, H + I - 8, kBylineFont, kMuted, Align::Right, 0);
        }
    }
    H += I + 10;
    separator();

    H += 11;
    if (draw) caption("Settings", l, H + 6, kMuted, Align::Left);
    H += 22;
    for (const SettingBox& setting : kSettingBoxes) {
        if (draw) {
            // The press handler runs after this loop has ended, so it captures its own copy of the
            // key.
            const std::string key = setting.key;
            checkbox("cb:" + key, l, H + 8, setting.label, readFlag(store.settings[key], setting.fallback),
                     [this, key](bool on) {
                         setSetting(key, Json(on));
                         // Runs after the setting is written, and only if a handler has been set.
                         if (key == "keepAbove" && onKeepAboveChanged) onKeepAboveChanged();
                     });
        }
        H += 26;
    }
    if (draw)
        button("hints", "Show glass gesture hints again", l, H + 11, false, true,
               [this] {
                   // A hint timer still pending would mark the hints seen again at once.
                   ++hintSerial;
                   hintArmed = false;
                   setSetting("hintsSeen", Json(false));
               },
               Align::Left);
    H += 32;
    separator();

    H += 11;
    // The block returns its own height, which varies with the update status, so it must get the
    // same draw flag as the rest.
    H += updatesSection(l, H, m, draw) + 10;
    separator();

    H += 11;
    if (draw) {
        caption("Support", l, H + 8, kMuted, Align::Left);
        icon(supportOpen ? Icon::ChevronDown : Icon::ChevronRight, {E - 4, H + 8.5f}, 8, kMuted);
        HitRegion toggle;
        toggle.rect = {l, H, m, 16};
        toggle.id = "supporttoggle";
        toggle.cursor = 1;
        toggle.onPress = [this](Pt, Mods, int) {
            supportOpen = !supportOpen;
            platform->repaint();
        };
        hits.push_back(std::move(toggle));
    }
    H += 26;
    // Closed, the card ends here. With the empty lockup band it measures 269 plus the height of
    // the updates block; open and without instances it measures 331 plus that block.
    if (!supportOpen) return H + 4 - box.y;

    if (draw) {
        // button returns the width it took, which places its neighbour 8 units further right.
        // Widths are needed only for drawing, since the two button rows take a fixed 62 units.
        const float reconnectWidth = button("reconnect", "Reconnect to Kelva", l, H + 11, false, true,
                                            [this] { store.reconnect(); }, Align::Left);
        button("manual", "User Manual", l + reconnectWidth + 8, H + 11, false, true, [this] {
            if (!platform->openManual()) store.say("The user manual is missing from this installation.", 4);
        }, Align::Left);
        const float copyWidth = button("copydiag", "Copy Diagnostic Information", l, H + 41, false, true,
                                       [this] { copyDiagnostics(); }, Align::Left);
        // Leaving this button out does not change the height, because Copy Diagnostic Information
        // holds the row anyway.
        if (supportLinkShown(supportLink))
            button("support", "Contact Support", l + copyWidth + 8, H + 41, false, true,
                   [this] { platform->openUrl(supportLink); }, Align::Left);
    }
    H += 62;

    const std::vector<InstanceInfo>& found = store.instances;
    for (std::size_t i = 0; i < std::min(found.size(), kInstanceRows); ++i) {
        const InstanceInfo& instance = found[i];
        if (draw) {
            // The limit of m - 90 keeps the right-hand 90 units free for the caption or the
            // Connect button.
            painter->drawText(instance.name + " \xC2\xB7 V" + std::to_string(instance.track) + " \xC2\xB7 " +
                                  instance.recordIn,
                              l, H + 7, kInstanceFont, kText, Align::Left, m - 90);
            painter->drawText(instance.comp + " \xE2\x80\xBA " + instance.tool + " \xC2\xB7 " + instance.filterLabel, l,
                              H + 22, kInstanceDetailFont, kMuted, Align::Left, m - 90);
            // The connected instance gets a caption in place of a button. The Connect handler
            // holds a copy of the instance, so it does not depend on the store's list staying as
            // it is.
            if (isConnectedInstance(store, instance))
                caption("Connected", E, H + 14, kAccent, Align::Right);
            else
                button("si:" + instance.key, "Connect", E, H + 14, false, true,
                       [this, instance] { store.connect(instance); }, Align::Right);
        }
        H += 38;
    }
    // Six instances give four rows and "+ 2 more", which adds 4 * 38 + 20 = 172 units.
    if (found.size() > kInstanceRows) {
        if (draw)
            painter->drawText("+ " + std::to_string(found.size() - kInstanceRows) +
                                  " more: move the playhead to the clip to connect",
                              l, H + 6, kInstanceDetailFont, kMuted, Align::Left, m);
        H += 20;
    }
    return H + 4 - box.y;
}

void Panel::copyDiagnostics() {
    // getenv returns null when HOME is not set, and a std::string must not be built from null, so
    // an empty string goes on instead.
    const char* home = std::getenv("HOME");
    const DiagnosticFacts facts = diagnosticFacts(store, platform->version(), home ? home : "", localDataFolder());
    platform->setClipboardText(diagnosticReport(facts));
    store.say("Diagnostic information copied.", 4);
}

}  // namespace kelva
