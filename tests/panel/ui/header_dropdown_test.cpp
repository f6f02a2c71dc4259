// The header's buttons, the notice, the tooltip and the dropdown menu.
#include <gtest/gtest.h>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::HitRegion;
using kelva::Mods;
using kelva::Pt;

// Counting every platform request, not just the undo ones, makes any traffic at all fail the test.
// Ctrl+Z must also return false, so the key is not reported as handled while there is no host to
// undo anything.
TEST(Header, UndoRedoAndResetAreSilentWhileDisconnected) {
    PanelRig rig;
    rig.make();
    const std::size_t from = rig.rig.platform.requests.size();
    for (const char* id : {"undo", "redo", "reset"}) rig.click(id);
    EXPECT_EQ(rig.rig.platform.requests.size(), from);
    EXPECT_FALSE(rig.ctrl('Z'));
    EXPECT_EQ(rig.rig.platform.requests.size(), from);
}

// Undo and redo share one "undo" request and differ only in its "redo" flag, so the flag is turned
// back into words to compare the order. Reset travels as a "press" request carrying its own id.
// Ctrl+Z with the extra true and Ctrl+Y must both come out as redo.
TEST(Header, UndoRedoAndResetReachTheHostWhileConnected) {
    PanelRig rig;
    rig.startConnected();
    const std::size_t from = rig.mark();
    rig.click("undo");
    rig.click("redo");
    rig.click("reset");
    rig.ctrl('Z');
    rig.ctrl('Z', true);
    rig.ctrl('Y');
    rig.advance(0.1);
    std::vector<std::string> sent;
    for (const Json& r : rig.hostRequests("undo", from)) sent.push_back(r["redo"].boolean ? "redo" : "undo");
    EXPECT_EQ(sent, (std::vector<std::string>{"undo", "redo", "undo", "redo", "redo"}));
    ASSERT_EQ(rig.hostRequests("press", from).size(), 1u);
    EXPECT_EQ(rig.hostRequests("press", from)[0]["id"].str(""), "reset");
}

// Three layers start open at once, and opening settings must close the other two. The same point,
// {351, 19}, then means something else: with the popover open it belongs to the dismiss region, so
// the press closes settings instead of pressing the button.
TEST(Header, SettingsOpensOverEverythingAndALaterPressOutsideClosesIt) {
    PanelRig rig;
    rig.make();
    rig.panel->targetOpen = true;
    rig.panel->libraryOpen = true;
    rig.panel->openDropdown({20, 100, 100, 20}, {"One"}, 0, nullptr);
    rig.frame();
    // The open layers cover the header, so the button's own action is called as a shortcut would.
    const auto settings = rig.region("settings")->onPress;
    settings({351, 19}, {}, 1);
    rig.frame();
    EXPECT_TRUE(rig.panel->settingsOpen);
    EXPECT_FALSE(rig.panel->targetOpen);
    EXPECT_FALSE(rig.panel->libraryOpen);
    EXPECT_FALSE(rig.panel->dropdownOpen);
    EXPECT_FLOAT_EQ(rig.painter.of("strokeEllipse").at(0).color.r, 0.93f);  // drawn active
    rig.clickAt({351, 19});  // on the layer's dismiss region
    EXPECT_FALSE(rig.panel->settingsOpen);
    // With the layers gone the button is uncovered, so an ordinary click reaches it.
    rig.click("settings");
    EXPECT_TRUE(rig.panel->settingsOpen);
}

// Each wrapped line adds 15 to a base height of 14, giving 14, 29 and 44 for none, one and two
// lines. The width is the text plus 24, centred on x 186: sixty letters at 5.5 make 330 + 24 =
// 354, so the box starts at 186 - 177 = 9. Blank text still gets a box, which a press can clear.
TEST(Notice, BoxesWrapAtTheirWidthAndAPressClearsThem) {
    struct Case {
        std::string toast;
        std::size_t lines;
        float x, w, h;
    } cases[] = {
        {"   ", 0, 174, 24, 14},
        {std::string(60, 'w'), 1, 186 - (60 * 5.5f + 24) / 2, 60 * 5.5f + 24, 29},  // one long word: wider than 332
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen", 2, 0, 0, 44},
    };
    for (const Case& c : cases) {
        PanelRig rig;
        rig.make();
        rig.panel->store.toastText = c.toast;
        rig.frame();
        const HitRegion* box = rig.region("notice");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->rect.h, c.h) << c.toast;
        // A width of 0 in the table means that x and width are not checked for that case.
        if (c.w > 0) {
            EXPECT_FLOAT_EQ(box->rect.x, c.x);
            EXPECT_FLOAT_EQ(box->rect.w, c.w);
        }
        // The notice's lines are told apart from the panel's other texts by their size of 11 and
        // their centre at x 186.
        std::size_t drawnLines = 0;
        for (const PaintCall& t : rig.painter.of("drawText"))
            if (t.font.size == 11 && t.centre.x == 186) ++drawnLines;
        EXPECT_EQ(drawnLines, c.lines);
        rig.click("notice");
        EXPECT_EQ(rig.panel->store.toastText, "");
    }
}

