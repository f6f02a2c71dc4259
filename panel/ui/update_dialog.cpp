// The update dialog: a veil over the whole panel and a card that offers the release, shows the
// download's progress and its outcome, and holds the download, install, notes, remind and skip
// actions. While it shows, nothing beneath it takes a press or the wheel.
#include <algorithm>

#include "diagnostics.h"
#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr Rect kWholePanel{0, 0, kCanvasWidth, kCanvasHeight};
constexpr Color kVeil{0, 0, 0, 0.45f};
constexpr Color kTrack{1, 1, 1, 0.075f};
constexpr Font kHeadingFont{15, 2, false, 0};
constexpr Font kBodyFont{11, 0, false, 0};
constexpr float kLeft = 37;
constexpr float kWidth = 298;
// A press on "Cancel Download" this soon after "Download & Install" is the second click of a
// double click on the same spot, not a wish to stop.
constexpr double kCancelGuard = 0.5;

// Takes presses and the wheel and does nothing with them.
HitRegion blockingRegion(const Rect& rect, const char* id) {
    HitRegion region;
    region.rect = rect;
    region.id = id;
    region.blocks = true;
    region.onWheel = [](float, Mods) {};
    return region;
}

// The notes are one paragraph: their line breaks would otherwise draw over the next line.
std::string flowed(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

}  // namespace

void Panel::updateDialog() {
    updateDialogOpen = false;
    if (!updater->show || readText(updater->info["version"]).empty()) return;
    updateDialogOpen = true;
    painter->fillRect(kWholePanel, kVeil);
    hits.push_back(blockingRegion(kWholePanel, "updbg"));
    const float h = updateDialogBody(0, false);
    const float top = std::max(24.f, 355 - h / 2);
    const Rect box{21, top, 330, h};
    card(box);
    hits.push_back(blockingRegion(box, "updcard"));
    updateDialogBody(top, true);
}

float Panel::updateDialogBody(float y, bool draw) {
    const Updater& u = *updater;
    const std::string version = readText(u.info["version"]);
    float T = y + 16;
    if (draw) painter->drawText("Kelva " + version + " is available", kLeft, T + 9, kHeadingFont, kText, Align::Left, kWidth);
    T += 28;
    T += paragraph("You have " + platform->version() + ". Updating keeps your panel settings and favourites as they are.",
                   kLeft, T, kWidth, kBodyFont, kMuted, draw, 0) +
         10;
    T += paragraph("Download: " + fixedNumber(readNumber(u.info["size"], 0) / 1e6, 1) +
                       " MB. Before installing, save your projects and quit DaVinci Resolve; Install then shows the "
                       "verified installer in your file manager.",
                   kLeft, T, kWidth, kBodyFont, kMuted, draw, 0) +
         10;
    if (u.state == "downloading") {
        if (draw) {
            painter->fillRect({kLeft, T + 2, kWidth, 3}, kTrack);
            painter->fillRect({kLeft, T + 2, static_cast<float>(kWidth * updater->downloadFraction()), 3}, kAccent);
        }
        T += 12;
    }
    if (u.notesOpen) {
        const std::string notes = flowed(readText(u.info["notes"]));
        T += paragraph(notes.empty() ? "No release notes." : notes, kLeft, T, kWidth, kBodyFont, kText, draw, 10) + 10;
    }
    if (!u.status.empty()) T += paragraph(u.status, kLeft, T, kWidth, kBodyFont, kAccent, draw, 0) + 10;

    if (draw) {
        float primary = 0;
        if (u.state == "downloading") {
            primary = button("updcancel", "Cancel Download", kLeft, T + 11, true, true, [this] {
                if (platform->now() - downloadPressedAt >= kCancelGuard) updater->cancelDownload();
            }, Align::Left);
        } else if (u.state == "ready") {
            primary = button("updinstall", "Install", kLeft, T + 11, true, true, [this] { updater->install(); },
                             Align::Left);
        } else {
            primary = button("upddl", "Download & Install", kLeft, T + 11, true, true, [this] {
                downloadPressedAt = platform->now();
                updater->download();
            }, Align::Left);
        }
        button("updnotes", "Release Notes", kLeft + primary + 8, T + 11, false, true, [this] { updater->releaseNotes(); },
               Align::Left);
        const float later = button("updlater", "Remind Me Later", kLeft, T + 41, false, true,
                                   [this] { updater->remindLater(); }, Align::Left);
        button("updskip", "Skip This Version", kLeft + later + 8, T + 41, false, true, [this] { updater->skip(); },
               Align::Left);
    }
    return T + 68 - y;
}

}  // namespace kelva
