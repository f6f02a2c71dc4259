/*
 * Plays the host behind the bridge: it holds clips, effect instances, a connection and undo
 * history in memory and answers JSON requests from them. A request goes through answer(), which
 * records it, changes the state and builds the reply; send() then delivers the reply to the
 * attached platform as the delivery plan says, or keeps it until it is released. Values, edits,
 * undo and bypass act on the instance named by connectedKey. Edits pass through applyEdit into
 * undoSteps, while openSteps_ holds the positions of groups not yet ended and must be corrected
 * when an earlier step is removed.
 */
#include "scripted_host.h"

#include <algorithm>

#include "fake_platform.h"
#include "plugin_definitions.h"

namespace kelvatest {

namespace {

Json ok() {
    Json reply(Json::Object);
    reply.set("ok", Json(true));
    return reply;
}

Json failure(const std::string& error) {
    Json reply(Json::Object);
    reply.set("ok", Json(false));
    reply.set("error", Json(error));
    return reply;
}

// Has "connected": false besides the error, which the plain failure of "press" and "bypass" lacks.
Json notConnected() {
    Json reply = failure("No Kelva instance is connected.");
    reply.set("connected", Json(false));
    return reply;
}

const char kNoInstance[] = "No Kelva instance is connected.";

}  // namespace

ScriptedHost::ScriptedHost() : defs(pluginDefinitions()) {}

// Needed before send() or the release methods, which post through platform_. The handler captures
// this host, so the host must live as long as the platform can send requests.
void ScriptedHost::attach(FakePlatform& platform) {
    platform_ = &platform;
    platform.onRequest = [this](const Json& request) {
        // answer() has finished before send() asks for the delivery plan, so the state has changed
        // even if the reply is held or lost.
        send(request, answer(request));
    };
}

HostClip& ScriptedHost::addClip(const std::string& id, const std::string& name) {
    clips.push_back({});
    clips.back().id = id;
    clips.back().name = name;
    return clips.back();
}

HostInstance& ScriptedHost::addInstance(const std::string& clipId, const std::string& key) {
    HostInstance added;
    added.key = key;
    added.clipId = clipId;
    added.tool = "Kelva" + std::to_string(nextInstance_++);
    for (const Json& def : defs.items) {
        const std::string id = def["id"].str("");
        // A definition with neither kind of default, such as a text, leaves no entry, and "values"
        // then omits that id.
        if (def["defaultXY"].kind == Json::Array) added.values[id] = def["defaultXY"];
        else if (def["default"].kind == Json::Number) added.values[id] = def["default"];
    }
    instances.push_back(std::move(added));
    return instances.back();
}

HostInstance* ScriptedHost::instance(const std::string& key) {
    // connectedKey is empty while nothing is connected, so an empty key must find nothing.
    if (key.empty()) return nullptr;
    for (HostInstance& i : instances)
        if (i.key == key) return &i;
    return nullptr;
}

std::vector<const HostInstance*> ScriptedHost::instancesOn(const std::string& clipId) const {
    std::vector<const HostInstance*> found;
    for (const HostInstance& i : instances)
        if (i.clipId == clipId) found.push_back(&i);
    return found;
}

// Null stands both for an unknown instance and for a value it does not have.
Json ScriptedHost::valueOf(const std::string& key, const std::string& id) {
    HostInstance* i = instance(key);
    if (!i) return Json();
    auto it = i->values.find(id);
    return it == i->values.end() ? Json() : it->second;
}

std::vector<std::string> ScriptedHost::commands() const {
    std::vector<std::string> names;
    for (const Json& request : requests) names.push_back(request["cmd"].str(""));
    return names;
}

std::vector<Json> ScriptedHost::requestsOf(const std::string& cmd) const {
    std::vector<Json> found;
    for (const Json& request : requests)
        if (request["cmd"].str("") == cmd) found.push_back(request);
    return found;
}

void ScriptedHost::send(const Json& request, Json reply) {
    const int rid = static_cast<int>(request["rid"].number);
    const Delivery plan = delivery ? delivery(request) : Delivery::now();
    std::string line;
    // The reply is turned into text here, so a held one shows the state at the time of the
    // request, not of its release.
    reply.write(line);
    switch (plan.kind) {
    case Delivery::Now: platform_->postLine(line, 0); break;
    case Delivery::Later: platform_->postLine(line, plan.delay); break;
    case Delivery::Hold: held_.emplace_back(rid, line); break;
    case Delivery::Never: break;
    }
}

void ScriptedHost::releaseHeld(int rid) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        // The walk ends at the first match, so one call releases one reply even if the id occurs
        // twice; an unknown id does nothing.
        if (it->first != rid) continue;
        platform_->postLine(it->second, 0);
        held_.erase(it);
        return;
    }
}