class Tooltip : public ::testing::Test {
protected:
    void SetUp() override {
        rig.make();
        // The callback reads the fixture's list whenever the main area is drawn, so a region added
        // by place() appears from the next frame on.
        rig.showInMain([this](kelva::Panel& p) {
            for (const HitRegion& r : regions) p.hits.push_back(r);
        });
    }
    // Regions add up within a test: each call keeps the earlier ones and draws a frame, so the new
    // region can be hovered at once.
    void place(const std::string& id, kelva::Rect rect, const std::string& tip) {
        HitRegion r;
        r.id = id;
        r.rect = rect;
        r.tooltip = tip;
        r.onPress = [](Pt, Mods, int) {};
        regions.push_back(r);
        rig.frame();
    }
    // The tooltip's box, when one is drawn (radius 4, the tooltip's fill).
    const PaintCall* box() {
        for (const PaintCall& c : rig.painter.calls)
            if (c.op == "fillRoundRect" && c.radius == 4 && c.color.r == 0.16f) return &c;
        return nullptr;
    }
    PanelRig rig;
    std::vector<HitRegion> regions;
};

// The box sits 4 right of and 18 below the pointer: from {110, 210} it starts at {114, 228}. The
// repaint count must grow while only the clock moves, since a resting pointer sends no events that
// would draw the tooltip.
TEST_F(Tooltip, ShowsAfterTheDelayThroughTheTimedRepaint) {
    place("a", {100, 200, 50, 40}, "Help text");
    rig.moveTo({110, 210});
    EXPECT_EQ(box(), nullptr);
    const int repaints = rig.rig.platform.repaints;
    rig.advance(0.86);
    EXPECT_GT(rig.rig.platform.repaints, repaints);  // the window repaints without more input
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->rect.x, 114);
    EXPECT_EQ(box()->rect.y, 228);
    rig.press({110, 210});
    EXPECT_EQ(box(), nullptr);  // hidden during a press
    rig.release({110, 210});
    EXPECT_NE(box(), nullptr);  // the release does not restart the delay
}

// At x 360 the box would run past the right edge, so it is shifted left to end at 368, 4 short of
// the window's 372. At y 700 it would start at 718, below the window's 710, so it goes to 670
// instead. An empty tooltip draws no box however long the pointer rests.
TEST_F(Tooltip, StaysInsideTheWindow) {
    place("right", {330, 200, 42, 40}, "A tooltip of some length");
    place("bottom", {100, 680, 50, 30}, "Low");
    place("empty", {100, 300, 50, 30}, "");
    const float width = RecordingPainter::widthOf("A tooltip of some length", {10.5f, 0, false, 0});
    rig.moveTo({360, 210});
    rig.advance(1);
    ASSERT_NE(box(), nullptr);
    EXPECT_FLOAT_EQ(box()->rect.x + box()->rect.w, 368);
    EXPECT_FLOAT_EQ(box()->rect.w, width + 14);
    rig.moveTo({110, 700});
    rig.advance(1);
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->rect.y, 700 - 22 - 8);  // flipped above the pointer
    rig.moveTo({110, 310});
    rig.advance(1);
    EXPECT_EQ(box(), nullptr);
}

class Dropdown : public ::testing::Test {
protected:
    void SetUp() override {
        rig.showInMain([](kelva::Panel&) {});  // an empty main area: only the list draws there
        rig.make();
    }
    // A selected index of -1 marks no row. Every pick is recorded in picks, so a test can tell one
    // callback from none or several.
    void open(kelva::Rect anchor, int count, int selected = -1) {
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i) items.push_back("Item " + std::to_string(i));
        rig.panel->openDropdown(anchor, items, selected, [this](int i) { picks.push_back(i); });
        rig.frame();
    }
    // Valid only while a list is open and painted, because the region is dereferenced unchecked.
    kelva::Rect list() { return rig.region("ddbg")->rect; }
    PanelRig rig;
    std::vector<int> picks;
};

