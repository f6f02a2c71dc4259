// Knobs and the line slider against the scripted host: drags, wheel runs, keys, typed entry.
#include <gtest/gtest.h>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Key;
using kelva::HitRegion;
using kelva::Mods;

Mods shift() {
    Mods m;
    m.shift = true;
    return m;
}

class Knobs : public ::testing::Test {
protected:
    // The definition is changed before startConnected, so the panel connects to a host that
    // already shows 0..10 for facets. The mark is taken last, so the requests made by connecting
    // and by the first drawing stay out of what the tests count.
    void SetUp() override {
        // "facets" shows 0..10 on the slider; its limits stay 0..48.
        for (Json& def : rig.rig.host.defs.items)
            if (def["id"].str("") == "facets") def.members["dmax"] = Json(10);
        rig.startConnected();
        rig.showInMain([](kelva::Panel& p) {
            p.knob("clarity", "Clarity", "", 20, 100, false);
            p.knob("chroma", "Chroma", "", 140, 100, true);
            p.knob("rotation", "Rotation", "\xC2\xB0", 260, 100, false);
            p.lineSlider("facets", {20, 300, 200, 20});
            p.lineSlider("mix", {20, 340, 200, 20});
        });
        from = rig.mark();
    }
    double hostValue(const std::string& id) { return rig.rig.host.valueOf("k1", id).number; }
    PanelRig rig;
    std::size_t from = 0;
};

// The expected values fix the rates for a span of 100. 44 px up add 20, so 220 px upwards cover
// the span; sideways, the same 20 take 88 px. With shift, 44 px add only 2.2. A wheel notch adds
// 100/120, about 0.83, and a fine one 0.1.
TEST_F(Knobs, DragsAndWheelsMoveByTheDisplayRange) {
    struct Case {
        const char* name;
        std::function<void(PanelRig&)> act;
        double expected;
    } cases[] = {
        {"up 44", [](PanelRig& r) { r.drag("knob:clarity", 0, -44); }, 70},
        {"up 44 fine", [](PanelRig& r) { r.drag("knob:clarity", 0, -44, shift()); }, 52.2},
        {"right 88", [](PanelRig& r) { r.drag("knob:clarity", 88, 0); }, 70},
        {"past max", [](PanelRig& r) { r.drag("knob:clarity", 0, -400); }, 100},
        {"notch", [](PanelRig& r) { r.wheel("knob:clarity", 1); }, 50 + 100.0 / 120},
        {"fine notch", [](PanelRig& r) { r.wheel("knob:clarity", 1, shift()); }, 50.1},
        {"Right", [](PanelRig& r) { r.click("knob:clarity"); r.key(Key::Escape); r.key(Key::Right); }, 51},
    };
    for (const Case& c : cases) {
        PanelRig& r = rig;
        // Each case starts without focus and at 50 in both the host and the panel's store.
        // Otherwise the result of one case, such as the 100 of "past max", would carry into the
        // next.
        r.panel->focusId.clear();
        r.rig.host.instance("k1")->values["clarity"] = Json(50.0);
        r.panel->store.values["clarity"] = 50;
        r.frame();
        c.act(r);
        r.advance(1);
        EXPECT_NEAR(hostValue("clarity"), c.expected, 1e-9) << c.name;
    }
}

TEST_F(Knobs, ArrowKeysStepOnlyAFocusedKnob) {
    rig.key(Key::Right);
    rig.advance(0.1);
    EXPECT_TRUE(rig.hostRequests("set", from).empty());
    rig.clickAt(rig.pointIn("knob:chroma", 0.1f, 0.1f));  // a press on the rim gives focus
    EXPECT_EQ(rig.panel->focusId, "chroma");
    // From 30, a fine step of 0.1 and a whole step of 1 give 31.1.
    rig.key(Key::Right, shift());
    rig.key(Key::Up);
    rig.advance(0.1);
    EXPECT_NEAR(hostValue("chroma"), 31.1, 1e-9);
    rig.key(Key::Delete);
    rig.advance(0.1);
    EXPECT_EQ(hostValue("chroma"), 30);  // its default
    rig.clickAt({360, 650});  // a press on nothing ends the focus
    rig.key(Key::Right);
    rig.advance(0.1);
    EXPECT_EQ(hostValue("chroma"), 30);
}

