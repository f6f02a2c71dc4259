// The Store as a whole and the transport of the bridge protocol: one compact Json Object per
// line each way, replies matched to requests by "rid" only.
#include "store.h"

#include "json_read.h"
#include "platform/platform.h"

namespace kelva {

namespace {

Json failedReply(const std::string& message) {
    Json reply(Json::Object);
    reply.set("ok", Json(false));
    reply.set("error", Json(message));
    return reply;
}

}  // namespace

Store::Store(Platform* platformIn) : platform(platformIn) {
    settings = platform->loadSettings();
    if (settings.kind != Json::Object) settings = Json(Json::Object);
}

void Store::start() {
    std::string error;
    running = platform->startBridge([this](const std::string& line) { onLine(line); },
                                    [this](const std::string& text) { onBridgeStopped(text); }, &error,
                                    &pythonPath);
    if (running) {
        ++pollChain;
        poll();
        schedulePoll();
        return;
    }
    linkState = LinkState::unavailable;
    linkMessage = error;
    say(error, 20);
    platform->repaint();
}

void Store::stop() {
    running = false;
    platform->stopBridge();
}

void Store::setActive(bool nowActive) {
    const bool wasActive = active;
    active = nowActive;
    if (!wasActive && nowActive) poll();
}

void Store::call(const std::string& cmd, Json args, ReplyFn onReply, std::function<void()> onLimit) {
    if (!running) {
        if (onReply) onReply(failedReply(kNotRunning));
        return;
    }
    if (args.kind != Json::Object) args = Json(Json::Object);
    const int rid = nextRid;
    args.set("cmd", Json(cmd));
    args.set("rid", Json(rid));
    pending[rid] = onReply ? std::move(onReply) : ReplyFn([](const Json&) {});
    ++nextRid;
    std::string line;
    args.write(line);
    line += '\n';
    platform->bridgeWrite(line);
    if (!onLimit) {
        platform->after(kReplyTimeout, [this, rid] { answerIfStillPending(rid); });
        return;
    }
    platform->after(kReplyTimeout, [this, rid, onLimit = std::move(onLimit)] {
        if (!running || !pending.count(rid)) return;
        onLimit();  // the request stays pending: a late reply is still handled
        platform->repaint();
    });
}

void Store::answerIfStillPending(int rid) {
    // After stop the program is ending: nothing may be called any more.
    if (!running) return;
    auto it = pending.find(rid);
    if (it == pending.end()) return;
    ReplyFn callback = std::move(it->second);
    pending.erase(it);
    callback(failedReply(kNoAnswer));
    platform->repaint();
}

void Store::onLine(const std::string& line) {
    bool whole = false;
    const Json reply = Json::parse(line, &whole);
    if (!whole || reply.kind != Json::Object) return;
    const Json& ridMember = reply["rid"];
    if (ridMember.kind != Json::Number) return;
    const int rid = roundToInt(ridMember.number, -1);
    if (rid < 1) return;  // ids start at 1; NaN and far-out numbers answer nothing
    auto it = pending.find(rid);
    if (it == pending.end()) return;
    ReplyFn callback = std::move(it->second);
    pending.erase(it);
    callback(reply);
    platform->repaint();
}

void Store::onBridgeStopped(const std::string& text) {
    running = false;
    failPending(kStopped);
    linkState = LinkState::unavailable;
    linkMessage = text;
    isConnected = false;
    // The group went with the bridge: nothing more can be sent for it. What waits gets the
    // not-running reply, so apply and its kind learn their end.
    cutOpenGroup();
    runWaiting();
    platform->repaint();
}

void Store::failPending(const std::string& message) {
    std::map<int, ReplyFn> answered;
    answered.swap(pending);
    for (auto& [rid, callback] : answered) callback(failedReply(message));
}

}  // namespace kelva
