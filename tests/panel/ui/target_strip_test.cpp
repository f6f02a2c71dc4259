// The host target strip in every link state the bridge reports, and its action button.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "palette.h"
#include "target_link_rig.h"

namespace kelvatest {
namespace {

using kelva::Color;
using kelva::HitRegion;

// The dot in the cases where the strip shows no clip name.
const Color kIdle{0.35f, 0.35f, 0.35f, 1};
const Color kReady{0.93f, 0.915f, 0.885f, 0.6f};

// What one frame's strip shows.
struct Strip {
    Color dot;
    PaintCall main, secondary;
    bool hasSecondary = false;
    float chevronX = 0;
};

// Nothing in the recording names a widget, so each part is recognised by its position, font size
// and alignment. A later match overwrites an earlier one, and a part that was not painted keeps
// its default, such as chevronX 0. Moving the strip or changing its fonts means changing these
// numbers too.
Strip stripOf(const RecordingPainter& painter) {
    Strip s;
    for (const PaintCall& c : painter.calls) {
        // Calls made under a clip are skipped, so clipped content at the same height cannot be
        // taken for the strip.
        if (c.clipDepth != 0) continue;
        if (c.op == "fillEllipse" && c.centre.x == 17 && c.centre.y == 53) s.dot = c.color;
        // Comparing floats with == works here because 53, 11.5 and 10.5 are all exact in binary.
        if (c.op == "drawText" && c.centre.y == 53 && c.font.size == 11.5f && c.align == kelva::Align::Left)
            s.main = c;
        if (c.op == "drawText" && c.centre.y == 53 && c.font.size == 10.5f) {
            s.secondary = c;
            s.hasSecondary = true;
        }
        // The chevron: three points around (x, 53.5), the middle one lowest.
        if (c.op == "strokePolyline" && c.points.size() == 3 && c.points[1].y > 53.5f && c.points[1].y < 55)
            s.chevronX = c.points[1].x;
    }
    return s;
}

// Compares channel by channel, so a failure names the channel that differs, and tolerates the last
// few bits of float rounding.
void expectColour(const Color& actual, const Color& expected) {
    EXPECT_FLOAT_EQ(actual.r, expected.r);
    EXPECT_FLOAT_EQ(actual.g, expected.g);
    EXPECT_FLOAT_EQ(actual.b, expected.b);
    EXPECT_FLOAT_EQ(actual.a, expected.a);
}

// Searches from the back, so of several regions with one id the last added wins. The result points
// into panel.hits: look it up again after anything that rebuilds the list. Null means no region
// has the id.
const HitRegion* find(const kelva::Panel& panel, const std::string& id) {
    for (auto it = panel.hits.rbegin(); it != panel.hits.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

TEST(TargetStrip, ShowsTheLinkWithTheActionItCallsFor) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Filled in the order state, comp kind, applying, follow; what a case leaves out keeps the
        // default of LinkWorld.
        LinkWorld world;
        Color dot;
        // An empty secondary text means that none is drawn.
        std::string main, secondary;
        // An empty button id means that none of the three buttons may be there; the label is then
        // not looked at.
        std::string button, label;
        // Whether the button has a release action. While an apply runs in "ready" the button stays
        // visible as "Applying…" but has none, whereas "Options…" keeps its action.
        bool enabled;
    } cases[] = {
        {{"starting"}, kIdle, "Connecting to Resolve\xE2\x80\xA6", "", "", "", false},
        {{"unavailable"}, kIdle, "Resolve not reachable", "", "", "", false},
        {{"noProject"}, kIdle, "Open a timeline in Resolve", "", "", "", false},
        {{"noTimeline"}, kIdle, "Open a timeline in Resolve", "", "", "", false},
        {{"noClip"}, kIdle, "Select a clip", "", "", "", false},
        {{"noClip", "none", true}, kIdle, "Select a clip", "Applying Kelva\xE2\x80\xA6", "", "", false},
        {{"ready"}, kReady, "Interview", "Ready to apply", "apply", "Apply Kelva", true},
        {{"ready", "none", true}, kReady, "Interview", "Applying Kelva\xE2\x80\xA6", "apply", "Applying\xE2\x80\xA6",
         false},
        {{"ready", "chain"}, kReady, "Interview", "Manual placement required", "apply", "Options\xE2\x80\xA6", true},
        {{"ready", "complex"}, kReady, "Interview", "Manual placement required", "apply", "Options\xE2\x80\xA6", true},
        {{"ready", "several"}, kReady, "Interview", "Manual placement required", "apply", "Options\xE2\x80\xA6", true},
        {{"ready", "chain", true}, kReady, "Interview", "Applying Kelva\xE2\x80\xA6", "apply", "Options\xE2\x80\xA6",
         true},
        // Whole words only.
        {{"ready", "Chain"}, kReady, "Interview", "Ready to apply", "apply", "Apply Kelva", true},
        {{"ready", "chains"}, kReady, "Interview", "Ready to apply", "apply", "Apply Kelva", true},
        {{"ready", "severall"}, kReady, "Interview", "Ready to apply", "apply", "Apply Kelva", true},
        {{"ready", ""}, kReady, "Interview", "Ready to apply", "apply", "Apply Kelva", true},
        {{"found"}, kelva::kAccent, "Interview", "Kelva found", "connect", "Connect", true},
        {{"multiple"}, kelva::kAccent, "Interview", "Multiple Kelva instances found", "choose", "Choose\xE2\x80\xA6", true},
        // Follow: only false and 0 pin; NaN and other kinds count as on.
        {{"connected"}, kelva::kConnectedGreen, "Interview", "Connected", "", "", false},
        {{"connected", "none", false, Json(true)}, kelva::kConnectedGreen, "Interview", "Connected", "", "", false},
        {{"connected", "none", false, Json(false)}, kelva::kConnectedGreen, "Interview", "Connected \xC2\xB7 pinned", "",
         "", false},
        {{"connected", "none", false, Json(0)}, kelva::kConnectedGreen, "Interview", "Connected \xC2\xB7 pinned", "",
         "", false},
        {{"connected", "none", false, Json(nan)}, kelva::kConnectedGreen, "Interview", "Connected", "", "", false},
        {{"connected", "none", false, Json("off")}, kelva::kConnectedGreen, "Interview", "Connected", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.state + " " + c.world.compKind + (c.world.applying ? " applying" : "") + " follow " +
                     written(c.world.follow));
        // A new panel for each case, so no link state carries over from the case before.
        PanelRig rig;
        reachLink(rig, c.world);
        const Strip strip = stripOf(rig.painter);
        expectColour(strip.dot, c.dot);
        EXPECT_EQ(strip.main.text, c.main);
        EXPECT_EQ(strip.main.centre.x, 28);
        EXPECT_EQ(strip.hasSecondary ? strip.secondary.text : "", c.secondary);
        // Every case looks for all three ids, so a button that belongs to another state fails the
        // test as well as a missing one.
        for (const char* id : {"apply", "connect", "choose"}) {
            const HitRegion* button = find(*rig.panel, id);
            if (id != c.button) {
                EXPECT_EQ(button, nullptr) << id;
                continue;
            }
            // The lines below dereference the pointer, so a missing button ends the whole test
            // here, with the remaining cases unrun.
            ASSERT_NE(button, nullptr) << id;
            EXPECT_EQ(static_cast<bool>(button->onRelease), c.enabled);
            // The right edge and the middle height stay put whatever the label; a longer label
            // grows the button to the left.
            EXPECT_FLOAT_EQ(button->rect.x + button->rect.w, 358);
            EXPECT_FLOAT_EQ(button->rect.y + button->rect.h / 2, 53);
            EXPECT_TRUE(rig.painter.drew(c.label));
        }
    }
}

TEST(TargetStrip, TextsShareTheAreaLeftOfTheButtonAndTheChevronFollowsThem) {
    struct Case {
        LinkWorld world;
        std::string clipName;
        // Counted as 5.5 per character of the label plus 20 of padding: "Apply Kelva" has 11
        // characters, giving 80.5, and "Choose…" has 7, giving 58.5. The ellipsis counts as one
        // character although it takes three bytes.
        float buttonWidth;  // 0: none
    } cases[] = {
        {{"ready"}, "Interview", 11 * 5.5f + 20},
        {{"ready"}, std::string(80, 'w'), 11 * 5.5f + 20},  // cut to leave the secondary text its room
        {{"multiple"}, std::string(80, 'w'), 7 * 5.5f + 20},
        {{"connected"}, std::string(80, 'w'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.state + " " + c.clipName);
        PanelRig rig;
        reachLink(rig, c.world);
        // The rename happens on the host alone; the second that follows lets a status poll bring
        // it to the panel.
        rig.rig.host.clips.back().name = c.clipName;
        rig.advance(1.0);
        const Strip strip = stripOf(rig.painter);
        // The width both texts share, from x 28. With "Apply Kelva" it is 306 - 80.5 = 225.5, so
        // it ends at 253.5, and the button starts at 358 - 80.5 = 277.5. The 24 between them hold
        // the chevron and the end of the press area.
        const float area = c.buttonWidth > 0 ? 306 - c.buttonWidth : 310;
        const float s = RecordingPainter::widthOf(strip.secondary.text, strip.secondary.font);
        // The secondary text is served first: the main text gets what is left after it and a gap
        // of 6, but at least 40.
        const float limit = std::max(area - s - 6, 40.f);
        EXPECT_FLOAT_EQ(strip.main.maxWidth, limit);
        const float measured = RecordingPainter::widthOf(c.clipName, strip.main.font);
        // A text up to half a unit too wide still counts with its measured width. With a limit of
        // 100, a width of 100.4 stays 100.4 and 100.6 becomes 100.
        const float m = measured > limit + 0.5f ? limit : measured;
        EXPECT_FLOAT_EQ(strip.secondary.centre.x, 28 + m + 6);
        // When the main text is cut to area - s - 6, this comes out as s again, so the secondary
        // text is shown whole.
        EXPECT_FLOAT_EQ(strip.secondary.maxWidth, std::max(area - m - 6, 10.f));
        // Uses the full width s, which holds because the secondary text is not cut in these cases.
        // The test with the wide painter has to use the limit instead.
        const float end = 28 + m + 6 + s + 6;
        EXPECT_FLOAT_EQ(strip.chevronX, end + 4);
        const HitRegion* target = find(*rig.panel, "target");
        ASSERT_NE(target, nullptr);
        EXPECT_FLOAT_EQ(target->rect.x, 24);
        // The press area ends 6 past the chevron's middle. With the area of 225.5 filled, end is
        // 259.5 and the press area stops at 269.5, which is 8 before the button at 277.5.
        EXPECT_FLOAT_EQ(target->rect.x + target->rect.w, end + 10);
        EXPECT_FLOAT_EQ(target->rect.y, 39);
        EXPECT_FLOAT_EQ(target->rect.h, 28);
    }
}

// Measures every character three times as wide, so fixed texts crowd the strip.
class WidePainter : public RecordingPainter {
public:
    // Calls the base class by name to avoid calling itself. The static widthOf is not affected and
    // still gives single widths, so the test below works out its widths by hand.
    float measureText(const std::string& utf8, const kelva::Font& font) override {
        return 3 * RecordingPainter::measureText(utf8, font);
    }
};

TEST(TargetStrip, TheMainTextIsNeverCutBelowFortyUnits) {
    PanelRig rig;
    reachLink(rig, {"multiple"});
    WidePainter wide;
    // This second paint also lays out the hit regions with the wide measures, which is what the
    // check of "target" at the end relies on.
    rig.panel->paint(wide);
    const Strip strip = stripOf(wide);
    EXPECT_FLOAT_EQ(strip.main.maxWidth, 40);
    EXPECT_FLOAT_EQ(strip.secondary.centre.x, 28 + 40 + 6);
    // Only the text grows threefold, not the padding: 3 * 38.5 + 20 = 135.5.
    const float buttonWidth = 3 * 7 * 5.5f + 20;
    // Here 306 - 135.5 - 40 - 6 = 124.5, well above the floor of 10.
    const float secondaryLimit = std::max(306 - buttonWidth - 40 - 6, 10.f);
    EXPECT_FLOAT_EQ(strip.secondary.maxWidth, secondaryLimit);
    // The secondary text is cut too, so its limit takes the place of its width: end is 204.5, the
    // chevron's middle 208.5 and the right edge of the press area 214.5.
    const float end = 28 + 40 + 6 + secondaryLimit + 6;
    EXPECT_FLOAT_EQ(strip.chevronX, end + 4);
    const HitRegion* target = find(*rig.panel, "target");
    ASSERT_NE(target, nullptr);
    EXPECT_FLOAT_EQ(target->rect.x + target->rect.w, end + 10);
}

TEST(TargetStrip, UnreachableResolveExplainsItselfInTheTooltip) {
    for (const char* state : {"unavailable", "noClip", "connected"}) {
        SCOPED_TRACE(state);
        PanelRig rig;
        reachLink(rig, {state});
        const HitRegion* target = find(*rig.panel, "target");
        ASSERT_NE(target, nullptr);
        // Wrapped in a std::string so that the characters are compared and not the pointers. The
        // other two states must leave the tooltip empty.
        EXPECT_EQ(target->tooltip, std::string(state) == "unavailable" ? "Resolve is not running." : "");
    }
}

TEST(TargetStrip, ButtonsApplyConnectOrOpenThePopover) {
    {
        PanelRig rig;
        reachLink(rig, {"ready"});
        const Json apply = clickSends(rig, "apply", "apply");
        EXPECT_EQ(apply["clipId"].str(""), "clip-1");
        // A direct apply names no place for the new instance.
        EXPECT_EQ(apply["where"].kind, Json::Null);
        EXPECT_TRUE(rig.panel->store.isConnected);
        EXPECT_FALSE(rig.panel->targetOpen);
    }
    for (const char* compKind : {"chain", "complex"}) {
        PanelRig rig;
        reachLink(rig, {"ready", compKind});
        // Marked before the action, so the check for "apply" requests below covers just what the
        // action sends.
        const std::size_t from = rig.mark();
        // Both layers are opened by hand, to show that opening the popover closes them.
        rig.panel->settingsOpen = true;
        rig.panel->libraryOpen = true;
        rig.frame();
        // The settings layer lies over the button: its own action is called as a click would.
        const HitRegion* apply = rig.region("apply");
        ASSERT_NE(apply, nullptr);
        // Copied out of the region, so the function stays alive even if running it changes the
        // list that holds the region.
        const auto release = apply->onRelease;
        release({apply->rect.x + apply->rect.w / 2, 53}, {});
        rig.frame();
        EXPECT_TRUE(rig.panel->targetOpen) << compKind;
        EXPECT_FALSE(rig.panel->settingsOpen);
        EXPECT_FALSE(rig.panel->libraryOpen);
        EXPECT_TRUE(rig.hostRequests("apply", from).empty());
    }
    {
        PanelRig rig;
        reachLink(rig, {"multiple"});
        rig.click("choose");
        EXPECT_TRUE(rig.panel->targetOpen);
    }
    {
        PanelRig rig;
        reachLink(rig, {"found"});
        // Drops every scripted failure, since this connect has to succeed for isConnected to
        // become true.
        rig.rig.host.failing.clear();
        EXPECT_EQ(clickSends(rig, "connect", "connect")["key"].str(""), "k1");
        EXPECT_TRUE(rig.panel->store.isConnected);
    }
}

TEST(TargetStrip, ConnectInFoundWithoutInstancesDoesNothing) {
    PanelRig rig;
    reachLink(rig, {"ready"});
    // The host's own status would carry an instance list that fits its state, so the reply is
    // scripted: "found" with an empty list.
    answerWith(rig, "status",
               R"({"ok":true,"state":"found","clip":{"id":"clip-1","name":"Interview","instances":[]},)"
               R"("reason":"Disconnected"})");
    rig.advance(1.0);
    // Without this state there would be no "connect" button to click, and the test would show
    // nothing about the empty list.
    ASSERT_EQ(rig.panel->store.linkState, kelva::LinkState::found);
    const std::size_t from = rig.mark();
    rig.click("connect");
    rig.advance(0);
    EXPECT_TRUE(rig.hostRequests("connect", from).empty());
}

TEST(TargetStrip, APressOnTheTextTogglesThePopoverOverEveryOtherLayer) {
    PanelRig rig;
    reachLink(rig, {"noClip"});
    rig.panel->libraryOpen = true;
    rig.panel->openDropdown({20, 100, 100, 20}, {"One"}, 0, nullptr);
    rig.frame();
    // Taken by value, because the region it comes from may be gone after the next frame, while the
    // point is clicked again further down.
    const kelva::Rect rect = rig.region("target")->rect;
    const kelva::Pt strip{rect.x + rect.w / 2, rect.y + rect.h / 2};
    // The dropdown's layer lies over the strip; the strip's own action is called as a press would.
    rig.region("target")->onPress(strip, {}, 1);
    rig.frame();
    EXPECT_TRUE(rig.panel->targetOpen);
    EXPECT_FALSE(rig.panel->libraryOpen);
    EXPECT_FALSE(rig.panel->dropdownOpen);
    rig.clickAt(strip);  // now on the popover's dismiss layer
    EXPECT_FALSE(rig.panel->targetOpen);
    rig.click("target");
    EXPECT_TRUE(rig.panel->targetOpen);
}

}  // namespace
}  // namespace kelvatest