TEST_F(Knobs, ACentreClickOpensTheEntryARimClickOnlyAnEmptyGroup) {
    rig.clickAt(rig.pointIn("knob:clarity", 0.1f, 0.1f));
    rig.advance(0.1);
    EXPECT_TRUE(rig.panel->editId.empty());
    // The begin and end of the undo group are the two commands. Requests for values and status are
    // added on the right because they are no part of the click, so equality shows that the click
    // sent nothing else.
    EXPECT_EQ(rig.hostCommands(from).size(), 2u + rig.hostRequests("values", from).size() + rig.hostRequests("status", from).size());
    EXPECT_EQ(rig.hostRequests("undoBegin", from).size(), 1u);
    EXPECT_EQ(rig.hostRequests("undoEnd", from).size(), 1u);
    EXPECT_TRUE(rig.hostRequests("set", from).empty());

    const kelva::Pt centre{20 + 48, 100 + 2 + 38};
    rig.clickAt(centre);
    EXPECT_EQ(rig.panel->editId, "knobedit:clarity");
    EXPECT_EQ(rig.panel->editText, "50.0");
    // With all of the text selected, the typed 64,5 replaces 50.0 instead of joining it. The comma
    // counts as a decimal point, so the host ends up with 64.5.
    EXPECT_TRUE(rig.panel->editAll);
    EXPECT_TRUE(rig.painter.drew("50.0"));
    rig.type("64,5");
    rig.key(Key::Enter);
    rig.advance(0.1);
    EXPECT_EQ(hostValue("clarity"), 64.5);
}

TEST_F(Knobs, ADoubleClickInTheCentreEndsAtTheDefault) {
    rig.drag("knob:clarity", 0, -44);
    rig.advance(1);
    const kelva::Pt centre{20 + 48, 100 + 2 + 38};
    // The last argument is the click count. A first click alone opens the entry, as the test
    // before this one shows, so the second has to close it again as well as restore the default.
    rig.clickAt(centre, {}, 1);
    rig.clickAt(centre, {}, 2);
    rig.advance(1);
    EXPECT_EQ(hostValue("clarity"), 50);
    EXPECT_TRUE(rig.panel->editId.empty());
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
}

TEST_F(Knobs, TheIntegerSliderRoundsAndStopsAtItsEnds) {
    // The track is 200 px wide from x 20 and shows 0..10, so 20 px make one unit. x 70 gives 2.5,
    // which rounds up to 3, and x 69 gives 2.45, which rounds down to 2. x 400 stops at 10, the
    // end of the display range, although the limit is 48.
    struct Case {
        float x;
        double sent;
    } cases[] = {{20 + 50, 3}, {20, 0}, {400, 10}, {-50, 0}, {20 + 49, 2}};
    for (const Case& c : cases) {
        rig.press({120, 310});  // then dragged to x, past the ends too
        rig.moveTo({c.x, 310});
        rig.release({c.x, 310});
        rig.advance(0.5);
        EXPECT_EQ(hostValue("facets"), c.sent) << c.x;
    }
    EXPECT_EQ(rig.hostRequests("undoBegin", from).size(), 5u);
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
}

TEST_F(Knobs, DisabledKnobsTakePressesAndDisabledSlidersPassThem) {
    rig.rig.host.instance("k1")->disabled = {"clarity", "facets"};
    // The disabled list was changed at the host; the refresh and the time after it bring it to the
    // panel. The new mark then leaves these requests out of the counts.
    rig.panel->store.refreshValues(nullptr);
    rig.advance(0.1);
    from = rig.mark();
    rig.drag("knob:clarity", 0, -44);
    rig.wheel("knob:clarity", 3);
    rig.clickAt({120, 310});
    rig.advance(1);
    EXPECT_TRUE(rig.hostRequests("undoBegin", from).empty());
    EXPECT_EQ(rig.panel->hits.back().id.empty(), false);
}

