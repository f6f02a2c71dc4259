// The bridge transport: request lines and ids, replies matched by "rid" only, the answers the
// Store gives itself when the bridge is not there, stops, or never answers.
#include <gtest/gtest.h>

#include "store_rig.h"

namespace kelvatest {
namespace {

using kelva::LinkState;
using kelva::Store;

// Requests sent through callUpTo() report to `answered`, so a test can check both which ids were
// answered and in what order the Store ran their callbacks. Requests a test sends itself, and the
// Store's own status requests, do not appear there.
class StoreProtocol : public ::testing::Test {
protected:
    // Started, every reply held back so that requests stay pending.
    Store& startHeld() {
        // The hold is in place before start(), because starting sends a status request that takes
        // id 1 and has to stay pending too.
        rig.host.delivery = [](const Json&) { return Delivery::hold(); };
        rig.make().start();
        rig.platform.settle();
        return *rig.store;
    }
    // Sends requests until `last` is the latest id; each reply is kept with its id.
    void callUpTo(int last) {
        // The loop ends only because call() takes an id each time, so the Store must be running: a
        // stopped Store answers inside call() and leaves nextRid as it was. After startHeld()
        // nextRid is 2, so callUpTo(4) sends 2, 3 and 4.
        while (rig.store->nextRid <= last) {
            // Read before the call, since this is the id the call is about to take, and captured
            // by value because the callback outlives this turn of the loop.
            const int rid = rig.store->nextRid;
            rig.store->call("openPage", Json(Json::Object), [this, rid](const Json& reply) { answered.push_back({rid, reply}); });
        }
    }
    // The ids are in the order of the answers, not sorted, so comparing with a vector also checks
    // the order.
    std::vector<int> answeredIds() const {
        std::vector<int> ids;
        for (const auto& entry : answered) ids.push_back(entry.first);
        return ids;
    }

