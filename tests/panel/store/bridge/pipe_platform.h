// The real bridge process (its pipes, reader thread and posted lines) under a small window
// loop of its own on the steady clock, for the store's benchmark: the fake bridge script runs
// on Debian's python3 from a temporary Resources folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/bridge_process.h"
#include "quiet_platform.h"

namespace kelvatest {

class PipePlatform : public QuietPlatform {
public:
    // `resources` holds kelva_bridge.py and its fake_bridge.json.
    explicit PipePlatform(std::string resources);
    ~PipePlatform() override;

    // Runs posted lines and due timers for `seconds` of real time, or until `done` holds.
    void runFor(double seconds, const std::function<bool()>& done = nullptr);

    int liveSets = 0;  // "set" requests without "deep" written so far
    int writes = 0;

    double now() override;
    void after(double seconds, std::function<void()> callback) override;
    bool startBridge(std::function<void(const std::string&)> onLine, std::function<void(const std::string&)> onStopped,
                     std::string* error, std::string* python) override;
    void bridgeWrite(const std::string& bytes) override;
    void stopBridge() override;

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::string resources_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    bool closing_ = false;
    std::unique_ptr<kelva::BridgeProcess> bridge_;
};

// Writes the fake bridge script and its settings (the plug-in's definitions, the delay of each
// live "set" reply, whether it logs the requests, and the members of `more`: values, disabled
// and animated ids) into a new temporary Resources folder and returns its path.
std::string fakeBridgeResources(double setDelay, bool logRequests = false, const Json& more = Json());

}  // namespace kelvatest
