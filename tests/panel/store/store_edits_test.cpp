// Edits of the connected effect: single and grouped edits, drags coalesced to 30 live requests
// a second with one in flight, undo groups in the host's history, undo and redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "plugin_definitions.h"
#include "store_rig.h"

namespace kelvatest {
namespace {

using kelva::Store;

constexpr double kPace = 1.0 / 30.0;

class StoreEdits : public ::testing::Test {
protected:
    void SetUp() override {
        rig.startConnected();
        ASSERT_TRUE(store().isConnected);
        rig.platform.advance(1.0);  // past the start-up: the last live send lies long ago
        from = rig.platform.requests.size();
    }
    Store& store() { return *rig.store; }
    std::vector<std::string> sent() const { return rig.commandsSince(from); }
    // The sent requests without the status polls and value reads.
    std::vector<std::string> edits() const {
        std::vector<std::string> names;
        for (const std::string& cmd : sent())
            if (cmd != "status" && cmd != "values") names.push_back(cmd);
        return names;
    }
    std::vector<Json> sets() const { return rig.requestsSince(from, "set"); }
    void holdAll() { rig.host.delivery = [](const Json&) { return Delivery::hold(); }; }
    void holdOnly(const char* cmd) {
        const std::string held = cmd;
        rig.host.delivery = [held](const Json& r) { return r["cmd"].str("") == held ? Delivery::hold() : Delivery::now(); };
    }
    StoreRig rig;
    std::size_t from = 0;
};

TEST_F(StoreEdits, ASingleEditIsOneUndoGroupNamedByItsDefinition) {
    holdAll();
    store().set("mix", Json(0.4), "");
    EXPECT_EQ(store().value("mix"), 0.4);  // mirrored before any reply
    ASSERT_EQ(edits(), (std::vector<std::string>{"undoBegin", "set", "undoEnd"}));
    EXPECT_EQ(rig.requestsSince(from, "undoBegin")[0]["name"].str(""), "Global Mix");
    const Json set = sets()[0];
    EXPECT_EQ(set["values"].members.size(), 1u);
    EXPECT_EQ(set["values"]["mix"].number, 0.4);
    EXPECT_EQ(set["deep"].kind, Json::Bool);
    EXPECT_TRUE(set["deep"].boolean);
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_EQ(rig.host.undoSteps.back().name, "Global Mix");
    EXPECT_EQ(rig.host.openGroups, 0);
    // The undo group's reply re-reads the watched values.
    ASSERT_FALSE(rig.requestsSince(from, "values").empty());
    EXPECT_EQ(rig.requestsSince(from, "values").back()["ids"].items.size(), 13u);

    store().defById.erase("mix");
    store().set("mix", Json(0.5), "");
    EXPECT_EQ(rig.requestsSince(from, "undoBegin").back()["name"].str(""), "mix");
    store().set("mix", Json(0.6), "Fade");
    EXPECT_EQ(rig.requestsSince(from, "undoBegin").back()["name"].str(""), "Fade");
}

TEST_F(StoreEdits, PairsAreMirroredOnlyWhenTheyHoldTwoElements) {
    store().set("position", Json(Json::Array), "");
    Json pair(Json::Array);
    pair.items = {Json(0.2), Json(0.8)};
    store().set("position", pair, "");
    EXPECT_EQ(store().xyValues.at("position"), std::make_pair(0.2, 0.8));
    Json three(Json::Array);
    three.items = {Json(0.1), Json(0.1), Json(0.1)};
    store().set("position", three, "");
    EXPECT_EQ(store().xyValues.at("position"), std::make_pair(0.2, 0.8));
    EXPECT_EQ(written(sets().back()["values"]["position"]), "[0.10000000000000001,0.10000000000000001,0.10000000000000001]");
    store().set("mix", Json("loud"), "");
    EXPECT_EQ(sets().back()["values"]["mix"].str(""), "loud");
}

TEST_F(StoreEdits, NothingIsSentWhileNotConnectedExceptUndo) {
    store().disconnect("");
    rig.platform.settle();
    from = rig.platform.requests.size();
    store().set("mix", Json(1.0), "");
    store().setMany({{"mix", Json(1.0)}}, "Two");
    store().setLive({{"mix", Json(1.0)}});
    store().beginGesture("Drag");
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(store().gestureActive);
    store().undo(true);
    ASSERT_EQ(edits(), (std::vector<std::string>{"undo"}));
    EXPECT_TRUE(rig.requestsSince(from, "undo")[0]["redo"].boolean);
}

TEST_F(StoreEdits, AGroupedEditMirrorsNothingAndKeepsTheCallersName) {
    store().setMany({{"tiltX", Json(5.0)}, {"rotation", Json(10.0)}}, "");
    ASSERT_EQ(edits(), (std::vector<std::string>{"undoBegin", "set", "undoEnd"}));
    EXPECT_EQ(rig.requestsSince(from, "undoBegin")[0]["name"].str("?"), "");
    EXPECT_EQ(written(sets()[0]["values"]), "{\"rotation\":10,\"tiltX\":5}");
    EXPECT_EQ(store().value("tiltX"), 0);
    rig.platform.settle();  // the group's reply re-reads them
    EXPECT_EQ(store().value("tiltX"), 5);
    EXPECT_EQ(rig.host.undoSteps.back().edits.size(), 2u);
}

TEST_F(StoreEdits, FailedEditsToastTheirErrorTheSingleOneOnlyForItsConnection) {
    rig.host.failing["set"] = "The parameter is locked.";
    store().set("mix", Json(0.3), "");
    rig.platform.settle();
    EXPECT_EQ(store().toastText, "The parameter is locked.");
    store().say("", 0);

    holdOnly("set");
    store().set("mix", Json(0.3), "");
    store().setMany({{"mix", Json(0.2)}}, "Many");
    kelva::ConnectedInstance other = store().connectedInstance;
    other.tool = "Kelva8";
    store().setConnected(&other);  // a new generation
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_EQ(store().toastText, "The parameter is locked.");  // from setMany only
    EXPECT_EQ(store().toastSeq, 3);
}

TEST_F(StoreEdits, LiveEditsKeepTheLatestValueAndAreSentAtMost30ASecond) {
    rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "set" ? Delivery::after(0.005) : Delivery::now(); };
    for (int i = 0; i < 5; ++i) {
        store().setLive({{"rotation", Json(10.0 + i)}});
        rig.platform.advance(0.002);
    }
    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0]["values"]["rotation"].number, 10);
    EXPECT_EQ(sets()[0]["deep"].kind, Json::Null);
    EXPECT_EQ(store().value("rotation"), 14);  // the latest value shows at once, before it is sent
    EXPECT_TRUE(store().liveBusy);
    rig.platform.advance(kPace - 0.011);  // replied after 5 ms; paced until 1/30 s after the send
    EXPECT_EQ(sets().size(), 1u);
    rig.platform.advance(0.002);
    ASSERT_EQ(sets().size(), 2u);
    EXPECT_EQ(sets()[1]["values"]["rotation"].number, 14);
    EXPECT_EQ(store().value("rotation"), 14);
    rig.platform.settle();
    EXPECT_NEAR(store().lastWriteMs, 5, 1.5);
}

