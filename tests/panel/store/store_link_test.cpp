// The host link: status polling, following the clip under the playhead, connecting,
// reconnecting and disconnecting, against the scripted host.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "store_rig.h"

namespace kelvatest {
namespace {

using kelva::InstanceInfo;
using kelva::LinkState;
using kelva::Store;

// The commands a status handling sent, without the status, definitions and values traffic.
std::vector<std::string> linkCommands(const StoreRig& rig, std::size_t from) {
    std::vector<std::string> sent;
    for (const std::string& cmd : rig.commandsSince(from))
        if (cmd != "status" && cmd != "defs" && cmd != "values") sent.push_back(cmd);
    return sent;
}

// Clips: "one" holds k1, "two" holds k2a and k2b, "none" holds nothing, "other" holds k9.
void buildTimeline(ScriptedHost& host) {
    host.addClip("one", "One");
    host.addClip("two", "Two");
    host.addClip("none", "None");
    host.addClip("other", "Other");
    host.addInstance("one", "k1");
    host.addInstance("two", "k2a");
    host.addInstance("two", "k2b");
    host.addInstance("other", "k9");
}

// A Store of its own on the timeline above, following off, started with every reply of the start
// delivered.
Store& startedPinned(StoreRig& rig, const char* playhead) {
    buildTimeline(rig.host);
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    rig.host.playhead = playhead;
    Store& store = rig.make();
    store.start();
    rig.platform.settle();
    return store;
}

enum class Conn { nothing, another, thisClip };

struct FollowRow {
    const char* follow;  // the settings member as Json text, nullptr when missing
    bool first;          // the status of interest is the first of the run
    int instances;       // on the clip under the playhead
    Conn connected;
    std::vector<std::string> sent;
};

std::string describe(const FollowRow& r) {
    static const char* conn[] = {"nothing", "another clip", "this clip"};
    return std::string("follow=") + (r.follow ? r.follow : "missing") + (r.first ? " first" : " later") +
           " instances=" + std::to_string(r.instances) + " connected to " + conn[static_cast<int>(r.connected)];
}

std::vector<std::string> runFollowRow(const FollowRow& row, std::string* toast, std::string* connectKey) {
    StoreRig rig;
    if (row.follow) rig.platform.storedSettings = parsed(std::string("{\"follow\":") + row.follow + "}");
    buildTimeline(rig.host);
    const char* target = row.instances == 0 ? "none" : row.instances == 1 ? "one" : "two";
    if (row.connected == Conn::another) rig.host.connectedKey = "k9";
    if (row.connected == Conn::thisClip) rig.host.connectedKey = row.instances == 1 ? "k1" : "k2a";
    if (row.instances == 0 && row.connected == Conn::thisClip) return {"(no such row)"};
    // A later status: the first one sits where nothing happens.
    const char* before = row.connected == Conn::another ? "other" : row.connected == Conn::thisClip ? target : "none";
    rig.host.playhead = row.first ? target : before;
    Store& store = rig.make();
    store.start();
    std::size_t from = 0;
    if (!row.first) {
        rig.platform.settle();  // the first status has been handled
        rig.host.playhead = target;
        from = rig.platform.requests.size();
        rig.platform.advance(1.0);
    } else {
        rig.platform.settle();
    }
    *toast = store.toastText;
    const auto connects = rig.requestsSince(from, "connect");
    *connectKey = connects.empty() ? "" : connects[0]["key"].str("");
    return linkCommands(rig, from);
}

TEST(StoreFollow, EachStatusFollowsTheClipUnderThePlayheadByTheFollowRule) {
    using V = std::vector<std::string>;
    std::vector<FollowRow> rows;
    for (const char* on : {static_cast<const char*>(nullptr), "true", "1", "\"x\"", "{}", "null"}) {
        for (bool first : {true, false}) {
            rows.push_back({on, first, 1, Conn::nothing, V{"connect"}});
            rows.push_back({on, first, 1, Conn::another, V{"connect"}});
            rows.push_back({on, first, 0, Conn::another, V{"disconnect"}});
            rows.push_back({on, first, 2, Conn::another, V{"disconnect"}});
            rows.push_back({on, first, 0, Conn::nothing, V{}});
            rows.push_back({on, first, 2, Conn::nothing, V{}});
            rows.push_back({on, first, 1, Conn::thisClip, V{}});
            rows.push_back({on, first, 2, Conn::thisClip, V{}});
        }
    }
    for (const char* off : {"false", "0"}) {
        rows.push_back({off, true, 1, Conn::nothing, V{"connect"}});
        rows.push_back({off, true, 1, Conn::another, V{"connect"}});
        rows.push_back({off, true, 0, Conn::another, V{}});
        rows.push_back({off, true, 2, Conn::another, V{}});
        for (int n : {0, 1, 2})
            for (Conn c : {Conn::nothing, Conn::another, Conn::thisClip})
                if (!(n == 0 && c == Conn::thisClip)) rows.push_back({off, false, n, c, V{}});
        rows.push_back({off, true, 2, Conn::thisClip, V{}});
    }
    for (const FollowRow& row : rows) {
        std::string toast, key;
        EXPECT_EQ(runFollowRow(row, &toast, &key), row.sent) << describe(row);
        EXPECT_EQ(toast, "") << describe(row);
        if (row.sent == V{"connect"}) {
            EXPECT_EQ(key, "k1") << describe(row);
        }
    }
}

class StoreLink : public ::testing::Test {
protected:
    void SetUp() override { buildTimeline(rig.host); }
    Store& started(const char* playhead) {
        rig.host.playhead = playhead;
        rig.make().start();
        rig.platform.settle();
        return *rig.store;
    }
    StoreRig rig;
};

TEST_F(StoreLink, WhileConnectedToTheClipsInstanceEveryStatusAsksForTheWatchedValues) {
    Store& store = started("one");
    ASSERT_TRUE(store.isConnected);
    store.sectionIds = {"ghost"};
    const std::size_t from = rig.platform.requests.size();
    rig.platform.advance(1.0);
    EXPECT_EQ(rig.commandsSince(from), (std::vector<std::string>{"status", "values"}));
    const Json ids = rig.requestsSince(from, "values")[0]["ids"];
    ASSERT_EQ(ids.items.size(), 14u);
    EXPECT_EQ(ids.items[13].str(""), "ghost");
    EXPECT_EQ(store.linkState, LinkState::connected);
}

TEST_F(StoreLink, AFirstStatusWithoutAClipUsesUpTheFirstStatusRule) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    Store& store = started("");
    EXPECT_FALSE(store.hasClip);
    EXPECT_FALSE(store.firstStatus);
    EXPECT_EQ(store.linkState, LinkState::noClip);
    rig.host.playhead = "one";
    rig.platform.advance(1.0);
    EXPECT_TRUE(rig.requestsSince(0, "connect").empty());
    EXPECT_TRUE(store.hasClip);
    EXPECT_EQ(store.clip.id, "one");
}

TEST_F(StoreLink, AFailedStatusKeepsClipConnectionAndTheFirstStatusRule) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    rig.host.reachable = false;
    Store& store = started("one");
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    EXPECT_EQ(store.linkMessage, "Resolve is not running.");
    EXPECT_TRUE(store.firstStatus);
    rig.host.reachable = true;
    rig.platform.advance(1.0);  // the first successful status still connects
    ASSERT_TRUE(store.isConnected);
    EXPECT_FALSE(store.firstStatus);

