// Icons, card, caption, word wrap and paragraphs on the recording painter.
#include <gtest/gtest.h>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Align;
using kelva::Font;

class Drawing : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so recorded calls and panel state do not carry
    // over from one test to the next.
    void SetUp() override {
        rig.make();
        panel().painter = &rig.painter;  // the helpers draw only during a paint
        rig.painter.clear();
    }
    void TearDown() override { panel().painter = nullptr; }
    kelva::Panel& panel() { return *rig.panel; }
    PanelRig rig;
};

TEST_F(Drawing, EveryIconKindDrawsAndOthersDrawNothing) {
    // Kinds 0 to 18 are the whole drawable range. A new icon kind means raising this bound and
    // moving 19 out of the list below, which probes the first value past the end.
    for (int kind = 0; kind <= 18; ++kind) {
        rig.painter.clear();
        panel().icon(kind, {50, 50}, 20, {1, 1, 1, 1});
        EXPECT_FALSE(rig.painter.calls.empty()) << kind;
    }
    for (int kind : {19, -1, 1000}) {
        rig.painter.clear();
        panel().icon(kind, {50, 50}, 20, {1, 1, 1, 1});
        EXPECT_TRUE(rig.painter.calls.empty()) << kind;
    }
}

TEST_F(Drawing, IconLinesAreNeverThinnerThanOneUnit) {
    struct Case {
        float size, width;
    } cases[] = {{10, 1}, {20, 1.76f}, {5, 1}};
    // The expected widths fit 0.088 × size with a floor of 1: size 20 gives 1.76, while 10 and 5
    // would give 0.88 and 0.44 and are raised to 1.
    for (const Case& c : cases) {
        rig.painter.clear();
        panel().icon(kelva::Icon::Close, {0, 0}, c.size, {1, 1, 1, 1});
        const std::vector<PaintCall> lines = rig.painter.of("strokePolyline");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_FLOAT_EQ(lines[0].width, c.width) << c.size;
        EXPECT_FLOAT_EQ(lines[0].points[0].x, -0.32f * c.size);
    }
}

TEST_F(Drawing, StarsAreTenPointsOutlinedOrFilled) {
    panel().icon(kelva::Icon::Star, {0, 0}, 10, {1, 1, 1, 1});
    panel().icon(kelva::Icon::StarFilled, {0, 0}, 10, {1, 1, 1, 1});
    ASSERT_EQ(rig.painter.calls.size(), 2u);
    EXPECT_TRUE(rig.painter.calls[0].closed);
    EXPECT_EQ(rig.painter.calls[0].points.size(), 10u);
    EXPECT_EQ(rig.painter.calls[1].op, "fillPolygon");
    // y grows downwards, so the top point is half the size above the centre, -5, plus 0.04 × 10 =
    // 0.4, which gives -4.6.
    EXPECT_NEAR(rig.painter.calls[1].points[0].y, -4.6f, 1e-4);  // top point, nudged down 0.04
}

TEST_F(Drawing, ACardIsFourShadowLayersABodyAndABorder) {
    panel().card({10, 20, 100, 50});
    const std::vector<PaintCall> fills = rig.painter.of("fillRoundRect");
    // Fills are checked in drawing order: the shadow layers come first and the body last, at index
    // 4, so that it covers them.
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[0].rect.x, 2);  // grown by 8
    EXPECT_EQ(fills[0].radius, 18);
    EXPECT_EQ(fills[4].rect.w, 100);
    // The border is inset by half a unit on each side: x is 10 + 0.5 and the width 100 - 2 × 0.5 =
    // 99.
    const PaintCall border = rig.painter.of("strokeRoundRect").at(0);
    EXPECT_EQ(border.rect.x, 10.5f);
    EXPECT_EQ(border.rect.w, 99);
}

TEST_F(Drawing, CaptionsUpperCaseAsciiLettersOnly) {
    panel().caption("über mix", 10, 10, {1, 1, 1, 1}, Align::Left);
    EXPECT_EQ(rig.painter.calls.at(0).text, "üBER MIX");
    EXPECT_EQ(rig.painter.calls.at(0).font.tracking, 1.3f);
}

TEST_F(Drawing, WrapTextSplitsAtSpacesOnly) {
    const Font font{10, 0, false, 0};  // 5 units a character
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one  two", 1000, {"one two"}},
        {"one\ntwo", 1000, {"one\ntwo"}},
        {"", 1000, {}},
        {"   ", 1000, {}},
        {"aaa bbb ccc", 35, {"aaa bbb", "ccc"}},  // "aaa bbb" is exactly 35: not wider than the limit
        {"x overlongword y", 20, {"x", "overlongword", "y"}},
        {"  lead and trail  ", 1000, {"lead and trail"}},
    };
    // A line break counts as an ordinary character and stays inside its line. A word wider than
    // the limit, such as the 12 letters at 60 units against 20, gets a line of its own and is not
    // cut.
    for (const Case& c : cases) EXPECT_EQ(panel().wrapText(c.text, font, c.width), c.lines) << c.text;
}

TEST_F(Drawing, ParagraphsKeepAtMostMaxLinesAndRoundTheirLineHeight) {
    const std::string fiveLines = "aaaa bbbb cccc dddd eeee";  // each word 4 × 5.5 = 22 wide at size 11
    struct Case {
        float size;
        int maxLines;
        float height;
        std::size_t drawn;
    } cases[] = {{11, 2, 28, 2}, {11, 0, 70, 5}, {10.5f, 0, 70, 5}, {11, 9, 70, 5}};
    // Both sizes come to 14 units a line, so two lines give 28 and five give 70. A maxLines of 0
    // means no limit, and 9 is more than the text needs. The width of 30 holds one word, since two
    // would take 49.5 at size 11.
    for (const Case& c : cases) {
        rig.painter.clear();
        const Font font{c.size, 0, false, 0};
        EXPECT_EQ(panel().paragraph(fiveLines, 10, 100, 30, font, {1, 1, 1, 1}, true, c.maxLines), c.height);
        EXPECT_EQ(rig.painter.of("drawText").size(), c.drawn);
        rig.painter.clear();
        // With drawing switched off the same height must come back, so that a caller can measure a
        // paragraph before placing it.
        EXPECT_EQ(panel().paragraph(fiveLines, 10, 100, 30, font, {1, 1, 1, 1}, false, c.maxLines), c.height);
        EXPECT_TRUE(rig.painter.of("drawText").empty());
    }
    rig.painter.clear();
    panel().paragraph("aaaa bbbb", 10, 100, 30, Font{11, 0, false, 0}, {1, 1, 1, 1}, true, 0);
    EXPECT_EQ(rig.painter.calls.at(1).centre.y, 121);  // line 1 at y + 1.5 × 14
    EXPECT_EQ(rig.painter.calls.at(1).maxWidth, 30);
}

}  // namespace
}  // namespace kelvatest