TEST_F(StoreEdits, EndingADragSendsTheRestWithoutPacingThenClosesTheGroup) {
    store().beginGesture("Glass");
    EXPECT_TRUE(store().gestureActive);
    holdOnly("set");
    store().setLive({{"tiltX", Json(3.0)}});
    store().setLive({{"tiltX", Json(4.0)}, {"tiltY", Json(-2.0)}});
    store().endGesture();
    ASSERT_EQ(edits(), (std::vector<std::string>{"undoBegin", "set"}));
    rig.host.delivery = nullptr;
    rig.host.releaseAllHeld();
    rig.platform.settle();  // no pacing: at once
    ASSERT_EQ(edits(), (std::vector<std::string>{"undoBegin", "set", "set", "undoEnd"}));
    EXPECT_EQ(written(sets()[1]["values"]), "{\"tiltX\":4,\"tiltY\":-2}");
    EXPECT_FALSE(store().gestureActive);
    EXPECT_FALSE(store().liveBusy);
    EXPECT_EQ(rig.host.openGroups, 0);
    ASSERT_EQ(rig.host.undoSteps.back().name, "Glass");
    EXPECT_EQ(rig.host.undoSteps.back().edits.size(), 3u);
    EXPECT_EQ(rig.requestsSince(from, "values").back()["ids"].items.size(), 13u);
}