// The height is 22 a row plus 8 for the margins, so three rows make 74. The list starts 4 below
// its anchor (120 + 4 = 124) or ends 4 above it (650 - 4 - 74 = 572). Forty rows would need 888
// and are held to 686. Nothing closes the list between cases, so each open must fully replace the
// last.
TEST_F(Dropdown, PlacesItselfInsideTheWindow) {
    struct Case {
        kelva::Rect anchor;
        int count;
        float x, y, w, h;
    } cases[] = {
        {{20, 100, 100, 20}, 3, 20, 124, 100, 74},
        {{20, 650, 100, 20}, 3, 20, 572, 100, 74},    // near the bottom: above the anchor
        {{20, 300, 100, 20}, 30, 20, 8, 100, 668},    // above would start over the top: at 8
        {{300, 100, 30, 20}, 3, 291, 124, 73, 74},    // widened to its items and shifted left to end at 364
        {{0, 100, 400, 20}, 3, 0, 124, 356, 74},      // never wider than 356
        {{20, 100, 100, 20}, 0, 20, 124, 100, 8},     // an empty list is an empty card
        {{20, 20, 100, 20}, 40, 20, 8, 100, 686},
    };
    for (const Case& c : cases) {
        open(c.anchor, c.count);
        EXPECT_EQ(list().x, c.x);
        EXPECT_EQ(list().y, c.y);
        EXPECT_EQ(list().w, c.w);
        EXPECT_EQ(list().h, c.h) << c.count;
    }
}

// Forty rows take 880 and the card shows 686 - 8 = 678, so the scroll ends at 202. The clamped
// value is what is kept: after two overshoots at the end, two notches back give 202 - 60 = 142 at
// once.
TEST_F(Dropdown, FortyItemsScrollThirtyUnitsANotchWithinTheirRange) {
    open({20, 20, 100, 20}, 40);
    const Pt inside{60, 300};
    struct Step {
        float notches, scroll;
    } steps[] = {{1, 0}, {-1, 30}, {-5, 180}, {-1, 202}, {-3, 202}, {2, 142}, {10, 0}};
    for (const Step& s : steps) {
        rig.wheelAt(inside, s.notches);
        EXPECT_EQ(rig.panel->dropdownScroll, s.scroll) << s.notches;
    }
}

TEST_F(Dropdown, HiddenRowsTakeNoPressesBelowTheCard) {
    open({20, 20, 100, 20}, 40);
    rig.wheelAt({60, 300}, -1);  // row 0 now lies partly above the list's top
    for (const HitRegion& r : rig.panel->hits)
        if (r.id.rfind("dd:", 0) == 0) {
            EXPECT_GE(r.rect.y, list().y + 4) << r.id;
            EXPECT_LE(r.rect.y + r.rect.h, list().y + list().h - 4) << r.id;
        }
    // Scrolled by 30, row 32 starts at 12 + 704 - 30 = 686 and would reach 708 if its region were
    // not cut at the margin. The press at 696 would then pick it.
    const float below = list().y + list().h + 2;  // just under the card, where a cut row would reach
    rig.clickAt({60, below});
    EXPECT_TRUE(picks.empty());
    EXPECT_FALSE(rig.panel->dropdownOpen);  // the press landed outside: closed without a pick
}

TEST_F(Dropdown, APickClosesAndReportsAndMarginsKeepItOpen) {
    open({20, 100, 100, 20}, 5, 2);
    rig.clickAt({60, list().y + 1});  // the top margin
    EXPECT_TRUE(rig.panel->dropdownOpen);
    // Hovering row 3 must leave the check on the selected row 2. In the expected height, 4 is the
    // top margin, 2 * 22 skips two rows and 11 is half a row.
    rig.moveTo(rig.centreOf("dd:3"));
    const PaintCall check = rig.painter.clipped("strokePolyline").at(0);
    EXPECT_FLOAT_EQ(check.points[1].y, list().y + 4 + 2 * 22 + 11 + 0.25f * 9);  // the check sits on row 2
    rig.click("dd:3");
    EXPECT_EQ(picks, (std::vector<int>{3}));
    EXPECT_FALSE(rig.panel->dropdownOpen);

    rig.panel->openDropdown({20, 100, 100, 20}, {"A"}, 0, nullptr);  // a pick with no callback still closes
    rig.frame();
    rig.click("dd:0");
    EXPECT_FALSE(rig.panel->dropdownOpen);
}

// The painter is handed the whole string with a width limit, so the text is recorded uncut and
// only maxWidth shows the cut.
TEST_F(Dropdown, LongItemsAreCutWithAnEllipsisAtTheMenusWidth) {
    rig.panel->openDropdown({20, 100, 100, 20}, {std::string(100, 'x')}, -1, nullptr);
    rig.frame();
    EXPECT_EQ(list().w, 356);
    EXPECT_EQ(rig.painter.text(std::string(100, 'x')).maxWidth, 356 - 34);
}

}  // namespace
}  // namespace kelvatest