    // A failure without an error text: the Store's own.
    rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    const auto clip = store.clip.id;
    const int generation = store.generation;
    rig.platform.advance(1.0);
    rig.platform.postLine("{\"rid\":" + std::to_string(store.nextRid - 1) + ",\"ok\":false,\"error\":5}");
    rig.platform.settle();
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    EXPECT_EQ(store.linkMessage, "Resolve is not reachable");
    EXPECT_TRUE(store.isConnected);
    EXPECT_TRUE(store.hasClip);
    EXPECT_EQ(store.clip.id, clip);
    EXPECT_EQ(store.generation, generation);
}

TEST_F(StoreLink, StatusMembersAreReadLenientlyAndAnUnknownStateIsUnavailable) {
    Store& store = started("none");
    rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    rig.platform.advance(1.0);
    const int rid = static_cast<int>(rig.platform.requests.back()["rid"].number);
    rig.platform.postLine("{\"rid\":" + std::to_string(rid) +
                          R"(,"ok":true,"state":"flying","resolve":7,"project":"P","timeline":{"name":3},)"
                          R"("clip":{"id":"c","track":2.5,"instances":[5,{"key":"a","filter":nan,"track":1e999}],)"
                          R"("colorNodesWithKelva":[1.5,"x",-2.5],"fusionComps":"2"},"reason":"Timeline changed"})");
    rig.platform.settle();
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    EXPECT_EQ(store.resolveInfo, "DaVinci Resolve Studio 19.1");  // kept from the last String
    EXPECT_EQ(store.projectName, "");
    EXPECT_EQ(store.timelineName, "");
    EXPECT_EQ(store.linkMessage, "Timeline changed");
    ASSERT_TRUE(store.hasClip);
    EXPECT_EQ(store.clip.track, 3);
    ASSERT_EQ(store.clip.instances.size(), 2u);
    EXPECT_EQ(store.clip.instances[0].key, "");
    EXPECT_EQ(store.clip.instances[0].filter, -1);
    EXPECT_EQ(store.clip.instances[1].filter, -1);
    EXPECT_EQ(store.clip.instances[1].track, INT_MAX);
    EXPECT_EQ(store.clip.colorNodesWithKelva, (std::vector<int>{2, 0, -3}));
    EXPECT_EQ(store.clip.fusionComps, 0);
    EXPECT_EQ(store.clip.compKind, "none");
    EXPECT_TRUE(rig.requestsSince(0, "connect").empty());  // two instances
}

TEST_F(StoreLink, OnlyANewIdCompOrToolStartsAGeneration) {
    Store& store = started("one");
    ASSERT_TRUE(store.isConnected);
    HostInstance& k1 = *rig.host.instance("k1");
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool newGeneration;
    };
    const Change changes[] = {
        {"name", [&] { rig.host.clips[0].name = "Renamed"; }, false},
        {"record in", [&] { rig.host.clips[0].recordIn = "01:00:10:00"; }, false},
        {"track", [&] { rig.host.clips[0].track = 4; }, false},
        {"project", [&] { rig.host.project = "Other Project"; }, false},
        {"timeline", [&] { rig.host.timeline = "Timeline 2"; }, false},
        {"tool", [&] { k1.tool = "Kelva7"; }, true},
        {"comp", [&] { k1.comp = "Composition 2"; }, true},
    };
    for (const Change& c : changes) {
        const int generation = store.generation;
        const std::size_t from = rig.platform.requests.size();
        c.apply();
        rig.platform.advance(1.0);
        EXPECT_EQ(store.generation, generation + (c.newGeneration ? 1 : 0)) << c.what;
        EXPECT_EQ(rig.requestsSince(from, "defs").size(), c.newGeneration ? 1u : 0u) << c.what;
    }
    EXPECT_EQ(store.connectedInstance.name, "Renamed");
    EXPECT_EQ(store.connectedInstance.track, 4);
    EXPECT_EQ(store.connectedInstance.timeline, "Timeline 2");
}

