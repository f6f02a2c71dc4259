/*
 * Simulates the window thread and the bridge process on a clock that moves only when a test
 * advances it. Bridge output and the bridge's end wait in one queue, and advance() takes from it
 * and from the timer queue whichever is due first. startBridge() stores the two callbacks that the
 * queued events are later delivered to, so nothing arrives until a test advances or settles.
 * bridgeWrite() checks and records each request, then passes it to the test's host, whose replies
 * can come back through the same queue.
 */
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvatest {

// The counter in the key keeps events due at the same moment in the order they were posted. A
// negative delay counts as none, so nothing is queued for the past.
void FakePlatform::postLine(const std::string& line, double delay) {
    const double due = clock + std::max(delay, 0.0);
    const long long order = postOrder_++;
    posted_.emplace(std::make_pair(due, order), Posted{due, order, false, line});
}

void FakePlatform::endBridge(double delay) {
    const double due = clock + std::max(delay, 0.0);
    const long long order = postOrder_++;
    posted_.emplace(std::make_pair(due, order), Posted{due, order, true, ""});
}

void FakePlatform::answerGet(int status, const std::string& body) {
    ASSERT_FALSE(waitingGets.empty()) << "no request is waiting for an answer";
    // The callback leaves the list before it runs, because it may send another request, which adds
    // to the same vector.
    HttpDone done = std::move(waitingGets.front());
    waitingGets.erase(waitingGets.begin());
    done(status, body);
}

int FakePlatform::postedLines() const { return static_cast<int>(posted_.size()); }

void FakePlatform::useResources(const std::string& folder) {
    resources_ = folder;
    images_ = std::make_unique<kelva::ResourceImages>(folder);
}

const kelva::Image* FakePlatform::image(const std::string& name) {
    imagesAsked.push_back(name);
    return images_ ? images_->get(name) : nullptr;
}

std::vector<std::string> FakePlatform::previewFolders() {
    return resources_.empty() ? std::vector<std::string>() : kelva::listSubfolders(resources_ + "/previews");
}

// Returns false only when nothing is due by `until`. True means that an event was taken off the
// queue, even if no callback received it.
bool FakePlatform::runNextPosted(double until) {
    if (posted_.empty() || posted_.begin()->second.due > until) return false;
    // Taken out of the queue first, since the callbacks below may post new events or clear the
    // queue through stopBridge().
    Posted event = std::move(posted_.begin()->second);
    posted_.erase(posted_.begin());
    clock = std::max(clock, event.due);
    if (!bridgeRunning) return true;  // stopped: the reader is gone, nothing more arrives
    if (event.stop) {
        bridgeRunning = false;
        // State and queue are reset before the callback runs, because it may start the bridge
        // again. Clearing afterwards would lose the new run's events and callbacks.
        posted_.clear();
        auto stopped = std::move(onStopped_);
        onLine_ = nullptr;
        if (stopped) stopped(kStopText);
    } else if (onLine_) {
        auto deliver = onLine_;  // the callback may restart the bridge
        if (onDelivered) onDelivered(event.line);
        deliver(event.line);
    }
    return true;
}

void FakePlatform::advance(double seconds) {
    const double target = clock + std::max(seconds, 0.0);
    // Looks afresh each time, because a callback may post a line or arm a timer that is also due
    // before the target. A timer at 11 that arms one for 12 has both fire in a single advance from
    // 10 to 15.
    for (;;) {
        const bool timerDue = timers.armed() && timers.fireTime() <= target;
        const bool postDue = !posted_.empty() && posted_.begin()->second.due <= target;
        if (!timerDue && !postDue) break;
        // A posted line and a timer at the same moment: the line first, as a message queue would.
        if (postDue && (!timerDue || posted_.begin()->second.due <= timers.fireTime())) {
            runNextPosted(target);
        } else {
            // The clock moves to the timer's own time before it fires, so its callback sees that
            // moment and not the target. An overdue timer does not turn the clock back.
            clock = std::max(clock, timers.fireTime());
            timers.fire();
        }
    }
    clock = target;
}

bool FakePlatform::startBridge(std::function<void(const std::string&)> onLine,
                               std::function<void(const std::string&)> onStopped, std::string* error,
                               std::string* pythonPath) {
    ++bridgeStarts;
    if (pythonPath) *pythonPath = python;
    if (!bridgeStartError.empty()) {
        if (error) *error = bridgeStartError;
        return false;
    }
    // An EXPECT, since gtest's ASSERT macros need a function that returns void.
    EXPECT_FALSE(bridgeRunning) << "the bridge was started twice";
    onLine_ = std::move(onLine);
    onStopped_ = std::move(onStopped);
    bridgeRunning = true;
    return true;
}

void FakePlatform::bridgeWrite(const std::string& bytes) {
    // Recorded before the checks, so a bad write still shows up in `writes`, at the same index as
    // its entry in `requests`.
    writes.push_back(bytes);
    EXPECT_TRUE(bridgeRunning) << "a write while the bridge is not running: " << bytes;
    // One compact Json Object and one line feed, nothing else: the writer's own bytes.
    const bool oneLine = !bytes.empty() && bytes.back() == '\n' && bytes.find('\n') == bytes.size() - 1;
    EXPECT_TRUE(oneLine) << "not one line: " << bytes;
    const std::string text = oneLine ? bytes.substr(0, bytes.size() - 1) : bytes;
    bool whole = false;
    Json request = Json::parse(text, &whole);
    EXPECT_TRUE(whole && request.kind == Json::Object) << "not one Json Object: " << bytes;
    std::string rewritten;
    request.write(rewritten);
    // Writing the parsed request again must give the same bytes. A space after a colon, for
    // example, would still parse but differ here.
    EXPECT_EQ(rewritten, text) << "not compact Json";
    requests.push_back(request);
    if (onRequest && bridgeRunning) onRequest(request);
}

// Unlike endBridge(), this takes effect at once and never runs the stop callback; events still
// queued are discarded.
void FakePlatform::stopBridge() {
    ++bridgeStops;
    bridgeRunning = false;
    onLine_ = nullptr;
    onStopped_ = nullptr;
    posted_.clear();
}

}  // namespace kelvatest
