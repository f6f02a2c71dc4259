// Edits of the connected effect: single and grouped edits each in an undo group of their own,
// and drags whose live edits are coalesced to at most 30 requests a second with one in flight,
// the whole drag in one undo group. Every action of the user waits in one queue until the drag
// before it has closed its group, so the host's undo history holds one step per action, in the
// order the actions were made.
#include <algorithm>

#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

namespace {

constexpr double kLiveInterval = 1.0 / 30.0;
// A paced send whose timer fires at the end of the interval finds it over, whatever the last
// bits of the clock's subtraction say.
constexpr double kIntervalSlack = 1e-9;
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
    whenTurn([this, id, v, name] {
        const int requestGeneration = generation;
        callForUser("undoBegin", undoName(name), nullptr);
        Json args(Json::Object);
        args.set("values", Json(Json(Json::Object).set(id, Json(v))));
        args.set("deep", Json(true));
        callForUser("set", std::move(args), [this, requestGeneration](const Json& reply) {
            if (!readFlag(reply["ok"]) && requestGeneration == generation) say(readText(reply["error"]), 4);
        });
        callForUser("undoEnd", Json(Json::Object), [this](const Json&) { refreshWatched(); });
    });
}

void Store::setMany(const std::map<std::string, Json>& edits, const std::string& undoNameText) {
    if (!isConnected) return;
    Json valuesObject(Json::Object);
    for (const auto& [id, v] : edits) valuesObject.members[id] = v;
    whenTurn([this, valuesObject, undoNameText] {
        callForUser("undoBegin", undoName(undoNameText), nullptr);
        Json args(Json::Object);
        args.set("values", Json(valuesObject));
        args.set("deep", Json(true));
        callForUser("set", std::move(args), [this](const Json& reply) {
            if (!readFlag(reply["ok"])) say(readText(reply["error"]), 4);
        });
        callForUser("undoEnd", Json(Json::Object), [this](const Json&) { refreshWatched(); });
    });
}

Store::InstanceRef Store::here() const {
    return isConnected ? InstanceRef::of(connectedInstance) : InstanceRef();
}

bool Store::isHere(const InstanceRef& instance) const { return instance == here(); }

void Store::callForUser(const std::string& cmd, Json args, ReplyFn onReply, std::function<void()> onLimit) {
    // Closing waits for these replies only. A bridge that is not running answers inside call,
    // before nextRid moves on, so the id is taken out again at once.
    const int rid = nextRid;
    userRids.insert(rid);
    ReplyFn answered = [this, rid, onReply = std::move(onReply)](const Json& reply) {
        userRids.erase(rid);
        if (onReply) onReply(reply);
    };
    std::function<void()> limit;
    if (onLimit)
        limit = [this, rid, onLimit = std::move(onLimit)] {
            userRids.erase(rid);
            onLimit();
        };
    call(cmd, std::move(args), std::move(answered), std::move(limit));
}

void Store::sendOrWait(bool link, InstanceRef instance, std::function<void()> send) {
    if (queueFree()) {
        send();
        return;
    }
    WaitingAction action;
    action.link = link;
    action.instance = std::move(instance);
    action.send = std::move(send);
    waiting.push_back(std::move(action));
}

bool Store::dragInHost() const {
    for (int drag : unfinishedDrags) {
        const bool waits = std::any_of(waiting.begin(), waiting.end(),
                                       [drag](const WaitingAction& action) { return action.drag == drag; });
        if (!waits) return true;
    }
    return false;
}

bool Store::leavingInstance() const {
    if (!isConnected) return false;
    if (linkRid != 0 && !isHere(linkTarget)) return true;
    for (const WaitingAction& action : waiting)
        if (action.link && !isHere(action.instance)) return true;
    return false;
}

void Store::runWaiting() {
    if (runningQueue) return;  // the loop further up the stack goes on
    runningQueue = true;
    while (openDrag == 0 && linkRid == 0 && !waiting.empty()) {
        WaitingAction next = std::move(waiting.front());
        waiting.pop_front();
        if (next.link) {
            next.send();
        } else if (!isHere(next.instance)) {
            // Made on an instance the panel has left: it never reaches another one.
            if (next.drag != 0)
                cutDrag(next.drag, true);
            else
                ++droppedActions;
        } else if (next.drag == 0) {
            next.send();
        } else {
            openGroup(std::move(next));
        }
    }
    runningQueue = false;
    noticeDropped();
}

void Store::noticeDropped() {
    if (droppedActions == 0 || noticeHeld > 0) return;
    droppedActions = 0;
    say(isConnected ? kDroppedSwitched : kDroppedDisconnected, 6);
}

void Store::openGroup(WaitingAction drag) {
    openDrag = drag.drag;
    endRequested = drag.ended;
    liveEdits = std::move(drag.edits);
    callForUser("undoBegin", undoName(drag.undoName), nullptr);
    pump();
}

void Store::closeOpenGroup() {
    const int drag = openDrag;
    openDrag = 0;
    endRequested = false;
    callForUser("undoEnd", Json(Json::Object), [this, drag](const Json&) {
        finishDrag(drag);  // only the drag this closed: a later one may be held now
        refreshWatched();
    });
    runWaiting();
}

void Store::cutOpenGroup() {
    // The host's undo group is open whichever instance is connected now: it is closed, once,
    // and nothing more of that drag goes out.
    const bool unsent = !liveEdits.empty();
    liveEdits.clear();
    endRequested = false;
    if (openDrag != 0) {
        const int drag = openDrag;
        openDrag = 0;
        cutDrag(drag, unsent);
        callForUser("undoEnd", Json(Json::Object), nullptr);
    }
}