TEST_F(StoreLink, AStatusWithoutAConnectedInstanceEndsTheConnection) {
    Store& store = started("one");
    ASSERT_TRUE(store.isConnected);
    store.settings = parsed(R"({"follow":false})");
    rig.host.connectedKey.clear();
    const int generation = store.generation;
    rig.platform.advance(1.0);
    EXPECT_FALSE(store.isConnected);
    EXPECT_EQ(store.generation, generation + 1);
    EXPECT_TRUE(store.values.empty());
    EXPECT_TRUE(store.xyValues.empty());
    EXPECT_FALSE(store.defs.empty());
    EXPECT_EQ(store.catalogue.size(), 50u);
    EXPECT_EQ(store.linkState, LinkState::found);
    EXPECT_EQ(store.linkMessage, "");  // "Disconnected" is not copied
}

TEST_F(StoreLink, UserConnectAndDisconnect) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    Store& store = started("none");
    kelva::InstanceInfo pick;
    pick.key = "k2b";
    store.connect(pick);
    rig.platform.settle();
    ASSERT_TRUE(store.isConnected);
    EXPECT_EQ(store.connectedInstance.id, "two");
    EXPECT_EQ(store.linkState, LinkState::connected);

    store.say("Kept", 4);
    store.disconnect("");
    EXPECT_FALSE(store.isConnected);  // at once, without waiting for the reply
    EXPECT_EQ(store.toastText, "Kept");
    store.disconnect("Disconnected from the effect.");
    EXPECT_EQ(store.toastText, "Disconnected from the effect.");
    rig.platform.settle();
    EXPECT_EQ(rig.host.connectedKey, "");

    pick.key = "gone";
    store.connect(pick);
    rig.platform.settle();
    EXPECT_FALSE(store.isConnected);
    EXPECT_EQ(store.toastText, "That Kelva instance is no longer in the timeline.");
    // A succeeded reply without a connected Object changes nothing and clears the toast.
    rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    store.connect(pick);
    rig.platform.postLine("{\"rid\":" + std::to_string(store.nextRid - 1) + ",\"ok\":true}");
    rig.platform.settle();
    EXPECT_FALSE(store.isConnected);
    EXPECT_EQ(store.toastText, "");
}

TEST_F(StoreLink, ReconnectTriesTheClipThenScansTheTimeline) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    Store& store = started("two");
    EXPECT_FALSE(store.isConnected);

    // Two on the clip: the scan lists every instance of the timeline.
    store.reconnect();
    rig.platform.settle();
    EXPECT_EQ(store.instances.size(), 4u);
    EXPECT_FALSE(store.isConnected);

    // One on the clip: connect to it.
    rig.host.playhead = "one";
    store.reconnect();
    EXPECT_TRUE(store.instances.empty());
    rig.platform.settle();
    EXPECT_TRUE(store.isConnected);
    EXPECT_EQ(store.connectedInstance.id, "one");

    // Only one in the whole timeline: the scan connects to it without listing it.
    store.disconnect("");
    rig.host.instances.erase(rig.host.instances.begin(), rig.host.instances.begin() + 3);
    rig.host.playhead = "none";
    store.reconnect();
    rig.platform.settle();
    EXPECT_TRUE(store.instances.empty());
    EXPECT_TRUE(store.isConnected);
    EXPECT_EQ(store.connectedInstance.id, "other");

    // None at all.
    store.disconnect("");
    rig.host.instances.clear();
    store.reconnect();
    rig.platform.settle();
    EXPECT_EQ(store.toastText, "No Kelva found in this timeline.");
    rig.platform.advance(3.9);
    EXPECT_EQ(store.toastText, "No Kelva found in this timeline.");
    rig.platform.advance(0.2);
    EXPECT_EQ(store.toastText, "");

    rig.host.failing["scan"] = "The timeline cannot be read.";
    store.reconnect();
    rig.platform.settle();
    EXPECT_EQ(store.toastText, "The timeline cannot be read.");

    rig.host.reachable = false;
    store.reconnect();
    rig.platform.settle();
    EXPECT_EQ(store.toastText, "Resolve is not running.");
}

TEST_F(StoreLink, ReconnectStartsAStoppedBridgeWithOnePollChain) {
    Store& store = started("none");
    rig.platform.endBridge();
    rig.platform.settle();
    ASSERT_FALSE(store.running);
    rig.platform.advance(0.5);
    const std::size_t from = rig.platform.requests.size();
    store.reconnect();  // within a second of the stop: the old chain's tick is still queued
    EXPECT_EQ(rig.commandsSince(from), (std::vector<std::string>{"status", "status"}));
    rig.platform.settle();
    const std::size_t afterStart = rig.platform.requests.size();
    rig.platform.advance(10.5);
    EXPECT_EQ(rig.requestsSince(afterStart, "status").size(), 10u);
}

