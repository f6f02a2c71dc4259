// The one text edit, text and value fields, and number formatting and parsing.
#include <gtest/gtest.h>

#include <cmath>

#include "comma_locale.h"
#include "palette.h"
#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Key;

// The sign goes only when every digit left after rounding is zero: -0.004 with two decimals gives
// "0.00", while -0.006 rounds to "-0.01" and keeps it.
TEST(Numbers, FormatNeverShowsANegativeZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{-0.004, 2, "0.00"}, {-0.006, 2, "-0.01"}, {-0.4, 0, "0"},   {-0.0, 1, "0.0"},
                 {-0.0004, 3, "0.000"}, {12.345, 1, "12.3"}, {1e6, 0, "1000000"}, {-2.5, 1, "-2.5"}};
    for (const Case& c : cases) EXPECT_EQ(kelva::Panel::formatNumber(c.value, c.decimals), c.text) << c.value;
}

// A comma counts as the decimal point, and blanks, percent and degree signs around the number are
// dropped. A degree sign may even stand between digits, but a percent sign or a blank there
// refuses the text, as in "4%5" and "1 000". Words such as "inf" and numbers too large for a
// double are refused as well.
TEST(Numbers, ParseTakesWhatPeopleTypeAndRefusesTheRest) {
    struct Case {
        // The case with a degree sign between 9 and 0 is written as two literals, because a hex
        // escape takes in every hex digit that follows and would swallow the 0.
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"12,5", true, 12.5},  {"45 %", true, 45},    {"90\xC2\xB0", true, 90}, {"1e3", true, 1000},
        {"\t-7.5 ", true, -7.5}, {"9\xC2\xB0" "0", true, 90}, {"90 \xC2\xB0", true, 90}, {"\xC2\xB0 -12 %", true, -12},
        {"45 % \xC2\xB0", true, 45}, {"4%5", false, 0},
        {"", false, 0},        {"%", false, 0},        {"1 000", false, 0},     {"12abc", false, 0},
        {"inf", false, 0},     {"nan", false, 0},      {"\xC2\xB0", false, 0},  {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        double out = -1;
        EXPECT_EQ(kelva::parseNumber(c.text, out), c.accepted) << c.text;
        // What out holds after a refusal is left open, so callers have to look at the result
        // first.
        if (c.accepted) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

TEST(Numbers, TheProcessLocaleChangesNothing) {
    double out = 0;
    bool parsed = false;
    std::string text;
    {
        // Lives just for this block. The results are carried out of it and checked once the guard
        // is gone, so the checks do not run under the comma locale.
        const CommaLocale comma;
        if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale on this system";
        parsed = kelva::parseNumber("2.75", out);
        text = kelva::Panel::formatNumber(2.75, 2);
    }
    EXPECT_TRUE(parsed);
    EXPECT_EQ(out, 2.75);
    EXPECT_EQ(text, "2.75");
}

// Raising to the minimum comes before lowering to the maximum: 5 in the range 10 to 0 goes up to
// 10, then down to 0. The other order would end at 10. Halves round away from zero, so 2.5 gives 3
// and -2.5 gives -3, and NaN becomes 0.
TEST(Numbers, ClampingRaisesFirstAndIntegersSaturate) {
    EXPECT_EQ(kelva::clampToRange(5, 10, 0), 0);  // a disordered range from the bridge ends at max
    EXPECT_EQ(kelva::clampToRange(-5, 0, 10), 0);
    EXPECT_EQ(kelva::saturatedInt(1e300), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(kelva::saturatedInt(-1e300), -2147483647 - 1);
    EXPECT_EQ(kelva::saturatedInt(2.5), 3);
    EXPECT_EQ(kelva::saturatedInt(-2.5), -3);
    EXPECT_EQ(kelva::saturatedInt(std::nan("")), 0);
}

// Shows two kinds of text field beside two value fields. "search" is live: it reports each change,
// and the next frame draws what the callback stored. "name" reports only on commit and is always
// drawn with the text "Name", since nothing feeds a commit back.
class TextFields : public ::testing::Test {
protected:
    void SetUp() override {
        rig.startConnected();
        rig.showInMain([this](kelva::Panel& p) {
            p.textField("search", {20, 100, 200, 20}, searchText, {11, 0, false, 0}, kelva::kText, kelva::Align::Left,
                        true, nullptr, [this](const std::string& t) { searchText = t; changes.push_back(t); }, "",
                        "Search");
            p.textField("name", {20, 140, 200, 20}, "Name", {11, 0, false, 0}, kelva::kText, kelva::Align::Left, true,
                        [this](const std::string& t) { commits.push_back(t); }, nullptr, "", "");
            p.valueField("clarity", {20, 180, 80, 20}, 12);
            p.valueField("facets", {120, 180, 80, 20}, 12);
        });
        // Marked last, so the requests made while connecting do not count in sets().
        from = rig.mark();
    }
    std::vector<Json> sets() const { return rig.hostRequests("set", from); }
    PanelRig rig;
    // Both what the live field is drawn with and what its callback writes, so a test can also fill
    // the field by setting it before a frame.
    std::string searchText;
    std::vector<std::string> changes, commits;
    std::size_t from = 0;
};

TEST_F(TextFields, AValueFieldShowsItsDecimalsAndCommitsATypedNumber) {
    EXPECT_TRUE(rig.painter.drew("50.0"));  // display range 100: one decimal
    rig.click("vf:clarity");
    // Editing starts from the text as shown, with all of it selected, so the first character typed
    // replaces it. The text then runs "7", "75", "7", "72".
    EXPECT_EQ(rig.panel->editText, "50.0");
    EXPECT_TRUE(rig.panel->editAll);
    rig.type("7");  // replaces the whole text
    rig.type("5");
    rig.key(Key::Backspace);
    rig.type("2");
    EXPECT_EQ(rig.panel->editText, "72");
    rig.key(Key::Enter);
    rig.advance(0.1);
    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0]["values"]["clarity"].number, 72);
    EXPECT_EQ(rig.hostRequests("undoBegin", from).at(0)["name"].str(""), "Clarity");
}

// Four ways to send nothing: "50" equals the value behind "50.0", "abc" is no number, Escape drops
// the 80, and Tab leaves a text nobody touched.
TEST_F(TextFields, UnchangedJunkAndCancelledTextSendsNothing) {
    struct Case {
        const char* typed;
        Key end;
    } cases[] = {{"50", Key::Enter}, {"abc", Key::Enter}, {"80", Key::Escape}, {"", Key::Tab}};
    for (const Case& c : cases) {
        rig.click("vf:clarity");
        if (*c.typed) rig.type(c.typed);
        rig.key(c.end);
        rig.advance(0.1);
        // Counts from the start of the test, so a late request from an earlier case is caught here
        // too.
        EXPECT_TRUE(sets().empty()) << c.typed;
        EXPECT_TRUE(rig.panel->editId.empty());
    }
}

// Facets takes whole numbers from 0 to 48. The cases send 13, 48, 0 and 48, each different from
// the one before, so each has to reach the host.
TEST_F(TextFields, IntegerFieldsRoundAndClampHugeNumbersToTheirLimits) {
    struct Case {
        const char* typed;
        double sent;
    } cases[] = {{"12.6", 13}, {"1e300", 48}, {"-1e300", 0}, {"47.5", 48}};
    double last = 0;
    for (const Case& c : cases) {
        rig.click("vf:facets");
        rig.type(c.typed);
        rig.key(Key::Enter);
        rig.advance(0.1);
        if (c.sent == last) continue;  // an unchanged value sends nothing
        ASSERT_FALSE(sets().empty()) << c.typed;
        EXPECT_EQ(sets().back()["values"]["facets"].number, c.sent) << c.typed;
        last = c.sent;
    }
}

TEST_F(TextFields, EscapeEmptiesALiveFieldAndLeavesACommittedOneAlone) {
    rig.click("search");
    rig.type("glass");
    EXPECT_EQ(searchText, "glass");  // live: every character takes effect
    rig.key(Key::Escape);
    EXPECT_EQ(changes.back(), "");
    EXPECT_TRUE(rig.panel->editId.empty());
    rig.click("name");
    rig.type("Other");
    rig.key(Key::Escape);
    EXPECT_TRUE(commits.empty());
}

TEST_F(TextFields, BackspaceRemovesWholeCharactersAndTypingStaysValidUtf8) {
    rig.click("search");
    rig.type("a\xC3\xA9");  // a, e with an acute accent
    rig.key(Key::Backspace);
    EXPECT_EQ(searchText, "a");
    // Lone surrogates, values above 0x10FFFF and control characters cannot become text. They go
    // straight to charInput, since the surrogates and the values above that limit have no valid
    // UTF-8 form to type.
    for (unsigned cp : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu, 31u, 127u}) rig.panel->charInput(cp);
    EXPECT_EQ(rig.panel->editText, "a");
    rig.panel->charInput(0x1F600);
    EXPECT_EQ(rig.panel->editText, "a\xF0\x9F\x98\x80");
    // Takes off all four bytes of the emoji; the next one removes the "a".
    rig.key(Key::Backspace);
    rig.key(Key::Backspace);
    rig.key(Key::Backspace);  // nothing left: nothing happens
    EXPECT_EQ(rig.panel->editText, "");
}