// A key pressed while a drag's last value still waits for the reply before it: the knob shows the
// key's value from then on, also when the drag's value goes out after it.
TEST_F(StoreEdits, ADragsLastValueGoingOutLaterDoesNotTakeBackANewerEdit) {
    store().beginGesture("Clarity");
    holdOnly("set");
    store().setLive({{"clarity", Json(60.0)}});
    store().setLive({{"clarity", Json(65.0)}});  // waits for the reply of the first
    store().endGesture();
    store().set("clarity", Json(66.0), "");  // Up, queued behind the drag's group
    EXPECT_EQ(store().value("clarity"), 66);
    rig.host.releaseAllHeld();
    rig.platform.settle();
    ASSERT_EQ(sets().size(), 2u);  // the drag's last value has gone out; its reply is held
    EXPECT_EQ(written(sets()[1]["values"]), "{\"clarity\":65}");
    EXPECT_EQ(store().value("clarity"), 66);
    rig.host.delivery = nullptr;
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_EQ(rig.host.valueOf("k1", "clarity").number, 66);
    EXPECT_EQ(store().value("clarity"), 66);
}

TEST_F(StoreEdits, EndWithoutBeginOnlyClearsTheFlag) {
    store().gestureActive = true;
    store().endGesture();
    EXPECT_FALSE(store().gestureActive);
    EXPECT_TRUE(sent().empty());
}

TEST_F(StoreEdits, ALateUndoEndReplyOfOneDragLeavesTheNextDragOpen) {
    store().beginGesture("First");
    store().setLive({{"rotation", Json(1.0)}});
    rig.platform.settle();
    holdOnly("undoEnd");
    store().endGesture();
    ASSERT_EQ(rig.host.heldIds().size(), 1u);
    store().beginGesture("Second");
    rig.host.delivery = nullptr;
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_TRUE(store().gestureActive);  // the second drag is still open
    const std::size_t polled = rig.requestsSince(from, "status").size();
    rig.platform.advance(2.0);
    EXPECT_EQ(rig.requestsSince(from, "status").size(), polled);  // no polls during the drag
    store().endGesture();
    rig.platform.settle();
    EXPECT_FALSE(store().gestureActive);
    EXPECT_EQ(rig.host.openGroups, 0);
}