TEST_F(StoreLink, ReconnectWhenTheBridgeCannotStartShowsOnlyTheStartFailure) {
    Store& store = started("none");
    rig.platform.endBridge();
    rig.platform.settle();
    rig.platform.bridgeStartError = "The Kelva bridge script is missing: reinstall Kelva.";
    const std::size_t from = rig.platform.requests.size();
    store.reconnect();
    EXPECT_EQ(rig.platform.requests.size(), from);
    EXPECT_EQ(store.toastText, "The Kelva bridge script is missing: reinstall Kelva.");
    EXPECT_EQ(store.linkMessage, "The Kelva bridge script is missing: reinstall Kelva.");
}

TEST_F(StoreLink, NoStatusGoesOutWhileThePreviousOneIsUnanswered) {
    Store& store = started("none");
    rig.host.delivery = [](const Json& request) {
        return request["cmd"].str("") == "status" ? Delivery::never() : Delivery::now();
    };
    const std::size_t from = rig.platform.requests.size();
    rig.platform.advance(10.0);
    EXPECT_EQ(rig.requestsSince(from, "status").size(), 1u);
    store.setActive(false);
    store.setActive(true);  // becoming active does not add a second one either
    EXPECT_EQ(rig.requestsSince(from, "status").size(), 1u);
    // The Store answers it after 30 seconds; polling goes on.
    rig.platform.advance(Store::kReplyTimeout);
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    EXPECT_EQ(store.linkMessage, "The Resolve bridge did not answer.");
    EXPECT_EQ(rig.requestsSince(from, "status").size(), 2u);
    rig.host.delivery = nullptr;
    rig.platform.advance(31.0);
    EXPECT_EQ(store.linkState, LinkState::ready);
}

TEST_F(StoreLink, AFailedAutomaticConnectIsNotRetriedUntilTheClipChanges) {
    Store& store = started("none");
    rig.host.failing["connect"] = "The effect is locked.";
    rig.host.delivery = [](const Json& request) {
        return request["cmd"].str("") == "connect" ? Delivery::after(2.5) : Delivery::now();
    };
    rig.host.playhead = "one";
    const std::size_t from = rig.platform.requests.size();
    rig.platform.advance(10.5);
    // One connect while it was pending, none after it failed.
    EXPECT_EQ(rig.requestsSince(from, "connect").size(), 1u);
    EXPECT_EQ(rig.requestsSince(from, "status").size(), 10u);
    EXPECT_EQ(store.toastText, "");  // shown once, 4 seconds
    rig.host.failing.clear();
    rig.host.playhead = "none";
    rig.platform.advance(1.0);
    rig.host.playhead = "one";
    rig.platform.advance(4.0);
    EXPECT_EQ(rig.requestsSince(from, "connect").size(), 2u);
    EXPECT_TRUE(store.isConnected);

    // The user's reconnect tries it again at once.
    rig.host.failing["connect"] = "The effect is locked.";
    rig.host.delivery = nullptr;
    store.disconnect("");
    rig.platform.settle();
    rig.platform.advance(1.0);  // following: the failed connect
    const std::size_t before = rig.requestsSince(0, "connect").size();
    rig.platform.advance(3.0);
    EXPECT_EQ(rig.requestsSince(0, "connect").size(), before);
    rig.host.failing.clear();
    store.reconnect();
    rig.platform.settle();
    EXPECT_TRUE(store.isConnected);
}

TEST_F(StoreLink, AStatusThatArrivesDuringADragConnectsAndDisconnectsNothing) {
    Store& store = started("one");
    ASSERT_TRUE(store.isConnected);
    rig.host.delivery = [](const Json& request) {
        return request["cmd"].str("") == "status" ? Delivery::hold() : Delivery::now();
    };
    // The host's connection ends; its status is on its way when the drag begins.
    rig.host.playhead = "none";
    rig.host.connectedKey.clear();
    rig.platform.advance(1.0);
    store.beginGesture("Rotation");
    const std::size_t from = rig.platform.requests.size();
    const auto values = store.values;
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_TRUE(store.isConnected);
    EXPECT_EQ(store.values, values);
    EXPECT_TRUE(rig.commandsSince(from).empty());
    EXPECT_EQ(rig.host.openGroups, 1);
    // After the drag's group has closed, the next status follows the host.
    store.endGesture();
    rig.platform.settle();
    EXPECT_EQ(rig.host.openGroups, 0);
    EXPECT_FALSE(store.gestureActive);
    rig.host.delivery = nullptr;
    rig.platform.advance(1.0);
    EXPECT_FALSE(store.isConnected);
}

