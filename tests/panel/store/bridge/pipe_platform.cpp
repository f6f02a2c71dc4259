/*
 * Runs a real bridge process under a hand-turned loop. The bridge posts callbacks into a locked
 * queue and wakes the loop; runFor takes them out and runs them, together with due timers, on the
 * caller's thread. Nothing posted or timed runs unless runFor is turning. A helper builds the
 * temporary folder that the bridge starts from.
 */
#include "pipe_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "plugin_definitions.h"

namespace kelvatest {

PipePlatform::PipePlatform(std::string resources) : resources_(std::move(resources)) {
    bridge_ = std::make_unique<kelva::BridgeProcess>(
        [this](std::function<void()> callback) {
            // Guards the queue and the closing flag together, so nothing can be queued after the
            // destructor has cleared it.
            std::lock_guard<std::mutex> hold(lock_);
            if (closing_) return false;
            posted_.push_back(std::move(callback));
            wake_.notify_one();
            return true;
        },
        [](const std::string&) {});
}

// The bridge is stopped before the lock is taken, because posting needs the same lock: a stop that
// waited for a poster while holding it would never end.
PipePlatform::~PipePlatform() {
    bridge_->stop();
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    posted_.clear();
}

// Also stores the reading in clock, which runFor compares with timer due times. The offset makes
// the clock start at about 10 rather than 0.
double PipePlatform::now() {
    clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() + 10;
    return clock;
}

void PipePlatform::after(double seconds, std::function<void()> callback) {
    now();
    timers.add(seconds, std::move(callback));
}

// Makes at least one pass, even for zero seconds, and tests done only after that pass's callbacks
// and timer have run.
void PipePlatform::runFor(double seconds, const std::function<bool()>& done) {
    const double end = now() + seconds;
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Sleeps until the end or the next timer, whichever is sooner: with 0.2 s left and a
            // timer due in 0.05 s, it waits at most 0.05 s. A post ends the wait early.
            double until = end;
            if (timers.armed() && timers.fireTime() < until) until = timers.fireTime();
            const double wait = until - now();
            if (posted_.empty() && wait > 0)
                wake_.wait_for(hold, std::chrono::duration<double>(wait), [this] { return !posted_.empty(); });
            // Taking the whole queue lets the callbacks run without the lock; whatever is posted
            // meanwhile waits for the next pass.
            batch.swap(posted_);
        }
        for (auto& callback : batch) callback();
        now();
        if (timers.armed() && timers.fireTime() <= clock) timers.fire();
        if ((done && done()) || now() >= end) return;
    }
}

bool PipePlatform::startBridge(std::function<void(const std::string&)> onLine,
                               std::function<void(const std::string&)> onStopped, std::string* error,
                               std::string* python) {
    const kelva::EnvironmentSnapshot environment =
        kelva::EnvironmentSnapshot::capture().with("KELVA_PYTHON", "/usr/bin/python3");
    return bridge_->start(resources_, environment, std::move(onLine), std::move(onStopped), error, python);
}

void PipePlatform::bridgeWrite(const std::string& bytes) {
    ++writes;
    // Matches the text exactly, without spaces around the colon, and counts a write once however
    // many requests it holds.
    if (bytes.find("\"cmd\":\"set\"") != std::string::npos && bytes.find("\"deep\"") == std::string::npos) ++liveSets;
    bridge_->write(bytes);
}

void PipePlatform::stopBridge() { bridge_->stop(); }

std::string fakeBridgeResources(double setDelay, bool logRequests, const Json& more) {
    char folder[] = "/tmp/kelva-bridge-XXXXXX";
    // mkdtemp fills in the X characters in place; on failure the caller gets an empty path.
    if (!::mkdtemp(folder)) return {};
    const std::string resources = folder;
    std::ifstream script(KELVA_FAKE_BRIDGE_SCRIPT);
    std::stringstream text;
    text << script.rdbuf();
    std::ofstream(resources + "/kelva_bridge.py") << text.str();
    Json config(Json::Object);
    config.set("defs", Json(pluginDefinitions()));
    config.set("setDelay", Json(setDelay));
    config.set("log", Json(logRequests));
    // Copied last, so a member of the same name replaces a setting above.
    for (const auto& [key, value] : more.members) config.members[key] = value;
    std::string written;
    config.write(written);
    std::ofstream(resources + "/fake_bridge.json") << written;
    return resources;
}

}  // namespace kelvatest
