// The host link: the status poll once a second and the connected instance.
#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

void Store::poll() {
    if (!active || gestureActive || !running) return;
    call("status", Json(Json::Object), [this](const Json& reply) { onStatus(reply); });
}

void Store::schedulePoll() {
    platform->after(1.0, [this] {
        if (!running) return;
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
    const Json& connected = reply["connected"];
    if (connected.kind == Json::Object) {
        const ConnectedInstance reported = parseConnectedInstance(connected);
        if (!isConnected || reported != connectedInstance) setConnected(&reported);
    } else {
        if (isConnected) setConnected(nullptr);
        const std::string reason = readText(reply["reason"]);
        if (!reason.empty() && reason != "Disconnected") linkMessage = reason;
    }
    linkState = newState;
    firstStatus = false;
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
            liveEdits.clear();
            endRequested = false;
            undoGroupOpen = false;
            values.clear();
            xyValues.clear();
            animated.clear();
            disabled.clear();
            platform->repaint();
            return;
        }
        changed = true;
    }
    connectedInstance = *instance;
    if (changed) {
        ++generation;
        liveEdits.clear();
        endRequested = false;
        undoGroupOpen = false;
        loadDefs();
    }
    platform->repaint();
}

}  // namespace kelva
