// libFuzzer: arbitrary bridge output lines reach a Store with requests of every kind pending
// (status, definitions, values, edits, a drag, undo, reconnect), while its timers run on a fake clock.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/timer_queue.h"
#include "store.h"

namespace {

class FuzzPlatform : public kelva::Platform {
public:
    double clock = 10;
    kelva::TimerQueue timers{[this] { return clock; }};
    std::function<void(const std::string&)> onLine, onStopped;
    bool running = false;

    FuzzPlatform() { timers.attachWindow(); }
    ~FuzzPlatform() override { timers.clear(); }
    void advance(double seconds) {
        const double target = clock + seconds;
        while (timers.armed() && timers.fireTime() <= target) {
            if (timers.fireTime() > clock) clock = timers.fireTime();
            timers.fire();
        }
        clock = target;
    }

    double now() override { return clock; }
    void after(double seconds, std::function<void()> callback) override { timers.add(seconds, std::move(callback)); }
    void repaint() override {}
    float dpiScale() override { return 1; }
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
    bool startBridge(std::function<void(const std::string&)> line, std::function<void(const std::string&)> stopped,
                     std::string*, std::string*) override {
        onLine = std::move(line);
        onStopped = std::move(stopped);
        running = true;
        return true;
    }
    void bridgeWrite(const std::string&) override {}
    void stopBridge() override { running = false; }
    void httpPost(const std::string&, const std::string&, std::function<void(int, const std::string&)>) override {}
    void httpGet(const std::string&, std::function<void(int, const std::string&)>) override {}
    Json verifyRelease(const std::string&) override { return Json(); }
    void download(const std::string&, const std::string&,
                  std::function<void(const std::string&, const std::string&, long long)>) override {}
    long long downloadProgress() override { return 0; }
    void cancelDownload() override {}
    std::string osVersion() override { return {}; }
    bool resolveRunning() override { return false; }
    bool openFile(const std::string&) override { return false; }
    void deleteFile(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPlatform platform;
    {
        kelva::Store store(&platform);
        store.start();                          // 1: status
        kelva::ConnectedInstance instance;
        instance.id = "clip";
        store.setConnected(&instance);          // 2: defs
        store.refreshValues(nullptr);           // 3: values
        store.call("press", Json(Json::Object), nullptr);  // 4
        store.beginGesture("Drag");                        // 5: undoBegin
        store.setLive({{"mix", Json(1.0)}});               // 6: a live set
        store.set("tiltX", Json(2.0), "");                 // 7-9: a single edit
        store.setBypass(true);                             // 10
        store.undo(false);                                 // 11
        store.reconnect();                                 // 12: status, then connect or scan
        const std::string text(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (platform.running && platform.onLine) {
                auto deliver = platform.onLine;
                deliver(text.substr(start, end - start));
            }
            platform.advance(0.4);  // polls, pacing and time-outs come due between lines
            if (end < text.size() && (end - start) % 7 == 3) store.endGesture();
            start = end + 1;
        }
        // Odd inputs end with the bridge stopping by itself, even ones with the program's stop.
        if (size % 2 && platform.running && platform.onStopped) {
            platform.running = false;
            auto stopped = platform.onStopped;
            stopped("The Resolve bridge stopped. Close and reopen Kelva.");
        }
        store.stop();
        platform.timers.clear();
    }
    return 0;
}