void ScriptedHost::releaseAllHeld() {
    for (const auto& [rid, line] : held_) platform_->postLine(line, 0);
    held_.clear();
}

std::vector<int> ScriptedHost::heldIds() const {
    std::vector<int> ids;
    for (const auto& entry : held_) ids.push_back(entry.first);
    return ids;
}

Json ScriptedHost::instanceObject(const HostInstance& i) const {
    Json object(Json::Object);
    object.set("key", Json(i.key));
    object.set("id", Json(i.clipId));
    object.set("comp", Json(i.comp));
    object.set("tool", Json(i.tool));
    // An instance whose clip is not in `clips` gets no name, recordIn or track.
    for (const HostClip& clip : clips) {
        if (clip.id != i.clipId) continue;
        object.set("name", Json(clip.name));
        object.set("recordIn", Json(clip.recordIn));
        object.set("track", Json(clip.track));
    }
    auto filter = i.values.find("filter");
    // The host's number as it stands, also one no filter has (a test may put 1e12 there).
    const double number = filter != i.values.end() ? filter->second.number : 0;
    object.set("filter", Json(number));
    const Json& labels = [&]() -> const Json& {
        for (const Json& def : defs.items)
            if (def["id"].str("") == "filter") return def["options"];
        static const Json none;
        return none;
    }();
    // Checked as a double before the cast, because 1e12 or a negative number is no index. With 3
    // labels, 2 gets the last one and 3 gets none.
    if (number >= 0 && number < static_cast<double>(labels.items.size()))
        object.set("filterLabel", Json(labels.items[static_cast<std::size_t>(number)].text));
    return object;
}

// Builds on instanceObject: the key and the filter fields are taken out, and the project and
// timeline are added.
Json ScriptedHost::connectedObject(const HostInstance& i) const {
    Json object = instanceObject(i);
    object.members.erase("key");
    object.members.erase("filter");
    object.members.erase("filterLabel");
    object.set("project", Json(project));
    object.set("timeline", Json(timeline));
    return object;
}

Json ScriptedHost::statusReply() {
    if (!reachable) return failure("Resolve is not running.");
    Json reply = ok();
    reply.set("resolve", Json(resolve));
    reply.set("project", Json(Json(Json::Object).set("name", Json(project))));
    reply.set("timeline", Json(Json(Json::Object).set("name", Json(timeline))));
    // Without a project or a timeline there is no playhead to have a clip under it.
    const bool open = !project.empty() && !timeline.empty();
    const HostClip* under = nullptr;
    for (const HostClip& clip : clips)
        if (open && clip.id == playhead) under = &clip;
    // Starts from what is missing, project before timeline, and is refined below: a clip with 0, 1
    // or more instances gives "ready", "found" or "multiple". A connection overrides all of these,
    // even with the playhead elsewhere.
    std::string state = project.empty() ? "noProject" : timeline.empty() ? "noTimeline" : "noClip";
    if (under) {
        Json clip(Json::Object);
        clip.set("id", Json(under->id));
        clip.set("name", Json(under->name));
        clip.set("recordIn", Json(under->recordIn));
        clip.set("track", Json(under->track));
        clip.set("fusionComps", Json(under->fusionComps));
        clip.set("compKind", Json(under->compKind));
        Json nodes(Json::Array);
        for (int node : under->colorNodesWithKelva) nodes.items.emplace_back(node);
        clip.set("colorNodesWithKelva", std::move(nodes));
        Json list(Json::Array);
        const auto onClip = instancesOn(under->id);
        for (const HostInstance* i : onClip) list.items.push_back(instanceObject(*i));
        clip.set("instances", std::move(list));
        reply.set("clip", std::move(clip));
        state = onClip.empty() ? "ready" : onClip.size() == 1 ? "found" : "multiple";
    }
    if (const HostInstance* i = connected()) {
        reply.set("connected", connectedObject(*i));
        state = "connected";
    } else {
        reply.set("reason", Json("Disconnected"));
    }
    reply.set("state", Json(state));
    return reply;
}

