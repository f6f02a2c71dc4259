#pragma once
// The panel's software updates without their drawing: the update check and its daily
// schedule, the release on offer, and the download and install of its installer. The update
// dialog and the settings' updates block show these fields and call these actions. Window
// thread only; results of the platform's workers arrive there too.
#include <functional>
#include <memory>
#include <string>

#include "json.h"
#include "platform/platform.h"

namespace kelva {

class Updater {
public:
    // Stores one settings key and saves the settings file (the panel's setSetting).
    using SetSetting = std::function<void(const std::string& key, Json value)>;
    // Seconds since 1970 (UTC).
    using WallClock = std::function<double()>;

    static constexpr double kDay = 86400;

    // `settings` is the store's settings object; it must outlive the updater.
    Updater(Platform& platform, const Json& settings, SetSetting setSetting, std::string service, WallClock wallClock);
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The automatic check: once 5 s from now, then every 60 s.
    void start();
    // Checks when updatesAuto is on and the last successful check is a day old (or in the future).
    void autoCheck();
    // One request to the update service; manual for "Check Now".
    void check(bool manual);

    // The dialog's actions.
    void download();
    void cancelDownload();
    void install();
    void releaseNotes();
    void remindLater();
    void skip();
    // "Show Update" of the updates block.
    void showOffer();

    // The progress bar's share, 0 to 1.
    double downloadFraction();

    Json info;           // the release on offer (ReleaseOffer::toJson), Null when none
    std::string status;  // this run's status text; "" when there is nothing to say
    bool show = false;   // the update dialog is shown
    std::string state;   // "", "downloading", "ready" or "error"
    std::string path;    // the verified installer once ready
    bool checking = false;  // install is checking the installer again
    bool notesOpen = false;
    bool cancelRequested = false;

private:
    void onReply(bool manual, int httpStatus, const std::string& body);
    void offer(Json next);
    void onDownloaded(const std::string& file, const std::string& sha256, long long bytes);
    void onInstallerChecked(bool matches);
    void dropInstallCheck();
    void tick(long long run);
    void autoTick();
    long long wallSeconds() const;

    Platform& platform_;
    const Json& settings_;
    SetSetting setSetting_;
    std::string service_;
    WallClock wallClock_;
    std::string expectedSha256_;
    long long expectedBytes_ = 0;
    long long downloadRun_ = 0;  // a completion, tick or check of an older run does nothing
    long long installRun_ = 0;   // the end of an install's check that was dropped does nothing
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The installer's folder: `path` up to its last "/" ("/" itself for a file at the root).
std::string folderOf(const std::string& path);

}  // namespace kelva
