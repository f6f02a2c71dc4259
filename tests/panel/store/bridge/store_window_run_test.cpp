// The real Store in the panel program's start-up and window loop on the Linux platform, under a
// virtual X display, with the platform's own bridge process running the fake bridge script from
// the Resources folder beside a temporary program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "bridge_run.h"
#include "pipe_platform.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/panel_program.h"
#include "platform/linux/panel_window.h"
#include "platform/window_client.h"

namespace kelvatest {
namespace {

// The panel as the window sees it: only its store does anything.
struct StorePanel {
    explicit StorePanel(kelva::Platform* platform) : store(platform) {}
    kelva::Store store;
    std::function<void()> onKeepAboveChanged;
    void start() {}  // the run starts the store itself
    void paint(kelva::Painter&) {}
    void mouseMove(kelva::Pt, kelva::Mods) {}
    void mouseDown(kelva::Pt, kelva::Mods, int) {}
    void mouseUp(kelva::Pt, kelva::Mods) {}
    void wheel(kelva::Pt, float, kelva::Mods) {}
    void mouseLeave() {}
    void charInput(unsigned) {}
    bool keyDown(kelva::Key, kelva::Mods, bool, char) { return false; }
    void focusLost() {}
    void close() { store.finishEdits(); }
};

// A program folder with the fake script in the Resources folder beside the program.
class StoreInTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string made = fakeBridgeResources(0, true);
        ASSERT_FALSE(made.empty());
        folder = made + "-program";
        std::filesystem::create_directory(folder);
        resources = folder + "/Resources";
        std::filesystem::rename(made, resources);
        setup.programPath = folder + "/kelva";
        setup.scale = 1.0f;
        setup.instanceFolder = folder;
    }
    // Starts the program on this folder; its panel, or null when the start failed.
    StorePanel* start(kelva::PanelProgram& program) {
        StorePanel* panel = nullptr;
        const int started = program.start(setup, [&](kelva::Platform& platform) {
            auto made = std::make_unique<StorePanel>(&platform);
            panel = made.get();
            return std::make_unique<kelva::PanelWindowClient<StorePanel>>(std::move(made));
        });
        return started == -1 ? panel : nullptr;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder, resources;
    kelva::ProgramSetup setup;
};

TEST_F(StoreInTheWindow, AWholeConversation) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display: run under xvfb-run";
    kelva::PanelProgram program;
    StorePanel* panel = start(program);
    ASSERT_NE(panel, nullptr);
    bridgeRun(panel->store,
              [&](const std::function<bool()>& done, double seconds) {
                  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
                  while (!done() && std::chrono::steady_clock::now() < end) program.turn(10);
                  return done();
              },
              resources);
    program.finish();
}

// Closing the window while a drag is held: its last value, then its group's end, reach the
// script before the bridge stops, though every live "set" takes the script 0.3 s.
TEST_F(StoreInTheWindow, ClosingDuringADragSendsItsLastValueAndEndsItsGroupFirst) {
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display: run under xvfb-run";
    const std::string slow = fakeBridgeResources(0.3, true);
    ASSERT_FALSE(slow.empty());
    std::filesystem::copy_file(slow + "/fake_bridge.json", resources + "/fake_bridge.json",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(slow);
    kelva::PanelProgram program;
    StorePanel* panel = start(program);
    ASSERT_NE(panel, nullptr);
    panel->store.start();
    auto turnUntil = [&](const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) program.turn(10);
        return done();
    };
    ASSERT_TRUE(turnUntil([&] { return panel->store.isConnected && !panel->store.defs.empty(); }, 20));
    panel->store.beginGesture("Drag");
    for (int i = 1; i <= 5; ++i) {
        panel->store.setLive({{"clarity", Json(10.0 * i)}});
        turnUntil([] { return false; }, 0.02);
    }
    program.window()->close();
    EXPECT_EQ(program.finish(), 0);

    std::ifstream log(resources + "/received.log");
    std::vector<std::string> edits;
    for (std::string line; std::getline(log, line);) {
        bool whole = false;
        const Json request = Json::parse(line, &whole);
        const std::string cmd = request["cmd"].str("");
        if (cmd == "set") edits.push_back("set " + std::to_string(static_cast<int>(request["values"]["clarity"].number)));
        if (cmd == "undoBegin" || cmd == "undoEnd") edits.push_back(cmd);
    }
    ASSERT_GE(edits.size(), 4u);
    EXPECT_EQ(edits.front(), "undoBegin");
    EXPECT_EQ(edits[edits.size() - 2], "set 50");
    EXPECT_EQ(edits.back(), "undoEnd");
}

TEST_F(StoreInTheWindow, WithoutTheScriptThePanelSaysSo) {
    std::filesystem::remove(resources + "/kelva_bridge.py");
    kelva::LinuxPlatform platform(kelva::panelPaths(setup.programPath));
    kelva::Store store(&platform);
    store.start();
    EXPECT_FALSE(store.running);
    EXPECT_EQ(store.linkMessage, "The Kelva bridge script is missing: reinstall Kelva.");
    EXPECT_EQ(store.toastText, "The Kelva bridge script is missing: reinstall Kelva.");
    store.stop();
}

}  // namespace
}  // namespace kelvatest