std::vector<UndoStep> ScriptedHost::history(const std::string& key) const {
    std::vector<UndoStep> steps;
    for (const UndoStep& step : undoSteps)
        if (step.key == key) steps.push_back(step);
    return steps;
}

// Ends the open groups: those with edits stay as steps, empty ones vanish. Going from the newest
// back keeps the remaining positions right, as they are lower than the one removed.
void ScriptedHost::bridgeEnded() {
    while (!openSteps_.empty()) {
        const std::size_t index = openSteps_.back();
        openSteps_.pop_back();
        if (undoSteps[index].edits.empty()) undoSteps.erase(undoSteps.begin() + static_cast<long>(index));
    }
    openGroups = 0;
    connectedKey.clear();
}

void ScriptedHost::applyEdit(HostInstance& i, const std::string& id, const Json& value) {
    // A value not set before is recorded as Null, and undo writes that Null back.
    HostEdit edit{i.key, id, i.values.count(id) ? i.values[id] : Json(), value};
    i.values[id] = value;
    // A new edit drops the redo steps of its own instance; those of others stay.
    redoSteps.erase(std::remove_if(redoSteps.begin(), redoSteps.end(), [&](const UndoStep& s) { return s.key == i.key; }),
                    redoSteps.end());
    // The edit goes to the innermost open group of the same instance. A group begun under another
    // connection is passed over, since a step belongs to one key.
    for (auto open = openSteps_.rbegin(); open != openSteps_.rend(); ++open) {
        if (undoSteps[*open].key != i.key) continue;
        undoSteps[*open].edits.push_back(std::move(edit));
        return;
    }
    // An edit outside any group of its instance is a step of its own, as in the host.
    undoSteps.push_back({id, {std::move(edit)}, i.key, false, nextStep_++});
}