TEST_F(StoreLink, ApplyConnectsToTheNewInstanceAndPollsAtOnce) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    Store& store = started("none");
    rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    store.apply("");
    store.apply("end");  // in flight: nothing
    const auto applies = rig.requestsSince(0, "apply");
    ASSERT_EQ(applies.size(), 1u);
    EXPECT_EQ(applies[0]["clipId"].str(""), "none");
    EXPECT_EQ(applies[0]["where"].kind, Json::Null);
    EXPECT_TRUE(store.applying);
    const std::size_t from = rig.platform.requests.size();
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_FALSE(store.applying);
    EXPECT_TRUE(store.isConnected);
    EXPECT_EQ(store.linkState, LinkState::connected);
    EXPECT_EQ(rig.commandsSince(from), (std::vector<std::string>{"defs", "status"}));

    rig.host.delivery = nullptr;
    rig.host.releaseAllHeld();
    rig.platform.settle();
    rig.host.failing["apply"] = "The clip holds a complex composition.";
    store.apply("end");
    EXPECT_EQ(rig.requestsSince(0, "apply").back()["where"].str(""), "end");
    rig.platform.settle();
    EXPECT_FALSE(store.applying);
    EXPECT_EQ(store.toastText, "The clip holds a complex composition.");
    rig.platform.advance(5.9);
    EXPECT_EQ(store.toastText, "The clip holds a complex composition.");
    rig.platform.advance(0.2);
    EXPECT_EQ(store.toastText, "");
}

TEST_F(StoreLink, ScanListsWhatTheReplyListsWithoutConnecting) {
    Store& store = started("none");
    store.scan();
    rig.platform.settle();
    EXPECT_EQ(store.instances.size(), 4u);
    EXPECT_EQ(store.instances[1].key, "k2a");
    EXPECT_EQ(store.instances[1].name, "Two");
    EXPECT_EQ(store.instances[1].filterLabel, "Kaleidoscope");
    EXPECT_FALSE(store.isConnected);
    rig.host.failing["scan"] = "Busy.";
    store.scan();
    rig.platform.settle();
    EXPECT_TRUE(store.instances.empty());
    EXPECT_EQ(store.toastText, "Busy.");
}

// Past the reply limit the panel stops waiting for an apply, a connect or a scan and says the host
// did not answer; a reply that comes later is still applied.
TEST_F(StoreLink, ApplyConnectAndScanStopWaitingAtTheReplyLimitAndStillTakeALateReply) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    Store& store = started("none");
    const double late = Store::kReplyTimeout + 5;
    rig.host.delivery = [late](const Json& r) {
        const std::string cmd = r["cmd"].str("");
        return cmd == "apply" || cmd == "scan" || cmd == "connect" ? Delivery::after(late) : Delivery::now();
    };
    store.apply("");
    rig.platform.advance(Store::kReplyTimeout - 0.1);
    EXPECT_TRUE(store.applying);
    EXPECT_EQ(store.toastText, "");
    rig.platform.advance(0.2);
    EXPECT_FALSE(store.applying);
    EXPECT_EQ(store.toastText, Store::kNoAnswer);
    rig.platform.advance(4.0);  // the late reply
    EXPECT_TRUE(store.isConnected);
    const std::string applied = store.connectedInstance.tool;
    EXPECT_EQ(applied, rig.host.connected()->tool);

    store.scan();
    rig.platform.advance(Store::kReplyTimeout + 0.1);
    EXPECT_EQ(store.toastText, Store::kNoAnswer);
    EXPECT_TRUE(store.instances.empty());
    rig.platform.advance(5);
    EXPECT_EQ(store.instances.size(), 5u);  // the four instances and the one the apply added

    rig.host.failing["connect"] = "The effect is locked.";
    InstanceInfo k9;
    k9.key = "k9";
    store.connect(k9);
    rig.platform.advance(Store::kReplyTimeout + 0.1);
    EXPECT_EQ(store.toastText, Store::kNoAnswer);
    rig.platform.advance(5);
    EXPECT_EQ(store.toastText, "The effect is locked.");  // the late reply's own error
}

// An apply whose reply does not come within the limit may still have added its instance: Apply
// comes back only once a status asked after the limit has listed the clip's instances, so an apply
// that landed shows as connected or Connect and no second instance is added.
TEST_F(StoreLink, AnApplyPastTheLimitOffersApplyAgainOnlyAfterAFreshReadOfTheClip) {
    for (bool landed : {true, false}) {
        SCOPED_TRACE(landed ? "the apply landed late" : "the apply was lost");
        StoreRig fresh;
        Store& store = startedPinned(fresh, "none");
        ASSERT_EQ(store.linkState, LinkState::ready);
        bool holdStatus = true;
        fresh.host.delivery = [&](const Json& r) {
            const std::string cmd = r["cmd"].str("");
            return cmd == "apply"                  ? Delivery::never()
                   : cmd == "status" && holdStatus ? Delivery::hold()
                                                   : Delivery::now();
        };
        store.apply("");
        // The host takes its time over the apply: a status answered meanwhile finds no instance.
        HostInstance added = fresh.host.instances.back();
        fresh.host.instances.pop_back();
        fresh.host.connectedKey.clear();
        fresh.platform.advance(1.0);
        ASSERT_EQ(fresh.host.heldIds().size(), 1u);
        if (landed) {
            fresh.host.instances.push_back(added);
            fresh.host.connectedKey = added.key;
        }
        fresh.platform.advance(Store::kReplyTimeout - 1 + 0.1);
        EXPECT_FALSE(store.applying);
        EXPECT_EQ(store.linkState, LinkState::unavailable);
        EXPECT_EQ(store.linkMessage, Store::kNoAnswer);
        // That status comes now and says "ready": it is not read, and Apply does nothing.
        holdStatus = false;
        fresh.host.releaseAllHeld();
        fresh.platform.settle();
        EXPECT_EQ(store.linkState, LinkState::unavailable);
        store.apply("");
        EXPECT_EQ(fresh.host.requestsOf("apply").size(), 1u);
        // The next status is read: the instance the apply added is there, connected, or Apply is
        // offered again and adds one.
        fresh.platform.advance(1.0);
        EXPECT_TRUE(store.hasClip);
        EXPECT_EQ(store.linkState, landed ? LinkState::connected : LinkState::ready);
        EXPECT_EQ(store.isConnected, landed);
        if (!landed) {
            store.apply("");
            EXPECT_EQ(fresh.host.requestsOf("apply").size(), 2u);
        }
    }
}

