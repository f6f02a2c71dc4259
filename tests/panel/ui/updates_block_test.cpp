// The software updates block of the settings popover: its height in each state, the status it
// shows, Check Now, the automatic check's switch and "Show Update"; and the daily schedule that
// the panel's start arms.
#include <gtest/gtest.h>

#include "diagnostics.h"
#include "update_offer.h"

namespace kelvatest {
namespace {

class UpdatesBlock : public ::testing::Test, public UpdatesRig {
protected:
    void openSettings() {
        rig.click("settings");
        ASSERT_TRUE(rig.panel->settingsOpen);
    }
    // The block's measured height at the popover's content edge and width.
    float blockHeight() {
        RecordingPainter scratch;
        rig.panel->painter = &scratch;
        const float h = rig.panel->updatesSection(46, 100, 302, false);
        rig.panel->painter = nullptr;
        EXPECT_TRUE(scratch.calls.empty());
        return h;
    }
};

TEST_F(UpdatesBlock, HeightAndStatusFollowWhatIsStoredAndOnOffer) {
    const float oneLine = 14;  // a line at size 10.5
    struct Case {
        const char* name;
        const char* stored;
        bool remindedOffer;  // a 2.2.0 offer whose dialog was closed with "Remind Me Later"
        float height;
        const char* status;  // "" none
    } cases[] = {
        {"nothing stored", "{}", false, 74, ""},
        {"a status of this version", R"({"updatesStatus":"Kelva 2.1.1 is up to date.","updatesStatusFor":"2.1.1"})",
         false, 74 + oneLine + 4, "Kelva 2.1.1 is up to date."},
        {"a status of 2.0.0", R"({"updatesStatus":"Kelva 2.0.0 is up to date.","updatesStatusFor":"2.0.0"})", false,
         74, ""},
        {"an offer put off", "{}", true, 74 + oneLine + 4 + 26, "Kelva 2.2.0 is available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatesRig t;
        t.rig.rig.platform.storedSettings = parsed(c.stored);
        t.make();
        if (c.remindedOffer) {
            t.offerArrives();
            t.rig.click("updlater");
        }
        t.rig.click("settings");
        RecordingPainter scratch;
        t.rig.panel->painter = &scratch;
        const float measured = t.rig.panel->updatesSection(46, 100, 302, false);
        const float drawn = t.rig.panel->updatesSection(46, 100, 302, true);
        t.rig.panel->painter = nullptr;
        EXPECT_EQ(measured, c.height);
        EXPECT_EQ(drawn, c.height);
        EXPECT_EQ(t.rig.painter.drew("Last checked: Never"), !c.remindedOffer);  // a good reply stores the time
        EXPECT_TRUE(t.rig.painter.drew("SOFTWARE UPDATES"));
        if (*c.status) {
            EXPECT_TRUE(t.rig.painter.drew(c.status));
        }
        for (const char* other : {"Kelva 2.0.0 is up to date.", "Kelva 2.1.1 is up to date."}) {
            if (std::string(other) != c.status) {
                EXPECT_FALSE(t.rig.painter.drew(other));
            }
        }
        EXPECT_EQ(t.rig.painter.drew("Show Update"), c.remindedOffer);
    }
}

TEST_F(UpdatesBlock, LastCheckedShowsTheStoredTime) {
    rig.rig.platform.storedSettings = parsed(R"({"updatesLastCheck":1800000000})");
    make();
    openSettings();
    EXPECT_TRUE(rig.painter.drew("Last checked: " + kelva::lastCheckText(Json(1800000000.0))));
    EXPECT_EQ(rig.painter.text("Last checked: " + kelva::lastCheckText(Json(1800000000.0))).align,
              kelva::Align::Right);
}

// A reply whose manifest fails its check stores the check's time with "could not check", so the
// block never shows a fresh time beside an older status; the same after a restart.
TEST_F(UpdatesBlock, ARefusedManifestShowsCouldNotCheckBesideItsTime) {
    const char* const couldNot = "Kelva could not check for updates. Try again later.";
    rig.rig.platform.storedSettings = parsed(
        R"({"updatesLastCheck":1700000000,"updatesStatus":"Kelva 2.1.1 is up to date.","updatesStatusFor":"2.1.1"})");
    make();
    rig.panel->start();
    rig.advance(5);
    ASSERT_EQ(rig.rig.platform.gets.size(), 1u);
    rig.rig.platform.answerGet(200, R"({"ok":true,"manifest":"not a signed manifest"})");
    openSettings();
    EXPECT_TRUE(rig.painter.drew("Last checked: " + kelva::lastCheckText(Json(kTestWall))));
    EXPECT_TRUE(rig.painter.drew(couldNot));
    EXPECT_FALSE(rig.painter.drew("Kelva 2.1.1 is up to date."));

    UpdatesRig restarted;
    restarted.rig.rig.platform.storedSettings = rig.rig.platform.saves.back();
    restarted.make();
    restarted.rig.click("settings");
    EXPECT_TRUE(restarted.rig.painter.drew("Last checked: " + kelva::lastCheckText(Json(kTestWall))));
    EXPECT_TRUE(restarted.rig.painter.drew(couldNot));
}

TEST_F(UpdatesBlock, CheckNowWithoutAServiceSaysSoAndStoresNothing) {
    make();
    useTestService(rig, &wall, "");
    openSettings();
    const std::size_t saves = rig.rig.platform.saves.size();
    rig.click("updcheck");
    EXPECT_TRUE(rig.rig.platform.gets.empty());
    EXPECT_TRUE(rig.painter.drew("This build of Kelva has no update service."));
    EXPECT_EQ(rig.rig.platform.saves.size(), saves);
}

TEST_F(UpdatesBlock, CheckNowAsksTheServiceAndOpensTheDialog) {
    rig.rig.platform.storedSettings = parsed(R"({"updatesChannel":" beta_2 "})");
    make();
    openSettings();
    rig.click("updcheck");
    ASSERT_EQ(rig.rig.platform.gets,
              std::vector<std::string>{std::string(kTestService) +
                                       "/v1/update?platform=linux&version=2.1.1&channel=beta2"});
    rig.rig.platform.answerGet(200, offerReply("2.2.0"));
    rig.frame();
    EXPECT_TRUE(rig.panel->updateDialogOpen);
    EXPECT_TRUE(rig.painter.drew("Kelva 2.2.0 is available"));
    // The status line and "Show Update" stay out of the block while the dialog is up.
    EXPECT_FALSE(rig.painter.drew("Kelva 2.2.0 is available."));
    EXPECT_FALSE(rig.painter.drew("Show Update"));
}

TEST_F(UpdatesBlock, ShowUpdateReopensTheDialogAsItWas) {
    make();
    offerArrives();
    rig.click("upddl");
    rig.rig.platform.received = 1000;
    rig.click("updlater");
    EXPECT_FALSE(updater().show);
    openSettings();
    rig.click("updshow");
    EXPECT_TRUE(updater().show);
    EXPECT_EQ(updater().state, "downloading");
    EXPECT_TRUE(rig.painter.drew("Cancel Download"));
    EXPECT_EQ(rig.rig.platform.downloads.size(), 1u);
}

TEST_F(UpdatesBlock, TheAutomaticCheckSwitchStoresABooleanAndChecksNothingByItself) {
    make();
    openSettings();
    rig.click("cb:updatesAuto");
    EXPECT_EQ(written(rig.rig.platform.saves.back()["updatesAuto"]), "false");
    rig.click("cb:updatesAuto");
    EXPECT_EQ(written(rig.rig.platform.saves.back()["updatesAuto"]), "true");
    EXPECT_TRUE(rig.rig.platform.gets.empty());
}

// The panel's start arms the daily check: 5 s after start, then a tick every 60 s that asks
// only while the last successful check is a day old.
TEST_F(UpdatesBlock, StartArmsTheDailyCheck) {
    make();
    rig.panel->start();
    auto& gets = rig.rig.platform.gets;
    rig.advance(4.9);
    EXPECT_TRUE(gets.empty());
    rig.advance(0.1);
    ASSERT_EQ(gets.size(), 1u);
    rig.rig.platform.answerGet(0, "");  // no answer: nothing stored, the next tick asks again
    rig.advance(55);
    EXPECT_EQ(gets.size(), 2u);
    rig.rig.platform.answerGet(200, R"({"ok":true})");
    EXPECT_EQ(written(rig.panel->store.settings["updatesLastCheck"]), "1800000000");
    rig.advance(60);
    EXPECT_EQ(gets.size(), 2u);
    wall += kelva::Updater::kDay;
    rig.advance(60);
    EXPECT_EQ(gets.size(), 3u);
}

}  // namespace
}  // namespace kelvatest
