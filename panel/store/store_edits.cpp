// Edits of the connected effect: single and grouped edits each in an undo group of their own,
// and drags whose live edits are coalesced to at most 30 requests a second with one in flight,
// the whole drag in one undo group.
#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

namespace {

constexpr double kLiveInterval = 1.0 / 30.0;
constexpr double kStatsWindow = 1.0;

Json undoName(const std::string& name) {
    Json args(Json::Object);
    args.set("name", Json(name));
    return args;
}

double pairComponent(const Json& item) {
    if (item.kind == Json::Number) return item.number;
    return item.kind == Json::Bool && item.boolean ? 1 : 0;
}

}  // namespace

const std::vector<std::string>& Store::basicIds() {
    static const std::vector<std::string> ids = {"filter",  "look",   "proximity", "shake", "rotation",
                                                 "clarity", "feather", "chroma",   "mix",   "tiltX",
                                                 "tiltY",   "position", "scale"};
    return ids;
}

std::vector<std::string> Store::watchedIds() const {
    std::vector<std::string> ids = basicIds();
    ids.insert(ids.end(), sectionIds.begin(), sectionIds.end());
    return ids;
}

void Store::applyLocal(const std::string& id, const Json& v) {
    if (v.kind == Json::Number) values[id] = v.number;
    else if (v.kind == Json::Array && v.items.size() == 2) xyValues[id] = {pairComponent(v.items[0]), pairComponent(v.items[1])};
}

void Store::refreshWatched() {
    const std::vector<std::string> ids = watchedIds();
    refreshValues(&ids);
}

void Store::set(const std::string& id, const Json& v, const std::string& undoNameText) {
    if (!isConnected) return;
    std::string name = undoNameText;
    if (name.empty()) {
        auto def = defById.find(id);
        name = def != defById.end() ? def->second.name : id;
    }
    applyLocal(id, v);
    const int requestGeneration = generation;
    call("undoBegin", undoName(name), nullptr);
    Json args(Json::Object);
    args.set("values", Json(Json(Json::Object).set(id, Json(v))));
    args.set("deep", Json(true));
    call("set", std::move(args), [this, requestGeneration](const Json& reply) {
        if (!readFlag(reply["ok"]) && requestGeneration == generation) say(readText(reply["error"]), 4);
    });
    call("undoEnd", Json(Json::Object), [this](const Json&) { refreshWatched(); });
}

void Store::setMany(const std::map<std::string, Json>& edits, const std::string& undoNameText) {
    if (!isConnected) return;
    call("undoBegin", undoName(undoNameText), nullptr);
    Json valuesObject(Json::Object);
    for (const auto& [id, v] : edits) valuesObject.members[id] = v;
    Json args(Json::Object);
    args.set("values", std::move(valuesObject));
    args.set("deep", Json(true));
    call("set", std::move(args), [this](const Json& reply) {
        if (!readFlag(reply["ok"])) say(readText(reply["error"]), 4);
    });
    call("undoEnd", Json(Json::Object), [this](const Json&) { refreshWatched(); });
}

void Store::setLive(const std::map<std::string, Json>& edits) {
    if (!isConnected) return;
    std::map<std::string, Json>& queue = waitingGroups.empty() ? liveEdits : waitingGroups.back().edits;
    for (const auto& [id, v] : edits) queue[id] = v;
    pump();
}

void Store::pump() {
    if (liveBusy) return;
    if (liveEdits.empty()) {
        if (endRequested) {
            endRequested = false;
            undoGroupOpen = false;
            // Only the reply for the latest drag ends the gesture: a late reply of an earlier
            // drag must not reopen the polls over a control that is being dragged now.
            const int drag = gestureSeq;
            call("undoEnd", Json(Json::Object), [this, drag](const Json&) {
                if (drag == gestureSeq) gestureActive = false;
                refreshWatched();
            });
            if (!waitingGroups.empty()) openWaitingGroup();
        }
        return;
    }
    const double now = platform->now();
    const double since = now - lastLiveSend;
    if (since < kLiveInterval && !endRequested) {
        liveBusy = true;
        platform->after(kLiveInterval - since, [this] {
            liveBusy = false;
            pump();
        });
        return;
    }
    Json valuesObject(Json::Object);
    std::map<std::string, Json> sending;
    sending.swap(liveEdits);
    for (auto& [id, v] : sending) {
        applyLocal(id, v);
        valuesObject.members[id] = std::move(v);
    }
    liveBusy = true;
    lastLiveSend = now;
    const int requestGeneration = generation;
    platform->repaint();
    Json args(Json::Object);
    args.set("values", std::move(valuesObject));
    call("set", std::move(args),
         [this, requestGeneration, now](const Json& reply) { onLiveSetReply(requestGeneration, now, reply); });
}

void Store::onLiveSetReply(int requestGeneration, double sentAt, const Json& reply) {
    liveBusy = false;
    if (requestGeneration != generation) return;
    const double now = platform->now();
    lastWriteMs = (now - sentAt) * 1000.0;
    writeTimes.push_back(now);
    std::vector<double> recent;
    for (double t : writeTimes)
        if (now - t < kStatsWindow) recent.push_back(t);
    writeTimes.swap(recent);
    writesPerSecond = static_cast<double>(writeTimes.size());
    if (readFlag(reply["ok"])) {
        pump();
        return;
    }
    liveEdits.clear();  // dropped, not retried
    say(readText(reply["error"]), 4);
    const Json& connected = reply["connected"];
    if (connected.kind == Json::Bool && !connected.boolean) setConnected(nullptr);
    pump();
}

void Store::beginGesture(const std::string& undoNameText) {
    if (!isConnected) return;
    gestureActive = true;
    ++gestureSeq;
    if (undoGroupOpen) {
        // The group before is still open: it is ended (a drag that was never ended by its
        // caller is ended here), and this one waits behind its "undoEnd" instead of joining it
        // or nesting inside it.
        if (waitingGroups.empty()) endRequested = true;
        else waitingGroups.back().ended = true;
        waitingGroups.push_back({undoNameText, {}, false});
        pump();
        return;
    }
    endRequested = false;
    undoGroupOpen = true;
    call("undoBegin", undoName(undoNameText), nullptr);
}

void Store::openWaitingGroup() {
    WaitingGroup next = std::move(waitingGroups.front());
    waitingGroups.pop_front();
    undoGroupOpen = true;
    endRequested = next.ended;
    liveEdits = std::move(next.edits);
    call("undoBegin", undoName(next.undoName), nullptr);
    pump();
}

void Store::endGesture() {
    if (!waitingGroups.empty()) {
        waitingGroups.back().ended = true;
        pump();
    } else if (undoGroupOpen) {
        endRequested = true;
        pump();
    } else {
        gestureActive = false;
    }
}

void Store::undo(bool redo) {
    Json args(Json::Object);
    args.set("redo", Json(redo));
    call("undo", std::move(args), [this](const Json& reply) {
        if (!readFlag(reply["ok"])) say(readText(reply["error"]), 4);
        refreshValues(nullptr);
    });
}

}  // namespace kelva
