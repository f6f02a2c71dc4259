#include "bridge_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "plugin_definitions.h"

namespace kelvatest {

namespace {

using kelva::LinkState;

std::vector<std::string> receivedLines(const std::string& resources) {
    std::ifstream log(resources + "/received.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

Json pressArgs(const char* id) {
    Json args(Json::Object);
    args.set("id", Json(id));
    return args;
}

}  // namespace

void bridgeRun(kelva::Store& store, const RunUntil& runUntil, const std::string& resources) {
    auto idle = [&](double seconds) { runUntil([] { return false; }, seconds); };
    store.start();
    ASSERT_TRUE(store.running) << store.linkMessage;
    EXPECT_EQ(store.pythonPath, "/usr/bin/python3");

    // The first status connects to the clip's only instance; definitions and values follow.
    ASSERT_TRUE(runUntil([&] { return store.isConnected && store.values.count("rotation") > 0; }, 10))
        << "link " << static_cast<int>(store.linkState) << " " << store.linkMessage << ", connected "
        << store.isConnected << ", " << store.values.size() << " values, " << store.defs.size() << " definitions, "
        << receivedLines(resources).size() << " requests received";
    const std::vector<std::string> received = receivedLines(resources);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], "{\"cmd\":\"status\",\"rid\":1}");
    EXPECT_EQ(store.defs.size(), pluginDefinitions().items.size());
    EXPECT_EQ(store.catalogue.size(), 50u);
    EXPECT_EQ(store.linkState, LinkState::connected);
    EXPECT_EQ(store.value("rotation"), 0);

    // A drag: one undo group in the host, closed again when it ends.
    store.beginGesture("Rotation");
    for (int move = 1; move <= 20; ++move) {
        store.setLive({{"rotation", Json(move * 2.0)}});
        idle(0.008);
    }
    store.endGesture();
    ASSERT_TRUE(runUntil([&] { return !store.gestureActive; }, 5));
    int openGroups = -1;
    store.call("status", Json(Json::Object),
               [&](const Json& reply) { openGroups = static_cast<int>(reply["openGroups"].number); });
    ASSERT_TRUE(runUntil([&] { return openGroups >= 0; }, 5));
    EXPECT_EQ(openGroups, 0);
    EXPECT_EQ(store.value("rotation"), 40);

    // Undo takes back the whole drag, redo brings it again.
    store.undo(false);
    EXPECT_TRUE(runUntil([&] { return store.value("rotation") == 0; }, 5));
    store.undo(true);
    EXPECT_TRUE(runUntil([&] { return store.value("rotation") == 40; }, 5));

    // A traceback on the script's error output is dropped line by line.
    bool pressed = false;
    store.call("press", pressArgs("traceback"), [&](const Json& reply) { pressed = reply["ok"].boolean; });
    ASSERT_TRUE(runUntil([&] { return pressed; }, 5));
    EXPECT_TRUE(store.running);

    // The script ends with requests pending: each is answered, in id order.
    std::vector<std::pair<int, std::string>> answered;
    auto press = [&](const char* id) {
        const int rid = store.nextRid;
        store.call("press", pressArgs(id), [&answered, rid](const Json& reply) {
            answered.push_back({rid, reply["error"].str("")});
        });
        return rid;
    };
    const int first = press("hold");
    const int second = press("hold");
    const int last = press("exit");
    ASSERT_TRUE(runUntil([&] { return !store.running; }, 5));
    const std::string stopped = "The Resolve bridge stopped.";
    EXPECT_EQ(answered, (std::vector<std::pair<int, std::string>>{{first, stopped}, {second, stopped}, {last, stopped}}));
    EXPECT_EQ(store.linkState, LinkState::unavailable);
    EXPECT_FALSE(store.linkMessage.empty());
    EXPECT_FALSE(store.isConnected);

    // A reconnect starts it again; a shut-down then calls nothing that was pending.
    store.reconnect();
    ASSERT_TRUE(runUntil([&] { return store.isConnected; }, 10));
    bool called = false;
    store.call("press", pressArgs("hold"), [&](const Json&) { called = true; });
    store.stop();
    idle(2);
    EXPECT_FALSE(called);
    EXPECT_FALSE(store.running);
}

}  // namespace kelvatest