Json ScriptedHost::answer(const Json& request) {
    // Recorded first, so commands() also shows requests that fail or are unknown.
    requests.push_back(request);
    const std::string cmd = request["cmd"].str("");
    Json reply;
    // A scripted failure takes the place of the command, so the clips, instances and history stay
    // as they are.
    auto failed = failing.find(cmd);
    if (failed != failing.end()) {
        reply = failure(failed->second);
    } else if (cmd == "status") {
        reply = statusReply();
    } else if (cmd == "scan") {
        reply = ok();
        Json list(Json::Array);
        for (const HostInstance& i : instances) list.items.push_back(instanceObject(i));
        reply.set("instances", std::move(list));
    } else if (cmd == "connect") {
        // A failed connect leaves the earlier connection in place.
        if (HostInstance* i = instance(request["key"].str(""))) {
            connectedKey = i->key;
            reply = ok();
            reply.set("connected", connectedObject(*i));
        } else {
            reply = failure("That Kelva instance is no longer in the timeline.");
        }
    } else if (cmd == "disconnect") {
        connectedKey.clear();
        reply = ok();
    } else if (cmd == "defs") {
        reply = ok();
        reply.set("defs", Json(defs));
    } else if (cmd == "values") {
        HostInstance* i = connected();
        if (!i) {
            reply = notConnected();
        } else {
            reply = ok();
            Json values(Json::Object);
            Json animated(Json::Array), disabled(Json::Array);
            // Just the ids asked for are looked at; one without a value is missing from "values"
            // but can still be listed as animated or disabled.
            for (const Json& id : request["ids"].items) {
                auto v = i->values.find(id.text);
                if (v != i->values.end()) values.set(id.text, Json(v->second));
                if (i->animated.count(id.text)) animated.items.emplace_back(id.text);
                if (i->disabled.count(id.text)) disabled.items.emplace_back(id.text);
            }
            reply.set("values", std::move(values));
            reply.set("animated", std::move(animated));
            reply.set("disabled", std::move(disabled));
            reply.set("bypass", Json(i->bypass));
            reply.set("outsideClip", Json(i->outsideClip));
        }
    } else if (cmd == "set") {
        HostInstance* i = connected();
        if (!i) {
            reply = notConnected();
        } else {
            // With no group open, three values in one "set" make three undo steps; inside an open
            // group of this instance they join that one step.
            for (const auto& [id, value] : request["values"].members) applyEdit(*i, id, value);
            reply = ok();
        }
    } else if (cmd == "undoBegin") {
        // Taken before the push, so it is the new step's own position: with 4 steps present, 4.
        openSteps_.push_back(undoSteps.size());
        undoSteps.push_back({request["name"].str(""), {}, connectedKey, true, nextStep_++});
        openGroups = static_cast<int>(openSteps_.size());
        // Kept apart from undoSteps, so the name stays known even if the group ends empty.
        groupNames.push_back(request["name"].str(""));
        reply = ok();
    } else if (cmd == "undoEnd") {
        if (!openSteps_.empty()) {
            const std::size_t index = openSteps_.back();
            openSteps_.pop_back();
            if (undoSteps[index].edits.empty()) {  // an empty group leaves no step
                undoSteps.erase(undoSteps.begin() + static_cast<long>(index));
                for (std::size_t& open : openSteps_)
                    if (open > index) --open;
            }
        }
        openGroups = static_cast<int>(openSteps_.size());
        reply = ok();
    } else if (cmd == "undo") {
        const bool redo = request["redo"].kind == Json::Bool && request["redo"].boolean;
        std::vector<UndoStep>& from = redo ? redoSteps : undoSteps;
        std::vector<UndoStep>& to = redo ? undoSteps : redoSteps;
        // The connected instance's latest step that no open group holds.
        auto latest = from.end();
        // Walks forward and keeps the last match. Steps of other instances are passed over, so
        // undo may take one from the middle of the list.
        for (auto it = from.begin(); it != from.end(); ++it) {
            const auto index = static_cast<std::size_t>(it - from.begin());
            const bool open = !redo && std::find(openSteps_.begin(), openSteps_.end(), index) != openSteps_.end();
            if (it->key == connectedKey && !open) latest = it;
        }
        if (connectedKey.empty() || latest == from.end()) {
            reply = failure(redo ? "Nothing to redo." : "Nothing to undo.");
        } else {
            UndoStep step = std::move(*latest);
            const auto index = static_cast<std::size_t>(latest - from.begin());
            from.erase(latest);
            // Open groups behind the removed step move down by one: undoing step 2 while a group
            // is open at 5 makes its position 4.
            if (!redo)
                for (std::size_t& open : openSteps_)
                    if (open > index) --open;
            if (redo) {
                for (const HostEdit& e : step.edits)
                    if (HostInstance* i = instance(e.key)) i->values[e.id] = e.after;
            } else {
                // Backwards, because one value may have changed twice: for 0 to 1 to 2, restoring
                // 1 and then 0 ends at 0, while forward order would end at 1.
                for (auto e = step.edits.rbegin(); e != step.edits.rend(); ++e)
                    if (HostInstance* i = instance(e->key)) i->values[e->id] = e->before;
            }
            // Pushed directly, not through applyEdit, so the other redo steps survive and a step
            // can go back and forth.
            to.push_back(std::move(step));
            reply = ok();
        }
    } else if (cmd == "press") {
        reply = connected() ? ok() : failure(kNoInstance);
    } else if (cmd == "bypass") {
        HostInstance* i = connected();
        if (!i) {
            reply = failure(kNoInstance);
        } else {
            // Anything but a true Boolean switches the bypass off. It is no edit, so undo does not
            // touch it.
            i->bypass = request["on"].kind == Json::Bool && request["on"].boolean;
            reply = ok();
            reply.set("bypass", Json(i->bypass));
        }
    } else if (cmd == "apply") {
        const std::string clipId = request["clipId"].str("");
        const bool known = std::any_of(clips.begin(), clips.end(), [&](const HostClip& c) { return c.id == clipId; });
        if (!known) {
            reply = failure("The clip is no longer in the timeline.");
        } else {
            // The key counts instances: with 2 present the new one is "applied-3". It is connected
            // at once, as if "connect" had followed.
            HostInstance& added = addInstance(clipId, "applied-" + std::to_string(instances.size() + 1));
            connectedKey = added.key;
            reply = ok();
            reply.set("connected", connectedObject(added));
        }
    } else if (cmd == "openPage") {
        reply = ok();
    } else {
        reply = failure("Unknown command.");
    }
    // Set on every reply, failures included, so the sender can match it to its request.
    reply.set("rid", Json(request["rid"]));
    return reply;
}

}  // namespace kelvatest