TEST_F(Knobs, ARangeThatSpansZeroDrawsItsArcFromTheTop) {
    for (double value : {90.0, -90.0}) {
        rig.panel->store.values["rotation"] = value;
        rig.frame();
        std::vector<PaintCall> arcs;
        for (const PaintCall& c : rig.painter.clipped("strokeArc"))
            if (c.centre.x == 260 + 48 && c.width == 2.5f) arcs.push_back(c);
        ASSERT_EQ(arcs.size(), 1u);
        // Angles grow clockwise from the right because y runs down, so 1.5 pi points up. The arc
        // for 90 starts there, and the arc for -90 ends there.
        const float top = 3.14159265f * 1.5f;  // straight up on the scale
        if (value > 0) EXPECT_NEAR(arcs[0].from, top, 1e-4);
        else EXPECT_NEAR(arcs[0].to, top, 1e-4);
    }
    EXPECT_TRUE(rig.painter.drew("-90.0\xC2\xB0"));
}

TEST(KnobsDisconnected, RestAtTheStartAndShowADash) {
    PanelRig rig;
    rig.make();
    rig.showInMain([](kelva::Panel& p) { p.knob("clarity", "Clarity", "", 20, 100, false); });
    EXPECT_TRUE(rig.painter.drew("\xE2\x80\x94"));
    EXPECT_TRUE(rig.painter.clipped("strokeArc").size() == 2u);  // rim and track, no value arc
    EXPECT_EQ(rig.painter.text("CLARITY").color.a, 0.35f);
}

TEST_F(Knobs, AKnobsWheelRunEndsAThirdOfASecondAfterItsLastNotch) {
    rig.wheel("knob:clarity", 1);
    // The second notch comes 0.2 s into the run and restarts the wait: 0.34 s later, which is 0.54
    // s after the first notch, the group is still open.
    rig.advance(0.2);
    rig.wheel("knob:clarity", 1);
    rig.advance(0.34);
    EXPECT_TRUE(rig.hostRequests("undoEnd", from).empty());
    EXPECT_EQ(rig.panel->gestureOwner, "wheel:knob:clarity");
    rig.advance(0.02);  // 0.36 s after the last notch
    EXPECT_EQ(rig.hostRequests("undoEnd", from).size(), 1u);
    EXPECT_EQ(rig.panel->gestureOwner, "");
    EXPECT_FALSE(rig.panel->knobGestures["clarity"].wheeling);
}

// A disabled slider acts on no press; it does not block either, so the press reaches what
// lies under it.
TEST(DisabledSlider, TakesNoPressAndLetsItReachWhatLiesUnder) {
    PanelRig rig;
    rig.startConnected();
    rig.rig.host.instance("k1")->disabled = {"facets"};
    rig.panel->store.refreshValues(nullptr);
    rig.advance(0.1);
    int underneath = 0;
    rig.showInMain([&underneath](kelva::Panel& p) {
        // Pushed before the slider, this region lies under it. Its rect takes in the whole slider,
        // so a press anywhere on the slider also falls inside this region.
        HitRegion under;
        under.id = "under";
        under.rect = {10, 290, 240, 40};
        under.onPress = [&underneath](kelva::Pt, Mods, int) { ++underneath; };
        p.hits.push_back(under);
        p.lineSlider("facets", {20, 300, 200, 20});
    });
    const std::size_t from = rig.mark();
    rig.drag("facets:slider", 40, 0);
    rig.advance(0.5);
    EXPECT_EQ(underneath, 1);
    EXPECT_TRUE(rig.hostRequests("undoBegin", from).empty());
    EXPECT_TRUE(rig.hostRequests("set", from).empty());
}

}  // namespace
}  // namespace kelvatest