// A connect whose reply never comes: past the limit the follow rule goes on, and what the user did
// on the instance the panel showed is dropped with one notice.
TEST_F(StoreLink, AConnectPastTheLimitLetsTheFollowRuleGoOnAndDropsWhatWaited) {
    Store& store = started("one");
    ASSERT_TRUE(store.isConnected);
    int lostConnects = 1;
    bool holdStatus = false;
    rig.host.delivery = [&](const Json& r) {
        const std::string cmd = r["cmd"].str("");
        if (cmd == "connect" && lostConnects > 0) {
            --lostConnects;
            return Delivery::never();
        }
        return cmd == "status" && holdStatus ? Delivery::hold() : Delivery::now();
    };
    rig.host.playhead = "other";
    const std::size_t from = rig.platform.requests.size();
    rig.platform.advance(1.0);  // the follow rule asks for k9; the host connects
                                // it, its reply is lost
    ASSERT_EQ(rig.requestsSince(from, "connect").size(), 1u);
    // No status tells of k9 meanwhile; the user types on the k1 the panel shows.
    holdStatus = true;
    EXPECT_TRUE(store.leavingInstance());
    store.set("clarity", Json(77.0), "");
    rig.host.playhead = "one";
    rig.platform.advance(Store::kReplyTimeout - 2);
    EXPECT_EQ(rig.requestsSince(from, "connect").size(), 1u);
    EXPECT_TRUE(rig.requestsSince(from, "set").empty());
    rig.platform.advance(2.5);
    // Which instance the host holds is unknown: the panel holds none, and the edit is dropped.
    EXPECT_TRUE(rig.requestsSince(from, "set").empty());
    EXPECT_EQ(store.toastText, Store::kDroppedNoAnswer);
    EXPECT_FALSE(store.isConnected);
    EXPECT_EQ(store.linkMessage, Store::kNoAnswer);
    // The follow rule goes on with the first status asked from now on.
    holdStatus = false;
    rig.host.releaseAllHeld();
    rig.platform.advance(1.0);
    const auto connects = rig.requestsSince(from, "connect");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[1]["key"].str(""), "k1");
    EXPECT_TRUE(store.isConnected);
    EXPECT_EQ(store.connectedInstance.id, "one");
    EXPECT_TRUE(store.editable());
    EXPECT_TRUE(rig.host.history("k1").empty());
    EXPECT_TRUE(rig.host.history("k9").empty());
}

// A connect whose reply is lost while statuses still come: the first status that names its
// instance as connected ends the wait, as the reply would have.
TEST_F(StoreLink, AStatusNamingTheConnectsInstanceEndsTheWaitForItsReply) {
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    Store& store = started("one");
    ASSERT_TRUE(store.isConnected);
    rig.host.delivery = [](const Json& r) {
        return r["cmd"].str("") == "connect" ? Delivery::never() : Delivery::now();
    };
    InstanceInfo k9;
    k9.key = "k9";
    k9.id = "other";
    k9.comp = "Composition 1";
    k9.tool = rig.host.instance("k9")->tool;
    store.connect(k9);
    store.set("clarity", Json(77.0), "");  // on k1: dropped
    rig.platform.advance(1.0);
    EXPECT_EQ(store.connectedInstance.id, "other");
    EXPECT_EQ(store.toastText, Store::kDroppedSwitched);
    store.set("clarity", Json(60.0), "");  // on k9: goes out at once
    rig.platform.settle();
    EXPECT_TRUE(rig.host.history("k1").empty());
    const auto steps = rig.host.history("k9");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(written(steps[0].edits.at(0).after), "60");
}

// A Clarity drag on k1 reached the host whole, as one step ending on `value`, and the panel stays
// on k1 without saying the bridge did not answer.
void expectTheDragLandedOnK1(const StoreRig& rig, double value) {
    const auto steps = rig.host.history("k1");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].name, "Clarity");
    EXPECT_EQ(written(steps[0].edits.back().after), written(Json(value)));
    EXPECT_EQ(rig.host.openGroups, 0);
    EXPECT_TRUE(rig.store->isConnected);
    EXPECT_EQ(rig.store->value("clarity"), value);
    EXPECT_NE(rig.store->linkMessage, Store::kNoAnswer);
}

