// The target popover: its rows, actions and help texts, and one height for measuring and drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "palette.h"
#include "plugin_definitions.h"
#include "target_link_rig.h"

namespace kelvatest {
namespace {

using kelva::Color;
using kelva::HitRegion;
using kelva::Pt;
using kelva::Rect;

// helpIn compares red and green exactly, so these must be the very values the popover paints with.
const Color kWarning{0.95f, 0.72f, 0.62f, 1};
const char kChainHelp[] =
    "Manual placement required: this clip's Fusion composition already has other tools between MediaIn and "
    "MediaOut. Kelva can go last, just before MediaOut, or you can place it yourself on the Fusion page.";
const char kByHandHelp[] =
    "Manual placement required: this clip's Fusion composition is not a single MediaIn \xE2\x86\x92 MediaOut chain. "
    "Add Kelva on the Fusion page where you want it, then the panel connects to it.";
const char kApplyHelp[] =
    "Adds Kelva to this clip's Fusion composition. Skip it if the clip already uses Kelva from the Edit page: the "
    "panel cannot see Edit-page effects, and the two would stack.";

// Opens the popover and paints it.
void openPopover(PanelRig& rig) {
    // Sets the flag instead of clicking, so the popover opens in any link state. The frame then
    // fills the painter and the hit regions that the tests read.
    rig.panel->targetOpen = true;
    rig.frame();
}

// The lines of help text (size 11, regular) drawn in one colour, joined by blanks.
std::string helpIn(const RecordingPainter& painter, const Color& colour) {
    // Joining the lines makes the result independent of where the text wraps. Two components are
    // enough to tell the muted help from the warning, and the size, weight and alignment keep
    // other texts out.
    std::string joined;
    for (const PaintCall& c : painter.clipped("drawText"))
        if (c.font.size == 11 && c.font.weight == 0 && c.color.r == colour.r && c.color.g == colour.g &&
            c.align == kelva::Align::Left)
            joined += (joined.empty() ? "" : " ") + c.text;
    return joined;
}

bool hasRegion(const kelva::Panel& panel, const std::string& id) {
    for (const HitRegion& r : panel.hits)
        if (r.id == id) return true;
    return false;
}

// Two clips: "clip-1" (Interview) with k1 and k2 when `two`, "clip-2" (B-Roll) with k3.
void twoClips(PanelRig& rig, bool two) {
    // Call it before start(), so that the first status already shows this world. Tool names follow
    // the order of adding: k2 is Kelva2 when present, otherwise k3 is.
    ScriptedHost& host = rig.rig.host;
    host.addClip("clip-1", "Interview");
    host.addInstance("clip-1", "k1");
    if (two) host.addInstance("clip-1", "k2");
    host.addClip("clip-2", "B-Roll").recordIn = "01:00:10:00";
    host.addInstance("clip-2", "k3");
    host.playhead = "clip-1";
}

// Checks the height from both passes and then from a real frame, for each link state and kind of
// composition. 44 is what the header line leaves when nothing follows it: 14 + 26 - 10 + 14.
TEST(TargetPopover, MeasuresWhatItDrawsInEveryCase) {
    struct Case {
        LinkWorld world;
        float height;       // 0: not checked
        bool endsInButton;  // the last line is a button line
    } cases[] = {
        {{"starting"}, 44, false},
        {{"unavailable"}, 44, false},
        {{"noClip"}, 44, false},
        {{"noClip", "none", true}, 44, false},
        {{"ready"}, 0, true},
        {{"ready", "chain"}, 0, true},
        {{"ready", "complex"}, 0, true},
        {{"ready", "several", true}, 0, true},
        {{"ready", "Chain", true}, 0, true},
        {{"found"}, 0, false},
        {{"multiple"}, 0, false},
        {{"connected"}, 0, true},
        {{"connected", "none", false, Json(false)}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.state + " " + c.world.compKind + (c.world.applying ? " applying" : ""));
        PanelRig rig;
        reachLink(rig, c.world);
        // Two different values no pass would return, so the comparison below fails if the callback
        // never runs.
        float measured = -1, drawn = -2;
        rig.showInMain([&](kelva::Panel& p) {
            measured = p.targetPopover({16, 72, 340, 0}, false);
            // Unlike the measuring pass, the drawing pass is handed the height just measured.
            drawn = p.targetPopover({16, 72, 340, measured}, true);
        });
        EXPECT_EQ(measured, drawn);
        if (c.height > 0) {
            EXPECT_EQ(measured, c.height);
        }
        // Takes the popover drawn by hand out of the main area again, so that the next frame
        // contains it only as the real card.
        rig.showInMain([](kelva::Panel&) {});
        openPopover(rig);
        // The frame's card has the measured height; a closing button line leaves 14.5 under it.
        float lowest = 0;
        // Regions registered after the card's own are its contents. The flag is updated after the
        // test, so the card itself does not count towards the lowest edge.
        bool inCard = false;
        for (const HitRegion& r : rig.panel->hits) {
            if (inCard) lowest = std::max(lowest, r.rect.y + r.rect.h);
            inCard = inCard || r.id == "popbg";
        }
        const HitRegion* card = rig.region("popbg");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->rect.h, measured);
        // A button is 21 high and centred 11 below the top of its line, so it ends at 21.5. The
        // last line takes 32 - 10 = 22 and the padding 14, which leaves 36 - 21.5 = 14.5.
        if (c.endsInButton) {
            EXPECT_FLOAT_EQ(card->rect.y + card->rect.h - lowest, 14.5f);
        }
    }
}

TEST(TargetPopover, TwoInstancesOneConnectedListsBothThenDisconnect) {
    PanelRig rig;
    rig.make();
    twoClips(rig, true);
    // Set before start(), so the panel finds k1 connected already and need not choose between the
    // two.
    rig.rig.host.connectedKey = "k1";
    rig.panel->start();
    rig.advance(0);
    openPopover(rig);
    const RecordingPainter& p = rig.painter;
    // The clip row; a paragraph's words are joined by one blank.
    EXPECT_EQ(p.text("Interview \xC2\xB7 V1 \xC2\xB7 01:00:00:00").maxWidth, 312 - 118);
    EXPECT_EQ(p.text("Interview \xC2\xB7 Composition 1 \xE2\x80\xBA Kelva1").color.g, kelva::kAccent.g);
    const PaintCall caption = p.text("MULTIPLE KELVA INSTANCES FOUND");
    // The caption's centre lies 6 below the top of its line and the line is 22 high, which gives
    // the top of the first instance row.
    const float rows = caption.centre.y - 6 + 22;
    int rowLines = 0;
    for (const PaintCall& c : p.clipped("drawText")) {
        // The clip row has the same text, so the width tells them apart: 312 - 118 = 194 there,
        // 312 - 90 = 222 in an instance row.
        if (c.text != "Interview \xC2\xB7 V1 \xC2\xB7 01:00:00:00" || c.maxWidth != 312 - 90) continue;
        // Rows are 43 apart: the text of the first is at 10 below the top of the list, that of the
        // second at 53.
        EXPECT_EQ(c.centre.y, rows + 10 + 43 * rowLines);
        ++rowLines;
    }
    EXPECT_EQ(rowLines, 2);
    // The parameter holds an index into the option list of the plugin definition; the row shows
    // the option's text.
    const auto filter = static_cast<std::size_t>(rig.rig.host.instance("k2")->values["filter"].number);
    EXPECT_TRUE(p.drew("Composition 1 \xE2\x80\xBA Kelva2 \xC2\xB7 " +
                       pluginDefinition("filter")["options"].items.at(filter).text));
    const PaintCall tag = p.text("CONNECTED");
    // 342 is the right edge of the content: 16 + 14 + 312. The tag and the button of the other row
    // both end there.
    EXPECT_EQ(tag.centre.x, 342);
    EXPECT_EQ(tag.centre.y, rows + 17);
    EXPECT_EQ(tag.align, kelva::Align::Right);
    EXPECT_FALSE(hasRegion(*rig.panel, "ci:k1"));
    const HitRegion* connect = rig.region("ci:k2");
    ASSERT_NE(connect, nullptr);
    EXPECT_FLOAT_EQ(connect->rect.x + connect->rect.w, 342);
    EXPECT_FLOAT_EQ(connect->rect.y + connect->rect.h / 2, rows + 43 + 17);
    const HitRegion* disconnect = rig.region("disconnect");
    ASSERT_NE(disconnect, nullptr);
    EXPECT_FLOAT_EQ(disconnect->rect.x, 30);
    // Half of the button's height of 21 is added to get its centre, which lies 11 into the line
    // after both rows: 86 + 11 = 97 below their top.
    EXPECT_FLOAT_EQ(disconnect->rect.y + 10.5f, rows + 2 * 43 + 11);

    EXPECT_EQ(clickSends(rig, "ci:k2", "connect")["key"].str(""), "k2");
    // The rows have changed places by now: k2 carries the tag and k1 gets the button back.
    EXPECT_EQ(rig.panel->store.connectedInstance.tool, "Kelva2");
    EXPECT_TRUE(rig.panel->targetOpen) << "the popover stays open";
    EXPECT_TRUE(hasRegion(*rig.panel, "ci:k1"));
    EXPECT_FALSE(hasRegion(*rig.panel, "ci:k2"));
}

// With a single instance, connected, the list would only repeat the connected row, so it is left
// out. The card is then 14 + 26 + 24 + 24 + 32 - 10 + 14 = 124 high; the 10 is the gap that the
// last line does not need.
TEST(TargetPopover, TheOneConnectedInstanceIsNotListedAgain) {
    PanelRig rig;
    reachLink(rig, {"connected"});
    openPopover(rig);
    EXPECT_FALSE(rig.painter.drew("KELVA ON THIS CLIP"));
    EXPECT_FALSE(hasRegion(*rig.panel, "ci:k1"));
    EXPECT_TRUE(hasRegion(*rig.panel, "disconnect"));
    // Header 26, clip row 24, connected row 24, Disconnect 32.
    EXPECT_EQ(rig.region("popbg")->rect.h, 14 + 26 + 24 + 24 + 32 - 10 + 14);
}

TEST(TargetPopover, ThePlayheadsInstanceStaysReachableWhilePinnedToAnother) {
    PanelRig rig;
    // With follow off the connection stays with k1 when the playhead moves on. It must be stored
    // before make().
    rig.rig.platform.storedSettings.set("follow", Json(false));
    rig.make();
    twoClips(rig, false);
    rig.panel->start();
    rig.advance(0);
    ASSERT_EQ(rig.panel->store.connectedInstance.tool, "Kelva1");
    rig.rig.host.playhead = "clip-2";
    // Gives the panel time for another status, which reports the new clip.
    rig.advance(1.0);
    ASSERT_EQ(rig.panel->store.connectedInstance.tool, "Kelva1") << "pinned";
    openPopover(rig);
    EXPECT_TRUE(rig.painter.drew("B-Roll \xC2\xB7 V1 \xC2\xB7 01:00:10:00"));
    EXPECT_TRUE(rig.painter.drew("KELVA ON THIS CLIP"));
    // The connected instance is on the other clip, so the row listed here is k3, with a button
    // instead of the tag.
    EXPECT_FALSE(rig.painter.drew("CONNECTED"));
    EXPECT_EQ(clickSends(rig, "ci:k3", "connect")["key"].str(""), "k3");
    EXPECT_EQ(rig.panel->store.connectedInstance.tool, "Kelva2");
}

TEST(TargetPopover, ConnectActsOnTheInstanceDrawnEvenAfterTheListChanged) {
    PanelRig rig;
    reachLink(rig, {"multiple"});
    openPopover(rig);
    // The position is taken from the painted frame; the list in the store is about to change under
    // it.
    const Pt secondRow = rig.centreOf("ci:k2");
    // The next status moves k1 away and adds k3: the second row would now be k3.
    rig.rig.host.instance("k1")->clipId = "clip-9";
    rig.rig.host.addInstance("clip-1", "k3");
    // Advances the platform and not the rig: the store gets the new list while the regions stay
    // those of the old picture.
    rig.rig.platform.advance(1.0);  // the reply arrives before the click is handled, no paint between
    ASSERT_EQ(rig.panel->store.clip.instances.at(1).key, "k3");
    const std::size_t from = rig.mark();
    rig.clickAt(secondRow);
    const auto connects = rig.hostRequests("connect", from);
    ASSERT_EQ(connects.size(), 1u);
    // Looking the row up by its index at the time of the click would give k3. The region carries
    // the key it was drawn with.
    EXPECT_EQ(connects[0]["key"].str(""), "k2");
}

TEST(TargetPopover, FollowPlayheadIsASwitchStoredAsABoolean) {
    PanelRig rig;
    // A stored 1 counts as on, so the first click turns following off and writes a real false.
    reachLink(rig, {"connected", "none", false, Json(1)});
    openPopover(rig);
    EXPECT_EQ(rig.painter.text("Follow playhead").centre.x, 342 - 38);
    const HitRegion* toggle = rig.region("follow");
    ASSERT_NE(toggle, nullptr);
    // The switch starts 30 left of the content's edge, at 312, and its region reaches 3 further
    // out.
    EXPECT_FLOAT_EQ(toggle->rect.x + 3, 342 - 30);
    rig.click("follow");
    ASSERT_FALSE(rig.rig.platform.saves.empty());
    EXPECT_EQ(written(rig.rig.platform.saves.back()["follow"]), "false");
    EXPECT_TRUE(rig.painter.drew("Connected \xC2\xB7 pinned"));
    EXPECT_TRUE(rig.panel->targetOpen);
    rig.click("follow");
    EXPECT_EQ(written(rig.rig.platform.saves.back()["follow"]), "true");
    EXPECT_TRUE(rig.painter.drew("Connected"));
}

// The kind is compared with its case: "Chain" is not "chain" and gets the ordinary apply help and
// button.
TEST(TargetPopover, ManualPlacementHelpOffersWhatTheCompositionAllows) {
    struct Case {
        std::string compKind;
        std::string help;
        std::vector<std::string> buttons;  // left to right
    } cases[] = {
        {"chain", kChainHelp, {"applyend", "fusion"}},
        {"complex", kByHandHelp, {"fusion"}},
        {"several", kByHandHelp, {"fusion"}},
        {"Chain", kApplyHelp, {"doapply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compKind);
        PanelRig rig;
        reachLink(rig, {"ready", c.compKind});
        openPopover(rig);
        EXPECT_EQ(helpIn(rig.painter, kelva::kMuted), c.help);
        float x = 30;
        // Goes through all three ids, so that a button offered where it does not belong fails as
        // well.
        for (const char* id : {"applyend", "fusion", "doapply"}) {
            const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
            EXPECT_EQ(hasRegion(*rig.panel, id), wanted) << id;
        }
        for (const std::string& id : c.buttons) {
            const HitRegion* b = rig.region(id);
            ASSERT_NE(b, nullptr);
            EXPECT_FLOAT_EQ(b->rect.x, x) << id;
            // Buttons stand side by side with a gap of 8, so each one's place follows from the
            // widths before it.
            x += b->rect.w + 8;
        }
        // Clicked before the apply button, because a successful apply connects the panel and
        // changes what the popover offers.
        if (hasRegion(*rig.panel, "fusion")) {
            EXPECT_EQ(clickSends(rig, "fusion", "openPage")["page"].str(""), "fusion");
        }
        // The apply button, where there is one, comes first in the list; a list starting with
        // "fusion" has none.
        const std::string apply = c.buttons[0] == "fusion" ? "" : c.buttons[0];
        if (!apply.empty()) {
            EXPECT_EQ(clickSends(rig, apply, "apply")["where"].str(""), apply == "applyend" ? "end" : "");
            EXPECT_TRUE(rig.panel->store.isConnected);
        }
        EXPECT_TRUE(rig.panel->targetOpen);
    }
}

TEST(TargetPopover, ColorNodesWarnBeforeApplyAndApplyWaitsForItsReply) {
    PanelRig rig;
    rig.rig.host.addClip("clip-1", "Interview").colorNodesWithKelva = {2, 5};
    rig.rig.host.playhead = "clip-1";
    rig.make();
    rig.panel->start();
    rig.advance(0);
    openPopover(rig);
    // The warning is added to the ordinary help and does not replace it, and the button stays
    // available.
    EXPECT_EQ(helpIn(rig.painter, kWarning),
              "This clip has Kelva on Color node 2, 5: a second instance would stack on it.");
    EXPECT_EQ(helpIn(rig.painter, kelva::kMuted), kApplyHelp);
    // With the reply held back, the panel stays in the applying state until the test releases it.
    rig.rig.host.delivery = [](const Json& request) {
        return request["cmd"].str("") == "apply" ? Delivery::hold() : Delivery::now();
    };
    rig.click("doapply");
    // The button is still drawn, but has no release handler for a click to run.
    EXPECT_FALSE(rig.region("doapply")->onRelease) << "disabled while applying";
    EXPECT_TRUE(rig.painter.drew("Applying Kelva\xE2\x80\xA6"));
    // Taken after the first click, so that only a second apply request would be found.
    const std::size_t from = rig.mark();
    rig.click("doapply");
    EXPECT_TRUE(rig.hostRequests("apply", from).empty()) << "disabled while applying";
    rig.rig.host.releaseAllHeld();
    rig.advance(0);
    EXPECT_TRUE(rig.panel->store.isConnected);
    EXPECT_FALSE(hasRegion(*rig.panel, "doapply"));
}

TEST(TargetPopover, DisconnectSaysNothingAndKeepsThePopoverOpen) {
    PanelRig rig;
    reachLink(rig, {"connected", "none", false, Json(false)});
    openPopover(rig);
    const std::size_t from = rig.mark();
    rig.click("disconnect");
    // The whole list is compared, so any further command after the disconnect would fail the test
    // too.
    EXPECT_EQ(rig.hostCommands(from), std::vector<std::string>{"disconnect"});
    EXPECT_FALSE(rig.panel->store.isConnected);
    EXPECT_EQ(rig.panel->store.toastText, "");
    EXPECT_TRUE(rig.panel->targetOpen);
    EXPECT_FALSE(hasRegion(*rig.panel, "disconnect"));
    EXPECT_TRUE(rig.key(kelva::Key::Escape));
    EXPECT_FALSE(rig.panel->targetOpen);
}

TEST(TargetPopover, TheWheelOverItTurnsNothingBeneath) {
    PanelRig rig;
    reachLink(rig, {"connected"});
    rig.showInMain([](kelva::Panel& p) { p.knob("clarity", "Clarity", "", 40, 90, false); });
    // Taken before the popover covers the knob.
    const Pt knob = rig.centreOf("knob:clarity");
    openPopover(rig);
    // Without this overlap the wheel would miss the popover and the test would prove nothing.
    ASSERT_TRUE(kelva::contains(rig.region("popbg")->rect, knob));
    const std::size_t from = rig.mark();
    rig.wheelAt(knob, 3);
    // Gives a change that is sent with a delay the time to show up. The status and values requests
    // that arrive meanwhile are allowed; any other command fails.
    rig.advance(1);
    for (const std::string& cmd : rig.hostCommands(from)) EXPECT_TRUE(cmd == "status" || cmd == "values") << cmd;
}

}  // namespace
}  // namespace kelvatest