TEST_F(TextFields, PasteTurnsLineBreaksIntoSpacesAndReplacesASelection) {
    rig.rig.platform.clipboard = "two\r\nlines";
    rig.click("name");
    rig.ctrl('V');
    // The carriage return and the line feed each become a space, hence two. The paste replaced
    // "Name", which was selected as a whole.
    EXPECT_EQ(rig.panel->editText, "two  lines");
    rig.ctrl('V');
    // The first paste left the caret at the end with nothing selected, so the second one appends.
    EXPECT_EQ(rig.panel->editText, "two  linestwo  lines");
    rig.ctrl('A');
    rig.type("x");
    EXPECT_EQ(rig.panel->editText, "x");
}

TEST_F(TextFields, PressingTheFieldBeingEditedKeepsItAsItIs) {
    rig.click("vf:clarity");
    rig.click("vf:clarity");
    EXPECT_TRUE(rig.panel->editAll);
    rig.type("6");
    rig.click("vf:clarity");
    // The press did not load the host's value again, which would have lost the "6".
    EXPECT_EQ(rig.panel->editText, "6");
    EXPECT_FALSE(rig.panel->editAll);
    rig.click("vf:facets");  // another field commits this one
    rig.advance(0.1);
    EXPECT_EQ(sets().back()["values"]["clarity"].number, 6);
    EXPECT_EQ(rig.panel->editId, "vf:facets");
}