// The follow rule's connect for k1 is taken by the host but never answered, while every status
// names k1: the status ended the wait, so the connect's limit only lets the follow rule go on. A
// slow Clarity drag made across that limit, from 26 s to 34 s after the connect, reaches the host
// whole as one step, and the panel stays connected without a word.
TEST_F(StoreLink, TheLimitOfAConnectAStatusAnsweredLeavesThePanelConnected) {
    rig.host.delivery = [](const Json& r) {
        return r["cmd"].str("") == "connect" ? Delivery::never() : Delivery::now();
    };
    Store& store = started("one");  // the first status: the follow rule asks for k1
    ASSERT_EQ(rig.host.requestsOf("connect").size(), 1u);
    ASSERT_EQ(rig.host.connectedKey, "k1");
    const double connectAt = rig.platform.clock;
    rig.platform.advance(1.0);
    ASSERT_TRUE(store.isConnected);
    ASSERT_TRUE(store.editable());
    ASSERT_EQ(rig.host.valueOf("k1", "clarity").number, 50);
    rig.platform.advance(connectAt + 26 - rig.platform.clock);
    const int toasts = store.toastSeq;
    store.beginGesture("Clarity");
    for (int tenth = 1; tenth <= 80; ++tenth) {  // 50 to 70 over eight seconds
        store.setLive({{"clarity", Json(50 + tenth / 4.0)}});
        rig.platform.advance(0.1);
    }
    store.endGesture();
    rig.platform.advance(1.0);
    expectTheDragLandedOnK1(rig, 70);
    EXPECT_EQ(rig.host.valueOf("k1", "clarity").number, 70);
    EXPECT_EQ(store.linkState, LinkState::connected);
    EXPECT_TRUE(store.hasClip);
    EXPECT_EQ(store.toastSeq, toasts);  // nothing said
    // The connect's own bookkeeping has ended: the follow rule connects to the next clip's instance.
    rig.host.playhead = "other";
    rig.platform.advance(1.0);
    const auto connects = rig.host.requestsOf("connect");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[1]["key"].str(""), "k9");
}

// One instance on the timeline, following off, the panel on k1 with the playhead on a clip without
// Kelva. Reconnect sends "connect" for k1, which the host takes and never answers while its
// statuses name k1, and the user at once drags Clarity 50 -> 55 behind it, still holding it or
// already released. The drag has not gone out, so it does not hold the statuses back: the first
// one that shows the connect done ends the wait, and the drag goes out on k1 as one step; the
// connect's limit later says nothing.
void dragBehindAConnectToItsOwnInstance(bool released) {
    StoreRig rig;
    rig.host.addClip("one", "One");
    rig.host.addClip("none", "None");
    rig.host.addInstance("one", "k1");
    rig.platform.storedSettings = parsed(R"({"follow":false})");
    rig.host.playhead = "one";
    Store& store = rig.make();
    store.start();
    rig.platform.settle();
    rig.host.playhead = "none";
    rig.platform.advance(1.0);
    ASSERT_TRUE(store.isConnected);
    rig.host.delivery = [](const Json& r) {
        return r["cmd"].str("") == "connect" ? Delivery::never() : Delivery::now();
    };
    const std::size_t connects = rig.host.requestsOf("connect").size();
    store.reconnect();
    rig.platform.settle();
    ASSERT_EQ(rig.host.requestsOf("connect").size(), connects + 1);
    ASSERT_TRUE(store.editable());
    const int toasts = store.toastSeq;
    store.beginGesture("Clarity");
    store.setLive({{"clarity", Json(52.0)}});
    store.setLive({{"clarity", Json(55.0)}});
    if (released) store.endGesture();
    rig.platform.advance(1.5);
    EXPECT_EQ(rig.host.valueOf("k1", "clarity").number, 55);
    if (!released) {
        EXPECT_EQ(rig.host.openGroups, 1);  // still the user's
        EXPECT_NE(store.heldDrag(), 0);
        store.endGesture();
    }
    rig.platform.advance(Store::kReplyTimeout);
    expectTheDragLandedOnK1(rig, 55);
    EXPECT_EQ(rig.host.valueOf("k1", "clarity").number, 55);
    EXPECT_FALSE(store.gestureActive);
    EXPECT_EQ(store.toastSeq, toasts);  // nothing said
}

TEST(StoreLinkWait, ADragMadeWhileAConnectWaitsGoesOutOnceAStatusShowsTheConnectDone) {
    for (bool released : {false, true}) {
        SCOPED_TRACE(released ? "released before it went out" : "held");
        dragBehindAConnectToItsOwnInstance(released);
    }
}

