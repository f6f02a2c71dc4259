// libFuzzer: arbitrary bridge output lines reach a Store with requests of every kind pending
// (status, definitions, values, edits, a drag, undo, reconnect), while its timers run on a fake clock.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quiet_platform.h"
#include "store.h"

namespace {

// Runs a bridge that hands out its callbacks; lines are delivered by the loop below.
class FuzzPlatform : public kelvatest::QuietPlatform {
public:
    std::function<void(const std::string&)> onLine, onStopped;
    bool running = false;

    bool startBridge(std::function<void(const std::string&)> line, std::function<void(const std::string&)> stopped,
                     std::string*, std::string*) override {
        onLine = std::move(line);
        onStopped = std::move(stopped);
        running = true;
        return true;
    }
    void stopBridge() override { running = false; }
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
            platform.runTimers(0.4);  // polls, pacing and time-outs come due between lines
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
