// A platform that does nothing for every service a store test or fuzzer leaves alone, with the
// real timer queue on a clock the owner sets. Header only and free of the test framework, so
// the libFuzzer build can use it as well.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "json.h"
#include "platform/platform.h"
#include "platform/timer_queue.h"

namespace kelvatest {

class QuietPlatform : public kelva::Platform {
public:
    QuietPlatform() { timers.attachWindow(); }
    ~QuietPlatform() override { timers.clear(); }

    double clock = 10;
    float scale = 1;          // what dpiScale reports
    int timerCallbacks = 0;  // callbacks of `after` that have run
    kelva::TimerQueue timers{[this] { return clock; }};

    // Runs the timers that come due while the clock moves on by `seconds`.
    void runTimers(double seconds) {
        const double target = clock + std::max(seconds, 0.0);
        while (timers.armed() && timers.fireTime() <= target) {
            clock = std::max(clock, timers.fireTime());
            timers.fire();
        }
        clock = target;
    }

    double now() override { return clock; }
    void after(double seconds, std::function<void()> callback) override {
        if (!callback) return;
        timers.add(seconds, [this, callback = std::move(callback)] {
            ++timerCallbacks;
            callback();
        });
    }
    void repaint() override {}
    float dpiScale() override { return scale; }
    void setCursor(int) override {}
    void openUrl(const std::string&) override {}
    std::string clipboardText() override { return {}; }
    void setClipboardText(const std::string&) override {}
    bool openManual() override { return false; }
    const kelva::Image* image(const std::string&) override { return nullptr; }
    std::vector<std::string> previewFolders() override { return {}; }
    Json loadSettings() override { return Json(Json::Object); }
    void saveSettings(const Json&) override {}
    void log(const std::string&) override {}
    std::string version() override { return "2.1.1"; }
    bool startBridge(std::function<void(const std::string&)>, std::function<void(const std::string&)>, std::string* error,
                     std::string*) override {
        if (error) *error = "No bridge here.";
        return false;
    }
    void bridgeWrite(const std::string&) override {}
    void stopBridge() override {}
    void httpPost(const std::string&, const std::string&, std::function<void(int, const std::string&)>) override {}
    void httpGet(const std::string&, std::function<void(int, const std::string&)>) override {}
    Json verifyRelease(const std::string&) override { return Json(); }
    void download(const std::string&, const std::string&,
                  std::function<void(const std::string&, const std::string&, long long)>) override {}
    long long downloadProgress() override { return 0; }
    void cancelDownload() override {}
    void hashFile(const std::string&, std::function<void(bool, const std::string&, long long)>) override {}
    std::string osVersion() override { return {}; }
    bool resolveRunning() override { return false; }
    bool openFile(const std::string&) override { return false; }
    void deleteFile(const std::string&) override {}
};

}  // namespace kelvatest
