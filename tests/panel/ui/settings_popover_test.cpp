// The settings popover: its measured height, its check boxes and buttons against the store and
// the scripted host, the Support section with the instances of the last scan, and the copied
// diagnostic report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "panel_rig.h"
#include "test_images.h"
#include "update_offer.h"

namespace kelvatest {
namespace {

// Only the place and the width count here: settingsPopover returns the height, so the 0 is never
// compared with anything. With 14 of padding on each side the content starts at x 46 and y 52 and
// is 330 - 28 = 302 wide, the numbers used in the tests below.
constexpr kelva::Rect kSettingsCard{32, 38, 330, 0};

// A Resources folder with a lockup of 930 x 186 pixels and, when asked, a byline of 300 x 40.
void useArtwork(FakePlatform& platform, bool byline) {
    // Each variant has its own folder, since files written by an earlier case or run stay on disk:
    // a shared one could still hold a byline when only the lockup is wanted.
    const std::string folder = std::string(KELVA_TEST_DATA_DIR) + (byline ? "/artwork-both" : "/artwork-lockup");
    ::mkdir(KELVA_TEST_DATA_DIR, 0700);
    ::mkdir(folder.c_str(), 0700);
    // A failed ASSERT leaves only this helper. The test that called it goes on, without the
    // resources set, and is marked as failed.
    ASSERT_TRUE(kelva_test::writeBlankPng(folder + "/kelva_lockup.png", 930, 186));
    if (byline) {
        ASSERT_TRUE(kelva_test::writeBlankPng(folder + "/kelva_by_quillmere.png", 300, 40));
    }
    platform.useResources(folder);
}

// A plain struct and not just a fixture, so that a table of cases can build a fresh panel,
// platform and host for every case while the fixture below offers the same helpers to the other
// tests.
struct PopoverRig {
    // Builds the panel only if the test has not done so yet. Stored settings and artwork can
    // therefore be put in place before the call, and a test that must change the panel itself
    // calls make() first.
    void open() {
        if (!rig.panel) rig.make();
        rig.click("settings");
        ASSERT_TRUE(rig.panel->settingsOpen);
    }
    // The height the frame gave the card.
    float cardHeight() const { return rig.region("popbg")->rect.h; }
    // The pictures drawn on the card, after the card itself.
    std::vector<PaintCall> cardImages() const {
        std::vector<PaintCall> found;
        // Relies on paint order: pictures drawn before the card's background belong to the panel
        // behind it and are skipped. The background is recognised by its corner alone, because its
        // height differs from case to case.
        bool onCard = false;
        for (const PaintCall& c : rig.painter.calls) {
            if (c.op == "fillRoundRect" && c.rect.x == kSettingsCard.x && c.rect.y == kSettingsCard.y) onCard = true;
            if (onCard && c.op == "drawImage") found.push_back(c);
        }
        return found;
    }
    // Both passes outside a frame: the measuring one draws and registers nothing, the drawing
    // one returns the same height and draws nothing below it.
    float measuredAndDrawn() {
        // Calls settingsPopover directly with a painter of its own, so nothing lands in the rig's
        // recording. The hit regions are shared with the last frame, though, and must be put back
        // afterwards.
        kelva::Panel& p = *rig.panel;
        RecordingPainter scratch;
        p.painter = &scratch;
        const std::size_t regions = p.hits.size();
        const float measured = p.settingsPopover(kSettingsCard, false);
        EXPECT_TRUE(scratch.calls.empty());
        EXPECT_EQ(p.hits.size(), regions);
        const float drawn = p.settingsPopover(kSettingsCard, true);
        // Drops the regions the drawing pass appended, so that later clicks find only those of the
        // real frame.
        p.hits.resize(regions);
        // The scratch painter dies with this call, so the panel must not keep its address.
        p.painter = nullptr;
        EXPECT_EQ(measured, drawn);
        // With a measured height of 343 the lowest allowed edge is 38 + 343 = 381. Text is checked
        // by its centre line only, filled shapes and pictures by their lower edge.
        const float bottom = kSettingsCard.y + measured;
        for (const PaintCall& c : scratch.calls) {
            if (c.op == "drawText") {
                EXPECT_LE(c.centre.y, bottom) << c.text;
            }
            if (c.op == "fillRect" || c.op == "fillRoundRect" || c.op == "drawImage") {
                EXPECT_LE(c.rect.y + c.rect.h, bottom) << c.op;
            }
        }
        return measured;
    }
    // Six clips with an instance each and none under the playhead, then a reconnect: the scan
    // lists them all.
    void sixInstancesScanned() {
        for (int i = 1; i <= 6; ++i) {
            const std::string n = std::to_string(i);
            rig.rig.host.addClip("clip-" + n, "Shot " + n);
            rig.rig.host.addInstance("clip-" + n, "k" + n);
        }
        // Must come before start(): with no clip under the playhead, the six entries can only come
        // from the scan and not from the current clip.
        rig.rig.host.playhead.clear();
        rig.make();
        rig.panel->start();
        rig.advance(1);
        open();
        // The reconnect button has a region only while the Support section is expanded, so the
        // toggle has to be clicked first.
        rig.click("supporttoggle");
        rig.click("reconnect");
        // Lets the scan's replies arrive; the list in the store is checked only after that.
        rig.advance(1);
        ASSERT_EQ(rig.panel->store.instances.size(), 6u);
    }
    // The panel inside stays null until make() runs, which open() sees to.
    PanelRig rig;
};

class SettingsPopover : public ::testing::Test, public PopoverRig {};

// Compares three heights for each case: the measuring pass, the drawing pass and the card in a
// real frame. The sums name what each part adds to the bare 343: 62 for the expanded section, 38
// for each instance row and 20 for the line counting the rest, so six instances give 343 + 62 +
// 152 + 20 = 577.
TEST_F(SettingsPopover, MeasuredHeightIsTheCardHeight) {
    struct Case {
        const char* name;
        std::function<void(PopoverRig&)> prepare;
        float height;
    } cases[] = {
        {"collapsed, no artwork", [](PopoverRig& t) { t.open(); }, 343},
        {"expanded, no instances", [](PopoverRig& t) { t.open(); t.rig.click("supporttoggle"); }, 343 + 62},
        {"expanded, six instances: four rows and the more-line",
         [](PopoverRig& t) { t.sixInstancesScanned(); }, 343 + 62 + 4 * 38 + 20},
        {"lockup of 930 x 186",
         [](PopoverRig& t) {
             // The lockup is drawn 150 wide and, at 930 to 186, 30 high. That makes the card 10
             // shorter than with the text drawn in its place.
             useArtwork(t.rig.rig.platform, false);
             t.open();
         },
         343 - 10},
        {"a one-line status",
         [](PopoverRig& t) {
             t.open();
             t.rig.click("updcheck");  // this build has no update service
         },
         343 + 14 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that an expanded section or a status line does not carry
        // over into the next height.
        PopoverRig t;
        c.prepare(t);
        EXPECT_EQ(t.measuredAndDrawn(), c.height);
        EXPECT_EQ(t.cardHeight(), c.height);
    }
}

// Runs the popover twice: on the fixture's own rig without artwork, where text takes the place of
// both pictures, and on a second rig with both files.
TEST_F(SettingsPopover, ArtworkAndItsStandIns) {
    open();
    EXPECT_TRUE(cardImages().empty());
    EXPECT_TRUE(rig.painter.drew("by quillmere."));
    // 52 is the top of the content, 38 + 14, so the version is expected at y 66.
    EXPECT_EQ(rig.painter.text("V2.1.1").centre.y, 52 + 40 - 26);

    PopoverRig t;
    useArtwork(t.rig.rig.platform, true);
    t.open();
    const std::vector<PaintCall> images = t.cardImages();
    ASSERT_EQ(images.size(), 2u);
    // The pictures keep their proportions: 930 x 186 at a width of 150 is 30 high.
    EXPECT_EQ(images[0].rect.w, 150);
    EXPECT_EQ(images[0].rect.h, 30);
    EXPECT_EQ(images[1].rect.x + images[1].rect.w, 32 + 14 + 302);  // its right edge at the content's
    EXPECT_EQ(images[1].rect.w, 90);
    EXPECT_FALSE(t.rig.painter.drew("by quillmere."));
}

// Numbers count as true unless they are zero, so -0.5 checks the box. A string or null is no
// answer and leaves the default, which is on for keepAbove and follow and off for showAllParams:
// the text "false" therefore still shows keepAbove checked.
TEST_F(SettingsPopover, CheckBoxesReadLenientlyAndStoreBooleans) {
    struct Case {
        const char* stored;  // the settings file
        bool keepAbove, follow, showAll;
    } cases[] = {
        {"{}", true, true, false},
        {R"({"keepAbove":0,"follow":false,"showAllParams":1})", false, false, true},
        {R"({"keepAbove":"false","follow":null,"showAllParams":"yes"})", true, true, false},
        {R"({"keepAbove":-0.5,"follow":true,"showAllParams":true})", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        PopoverRig t;
        // Has to be set before open(), which builds the panel on these settings.
        t.rig.rig.platform.storedSettings = parsed(c.stored);
        t.open();
        // A checked box draws the check mark's accent square at its left edge.
        const auto checked = [&](const std::string& id) {
            // The square is looked for 2 inside the box's region and 14 wide. An unchecked box has
            // no such call, so finding none means unchecked.
            const kelva::Rect box = t.rig.region(id)->rect;
            for (const PaintCall& call : t.rig.painter.of("fillRoundRect"))
                if (call.rect.x == box.x + 2 && call.rect.y == box.y + 2 && call.rect.w == 14) return true;
            return false;
        };
        EXPECT_EQ(checked("cb:keepAbove"), c.keepAbove);
        EXPECT_EQ(checked("cb:follow"), c.follow);
        EXPECT_EQ(checked("cb:showAllParams"), c.showAll);
    }

    open();
    int keepAboveCalls = 0;
    // The callback is a member of the panel and can be set only once open() has built it.
    rig.panel->onKeepAboveChanged = [&] { ++keepAboveCalls; };
    rig.click("cb:follow");
    EXPECT_EQ(keepAboveCalls, 0);
    rig.click("cb:keepAbove");
    EXPECT_EQ(keepAboveCalls, 1);
    rig.click("cb:showAllParams");
    // One save holds all the settings, so the last one shows the result of all three clicks.
    // Comparing the written text tells a real boolean from a 0 or 1.
    const Json& saved = rig.rig.platform.saves.back();
    EXPECT_EQ(written(saved["follow"]), "false");
    EXPECT_EQ(written(saved["keepAbove"]), "false");
    EXPECT_EQ(written(saved["showAllParams"]), "true");
}

TEST_F(SettingsPopover, HintsButtonBringsTheGestureHintBack) {
    rig.rig.platform.storedSettings = parsed(R"({"hintsSeen":true})");
    open();
    rig.click("hints");
    EXPECT_EQ(written(rig.rig.platform.saves.back()["hintsSeen"]), "false");
}

TEST_F(SettingsPopover, SupportSectionButtons) {
    open();
    // While the section is collapsed its buttons are not registered at all, so a click cannot
    // reach them.
    EXPECT_EQ(rig.panel->hits.end(),
              std::find_if(rig.panel->hits.begin(), rig.panel->hits.end(),
                           [](const kelva::HitRegion& r) { return r.id == "reconnect"; }));
    rig.click("supporttoggle");
    EXPECT_TRUE(rig.panel->supportOpen);

    // The opening is attempted, and counted, even when the manual is missing; the toast is what
    // reports the failure.
    rig.click("manual");
    EXPECT_EQ(rig.rig.platform.manualOpens, 1);
    EXPECT_EQ(rig.panel->store.toastText, "The user manual is missing from this installation.");
    // Empties the toast, so that the check after the second click shows that a successful opening
    // says nothing.
    rig.panel->store.say("", 4);
    rig.rig.platform.manualPresent = true;
    rig.click("manual");
    EXPECT_EQ(rig.panel->store.toastText, "");

    rig.click("supporttoggle");
    EXPECT_FALSE(rig.panel->supportOpen);
}

TEST_F(SettingsPopover, ContactSupportOnlyForHttpsOrMailto) {
    struct Case {
        const char* link;
        bool shown;
    } cases[] = {
        {"", false},
        {"https://support.example/kelva", true},
        {"mailto:help@support.example", true},
        {"http://support.example", false},
        {"javascript:alert(1)", false},
        {"HTTPS://support.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        PopoverRig t;
        // The link is a member of the panel, so the panel is built first; open() then keeps it and
        // does not build another.
        t.rig.make();
        t.rig.panel->supportLink = c.link;
        t.open();
        t.rig.click("supporttoggle");
        EXPECT_EQ(t.rig.painter.drew("Contact Support"), c.shown);
        // Drawn whatever the link is. It proves that the section is expanded, so a missing Contact
        // Support button is down to the link.
        EXPECT_TRUE(t.rig.painter.drew("Copy Diagnostic Information"));
        if (!c.shown) continue;
        t.rig.click("support");
        // Comparing the whole list checks that the link was opened once and unchanged.
        EXPECT_EQ(t.rig.rig.platform.openedUrls, std::vector<std::string>{c.link});
    }
}

TEST_F(SettingsPopover, SixInstancesGiveFourRowsAndTheRestCounted) {
    sixInstancesScanned();
    const std::vector<std::string> texts = rig.painter.texts();
    EXPECT_TRUE(rig.painter.drew("Shot 1 \xC2\xB7 V1 \xC2\xB7 01:00:00:00"));
    EXPECT_TRUE(rig.painter.drew("Shot 4 \xC2\xB7 V1 \xC2\xB7 01:00:00:00"));
    EXPECT_FALSE(rig.painter.drew("Shot 5 \xC2\xB7 V1 \xC2\xB7 01:00:00:00"));
    EXPECT_TRUE(rig.painter.drew("+ 2 more: move the playhead to the clip to connect"));
    // The row's text may take 302 - 90 = 212, which keeps the right end of the row free.
    EXPECT_EQ(rig.painter.text("Shot 1 \xC2\xB7 V1 \xC2\xB7 01:00:00:00").maxWidth, 302 - 90);

    // Marks the place in the request log, so that connects sent before the click are not counted.
    const std::size_t from = rig.mark();
    rig.click("si:k3");
    rig.advance(1);
    const std::vector<Json> connects = rig.hostRequests("connect", from);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(rig.rig.host.connectedKey, "k3");
}

TEST_F(SettingsPopover, TheConnectedInstanceShowsACaption) {
    // Three instances on the clip under the playhead: the connected one, one in another tool of
    // the same composition and one with the same tool name in another composition.
    kelva::Panel& panel = rig.startConnected();
    rig.rig.host.addInstance("clip-1", "k2");
    // The twin shares its tool name with k1 and differs in the composition. A match by tool name
    // alone would take it for the connected one and leave it without a button.
    HostInstance& twin = rig.rig.host.addInstance("clip-1", "k3");
    twin.tool = rig.rig.host.instance("k1")->tool;
    twin.comp = "Composition 2";
    open();
    rig.click("supporttoggle");
    rig.click("reconnect");
    rig.advance(1);
    ASSERT_EQ(panel.store.instances.size(), 3u);
    ASSERT_TRUE(panel.store.isConnected);
    EXPECT_TRUE(rig.painter.drew("CONNECTED"));
    std::vector<std::string> buttons;
    for (const kelva::HitRegion& r : panel.hits)
        if (r.id.rfind("si:", 0) == 0) buttons.push_back(r.id);
    // k1 is absent because the caption takes the place of its button.
    EXPECT_EQ(buttons, (std::vector<std::string>{"si:k2", "si:k3"}));
}

TEST_F(SettingsPopover, CopyDiagnosticInformation) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    open();
    rig.click("supporttoggle");
    rig.click("copydiag");
    const std::string report = rig.rig.platform.clipboard;
    // Four line breaks and none at the end make five lines.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4) << report;
    EXPECT_NE(report.back(), '\n');
    // rfind with position 0 can match only at the start, so this checks the first line, including
    // the platform name in it.
    EXPECT_EQ(report.rfind("Kelva panel 2.1.1 (Linux)\n", 0), 0u) << report;
    EXPECT_NE(report.find("\nLogs: "), std::string::npos);
    EXPECT_EQ(rig.panel->store.toastText, "Diagnostic information copied.");
}

// The card blocks presses, so one that lands beside a control (on neither the control nor the
// dismissing backdrop) keeps the popover open.
TEST(PopoverCards, APressOnTheCardBesideAnyControlKeepsThePopoverOpen) {
    for (bool target : {false, true}) {
        SCOPED_TRACE(target ? "target popover" : "settings popover");
        PanelRig rig;
        rig.startConnected();
        // Sets the state directly and paints a frame, because the regions examined below exist
        // only once the popover has been drawn.
        auto open = [&] {
            if (target) rig.panel->openTargetPopover();
            else rig.panel->settingsOpen = true;
            rig.frame();
        };
        auto isOpen = [&] { return target ? rig.panel->targetOpen : rig.panel->settingsOpen; };
        // Finds the region a press would reach: the one registered last lies on top, and regions
        // that neither take a press nor block it are passed over.
        auto pressTarget = [&](kelva::Pt p) -> std::string {
            for (auto it = rig.panel->hits.rbegin(); it != rig.panel->hits.rend(); ++it)
                if (kelva::contains(it->rect, p) && (it->onPress || it->blocks)) return it->id;
            return "";
        };
        open();
        // A copy and not a pointer, since each click below may rebuild the list of regions.
        const kelva::Rect card = rig.region("popbg")->rect;
        // All points are collected before the first click, because clicking changes the list being
        // walked here.
        std::vector<kelva::Pt> beside;
        for (const kelva::HitRegion& r : rig.panel->hits) {
            if (r.id == "popbg" || r.id == "popdismiss" || !r.onPress || !kelva::contains(card, {r.rect.x, r.rect.y}))
                continue;
            // Tries the middle of each side, 2 outside the control: one spanning x 100 to 150
            // gives x 98 and 152. A point counts only if the card itself would take the press, so
            // one that falls on a neighbouring control is dropped.
            const float midX = r.rect.x + r.rect.w / 2, midY = r.rect.y + r.rect.h / 2;
            for (kelva::Pt p : {kelva::Pt{r.rect.x - 2, midY}, kelva::Pt{r.rect.x + r.rect.w + 2, midY},
                                kelva::Pt{midX, r.rect.y - 2}, kelva::Pt{midX, r.rect.y + r.rect.h + 2}})
                if (kelva::contains(card, p) && pressTarget(p) == "popbg") beside.push_back(p);
        }
        // Without a minimum the loop below could pass by having nothing to click.
        EXPECT_GE(beside.size(), 4u);
        for (kelva::Pt p : beside) {
            rig.clickAt(p);
            EXPECT_TRUE(isOpen()) << p.x << "," << p.y;
            // Opens the popover again after a failure, so that the remaining points are still
            // tested against an open one.
            if (!isOpen()) open();
        }
    }
}

}  // namespace
}  // namespace kelvatest
