// The host link: the status poll once a second, following the clip under the playhead, and
// connecting, reconnecting and disconnecting effect instances.
#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

namespace {

constexpr double kToastSeconds = 4;

}  // namespace

void Store::poll() {
    // One status at a time: a slow bridge must not collect a queue of them.
    if (!active || dragInHost() || !running || closing || statusInFlight > 0) return;
    sendStatus([this](const Json& reply) { onStatus(reply); });
}

void Store::sendStatus(ReplyFn onReply) {
    ++statusInFlight;
    const int rid = nextRid;
    call("status", Json(Json::Object), [this, rid, onReply = std::move(onReply)](const Json& reply) {
        --statusInFlight;
        // Asked before the panel's latest link change: it may tell of the host before the change
        // and take the panel back to an instance it has left.
        if (rid < freshStatusFrom) return;
        onReply(reply);
    });
}

void Store::schedulePoll() {
    // Only the chain the latest start began ticks on: a restart within a second of a stop
    // would otherwise run two.
    const int chain = pollChain;
    platform->after(1.0, [this, chain] {
        if (!running || chain != pollChain) return;
        poll();
        schedulePoll();
    });
}

void Store::onStatus(const Json& reply) {
    if (!readFlag(reply["ok"])) {
        linkState = LinkState::unavailable;
        linkMessage = readText(reply["error"], "Resolve is not reachable");
        return;
    }
    if (reply["resolve"].kind == Json::String) resolveInfo = reply["resolve"].text;
    projectName = readText(reply["project"]["name"]);
    timelineName = readText(reply["timeline"]["name"]);
    const LinkState newState = linkStateFromJson(reply["state"]);
    hasClip = reply["clip"].kind == Json::Object;
    if (hasClip) clip = parseClipInfo(reply["clip"]);
    // While a drag is in the host the connection stays as it is; the next status after its group
    // has closed follows the host. A drag still waiting for its turn is not there yet: it may be
    // waiting for the very connect this status shows done.
    const bool dragOut = dragInHost();
    const Json& connected = reply["connected"];
    if (connected.kind == Json::Object) {
        const ConnectedInstance reported = parseConnectedInstance(connected);
        if (!dragOut && (!isConnected || reported != connectedInstance)) setConnected(&reported);
    } else {
        if (!dragOut && isConnected) setConnected(nullptr);
        const std::string reason = readText(reply["reason"]);
        if (!reason.empty() && reason != "Disconnected") linkMessage = reason;
    }
    linkState = newState;
    if (dragOut) return;
    // The host holds the instance a connect on its way leads to: the connect has been done (or
    // changes nothing), so the queue goes on as at its reply.
    if (linkRid != 0 && linkTarget.any && isHere(linkTarget)) {
        linkRid = 0;
        runWaiting();
    }
    // Following and value reads wait for every drag to end, one that has just gone out too.
    if (gestureActive) return;
    if (hasClip) followPlayhead();
    firstStatus = false;
    if (isConnected) refreshWatched();
}

void Store::followPlayhead() {
    // A failed automatic connect is not retried by itself until the playhead's clip changes.
    if (clip.id != autoFailedClip) autoFailedKey.clear();
    const bool following = readFlag(settings["follow"], true);
    if (!following && !firstStatus) return;
    if (isConnected && connectedInstance.id == clip.id) return;
    if (clip.instances.size() == 1) {
        const InstanceInfo& only = clip.instances[0];
        if (autoConnecting || (only.key == autoFailedKey && clip.id == autoFailedClip)) return;
        connectTo(only, true);
    } else if (following && isConnected) {
        disconnect("");
    }
}

void Store::connect(const InstanceInfo& instance) { connectTo(instance, false); }

void Store::connectTo(const InstanceInfo& instance, bool automatic) {
    Json args(Json::Object);
    args.set("key", Json(instance.key));
    const int number = ++connectNumber;
    if (automatic) autoConnecting = number;
    const std::string key = instance.key, clipId = clip.id;
    connectingKey = key;
    const InstanceRef target = InstanceRef::of(instance);
    // Whatever ends this connect, its reply or the reply limit, lets the follow rule go on.
    auto over = [this, number, key] {
        if (autoConnecting == number) autoConnecting = 0;
        if (connectingKey == key) connectingKey.clear();
    };
    endHeldDrag();  // the open group closes on the instance it was opened on, before the switch
    linkWhenTurn(target, [this, args, automatic, key, clipId, target, over] {
        sendLinkChange(
            "connect", args, target, !automatic,
            [this, automatic, key, clipId, over](const Json& reply) {
                over();
                const Json& connected = reply["connected"];
                if (readFlag(reply["ok"]) && connected.kind == Json::Object) {
                    const ConnectedInstance instance = parseConnectedInstance(connected);
                    setConnected(&instance);
                    linkState = LinkState::connected;
                    autoFailedKey.clear();
                    return;
                }
                if (automatic) {
                    autoFailedKey = key;
                    autoFailedClip = clipId;
                }
                say(readText(reply["error"]), kToastSeconds);
            },
            over, kToastSeconds);
    });
}