// A drag the user still holds that the store ends itself is dropped with one notice that says
// why, and nothing more of it goes out, whatever the user goes on dragging.
TEST(StoreLinkCut, ADragTheStoreEndsIsSaidOnceAndSendsNothingMore) {
    enum Cut { replyLimit, lateSwitch, bridgeStops, bridgeStopsMidSend };
    for (Cut cut : {replyLimit, lateSwitch, bridgeStops, bridgeStopsMidSend}) {
        SCOPED_TRACE(cut == replyLimit   ? "a connect's reply limit, no status answered"
                     : cut == lateSwitch ? "a connect's late reply switches the instance"
                     : cut == bridgeStops ? "the bridge stops"
                                          : "the bridge stops while a live value is on its way");
        StoreRig rig;
        Store& store = startedPinned(rig, "one");
        ASSERT_TRUE(store.isConnected);
        InstanceInfo k1, k9;
        k1.key = "k1";
        k1.id = "one";
        k1.comp = rig.host.instance("k1")->comp;
        k1.tool = rig.host.instance("k1")->tool;
        k9.key = "k9";
        if (cut == replyLimit) {
            // The user asks for k1 again: its controls stay live, and a drag waits for the reply.
            rig.host.delivery = [](const Json& r) {
                const std::string cmd = r["cmd"].str("");
                return cmd == "connect" ? Delivery::never() : cmd == "status" ? Delivery::hold() : Delivery::now();
            };
            store.connect(k1);
            ASSERT_TRUE(store.editable());
        } else if (cut == lateSwitch) {
            // A connect to k9 outlasts its limit; the user goes back to k1, and the late reply then
            // takes the panel to k9.
            rig.host.delivery = [](const Json& r) {
                const std::string cmd = r["cmd"].str("");
                return cmd == "connect" && r["key"].str("") == "k9" ? Delivery::after(Store::kReplyTimeout + 5)
                       : cmd == "status"                            ? Delivery::hold()
                                                                    : Delivery::now();
            };
            store.connect(k9);
            rig.platform.advance(Store::kReplyTimeout + 0.5);
            ASSERT_FALSE(store.isConnected);
            store.connect(k1);
            rig.platform.settle();
            ASSERT_TRUE(store.isConnected);
            ASSERT_EQ(store.connectedInstance.id, "one");
        } else if (cut == bridgeStopsMidSend) {
            rig.host.delivery = [](const Json& r) {
                return r["cmd"].str("") == "set" ? Delivery::hold() : Delivery::now();
            };
        }
        const std::size_t from = rig.platform.requests.size();
        store.beginGesture("Clarity");
        store.setLive({{"clarity", Json(55.0)}});
        rig.platform.advance(0.5);
        const int toasts = store.toastSeq;
        if (cut == replyLimit) rig.platform.advance(Store::kReplyTimeout);
        if (cut == lateSwitch) rig.platform.advance(5.0);
        if (cut == bridgeStops || cut == bridgeStopsMidSend) {
            rig.platform.endBridge();
            rig.platform.settle();
        }
        // A live value on its way fails with the bridge, and its error is the word for the drag.
        EXPECT_EQ(store.toastSeq, toasts + 1);
        EXPECT_EQ(store.toastText, cut == replyLimit   ? Store::kDroppedNoAnswer
                                   : cut == lateSwitch ? Store::kDroppedSwitched
                                   : cut == bridgeStops ? Store::kDroppedDisconnected
                                                        : Store::kStopped);
        EXPECT_EQ(store.heldDrag(), 0);
        const std::size_t cutAt = rig.platform.requests.size();
        const int saidAt = store.toastSeq;
        for (int i = 1; i <= 10; ++i) {
            store.setLive({{"clarity", Json(55.0 + i)}});
            rig.platform.advance(0.1);
        }
        store.endGesture();
        rig.platform.advance(0.5);
        EXPECT_TRUE(rig.requestsSince(cutAt, "set").empty());
        EXPECT_TRUE(rig.requestsSince(cutAt, "undoBegin").empty());
        EXPECT_TRUE(rig.requestsSince(cutAt, "undoEnd").empty());
        EXPECT_EQ(store.toastSeq, saidAt);
        EXPECT_FALSE(store.gestureActive);
        // The group the drag opened is closed, once (a stopped bridge took it with it).
        if (cut != bridgeStops && cut != bridgeStopsMidSend) {
            EXPECT_EQ(rig.requestsSince(from, "undoBegin").size(), rig.requestsSince(from, "undoEnd").size());
            EXPECT_EQ(rig.host.openGroups, 0);
        }
    }
}

// A status asked before a disconnect or a connect and answered after it tells of the host before
// the change: it does not take the panel back to the instance it has left.
TEST(StoreLinkOrder, AStatusAskedBeforeALinkChangeDoesNotTakeThePanelBack) {
    for (const char* change : {"disconnect", "connect"}) {
        SCOPED_TRACE(change);
        StoreRig rig;
        Store& store = startedPinned(rig, "one");
        ASSERT_EQ(store.connectedInstance.id, "one");
        rig.host.delivery = [](const Json& r) {
            return r["cmd"].str("") == "status" ? Delivery::hold() : Delivery::now();
        };
        rig.platform.advance(1.0);  // a status that will say k1 is connected
        ASSERT_EQ(rig.host.heldIds().size(), 1u);
        if (std::string(change) == "disconnect") {
            store.disconnect("");
        } else {
            InstanceInfo k9;
            k9.key = "k9";
            store.connect(k9);
        }
        rig.platform.settle();
        rig.host.releaseAllHeld();
        rig.platform.settle();
        if (std::string(change) == "disconnect") {
            EXPECT_FALSE(store.isConnected);
        } else {
            EXPECT_TRUE(store.isConnected);
            EXPECT_EQ(store.connectedInstance.id, "other");
        }
        // The next status is read.
        rig.host.delivery = nullptr;
        rig.platform.advance(1.0);
        EXPECT_EQ(store.linkState, std::string(change) == "disconnect" ? LinkState::found : LinkState::connected);
    }
}

TEST_F(StoreLink, ReconnectSendsOneConnectWhenTheFollowRuleAlreadyAskedForIt) {
    Store& store = started("none");
    rig.host.playhead = "one";
    rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "connect" ? Delivery::after(0.2) : Delivery::now(); };
    const std::size_t from = rig.platform.requests.size();
    store.reconnect();
    rig.platform.advance(0.5);
    EXPECT_TRUE(store.isConnected);
    EXPECT_EQ(rig.requestsSince(from, "connect").size(), 1u);
}

}  // namespace
}  // namespace kelvatest