TEST_F(TextFields, UndoShortcutsDoNothingWhileTyping) {
    rig.click("name");
    rig.ctrl('Z');
    rig.ctrl('Y');
    rig.advance(0.1);
    // Redo travels as an "undo" request with a flag, so this one check covers both shortcuts.
    EXPECT_TRUE(rig.hostRequests("undo", from).empty());
    EXPECT_EQ(rig.panel->editId, "name");
}

TEST_F(TextFields, EditingDrawsASelectionOrACaret) {
    rig.click("name");
    // The selection is told from other clipped fills by its alpha of 0.35, the caret by its width
    // of 1.
    auto selection = [&] {
        for (const PaintCall& c : rig.painter.clipped("fillRect"))
            if (c.color.a == 0.35f) return true;
        return false;
    };
    auto caret = [&] {
        for (const PaintCall& c : rig.painter.clipped("fillRect"))
            if (c.rect.w == 1) return true;
        return false;
    };
    EXPECT_TRUE(selection());
    EXPECT_FALSE(caret());
    rig.key(Key::End);
    EXPECT_FALSE(selection());
    EXPECT_TRUE(caret());
}

// The panel is made but not started, so it has no value to show.
TEST(ValueFields, DisconnectedFieldsShowADashAndCannotBeEdited) {
    PanelRig rig;
    rig.make();
    rig.showInMain([](kelva::Panel& p) { p.valueField("clarity", {20, 180, 80, 20}, 12); });
    EXPECT_TRUE(rig.painter.drew("\xE2\x80\x94"));
    rig.click("vf:clarity");
    EXPECT_TRUE(rig.panel->editId.empty());
}

// Unlike a value field, a live field that already holds text is not selected as a whole, so typing
// on does not wipe the search.
TEST_F(TextFields, ALiveFieldThatHoldsTextStartsWithTheCaretAtTheEnd) {
    searchText = "gla";
    rig.frame();
    rig.click("search");
    EXPECT_FALSE(rig.panel->editAll);
    EXPECT_EQ(rig.panel->editText, "gla");
    rig.type("ss");
    EXPECT_EQ(searchText, "glass");  // typing appends
    bool caret = false;
    for (const PaintCall& c : rig.painter.clipped("fillRect"))
        if (c.rect.w == 1) caret = true;
    EXPECT_TRUE(caret);
}

}  // namespace
}  // namespace kelvatest
