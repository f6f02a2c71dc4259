// The settings popover's software updates block, and the updater the panel owns.
#include <chrono>

#include "diagnostics.h"
#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr Font kSmallFont{10.5f, 0, false, 0};

}  // namespace

// The cast to a duration of double keeps the fraction of a second.
double Panel::systemWallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The callback captures this panel, so the updater must not outlive it. Settings the updater
// changes go through setSetting.
std::unique_ptr<Updater> Panel::makeUpdater(const std::string& service, Updater::WallClock wallClock) {
    return std::make_unique<Updater>(
        *platform, store.settings, [this](const std::string& key, Json value) { setSetting(key, std::move(value)); },
        service, std::move(wallClock));
}

// Returns the height used, the same for both values of draw: 74 units with neither status nor
// offer, 26 more with the Show Update row.
float Panel::updatesSection(float x, float y, float w, bool draw) {
    const Json& settings = store.settings;
    if (draw) {
        caption("Software updates", x, y + 6, kMuted, Align::Left);
        checkbox("cb:updatesAuto", x, y + 28, "Check for updates automatically", readFlag(settings["updatesAuto"], true),
                 [this](bool on) { setSetting("updatesAuto", Json(on)); });
    }
    float Y = y + 46;
    if (draw) {
        button("updcheck", "Check Now", x, Y + 11, false, true, [this] { updater->check(true); }, Align::Left);
        painter->drawText("Last checked: " + lastCheckText(settings["updatesLastCheck"]), x + w, Y + 11, kSmallFont,
                          kMuted, Align::Right, 0);
    }
    Y += 28;

    // A stored status belongs to the version that wrote it; after an update it says nothing.
    std::string status = updater->status;
    // A status from the running updater wins; the stored one only fills in when that is empty.
    if (status.empty() && readText(settings["updatesStatusFor"]) == platform->version())
        status = readText(settings["updatesStatus"]);
    // Called in the measuring pass as well, since only paragraph knows how many lines the status
    // wraps to. Status and button both give way while the updater's show flag is set.
    if (!status.empty() && !updater->show) Y += paragraph(status, x, Y, w, kSmallFont, kMuted, draw, 0) + 4;

    if (!readText(updater->info["version"]).empty() && !updater->show) {
        if (draw) button("updshow", "Show Update", x, Y + 11, false, true, [this] { updater->showOffer(); }, Align::Left);
        Y += 26;
    }
    return Y - y;
}

}  // namespace kelva
