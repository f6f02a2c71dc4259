// The update check and its schedule.
#include "updater.h"

#include <cmath>

#include "json_read.h"
#include "release_offer.h"
#include "version_compare.h"

namespace kelva {

namespace {
const char* const kCouldNotCheck = "Kelva could not check for updates. Try again later.";
}

Updater::Updater(Platform& platform, const Json& settings, SetSetting setSetting, std::string service,
                 WallClock wallClock)
    : platform_(platform),
      settings_(settings),
      setSetting_(std::move(setSetting)),
      service_(std::move(service)),
      wallClock_(std::move(wallClock)) {}

long long Updater::wallSeconds() const {
    const double now = wallClock_();
    // A clock before 1970 or past any sensible date still gives a whole number.
    if (!(now > 0)) return 0;
    if (now > 1e15) return 1000000000000000LL;
    return static_cast<long long>(std::floor(now));
}

void Updater::start() {
    std::weak_ptr<bool> alive = alive_;
    platform_.after(5, [this, alive] {
        if (alive.lock()) autoCheck();
    });
    platform_.after(60, [this, alive] {
        if (alive.lock()) autoTick();
    });
}

void Updater::autoTick() {
    autoCheck();
    std::weak_ptr<bool> alive = alive_;
    platform_.after(60, [this, alive] {
        if (alive.lock()) autoTick();
    });
}

void Updater::autoCheck() {
    if (!readFlag(settings_["updatesAuto"], true)) return;
    const double last = readNumber(settings_["updatesLastCheck"], 0);
    const double now = static_cast<double>(wallSeconds());
    // A last check in the future (a clock set back, a hand-edited file) must not silence the
    // check until then: it counts as due.
    if (last <= now && now - last < kDay) return;
    check(false);
}

void Updater::check(bool manual) {
    if (service_.empty()) {
        if (manual) {
            status = "This build of Kelva has no update service.";
            platform_.repaint();
        }
        return;
    }
    const std::string url =
        updateRequestUrl(service_, platform_.version(), readText(settings_["updatesChannel"]));
    std::weak_ptr<bool> alive = alive_;
    platform_.httpGet(url, [this, alive, manual](int httpStatus, const std::string& body) {
        if (alive.lock()) onReply(manual, httpStatus, body);
    });
}

void Updater::onReply(bool manual, int httpStatus, const std::string& body) {
    bool parsed = false;
    const Json reply = Json::parse(body, &parsed);
    if (!parsed || httpStatus != 200 || !readFlag(reply["ok"], false)) {
        if (manual) status = kCouldNotCheck;
        platform_.repaint();
        return;
    }
    setSetting_("updatesLastCheck", Json(static_cast<double>(wallSeconds())));

    const std::string manifest = readText(reply["manifest"]);
    Json payload;
    if (!manifest.empty()) {
        payload = platform_.verifyRelease(manifest);
        // A manifest that fails its check is no answer at all, never "up to date"; the status
        // stored with the check's time says so.
        if (payload.kind != Json::Object) {
            setSetting_("updatesStatus", Json(kCouldNotCheck));
            setSetting_("updatesStatusFor", Json(platform_.version()));
            if (manual) status = kCouldNotCheck;
            platform_.repaint();
            return;
        }
    }

    const ReleaseOffer release = readReleaseOffer(payload);
    const std::string running = platform_.version();
    const bool usable = release.usable();
    const std::string misfit = usable ? release.misfit(platform_.osVersion()) : std::string();
    const bool newer = versionNewer(release.version, running);
    const bool onOffer = usable && misfit.empty() && newer;
    const std::string upToDate = "Kelva " + running + " is up to date.";

    std::string stored = upToDate;
    if (onOffer) stored = "Kelva " + release.version + " is available.";
    else if (!misfit.empty() && newer) stored = misfit;
    setSetting_("updatesStatus", Json(stored));
    setSetting_("updatesStatusFor", Json(running));

    if (onOffer) {
        offer(release.toJson());
        status.clear();
        if (manual) {
            show = true;
        } else {
            const double now = static_cast<double>(wallSeconds());
            const double remindAfter = readNumber(settings_["updatesRemindAfter"], 0);
            // A reminder more than a day ahead was not set by "Remind Me Later": it has passed.
            const bool reminding = now < remindAfter && remindAfter <= now + kDay;
            const bool skipped = release.version == readText(settings_["updatesSkipped"]);
            if (!reminding && !skipped) show = true;
        }
        platform_.repaint();
        return;
    }
    offer(Json());
    if (manual) status = (!misfit.empty() && newer) ? misfit : upToDate;
    platform_.repaint();
}

// A different release (or none) ends whatever the old one's download did: its transfer is
// stopped, its completion dropped and Install no longer points at its file.
void Updater::offer(Json next) {
    const std::string sha256 = readText(next["sha256"]);
    if (sha256 != readText(info["sha256"]) && !state.empty()) {
        if (state == "downloading") platform_.cancelDownload();
        ++downloadRun_;
        state.clear();
        path.clear();
        cancelRequested = false;
        dropInstallCheck();
    }
    info = std::move(next);
}

void Updater::releaseNotes() {
    const std::string url = readText(info["notes_url"]);
    if (url.compare(0, 8, "https://") == 0) {
        platform_.openUrl(url);
        return;
    }
    notesOpen = !notesOpen;
    platform_.repaint();
}

void Updater::remindLater() {
    dropInstallCheck();
    setSetting_("updatesRemindAfter", Json(static_cast<double>(wallSeconds()) + kDay));
    show = false;
    platform_.repaint();
}

void Updater::skip() {
    dropInstallCheck();
    setSetting_("updatesSkipped", Json(readText(info["version"])));
    show = false;
    platform_.repaint();
}

void Updater::showOffer() {
    show = true;
    platform_.repaint();
}

}  // namespace kelva
