// Push buttons, icon buttons, check boxes, switches and segments: looks from the pointer state,
// callbacks bound to what their frame showed, disabled controls that take presses.
#include <gtest/gtest.h>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Align;
using kelva::HitRegion;
using kelva::Mods;
using kelva::Pt;

// Fixture whose log gathers the names of the callbacks that ran, in order, so one comparison shows
// both what acted and what did not.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override { rig.make(); }
    // A region below every control that records whether a press reached it.
    void underlay(kelva::Panel& panel) {
        HitRegion r;
        r.id = "underlay";
        // Spans y 68 to 600, so it lies behind the controls placed at y 100 to 200 as well as the
        // empty area around them.
        r.rect = {0, 68, 372, 532};
        r.onPress = [this](Pt, Mods, int) { log.push_back("underlay"); };
        panel.hits.push_back(r);
    }
    PanelRig rig;
    std::vector<std::string> log;
};

TEST_F(Buttons, APushButtonClicksOnlyWhenReleasedInside) {
    rig.showInMain([&](kelva::Panel& p) {
        underlay(p);
        p.button("ok", "OK", 100, 200, true, true, [&] { log.push_back("ok"); }, Align::Left);
    });
    rig.press(rig.centreOf("ok"));
    EXPECT_EQ(rig.painter.clipped("fillRoundRect").back().color.a, 0.75f);  // pressed look
    // This point is far from the button but inside the underlay. The log staying empty therefore
    // shows two things: the click was dropped, and the press was not passed to the region below.
    rig.release({300, 500});
    EXPECT_TRUE(log.empty());
    rig.click("ok");
    EXPECT_EQ(log, (std::vector<std::string>{"ok"}));
}

TEST_F(Buttons, RightAlignedButtonsEndAtX) {
    struct Case {
        bool primary;
        float left, width;
    } cases[] = {{true, 240, 60}, {false, 242, 58}};
    for (const Case& c : cases) {
        float width = 0;
        rig.showInMain([&](kelva::Panel& p) { width = p.button("b", "abcdefgh", 300, 200, c.primary, true, [] {}, Align::Right); });
        const float label = RecordingPainter::widthOf("abcdefgh", {11, 0, false, 0});
        // The padding is 20 in all for a primary button and 18 otherwise. A label 40 wide would
        // give 60 and 58, putting the left edges at 240 and 242 when the right edge is at 300.
        EXPECT_EQ(width, label + (c.primary ? 20 : 18));
        EXPECT_EQ(rig.region("b")->rect.x + rig.region("b")->rect.w, 300);
        EXPECT_EQ(rig.region("b")->rect.h, 21);
    }
}

TEST_F(Buttons, DisabledControlsTakeThePressAndDoNothing) {
    bool toggled = false;
    rig.showInMain([&](kelva::Panel& p) {
        underlay(p);
        p.button("b", "Go", 20, 100, false, false, [&] { log.push_back("button"); }, Align::Left);
        p.iconButton("i", kelva::Icon::Close, {100, 100}, "Close", false, false, 13, [&] { log.push_back("icon"); });
        // The switch shows off, so its callback would be handed true; toggled staying false shows
        // that it never ran.
        p.toggleSwitch("t", 150, 100, false, false, [&](bool on) { toggled = on; });
        p.segments("s", {"A", "B"}, 0, 220, 100, false, 11, [&](int i) { log.push_back("seg" + std::to_string(i)); },
                   Align::Left);
    });
    // Segment regions are named by the row's id and the index, so "s:1" is B, the segment not
    // selected. Each press must also stop at its control, or "underlay" would appear in the log.
    for (const char* id : {"b", "i", "t", "s:1"}) rig.click(id);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(toggled);
}