void Store::sendLinkChange(const std::string& cmd, Json args, InstanceRef target, bool forUser, ReplyFn onReply,
                           std::function<void()> onLimit, double noAnswerSeconds) {
    // The queue waits for this reply: what the user does meanwhile was done on the instance the
    // panel shows, and goes out only if the reply keeps it.
    const int rid = nextRid;
    linkRid = rid;
    linkTarget = std::move(target);
    freshStatusFrom = rid;
    ReplyFn answered = [this, rid, onReply = std::move(onReply)](const Json& reply) {
        const bool waitedFor = linkRid == rid;
        if (waitedFor) linkRid = 0;
        onReply(reply);
        if (waitedFor) runWaiting();
    };
    std::function<void()> limit = [this, rid, noAnswerSeconds, onLimit = std::move(onLimit)] {
        onLimit();
        // A status that named the instance it leads to has ended the wait already: the link works,
        // and the panel stays on that instance with what the user does there.
        if (linkRid != rid) return;
        linkRid = 0;
        linkNotAnswered(noAnswerSeconds);
    };
    if (forUser)
        callForUser(cmd, std::move(args), std::move(answered), std::move(limit));
    else
        call(cmd, std::move(args), std::move(answered), std::move(limit));
}

void Store::linkNotAnswered(double toastSeconds) {
    // Whether the host changed its instance is unknown, and anything sent from now on may reach the
    // new one: the panel holds no instance until a status asked from now on says which, and what
    // waited for the change is dropped.
    freshStatusFrom = nextRid;
    linkState = LinkState::unavailable;
    linkMessage = kNoAnswer;
    hasClip = false;  // Apply is offered again only after the clip's instances are read afresh
    ++noticeHeld;
    setConnected(nullptr);
    runWaiting();
    --noticeHeld;
    const bool dropped = droppedActions > 0;
    droppedActions = 0;
    say(dropped ? kDroppedNoAnswer : kNoAnswer, toastSeconds);
    poll();
}

void Store::disconnect(const std::string& message) {
    endHeldDrag();  // the drag's last value and its "undoEnd" go out before the link changes
    linkWhenTurn(InstanceRef(), [this, message] {
        freshStatusFrom = nextRid;
        call("disconnect", Json(Json::Object), nullptr);
        setConnected(nullptr);
        if (!message.empty()) say(message, kToastSeconds);
    });
}

void Store::reconnect() {
    instances.clear();
    autoFailedKey.clear();  // the user asks: every instance may be tried again
    if (!running) {
        start();
        if (!running) return;
    }
    sendStatus([this](const Json& reply) {
        onStatus(reply);
        if (!readFlag(reply["ok"])) {
            say(linkMessage, kToastSeconds);
            return;
        }
        if (hasClip && clip.instances.size() == 1) {
            // The follow rule may just have asked for this very instance.
            const bool asked = connectingKey == clip.instances[0].key;
            if (!(isConnected && connectedInstance.id == clip.id) && !asked) connect(clip.instances[0]);
            return;
        }
        call(
            "scan", Json(Json::Object),
            [this](const Json& scanned) {
                std::vector<InstanceInfo> found;
                const Json& list = scanned["instances"];
                if (list.kind == Json::Array)
                    for (const Json& item : list.items) found.push_back(parseInstanceInfo(item));
                if (found.size() == 1) {
                    if (connectingKey != found[0].key) connect(found[0]);
                } else if (found.size() > 1) {
                    instances = std::move(found);
                } else if (readFlag(scanned["ok"])) {
                    say("No Kelva found in this timeline.", kToastSeconds);
                } else {
                    say(readText(scanned["error"]), kToastSeconds);
                }
            },
            [this] { scanNotAnswered(); });
    });
}

void Store::scanNotAnswered() {
    // Nothing waits for a scan: the user learns why nothing came, and a late reply still lists.
    say(kNoAnswer, kToastSeconds);
}

void Store::scan() {
    call(
        "scan", Json(Json::Object),
        [this](const Json& reply) {
            instances.clear();
            const Json& list = reply["instances"];
            if (list.kind == Json::Array)
                for (const Json& item : list.items) instances.push_back(parseInstanceInfo(item));
            if (!readFlag(reply["ok"])) say(readText(reply["error"]), kToastSeconds);
        },
        [this] { scanNotAnswered(); });
}

void Store::setConnected(const ConnectedInstance* instance) {
    const bool wanted = instance != nullptr;
    bool changed = false;
    if (wanted == isConnected) {
        if (!wanted) {
            platform->repaint();
            return;
        }
        changed = instance->id != connectedInstance.id || instance->tool != connectedInstance.tool ||
                  instance->comp != connectedInstance.comp;
    } else {
        isConnected = wanted;
        if (!wanted) {
            ++generation;
            cutOpenGroup();
            values.clear();
            xyValues.clear();
            animated.clear();
            disabled.clear();
            platform->repaint();
            runWaiting();  // what was made on the instance that is gone is dropped
            return;
        }
        changed = true;
    }
    connectedInstance = *instance;
    if (changed) {
        ++generation;
        cutOpenGroup();
        loadDefs();
    }
    platform->repaint();
    if (changed) runWaiting();
}

}  // namespace kelva