    StoreRig rig;
    std::vector<std::pair<int, Json>> answered;
};

// Status takes 1 and callUpTo(4) takes 2 to 4. The status of the second start must then be 5,
// which leaves nextRid at 6. If ids began again at 1, a reply could be matched to the wrong
// request.
TEST_F(StoreProtocol, FirstLineOfARunIsTheStatusRequestAndIdsGoOnAcrossARestart) {
    Store& store = startHeld();
    ASSERT_FALSE(rig.platform.writes.empty());
    EXPECT_EQ(rig.platform.writes[0], "{\"cmd\":\"status\",\"rid\":1}\n");
    callUpTo(4);
    // endBridge() only queues the end. The Store learns of it while settle() runs, so `running`
    // can be checked only after that.
    rig.platform.endBridge();
    rig.platform.settle();
    ASSERT_FALSE(store.running);
    store.start();  // the restart a reconnect makes
    rig.platform.settle();
    ASSERT_EQ(rig.platform.requests.size(), 5u);
    for (std::size_t i = 0; i < rig.platform.requests.size(); ++i)
        EXPECT_EQ(rig.platform.requests[i]["rid"].number, static_cast<double>(i + 1)) << i;
    EXPECT_EQ(rig.platform.requests.back()["cmd"].str(""), "status");
    EXPECT_EQ(store.nextRid, 6);
}

TEST_F(StoreProtocol, ArgumentsThatAreNotAnObjectGiveOnlyCmdAndRid) {
    Store& store = startHeld();
    const Json kinds[] = {Json(), Json(7.0), Json(Json::Array), Json("text"), Json(true)};
    for (const Json& args : kinds) {
        // The id is read first because call() advances nextRid, and the expected line needs the id
        // this request took.
        const int rid = store.nextRid;
        store.call("scan", args, nullptr);
        EXPECT_EQ(rig.platform.writes.back(), "{\"cmd\":\"scan\",\"rid\":" + std::to_string(rid) + "}\n")
            << "arguments of kind " << args.kind;
    }
    // The Store's own members win over the caller's.
    Json args(Json::Object);
    // The caller's "other" and 99 must give way to "connect" and the next free id, while "key",
    // which does not clash, is passed on.
    args.set("cmd", Json("other")).set("rid", Json(99.0)).set("key", Json("k1"));
    const int rid = store.nextRid;
    store.call("connect", args, nullptr);
    // The expected text has the members in name order, so "key" stands between "cmd" and "rid"
    // although it was set last.
    EXPECT_EQ(rig.platform.writes.back(),
              "{\"cmd\":\"connect\",\"key\":\"k1\",\"rid\":" + std::to_string(rid) + "}\n");
}

TEST_F(StoreProtocol, ARequestWithoutCallbackTakesAnIdAndItsReplyAsksForARepaint) {
    Store& store = startHeld();
    const int rid = store.nextRid;
    store.call("openPage", Json(Json::Object), nullptr);
    EXPECT_EQ(store.nextRid, rid + 1);
    // Counted after the request went out, so the one repaint expected below belongs to the reply
    // alone.
    const int repaints = rig.platform.repaints;
    rig.host.releaseHeld(rid);
    rig.platform.settle();
    EXPECT_EQ(rig.platform.repaints, repaints + 1);
    EXPECT_EQ(store.pending.count(rid), 0u);
}

TEST_F(StoreProtocol, NotRunningAnswersInsideCallAndWritesNothing) {
    // The Store is made but not started, which is the state under test.
    Store& store = rig.make();
    bool answeredInside = false;
    Json reply;
    store.call("status", Json(Json::Object), [&](const Json& r) {
        answeredInside = true;
        reply = r;
    });
    // Nothing has run the platform's queue since the call, so a true flag proves that the callback
    // ran before call() returned.
    EXPECT_TRUE(answeredInside);
    // The kind is checked besides the value, so that the false below is a real Bool member of the
    // reply.
    EXPECT_EQ(reply["ok"].kind, Json::Bool);
    EXPECT_FALSE(reply["ok"].boolean);
    EXPECT_EQ(reply["error"].str(""), "The Resolve bridge is not running.");
    // A refused request uses up no id: the first request really sent will still be 1.
    EXPECT_EQ(store.nextRid, 1);
    EXPECT_TRUE(rig.platform.writes.empty());
    EXPECT_EQ(rig.platform.repaints, 0);
    store.call("status", Json(Json::Object), nullptr);  // no callback: nothing at all
    EXPECT_EQ(store.nextRid, 1);
    EXPECT_TRUE(store.pending.empty());
}

TEST_F(StoreProtocol, StartFailureShowsThePlatformsTextAndPollsNothing) {
    rig.platform.bridgeStartError = "The Kelva bridge script is missing: reinstall Kelva.";
    Store& store = rig.make();
    store.start();
    // Five seconds leave time for a status poll, if one had been armed, to show up in `writes`.
    // They also count towards the toast's 20 seconds.
    rig.platform.advance(5);
    EXPECT_FALSE(store.running);
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    EXPECT_EQ(store.linkMessage, rig.platform.bridgeStartError);
    EXPECT_EQ(store.toastText, rig.platform.bridgeStartError);
    // The path is known even though the start failed, because the fake hands it out before it
    // reports the error.
    EXPECT_EQ(store.pythonPath, "/usr/bin/python3");
    EXPECT_TRUE(rig.platform.writes.empty());
    // The clock is now 19.9 seconds past the failure and the toast still stands. The next step
    // reaches 20.1 and finds it gone.
    rig.platform.advance(14.9);  // the start failure's toast lasts 20 seconds
    EXPECT_EQ(store.toastText, rig.platform.bridgeStartError);
    rig.platform.advance(0.2);
    EXPECT_EQ(store.toastText, "");
}

TEST_F(StoreProtocol, RepliesAreMatchedByTheNearestIdAndEverythingElseIsDropped) {
    Store& store = startHeld();
    callUpTo(3);  // 1 is the status, 2 and 3 are ours
    struct Case {
        const char* line;
        const char* why;
    };
    // Most lines carry an id that is pending, or one that a careless conversion would turn into
    // one. 4294967298, for example, is 2 once cut to 32 bits, and would then answer request 2. A
    // line counts only if the whole of it is one Object with a numeric id in range.
    const Case dropped[] = {
        {"{\"rid\":\"3\",\"ok\":true}", "an id as a String"},
        {"{\"rid\":nan,\"ok\":true}", "NaN"},
        {"{\"rid\":1e999,\"ok\":true}", "beyond int"},
        {"{\"rid\":-1e999,\"ok\":true}", "beyond int, negative"},
        {"{\"rid\":4294967298,\"ok\":true}", "2 plus 2^32"},
        {"{\"rid\":3,\"ok\":true} trailing", "an Object followed by text"},
        {"{\"rid\":3,\"ok\":true}{\"rid\":2}", "two Objects"},
        {"[{\"rid\":3,\"ok\":true}]", "an Array"},
        {"3", "a bare number"},
        {"", "an empty line"},
        {"Traceback (most recent call last):", "a traceback line"},
        {"  File \"kelva_bridge.py\", line 12, in <module>", "a traceback line"},
        {"{\"ok\":true}", "no id"},
        {"{\"rid\":77,\"ok\":true}", "an id nobody waits for"},
        {"{\"rid\":3,\"ok\":tru", "cut short"},
    };
    for (const Case& c : dropped) {
        const int repaints = rig.platform.repaints;
        // postLine() goes round the host and gives the Store the raw text, so that malformed
        // output can be tested.
        rig.platform.postLine(c.line);
        rig.platform.settle();
        EXPECT_TRUE(answered.empty()) << c.why;
        EXPECT_EQ(rig.platform.repaints, repaints) << c.why;
        // Ids 1, 2 and 3 must all still wait: a dropped line neither answers a request nor removes
        // it.
        EXPECT_EQ(store.pending.size(), 3u) << c.why;
    }
    // The three lines are handled in the order posted. 2.5 rounds to 3 and answers it, the exact 3
    // then finds nobody waiting, and 1.6 rounds to 2. The "n" members show which line reached each
    // callback: 1 for request 3, and 3 for request 2.
    rig.platform.postLine("{\"rid\":2.5,\"ok\":true,\"n\":1}");  // halves away from zero: 3
    rig.platform.postLine("{\"rid\":3,\"ok\":true,\"n\":2}");    // 3 again: already answered
    rig.platform.postLine("{\"rid\":1.6,\"ok\":true,\"n\":3}");  // 2
    rig.platform.settle();
    ASSERT_EQ(answeredIds(), (std::vector<int>{3, 2}));
    EXPECT_EQ(answered[0].second["n"].number, 1);
    EXPECT_EQ(answered[1].second["n"].number, 3);
    EXPECT_EQ(store.pending.size(), 1u);  // the status
}

TEST_F(StoreProtocol, BridgeStopAnswersPendingInIdOrderAndKeepsTheConnectionsData) {
    Store& store = rig.startConnected();
    ASSERT_TRUE(store.isConnected);
    ASSERT_FALSE(store.values.empty());
    // Generation, values and defs are noted before the stop, because the test requires that losing
    // the bridge leaves them as they were.
    const int generation = store.generation;
    const auto values = store.values;
    const auto defs = store.defs.size();

    // Pending 4, 7 and 9 of the ids from `first` (counted as 1).
    rig.host.delivery = [](const Json&) { return Delivery::hold(); };
    rig.host.releaseAllHeld();
    const int first = store.nextRid;
    callUpTo(first + 8);
    // Nine requests are out, and number n has the id first + n - 1. Releasing 1, 2, 3, 5, 6 and 8
    // leaves the ids first + 3, first + 6 and first + 8 pending. The gaps make an answer in id
    // order worth checking.
    for (int n : {1, 2, 3, 5, 6, 8}) rig.host.releaseHeld(first + n - 1);
    rig.platform.settle();
    // Forgets the six ordinary replies, so that what follows contains only the answers given by
    // the stop.
    answered.clear();
    ASSERT_EQ(store.pending.size(), 3u);
    std::vector<Json> inside;
    auto& firstPending = store.pending[first + 3];
    // Wraps the first pending callback so that it sends a new request while the Store is still
    // answering the others. The capture moves the old callback out before the wrapper is assigned
    // to the same slot, so `inner` still records the answer.
    firstPending = [&, inner = std::move(firstPending)](const Json& reply) {
        inner(reply);
        store.call("status", Json(Json::Object), [&](const Json& r) { inside.push_back(r); });
    };
    const std::size_t writes = rig.platform.writes.size();
    rig.platform.endBridge();
    rig.platform.settle();

    EXPECT_EQ(answeredIds(), (std::vector<int>{first + 3, first + 6, first + 8}));
    for (const auto& [rid, reply] : answered) {
        EXPECT_FALSE(reply["ok"].boolean) << rid;
        EXPECT_EQ(reply["error"].str(""), "The Resolve bridge stopped.") << rid;
    }
    // The nested request is refused at once with the "not running" text. The Store must therefore
    // count as stopped before it runs the pending callbacks, or this request would be written to a
    // dead bridge or left waiting.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0]["error"].str(""), "The Resolve bridge is not running.");
    EXPECT_EQ(rig.platform.writes.size(), writes);
    EXPECT_TRUE(store.pending.empty());
    EXPECT_FALSE(store.running);
    EXPECT_FALSE(store.isConnected);
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    // Two texts are in play: the pending requests get the Store's short error, while the link
    // message is the text the platform passed to the stop callback.
    EXPECT_EQ(store.linkMessage, FakePlatform::kStopText);
    EXPECT_EQ(store.generation, generation);
    EXPECT_EQ(store.values, values);
    EXPECT_EQ(store.defs.size(), defs);
    EXPECT_EQ(store.connectedInstance.id, "clip-1");
    // The poll chain ends with the bridge: nothing more is written.
    rig.platform.advance(5);
    EXPECT_EQ(rig.platform.writes.size(), writes);
}

TEST_F(StoreProtocol, AfterStopNothingIsCalled) {
    Store& store = startHeld();
    callUpTo(4);
    store.stop();
    EXPECT_EQ(rig.platform.bridgeStops, 1);
    rig.host.releaseAllHeld();
    // Goes past the reply timeout, so that neither the released replies nor the timeouts of the
    // three requests may reach a callback after stop().
    rig.platform.advance(Store::kReplyTimeout + 5);
    EXPECT_TRUE(answered.empty());
    // The status request and ids 2 to 4, with no poll added since.
    EXPECT_EQ(rig.platform.writes.size(), 4u);
}

TEST_F(StoreProtocol, ARequestUnansweredFor30SecondsIsAnsweredByTheStore) {
    Store& store = startHeld();
    callUpTo(2);
    // Stops 0.1 seconds short of the limit. The next step of 0.2 crosses it, which pins the
    // timeout from both sides.
    rig.platform.advance(Store::kReplyTimeout - 0.1);
    EXPECT_TRUE(answered.empty());
    const int repaints = rig.platform.repaints;
    rig.platform.advance(0.2);
    // The status request has been waiting just as long, but its callback is the Store's own and
    // does not report to `answered`.
    ASSERT_EQ(answeredIds(), (std::vector<int>{2}));
    EXPECT_FALSE(answered[0].second["ok"].boolean);
    EXPECT_EQ(answered[0].second["error"].str(""), "The Resolve bridge did not answer.");
    EXPECT_GT(rig.platform.repaints, repaints);
    EXPECT_EQ(store.pending.count(2), 0u);
    // The late reply finds nobody waiting.
    rig.host.releaseHeld(2);
    rig.platform.settle();
    EXPECT_EQ(answered.size(), 1u);
}

TEST_F(StoreProtocol, ARequestAnsweredInTimeIsNotAnsweredAgain) {
    Store& store = startHeld();
    callUpTo(3);
    rig.host.releaseHeld(3);
    rig.platform.advance(Store::kReplyTimeout + 1);
    // Request 3 comes first with its real reply, and 2 follows when its time runs out. A second 3
    // here would mean that the timeout had ignored the earlier answer.
    EXPECT_EQ(answeredIds(), (std::vector<int>{3, 2}));
    EXPECT_TRUE(answered[0].second["ok"].boolean);
    EXPECT_EQ(answered[1].second["error"].str(""), "The Resolve bridge did not answer.");
    EXPECT_EQ(store.pending.count(3), 0u);
}

TEST_F(StoreProtocol, BecomingActivePollsAtOnceStayingActiveDoesNot) {
    Store& store = rig.make();
    store.start();
    rig.platform.settle();
    const std::size_t writes = rig.platform.writes.size();
    store.setActive(true);
    // No time passes between call and check, so this looks at what setActive() itself writes. A
    // started Store already counts as active, and saying so again sends nothing.
    EXPECT_EQ(rig.platform.writes.size(), writes);
    store.setActive(false);
    rig.platform.advance(3);  // minimised: the poll ticks send nothing
    EXPECT_EQ(rig.platform.writes.size(), writes);
    store.setActive(true);
    // The request must go out inside setActive(), without waiting for the next poll tick.
    ASSERT_EQ(rig.platform.writes.size(), writes + 1);
    EXPECT_EQ(rig.platform.requests.back()["cmd"].str(""), "status");
}

}  // namespace
}  // namespace kelvatest
