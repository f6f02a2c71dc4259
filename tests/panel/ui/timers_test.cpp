// What runs on the clock: the panel's start, the tooltip's delay and the notice's time, on the
// fake platform's clock and timers.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::HitRegion;

TEST(PanelStart, ANewPanelRunsNoTimerUntilStartBeginsTheBridgeAndItsStatusPoll) {
    PanelRig rig;
    rig.rig.addOneInstanceClip();
    rig.rig.host.connectedKey = "k1";
    rig.make();
    rig.advance(5);
    EXPECT_TRUE(rig.rig.platform.timers.empty());
    EXPECT_EQ(rig.rig.platform.bridgeStarts, 0);
    EXPECT_TRUE(rig.rig.platform.requests.empty());

    rig.panel->start();
    EXPECT_EQ(rig.rig.platform.bridgeStarts, 1);
    EXPECT_EQ(rig.hostCommands(), (std::vector<std::string>{"status"}));
    rig.advance(0.1);
    EXPECT_TRUE(rig.panel->store.isConnected);  // the status reply led to the connection
    const std::size_t polls = rig.hostRequests("status").size();
    rig.advance(3);
    EXPECT_EQ(rig.hostRequests("status").size(), polls + 3);  // one status a second
}

TEST(PanelStart, ABridgeThatCannotStartSaysWhyForTwentySeconds) {
    PanelRig rig;
    rig.rig.platform.bridgeStartError = "No Python 3 was found.";
    rig.make();
    rig.panel->start();
    rig.frame();
    ASSERT_NE(rig.region("notice"), nullptr);
    EXPECT_TRUE(rig.painter.drew("No Python 3 was found."));
    rig.advance(19.9);
    EXPECT_TRUE(rig.painter.drew("No Python 3 was found."));
    const int repaints = rig.rig.platform.repaints;
    rig.advance(0.2);
    EXPECT_GT(rig.rig.platform.repaints, repaints);  // the window shows the notice gone by itself
    EXPECT_FALSE(rig.painter.drew("No Python 3 was found."));
    EXPECT_EQ(rig.rig.platform.bridgeStarts, 1);  // and nothing tries again by itself
}

TEST(PanelTimers, TheTooltipShowsPointEightSecondsAfterTheHoverChangedAndRepaintsItselfIn) {
    PanelRig rig;
    rig.make();
    rig.showInMain([](kelva::Panel& p) {
        for (const char* id : {"a", "b"}) {
            HitRegion r;
            r.id = id;
            r.rect = {id[0] == 'a' ? 100.f : 150.f, 200, 50, 40};
            r.tooltip = std::string("Help for ") + id;
            p.hits.push_back(r);
        }
    });
    auto shown = [&] { return rig.painter.drew("Help for a") || rig.painter.drew("Help for b"); };
    rig.moveTo({110, 210});
    const int repaints = rig.rig.platform.repaints;
    rig.advance(0.79);
    EXPECT_FALSE(shown());
    EXPECT_EQ(rig.rig.platform.repaints, repaints);
    rig.advance(0.02);  // 0.81 s: due, though only a paint shows it
    EXPECT_TRUE(shown());
    EXPECT_EQ(rig.rig.platform.repaints, repaints);
    rig.advance(0.05);  // 0.86 s: the timed repaint
    EXPECT_EQ(rig.rig.platform.repaints, repaints + 1);

    rig.moveTo({160, 210});  // the next region starts the delay again
    EXPECT_FALSE(shown());
    rig.advance(0.5);
    rig.moveTo({170, 220});  // moving within it does not
    rig.advance(0.35);
    EXPECT_TRUE(rig.painter.drew("Help for b"));
    rig.panel->mouseLeave();
    rig.frame();
    EXPECT_FALSE(shown());
}

TEST(PanelTimers, ARefusedEditsNoticeGoesAfterFourSecondsUnlessANewerOneCameMeanwhile) {
    PanelRig rig;
    rig.startConnected();
    rig.showInMain([](kelva::Panel& p) { p.valueField("shake", {20, 100, 80, 20}, 12); });
    rig.rig.host.failing["set"] = "The parameter is locked.";
    auto typeValue = [&](const char* text) {
        rig.click("vf:shake");
        rig.type(text);
        rig.key(kelva::Key::Enter);
        rig.advance(0.01);
    };
    typeValue("12");
    EXPECT_TRUE(rig.painter.drew("The parameter is locked."));
    rig.advance(2);
    rig.rig.host.failing["set"] = "The clip is gone.";
    typeValue("13");
    EXPECT_TRUE(rig.painter.drew("The clip is gone."));
    rig.advance(2.5);  // the first notice's time is up: the newer one stays
    EXPECT_TRUE(rig.painter.drew("The clip is gone."));
    rig.advance(1.6);
    EXPECT_EQ(rig.panel->hits.end(), std::find_if(rig.panel->hits.begin(), rig.panel->hits.end(),
                                                  [](const HitRegion& r) { return r.id == "notice"; }));
}

TEST(PanelTimers, TheTooltipComesFromTheLastRegionWithTheHoveredId) {
    PanelRig rig;
    rig.make();
    rig.showInMain([](kelva::Panel& p) {
        for (const char* tip : {"Earlier help", "Later help"}) {
            HitRegion r;
            r.id = "twice";
            r.rect = {100, 200, 80, 40};
            r.tooltip = tip;
            p.hits.push_back(r);
        }
    });
    rig.moveTo({120, 210});
    rig.advance(0.9);
    EXPECT_TRUE(rig.painter.drew("Later help"));
    EXPECT_FALSE(rig.painter.drew("Earlier help"));
}

}  // namespace
}  // namespace kelvatest
