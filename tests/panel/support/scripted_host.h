// A scripted DaVinci Resolve behind the bridge: project, timeline, clips with effect
// instances, the playhead, the connected instance, values per instance, animated and
// disabled ids, bypass, and an undo history of named groups per instance. It answers each
// request the way the bridge script would, and the test decides when each reply arrives: at
// once, after a delay on the fake clock, held back for release in any order, or never.
//
// Undo: "undoBegin" opens a group on the instance connected at that moment; an edit joins the
// open group of its own instance, or else is a step of its own there (ungrouped); "undoEnd"
// closes the group opened last; "undo" and "redo" act on the connected instance's history.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "json.h"

namespace kelvatest {

class FakePlatform;

struct HostInstance {
    std::string key;
    std::string clipId;
    std::string comp = "Composition 1";
    std::string tool = "Kelva1";
    std::map<std::string, Json> values;  // by parameter id
    std::set<std::string> animated;
    std::set<std::string> disabled;
    bool bypass = false;
    bool outsideClip = false;  // the playhead is outside this instance's clip
};

struct HostClip {
    std::string id;
    std::string name;
    std::string recordIn = "01:00:00:00";
    int track = 1;
    int fusionComps = 1;
    std::string compKind = "none";
    std::vector<int> colorNodesWithKelva;
};

// One edit the host applied: the value before and after.
struct HostEdit {
    std::string key;  // the instance
    std::string id;
    Json before;
    Json after;
};

// One step of the host's undo history.
struct UndoStep {
    std::string name;
    std::vector<HostEdit> edits;
    std::string key;       // the instance whose history holds it ("" when none was connected)
    bool grouped = true;   // false: an edit that came outside any group of its instance
    int serial = 0;        // steps are numbered as they are opened, across instances
};

// When a reply reaches the panel.
struct Delivery {
    enum Kind { Now, Later, Hold, Never } kind = Now;
    double delay = 0;
    static Delivery now() { return {}; }
    static Delivery after(double seconds) { return {Later, seconds}; }
    static Delivery hold() { return {Hold, 0}; }
    static Delivery never() { return {Never, 0}; }
};

class ScriptedHost {
public:
    // The effect's definitions come from the built plug-in.
    ScriptedHost();

    // Answers every request the platform's bridge receives.
    void attach(FakePlatform& platform);

    // The world.
    bool reachable = true;  // false: every status fails
    std::string resolve = "DaVinci Resolve Studio 19.1";
    std::string project = "Festival Cut";  // empty: no project open
    std::string timeline = "Timeline 1";   // empty: no timeline open
    std::deque<HostClip> clips;  // a deque: references stay valid as the world grows
    std::string playhead;  // the id of the clip under the playhead; empty: none
    std::deque<HostInstance> instances;
    std::string connectedKey;
    Json defs;  // the "defs" Array

    HostClip& addClip(const std::string& id, const std::string& name);
    // A new instance on a clip, every value at its definition's default.
    HostInstance& addInstance(const std::string& clipId, const std::string& key);
    HostInstance* instance(const std::string& key);
    HostInstance* connected() { return instance(connectedKey); }
    std::vector<const HostInstance*> instancesOn(const std::string& clipId) const;
    // The instance's current value of an id (Null when it has none).
    Json valueOf(const std::string& key, const std::string& id);

    // Replies.
    std::function<Delivery(const Json& request)> delivery;  // empty: every reply at once
    // Requests of these commands fail with the given error text until erased.
    std::map<std::string, std::string> failing;
    void releaseHeld(int rid);
    void releaseAllHeld();  // in the order they were held
    std::vector<int> heldIds() const;
    // Turns a request into its reply Object (with "rid"), changing the world as the host would.
    Json answer(const Json& request);

    // What the host saw.
    std::vector<Json> requests;
    std::vector<std::string> commands() const;
    std::vector<Json> requestsOf(const std::string& cmd) const;
    void clearRecords() { requests.clear(); }

    // Undo history: every instance's steps, in the order they were opened.
    std::vector<UndoStep> undoSteps;
    std::vector<UndoStep> redoSteps;
    int openGroups = 0;                   // groups open now, on any instance
    std::vector<std::string> groupNames;  // names of the groups opened, in order
    // One instance's history, oldest first.
    std::vector<UndoStep> history(const std::string& key) const;
    // The bridge ended: its session's groups end with it, and no instance is connected.
    void bridgeEnded();

private:
    Json statusReply();
    Json instanceObject(const HostInstance& instance) const;
    Json connectedObject(const HostInstance& instance) const;
    void applyEdit(HostInstance& instance, const std::string& id, const Json& value);
    void send(const Json& request, Json reply);

    FakePlatform* platform_ = nullptr;
    std::vector<std::pair<int, std::string>> held_;
    std::vector<std::size_t> openSteps_;
    int nextStep_ = 1;  // undoSteps index of each open group, oldest first
    int nextInstance_ = 1;
};

}  // namespace kelvatest