void Store::cutDrag(int drag, bool unsent) {
    // Nothing more of the drag goes out. What the user still drags, or dragged and is not sent
    // yet, is lost: one dropped action, said by the caller's notice, unless the error of a live
    // value of this drag has been said already. Whichever path ends a drag, it is said once.
    const bool held = heldDragNumber == drag && !heldDragCut;
    if (held) heldDragCut = true;
    if ((held || unsent) && drag != dragLossSaid) ++droppedActions;
    finishDrag(drag);
}

void Store::finishDrag(int drag) {
    unfinishedDrags.erase(drag);
    gestureActive = !unfinishedDrags.empty();
}

void Store::setLive(const std::map<std::string, Json>& edits) {
    if (!isConnected || heldDragCut) return;  // a drag cut short sends nothing more
    std::map<std::string, Json>* queue = nullptr;
    if (heldDragNumber != 0 && heldDragNumber == openDrag) {
        queue = &liveEdits;
    } else if (heldDragNumber != 0) {
        for (WaitingAction& action : waiting)
            if (action.drag == heldDragNumber) queue = &action.edits;
    } else if (queueFree()) {
        queue = &liveEdits;  // outside any drag: sent the same way, in no group
    }
    if (!queue) return;  // the drag they belong to has ended or was cut short
    for (const auto& [id, v] : edits) {
        (*queue)[id] = v;
        // Shown at once: a key or a typed entry right after the drag starts from this value,
        // not from the last one sent.
        applyLocal(id, v);
    }
    pump();
}

void Store::pump() {
    if (liveBusy) return;
    if (liveEdits.empty()) {
        if (openDrag != 0 && endRequested) closeOpenGroup();
        return;
    }
    const double now = platform->now();
    const double since = now - lastLiveSend;
    if (since < kLiveInterval - kIntervalSlack && !endRequested) {
        liveBusy = true;
        platform->after(kLiveInterval - since, [this] {
            liveBusy = false;
            pump();
        });
        return;
    }
    // Each value has been shown since setLive took it; showing it again now would take back an
    // edit the user made while it waited for its turn.
    Json valuesObject(Json::Object);
    std::map<std::string, Json> sending;
    sending.swap(liveEdits);
    for (auto& [id, v] : sending) valuesObject.members[id] = std::move(v);
    liveBusy = true;
    lastLiveSend = now;
    const int requestGeneration = generation;
    platform->repaint();
    Json args(Json::Object);
    args.set("values", std::move(valuesObject));
    callForUser("set", std::move(args),
                [this, requestGeneration, now](const Json& reply) { onLiveSetReply(requestGeneration, now, reply); });
}

void Store::onLiveSetReply(int requestGeneration, double sentAt, const Json& reply) {
    liveBusy = false;
    // A reply of an earlier connection only frees the way: a group still has to close.
    if (requestGeneration == generation) {
        const double now = platform->now();
        lastWriteMs = (now - sentAt) * 1000.0;
        writeTimes.push_back(now);
        std::vector<double> recent;
        for (double t : writeTimes)
            if (now - t < kStatsWindow) recent.push_back(t);
        writeTimes.swap(recent);
        writesPerSecond = static_cast<double>(writeTimes.size());
        if (!readFlag(reply["ok"])) {
            liveEdits.clear();  // dropped, not retried
            say(readText(reply["error"]), 4);
            // The error just said is the word for the drag: should the store cut it (the host says
            // it is disconnected, the bridge stops), the rest of it is lost without a second one.
            if (openDrag != 0) dragLossSaid = openDrag;
            const Json& connected = reply["connected"];
            if (connected.kind == Json::Bool && !connected.boolean) setConnected(nullptr);
        }
    }
    pump();
}

void Store::beginGesture(const std::string& undoNameText) {
    if (!isConnected) return;
    endHeldDrag();  // a drag its caller never ended ends here: each drag is a group of its own
    WaitingAction drag;
    drag.drag = ++dragCount;
    drag.undoName = undoNameText;
    drag.instance = here();
    unfinishedDrags.insert(drag.drag);
    gestureActive = true;
    heldDragNumber = drag.drag;
    heldDragCut = false;
    if (queueFree())
        openGroup(std::move(drag));
    else waiting.push_back(std::move(drag));
}

void Store::endHeldDrag() {
    const int drag = heldDragCut ? 0 : heldDragNumber;
    heldDragNumber = 0;
    heldDragCut = false;
    if (drag == 0) return;
    if (drag == openDrag) {
        endRequested = true;
        pump();
        return;
    }
    for (WaitingAction& action : waiting)
        if (action.drag == drag) action.ended = true;
}

void Store::endGesture() {
    if (heldDrag() != 0) endHeldDrag();
    else {
        heldDragNumber = 0;
        heldDragCut = false;
        gestureActive = !unfinishedDrags.empty();
    }
}

void Store::undo(bool redo) {
    whenTurn([this, redo] {
        Json args(Json::Object);
        args.set("redo", Json(redo));
        callForUser("undo", std::move(args), [this](const Json& reply) {
            if (!readFlag(reply["ok"])) say(readText(reply["error"]), 4);
            refreshValues(nullptr);
        });
    });
}

void Store::finishEdits() {
    closing = true;
    endHeldDrag();
}

bool Store::settled() const { return openDrag == 0 && waiting.empty() && !liveBusy && userRids.empty(); }

}  // namespace kelva
