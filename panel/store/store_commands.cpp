// Filter selection and the one-shot host commands: buttons, bypass, apply, the Fusion page.
#include <algorithm>

#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

// The lock is checked before the connection, so a locked panel shows the message even with no
// effect connected. stepFilter ends here too and obeys the same lock. Once past it, set() shows
// the choice at once and sends it in an undo group of its own.
void Store::selectFilter(int index) {
    if (filterLocked) {
        say("Filter selection is locked", 4);
        return;
    }
    set("filter", Json(index), "Filter");
}

// Steps by family, not by filter, and lands on the target family's lowest index. With families
// {0,3}, {1}, {2,5} and filter 5 current, +1 gives (1+2)%3 = 0 and selects 0; from filter 0, -1
// gives -1, then +3 makes 2 and selects 2.
void Store::stepFilter(int direction) {
    const long long n = static_cast<long long>(families.size());
    if (n == 0) return;
    const int current = truncateToInt(value("filter"), 0);
    // A current filter found in no family counts as being in family 0, so +1 from it goes to
    // family 1.
    long long base = 0;
    for (long long f = 0; f < n; ++f) {
        const std::vector<int>& family = families[static_cast<std::size_t>(f)];
        if (std::find(family.begin(), family.end(), current) != family.end()) {
            base = f;
            break;
        }
    }
    // In 64 bits: direction + base cannot overflow, and % keeps the sign of its left operand.
    const long long target = ((static_cast<long long>(direction) + base) % n + n) % n;
    const std::vector<int>& family = families[static_cast<std::size_t>(target)];
    if (family.empty()) return;
    selectFilter(*std::min_element(family.begin(), family.end()));
}

// All four values go out in one setMany, so a single undo brings the old orientation back. Without
// a "position" definition nothing is sent; another missing definition only makes its value 0.
void Store::resetGlass() {
    auto position = defById.find("position");
    if (position == defById.end()) return;
    auto defaultOf = [this](const char* id) {
        auto def = defById.find(id);
        return Json(def != defById.end() ? def->second.defaultValue : 0.0);
    };
    std::map<std::string, Json> edits;
    edits["tiltX"] = defaultOf("tiltX");
    edits["tiltY"] = defaultOf("tiltY");
    edits["rotation"] = defaultOf("rotation");
    Json pair(Json::Array);
    pair.items.emplace_back(position->second.defaultX);
    pair.items.emplace_back(position->second.defaultY);
    edits["position"] = std::move(pair);
    setMany(edits, "Reset glass orientation");
}

void Store::press(const std::string& id) {
    Json args(Json::Object);
    args.set("id", Json(id));
    // The null list reads back every defined parameter, not just the watched ones, and does so
    // whether or not the press succeeded.
    whenTurn([this, args] { callForUser("press", args, [this](const Json&) { refreshValues(nullptr); }); });
}

void Store::setBypass(bool on) {
    bypass = on;
    Json args(Json::Object);
    args.set("on", Json(on));
    whenTurn([this, args, on] {
        callForUser("bypass", args, [this, on](const Json& reply) {
            const Json& reported = reply["bypass"];
            // The host's answer wins over the state shown at the click. A reply without a usable
            // value puts the requested state back, since a values reply may have overwritten it
            // meanwhile.
            bypass = reported.kind == Json::Bool || reported.kind == Json::Number ? readFlag(reported) : on;
        });
    });
}

void Store::apply(const std::string& where) {
    if (!hasClip || applying) return;
    Json args(Json::Object);
    // The clip is fixed here, at the click: the playhead may be on another one by the time the
    // queue reaches this action.
    args.set("clipId", Json(clip.id));
    if (!where.empty()) args.set("where", Json(where));
    applying = true;
    const int number = ++applyNumber;
    endHeldDrag();  // the open group closes before the new instance takes over
    // The target is left empty because the new instance is known only from the reply.
    linkWhenTurn(InstanceRef(), [this, args, number] {
        sendLinkChange(
            "apply", args, InstanceRef(), true,
            [this, number](const Json& reply) {
                // A late reply is still applied; it frees Apply only if no later apply runs.
                if (number == applyNumber) applying = false;
                const Json& connected = reply["connected"];
                if (readFlag(reply["ok"]) && connected.kind == Json::Object) {
                    const ConnectedInstance instance = parseConnectedInstance(connected);
                    setConnected(&instance);
                    linkState = LinkState::connected;
                    poll();
                    return;
                }
                say(readText(reply["error"]), 6);
            },
            [this, number] {
                // sendLinkChange tells the user about the missing answer, so only the Apply flag
                // is left to free here.
                if (number == applyNumber) applying = false;
            },
            6);
    });
}

void Store::openFusionPage() {
    // Sent straight away, outside the action queue: it neither waits for an open drag nor holds up
    // closing.
    Json args(Json::Object);
    args.set("page", Json("fusion"));
    call("openPage", std::move(args), nullptr);
}

}  // namespace kelva