TEST_F(StoreEdits, ADragThatBeginsWhileTheGroupBeforeIsClosingOpensItsOwnBehindIt) {
    // "+Name" for each "undoBegin", "-" for each "undoEnd", the values of each "set".
    auto log = [this] {
        std::vector<std::string> seen;
        for (const Json& r : rig.host.requests) {
            const std::string cmd = r["cmd"].str("");
            if (cmd == "undoBegin") seen.push_back("+" + r["name"].str(""));
            if (cmd == "undoEnd") seen.push_back("-");
            if (cmd == "set") seen.push_back(written(r["values"]));
        }
        return seen;
    };
    struct Case {
        const char* name;
        std::function<void(Store&)> after;  // what follows the first drag's end
        std::vector<std::string> expected;
    } cases[] = {
        {"second drag",
         [](Store& s) {
             s.beginGesture("Second");
             s.setLive({{"rotation", Json(2.0)}});
             s.setLive({{"rotation", Json(3.0)}});
             s.endGesture();
         },
         {"+First", "{\"rotation\":1}", "-", "+Second", "{\"rotation\":3}", "-"}},
        {"second drag still held",
         [](Store& s) {
             s.beginGesture("Second");
             s.setLive({{"tiltX", Json(2.0)}});
         },
         {"+First", "{\"rotation\":1}", "-", "+Second", "{\"tiltX\":2}"}},
        {"second and third drags",
         [](Store& s) {
             s.beginGesture("Second");
             s.setLive({{"rotation", Json(2.0)}});
             s.endGesture();
             s.beginGesture("Third");
             s.setLive({{"rotation", Json(4.0)}});
             s.endGesture();
         },
         {"+First", "{\"rotation\":1}", "-", "+Second", "{\"rotation\":2}", "-", "+Third", "{\"rotation\":4}", "-"}},
        {"a begin without an end ends the drag before",
         [](Store& s) {
             s.beginGesture("Second");
             s.beginGesture("Third");
             s.setLive({{"rotation", Json(5.0)}});
             s.endGesture();
         },
         {"+First", "{\"rotation\":1}", "-", "+Second", "-", "+Third", "{\"rotation\":5}", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.platform.advance(1.0);
        rig.host.clearRecords();
        store().beginGesture("First");
        holdOnly("set");
        store().setLive({{"rotation", Json(1.0)}});
        store().endGesture();  // waits for the live reply: the group is still open
        c.after(store());
        EXPECT_EQ(rig.host.requestsOf("undoBegin").size(), 1u);  // nothing more before the reply
        rig.host.delivery = nullptr;
        rig.host.releaseAllHeld();
        rig.platform.advance(0.5);
        EXPECT_EQ(log(), c.expected);
        EXPECT_EQ(rig.host.openGroups, c.expected.back() == "-" ? 0 : 1);
        store().endGesture();
        rig.platform.settle();
        EXPECT_EQ(rig.host.openGroups, 0);
        EXPECT_FALSE(store().gestureActive);
        EXPECT_TRUE(store().waiting.empty());
    }
}

TEST_F(StoreEdits, ADisconnectGoesOutAfterTheDragsBeforeItHaveClosedTheirGroups) {
    store().beginGesture("First");
    holdOnly("set");
    store().setLive({{"rotation", Json(1.0)}});
    store().endGesture();
    store().beginGesture("Second");
    store().setLive({{"rotation", Json(2.0)}});
    store().disconnect("");  // ends the held drag: its value still goes out, on its instance
    EXPECT_EQ(store().heldDrag(), 0);
    EXPECT_TRUE(store().isConnected);  // until the disconnect's turn
    rig.host.delivery = nullptr;
    rig.host.releaseAllHeld();
    rig.platform.settle();
    EXPECT_EQ(rig.host.groupNames, (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(rig.host.openGroups, 0);
    EXPECT_EQ(rig.host.valueOf("k1", "rotation").number, 2);
    EXPECT_EQ(edits(), (std::vector<std::string>{"undoBegin", "set", "undoEnd", "undoBegin", "set", "undoEnd",
                                                 "disconnect"}));
    EXPECT_FALSE(store().isConnected);
    EXPECT_FALSE(store().gestureActive);
    store().endGesture();  // the pointer's release finds nothing left to end
    EXPECT_EQ(rig.requestsSince(from, "undoEnd").size(), 2u);
}

TEST_F(StoreEdits, AFailedLiveEditDropsTheQueueAndDisconnectsWhenTheHostSaysSo) {
    store().beginGesture("Drag");
    holdOnly("set");
    store().setLive({{"mix", Json(10.0)}});
    store().setLive({{"mix", Json(20.0)}});
    const int rid = static_cast<int>(sets().back()["rid"].number);
    rig.platform.postLine("{\"rid\":" + std::to_string(rid) + ",\"ok\":false,\"error\":\"Gone.\",\"connected\":false}");
    rig.platform.settle();
    EXPECT_FALSE(store().isConnected);
    EXPECT_TRUE(store().liveEdits.empty());
    EXPECT_EQ(store().toastText, "Gone.");
    EXPECT_EQ(sets().size(), 1u);
    // The disconnect closed the host's group; the end of the drag sends no second "undoEnd".
    EXPECT_EQ(rig.host.openGroups, 0);
    store().endGesture();
    rig.platform.settle();
    EXPECT_EQ(rig.requestsSince(from, "undoEnd").size(), 1u);
    EXPECT_FALSE(store().gestureActive);
}

TEST_F(StoreEdits, ABridgeThatStopsDuringADragEndsIt) {
    store().beginGesture("Drag");
    holdOnly("set");
    store().setLive({{"mix", Json(10.0)}});
    store().setLive({{"mix", Json(20.0)}});
    rig.platform.endBridge();
    rig.platform.settle();
    EXPECT_FALSE(store().liveBusy);
    store().endGesture();  // its "undoEnd" gets the not-running reply inside the call
    EXPECT_FALSE(store().gestureActive);
    EXPECT_FALSE(store().liveBusy);

    // Also when the drag had already ended and a paced send was waiting.
    rig.host.delivery = nullptr;
    store().reconnect();
    rig.platform.settle();
    ASSERT_TRUE(store().isConnected);
    store().beginGesture("Drag");
    store().setLive({{"mix", Json(1.0)}});
    rig.platform.settle();
    store().setLive({{"mix", Json(2.0)}});  // paced: a timer waits
    EXPECT_TRUE(store().liveBusy);
    store().endGesture();
    rig.platform.endBridge();
    rig.platform.advance(0.1);
    EXPECT_FALSE(store().gestureActive);
    EXPECT_FALSE(store().liveBusy);
}

TEST_F(StoreEdits, UndoAndRedoReadEveryValueAgain) {
    store().set("mix", Json(40.0), "");
    rig.platform.settle();
    from = rig.platform.requests.size();
    store().undo(false);
    EXPECT_FALSE(rig.requestsSince(from, "undo")[0]["redo"].boolean);
    rig.platform.settle();
    EXPECT_EQ(store().value("mix"), 100);
    EXPECT_EQ(rig.requestsSince(from, "values").back()["ids"].items.size(), store().defs.size());
    store().undo(true);
    rig.platform.settle();
    EXPECT_EQ(store().value("mix"), 40);
    store().undo(true);
    rig.platform.settle();
    EXPECT_EQ(store().toastText, "Nothing to redo.");
}

TEST_F(StoreEdits, WatchedIdsAreTheBasicIdsThenTheOpenSection) {
    store().sectionIds = {"mix", "ghost"};
    const std::vector<std::string> watched = store().watchedIds();
    ASSERT_EQ(watched.size(), 15u);
    EXPECT_EQ(watched[8], "mix");
    EXPECT_EQ(watched[13], "mix");
    EXPECT_EQ(watched[14], "ghost");
    // Every basic id is a key of the effect.
    for (const std::string& id : Store::basicIds()) EXPECT_EQ(pluginDefinition(id).kind, Json::Object) << id;
}

TEST_F(StoreEdits, WritesPerSecondCountsTheRepliesOfTheLastSecond) {
    rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "set" ? Delivery::after(0.001) : Delivery::now(); };
    for (int i = 0; i < 10; ++i) {
        store().setLive({{"rotation", Json(static_cast<double>(i))}});
        rig.platform.advance(0.05);
    }
    EXPECT_EQ(store().writesPerSecond, 10);
    rig.platform.advance(0.7);  // 1.2 s after the first reply
    store().setLive({{"rotation", Json(99.0)}});
    rig.platform.advance(0.01);
    EXPECT_EQ(store().writesPerSecond, 6);  // the replies at 0.25 s and later, and this one
}

TEST_F(StoreEdits, APacedSendWaitsWithOneTimerCallback) {
    store().setLive({{"rotation", Json(1.0)}});
    rig.platform.advance(0.001);
    const int callbacks = rig.platform.timerCallbacks;
    store().setLive({{"rotation", Json(2.0)}});  // paced: the rest of the 1/30 s
    rig.platform.advance(kPace);
    EXPECT_EQ(rig.platform.timerCallbacks - callbacks, 1);
    ASSERT_EQ(sets().size(), 2u);
    EXPECT_EQ(sets()[1]["values"]["rotation"].number, 2);
}

// The "undoEnd" of a drag that closes after the next drag was pressed ends only its own drag:
// the held one keeps its values and no status poll runs while it is held.
TEST_F(StoreEdits, AnUndoEndReplyEndsOnlyTheDragItClosed) {
    for (const char* held : {"set", "undoEnd"}) {
        SCOPED_TRACE(held);
        store().beginGesture("First");
        holdOnly(held);
        store().setLive({{"rotation", Json(1.0)}});
        store().endGesture();
        store().beginGesture("Second");
        store().setLive({{"rotation", Json(2.0)}});
        rig.host.instance("k1")->values["rotation"] = Json(99.0);  // a re-read would show this
        rig.host.delivery = nullptr;
        rig.host.releaseAllHeld();
        rig.platform.settle();
        EXPECT_TRUE(store().gestureActive);
        EXPECT_NE(store().heldDrag(), 0);
        const std::size_t polls = rig.requestsSince(from, "status").size();
        rig.platform.advance(2.5);
        EXPECT_EQ(rig.requestsSince(from, "status").size(), polls);
        EXPECT_EQ(store().value("rotation"), 2);
        store().endGesture();
        rig.platform.settle();
        EXPECT_FALSE(store().gestureActive);
        EXPECT_EQ(rig.host.openGroups, 0);
        EXPECT_EQ(rig.host.valueOf("k1", "rotation").number, 2);
    }
}

// Closing waits while something the user did is on its way: a drag's last value and its "undoEnd",
// an undo. A status poll or a values read that a stalled bridge never answers does not hold it.
TEST_F(StoreEdits, OnlyTheUsersRequestsKeepTheStoreFromSettling) {
    holdAll();
    rig.platform.advance(1.0);  // a status poll
    store().refreshValues(nullptr);
    ASSERT_EQ(rig.host.heldIds().size(), 2u);
    EXPECT_TRUE(store().settled());
    auto release = [this](const char* cmd) {
        const auto requests = rig.host.requestsOf(cmd);
        ASSERT_FALSE(requests.empty());
        rig.host.releaseHeld(static_cast<int>(requests.back()["rid"].number));
        rig.platform.settle();
    };
    store().beginGesture("Drag");
    store().setLive({{"rotation", Json(12.0)}});
    store().endGesture();
    EXPECT_FALSE(store().settled());  // the last value
    release("undoBegin");
    release("set");
    EXPECT_FALSE(store().settled());  // its "undoEnd"
    release("undoEnd");
    EXPECT_TRUE(store().settled());
    store().undo(false);
    EXPECT_FALSE(store().settled());
    release("undo");
    EXPECT_TRUE(store().settled());
    // The poll and the read are still unanswered.
    const int poll = static_cast<int>(rig.requestsSince(from, "status").at(0)["rid"].number);
    const auto held = rig.host.heldIds();
    EXPECT_NE(std::find(held.begin(), held.end(), poll), held.end());
}

// A link change on its way: the follow rule's connect, the user's connect or an apply, sent while
// connected to k1 on "clip-1"; "clip-2" holds k9. Its reply is held.
enum class LinkChange { followRule, userConnect, connectToItself, apply };

const char* nameOf(LinkChange change) {
    static const char* names[] = {"follow rule's connect", "user's connect", "connect to k1 itself", "apply"};
    return names[static_cast<int>(change)];
}

void sendLinkChange(StoreRig& rig, LinkChange change) {
    Store& store = *rig.store;
    rig.host.delivery = [](const Json& r) {
        const std::string cmd = r["cmd"].str("");
        return cmd == "connect" || cmd == "apply" ? Delivery::hold() : Delivery::now();
    };
    kelva::InstanceInfo target;
    target.key = change == LinkChange::connectToItself ? "k1" : "k9";
    target.id = change == LinkChange::connectToItself ? "clip-1" : "clip-2";
    target.comp = "Composition 1";
    target.tool = rig.host.instance(target.key)->tool;
    switch (change) {
        case LinkChange::followRule:
            rig.host.playhead = "clip-2";
            rig.platform.advance(1.0);  // the status: the follow rule asks for k9
            break;
        case LinkChange::userConnect:
        case LinkChange::connectToItself:
            store.connect(target);
            break;
        case LinkChange::apply:
            store.apply("");
            break;
    }
    ASSERT_EQ(rig.host.heldIds().size(), 1u) << nameOf(change);
}

// What the editor does meanwhile on the k1 the panel still shows: types Clarity 77, drags Chroma up
// to 60 and presses Ctrl+Z, within half a second.
void editMeanwhile(StoreRig& rig) {
    Store& store = *rig.store;
    store.set("clarity", Json(77.0), "");
    rig.platform.advance(0.05);
    store.beginGesture("Chroma");
    for (int i = 4; i <= 6; ++i) {
        store.setLive({{"chroma", Json(10.0 * i)}});
        rig.platform.advance(0.05);
    }
    store.endGesture();
    store.undo(false);
    rig.platform.advance(0.1);
}

// The requests of the user's actions: edits, groups and undo.
std::vector<std::string> actionCommands(const StoreRig& rig, std::size_t from) {
    std::vector<std::string> sent;
    for (const std::string& cmd : rig.commandsSince(from))
        if (cmd == "undoBegin" || cmd == "set" || cmd == "undoEnd" || cmd == "undo") sent.push_back(cmd);
    return sent;
}

struct LinkRig {
    explicit LinkRig(bool follow) {
        if (!follow) rig.platform.storedSettings = parsed(R"({"follow":false})");
        rig.startConnected();
        rig.host.addClip("clip-2", "Street");
        rig.host.addInstance("clip-2", "k9");
        rig.platform.advance(1.0);
    }
    StoreRig rig;
};

// Actions made while a connect or apply that leaves k1 is unanswered wait behind it, and its reply
// drops them: neither k1 nor the new instance gets a step, and the panel says so once.
TEST(StoreSwitch, ActionsMadeWhileASwitchIsOnItsWayNeverReachEitherInstance) {
    for (LinkChange change : {LinkChange::followRule, LinkChange::userConnect, LinkChange::apply}) {
        SCOPED_TRACE(nameOf(change));
        LinkRig link(change == LinkChange::followRule);
        StoreRig& rig = link.rig;
        Store& store = *rig.store;
        sendLinkChange(rig, change);
        EXPECT_TRUE(store.leavingInstance());
        EXPECT_FALSE(store.editable());
        const std::size_t from = rig.platform.requests.size();
        editMeanwhile(rig);
        EXPECT_TRUE(actionCommands(rig, from).empty());
        EXPECT_FALSE(store.settled());  // closing now would wait for them
        const std::string target = rig.host.connectedKey;
        ASSERT_NE(target, "k1");
        const int toasts = store.toastSeq;
        rig.host.delivery = nullptr;
        rig.host.releaseAllHeld();
        rig.platform.advance(0.5);
        EXPECT_TRUE(actionCommands(rig, from).empty());
        EXPECT_TRUE(rig.host.history("k1").empty());
        EXPECT_TRUE(rig.host.history(target).empty());
        EXPECT_EQ(rig.host.openGroups, 0);
        EXPECT_EQ(store.toastText, Store::kDroppedSwitched);
        EXPECT_EQ(store.toastSeq, toasts + 1);  // one notice for all three
        EXPECT_EQ(store.heldDrag(), 0);
        EXPECT_FALSE(store.gestureActive);
        EXPECT_TRUE(store.waiting.empty());
        EXPECT_TRUE(store.editable());
        EXPECT_TRUE(store.settled());
        // The panel shows the new instance's values, not the ones typed and dragged on k1.
        rig.platform.advance(1.0);
        EXPECT_EQ(store.value("clarity"), rig.host.valueOf(target, "clarity").number);
        EXPECT_EQ(store.value("chroma"), rig.host.valueOf(target, "chroma").number);
    }
}

// When the reply keeps k1 (the connect or apply failed, or it asked for k1 itself), the actions go
// out after it, in order, each a step of k1.
TEST(StoreSwitch, ActionsMadeWhileALinkChangeIsOnItsWayGoOutWhenItsReplyKeepsTheirInstance) {
    for (LinkChange change : {LinkChange::userConnect, LinkChange::connectToItself, LinkChange::apply}) {
        SCOPED_TRACE(nameOf(change));
        LinkRig link(false);
        StoreRig& rig = link.rig;
        Store& store = *rig.store;
        if (change != LinkChange::connectToItself) {
            rig.host.failing["connect"] = "The effect is locked.";
            rig.host.failing["apply"] = "The clip holds a complex composition.";
        }
        sendLinkChange(rig, change);
        // Only a change that may leave k1 dims its controls.
        EXPECT_EQ(store.leavingInstance(), change != LinkChange::connectToItself);
        const std::size_t from = rig.platform.requests.size();
        editMeanwhile(rig);
        EXPECT_TRUE(actionCommands(rig, from).empty());
        rig.host.delivery = nullptr;
        rig.host.releaseAllHeld();
        rig.platform.advance(0.5);
        EXPECT_EQ(actionCommands(rig, from),
                  (std::vector<std::string>{"undoBegin", "set", "undoEnd", "undoBegin", "set", "undoEnd", "undo"}));
        EXPECT_EQ(rig.host.connectedKey, "k1");
        const auto steps = rig.host.history("k1");
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].name, "Clarity");
        EXPECT_EQ(rig.host.valueOf("k1", "clarity").number, 77);
        ASSERT_EQ(rig.host.redoSteps.size(), 1u);  // Ctrl+Z undid the drag
        EXPECT_EQ(rig.host.redoSteps[0].name, "Chroma");
        EXPECT_EQ(written(rig.host.redoSteps[0].edits.back().after), "60");
        EXPECT_EQ(rig.host.valueOf("k1", "chroma").number, 30);
        EXPECT_NE(store.toastText, Store::kDroppedSwitched);
        EXPECT_FALSE(store.leavingInstance());
    }
}

// A seeded random mix of drags, live edits, disconnects and replies that come at once, late,
// out of order, fail or never come.
TEST(StoreDragProperty, LiveEditsStayPacedAndEveryUndoGroupCloses) {
    const std::vector<std::string> ids = {"rotation", "tiltX", "mix", "position"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // A third of the runs loses nothing, a third sees failed edits, a third also disconnects.
        const bool mayFail = seed % 3 != 0, mayDisconnect = seed % 3 == 2;
        auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
        StoreRig rig;
        Store& store = rig.startConnected();
        rig.platform.advance(1.0);
        rig.host.clearRecords();
        rig.host.delivery = [&](const Json&) {
            const double roll = std::uniform_real_distribution<double>(0, 1)(random);
            if (roll < 0.45) return Delivery::now();
            if (roll < 0.8) return Delivery::after(std::uniform_real_distribution<double>(0, 0.15)(random));
            if (roll < 0.98 || !mayFail) return Delivery::hold();
            return Delivery::never();  // the Store answers it after 30 s: a failed edit
        };
        // Never two live "set" in flight; paced until the drag ends.
        std::vector<int> liveRids;
        double lastLive = -1;
        auto hostAnswer = rig.platform.onRequest;
        rig.platform.onRequest = [&](const Json& request) {
            if (request["cmd"].str("") == "set" && request["deep"].kind == Json::Null) {
                for (int rid : liveRids) EXPECT_EQ(store.pending.count(rid), 0u) << "two live sets in flight";
                if (!store.endRequested && lastLive >= 0) {
                    EXPECT_GE(rig.platform.clock - lastLive, kPace - 1e-9) << "paced too fast";
                }
                lastLive = rig.platform.clock;
                liveRids.push_back(static_cast<int>(request["rid"].number));
            }
            hostAnswer(request);
        };
        bool dragging = false, lossy = mayFail, disconnected = false;
        int drags = 0;
        std::vector<std::string> begun;  // the drags that began while connected
        std::map<std::string, Json> last;
        for (int step = 0; step < 250; ++step) {
            const double roll = std::uniform_real_distribution<double>(0, 1)(random);
            if (!dragging && roll < 0.12) {
                const std::string name = "Drag " + std::to_string(++drags);
                if (store.isConnected) begun.push_back(name);
                store.beginGesture(name);
                dragging = store.gestureActive;
            } else if (dragging && roll < 0.55) {
                const std::string& id = ids[random() % ids.size()];
                Json v = Json(std::uniform_real_distribution<double>(-50, 50)(random));
                if (id == "position") {
                    v = Json(Json::Array);
                    v.items = {Json(0.25), Json(std::uniform_real_distribution<double>(0, 1)(random))};
                }
                if (store.isConnected) last[id] = v;
                store.setLive({{id, v}});
            } else if (dragging && roll < 0.62) {
                store.endGesture();
                dragging = false;
            } else if (roll < 0.64) {
                if (mayDisconnect) {
                    store.disconnect("");
                    disconnected = lossy = true;
                }
            } else if (roll < 0.67 && mayFail) {
                if (chance(0.5)) rig.host.failing["set"] = "The host refused the edit.";
                else rig.host.failing.erase("set");
            } else if (roll < 0.8) {
                const auto held = rig.host.heldIds();
                if (!held.empty()) rig.host.releaseHeld(held[random() % held.size()]);
            }
            if (rig.host.failing.count("set")) lossy = true;
            rig.platform.advance(std::uniform_real_distribution<double>(0, 0.03)(random));
            // No drag open in the store: no group open in the host.
            if (!store.gestureActive && !store.undoGroupOpen()) {
                EXPECT_EQ(rig.host.openGroups, 0) << "step " << step;
            }
        }
        if (dragging) store.endGesture();
        rig.host.failing.clear();
        rig.host.delivery = nullptr;
        rig.host.releaseAllHeld();
        rig.platform.advance(Store::kReplyTimeout + 2);
        rig.host.releaseAllHeld();
        rig.platform.advance(1);

        EXPECT_FALSE(store.gestureActive);
        EXPECT_FALSE(store.liveBusy);
        EXPECT_EQ(rig.host.openGroups, 0);
        EXPECT_EQ(rig.host.requestsOf("undoBegin").size(), rig.host.requestsOf("undoEnd").size());
        if (!lossy) {
            EXPECT_TRUE(store.isConnected);
            EXPECT_FALSE(last.empty());
            for (const auto& [id, v] : last) EXPECT_EQ(written(rig.host.valueOf("k1", id)), written(v)) << id;
        }
        if (!disconnected) {
            for (const UndoStep& s : rig.host.undoSteps) EXPECT_EQ(s.name.rfind("Drag ", 0), 0u) << s.name;
            // Every drag one group of its own, also one that began while the one before closed.
            EXPECT_EQ(rig.host.groupNames, begun);
        }
    }
}

}  // namespace
}  // namespace kelvatest