TEST_F(Buttons, IconButtonsActOnPressAndColourByState) {
    bool active = false, enabled = true;
    // Captures the flags by reference, so each later frame paints with whatever values the loop
    // below has just set.
    rig.showInMain([&](kelva::Panel& p) {
        p.iconButton("i", kelva::Icon::Close, {100, 100}, "Close", active, enabled, 13, [&] { log.push_back("icon"); });
    });
    rig.press(rig.centreOf("i"));
    EXPECT_EQ(log.size(), 1u);  // before the release
    rig.release(rig.centreOf("i"));
    // Red is 0.93 when the icon is active, or when it is enabled and hovered, and 0.53 otherwise.
    // Disabling alone lowers alpha to 0.4; the last case shows that hovering does not brighten a
    // disabled icon.
    struct Case {
        bool active, enabled, hovered;
        float r, a;
    } cases[] = {{true, true, false, 0.93f, 1},   {true, false, false, 0.93f, 0.4f}, {false, true, true, 0.93f, 1},
                 {false, true, false, 0.53f, 1},  {false, false, true, 0.53f, 0.4f}};
    for (const Case& c : cases) {
        active = c.active;
        enabled = c.enabled;
        // Paints the new flags before the pointer moves, so the hover is judged against the
        // current state.
        rig.frame();
        rig.moveTo(c.hovered ? rig.centreOf("i") : Pt{5, 650});
        const PaintCall line = rig.painter.clipped("strokePolyline").at(0);
        EXPECT_FLOAT_EQ(line.color.r, c.r);
        EXPECT_FLOAT_EQ(line.color.a, c.a);
        // The cross reaches 0.32 * 13 * 1.08 = 4.4928 left of its centre, so the first point is at
        // about x 95.507 in every state.
        EXPECT_FLOAT_EQ(line.points[0].x, 100 - 0.32f * 13 * 1.08f);
    }
}

TEST_F(Buttons, CheckboxesAndSwitchesReportTheOppositeOfWhatTheyShowed) {
    bool checked = true, on = false;
    std::vector<bool> changes;
    rig.showInMain([&](kelva::Panel& p) {
        p.checkbox("cb:keepAbove", 20, 100, "Keep above", checked, [&](bool v) { changes.push_back(v); });
        p.toggleSwitch("sw", 200, 100, on, true, [&](bool v) { changes.push_back(v); });
    });
    checked = false;  // changed since the frame was painted
    rig.click("cb:keepAbove");
    rig.click("sw");
    // The checkbox was painted checked, so it reports false even though the variable is already
    // false; negating the current value would have given true. The switch was painted off and
    // reports true.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    on = true;
    rig.frame();
    // The switch is painted after the checkbox and its thumb comes last, which makes the last
    // rounded rectangle the thumb.
    const std::vector<PaintCall> fills = rig.painter.clipped("fillRoundRect");
    EXPECT_EQ(fills.back().rect.x, 213.5f);  // the thumb jumps to the right
}

TEST_F(Buttons, SegmentsRegisterOneRegionEachAndMeasureTheRow) {
    int picked = -1;
    int selected = 1;
    float width = 0;
    std::vector<std::string> labels = {"Grid", "List"};
    rig.showInMain([&](kelva::Panel& p) {
        width = p.segments("libmode", labels, selected, 186, 100, true, 11, [&](int i) { picked = i; }, Align::Center);
    });
    const float grid = RecordingPainter::widthOf("Grid", {11, 0, false, 0});
    const float list = RecordingPainter::widthOf("List", {11, 2, false, 0});
    // The selected label is measured in its heavier font, and 14 is the single gap between two
    // labels.
    EXPECT_EQ(width, grid + list + 14);
    // The row is centred on 186, and the first region starts 4 before its label. A row 54 wide
    // would begin at 159 and its region at 155.
    EXPECT_EQ(rig.region("libmode:0")->rect.x, 186 - width / 2 - 4);
    rig.click("libmode:1");
    EXPECT_EQ(picked, 1);  // the selected one reports too
    rig.click("libmode:0");
    EXPECT_EQ(picked, 0);
    EXPECT_EQ(rig.painter.clipped("fillRect").size(), 1u);  // one underline

    selected = 7;  // out of range: nothing bold, nothing underlined
    labels = {"Only"};
    rig.frame();
    EXPECT_EQ(rig.painter.text("Only").font.weight, 0);
    EXPECT_EQ(rig.painter.clipped("fillRect").size(), 0u);
    // A single label has no gap, so the row is exactly as wide as its text.
    EXPECT_EQ(width, RecordingPainter::widthOf("Only", {11, 0, false, 0}));
    // An empty row is allowed and measures zero.
    labels.clear();
    rig.frame();
    EXPECT_EQ(width, 0);
}

}  // namespace
}  // namespace kelvatest
