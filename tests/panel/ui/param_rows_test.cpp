// Parameter rows and the combo box in the parameters view, against the scripted host with the
// plug-in's own definitions: the editor each control kind gets, combo indices from any bridge
// number, picks, point coordinates, switches, labels and their tooltips.
#include <gtest/gtest.h>

#include <optional>

#include "comma_locale.h"
#include "palette.h"
#include "params_view_rig.h"

namespace kelvatest {
namespace {

using kelva::Key;
using kelva::Rect;

// Gives a point in the two-element array form, x first, that the host holds for "position".
Json pair(double x, double y) {
    Json p(Json::Array);
    p.items = {Json(x), Json(y)};
    return p;
}

// The text drawn at a point of the frame, if any.
std::optional<PaintCall> textAt(const ParamsRig& r, float x, float y) {
    // The comparison is exact, so callers must pass the very coordinates the layout produces, with
    // y usually taken from centreLine. If several calls share a point, the first one recorded
    // wins.
    for (const PaintCall& call : r.painter.of("drawText"))
        if (call.centre.x == x && call.centre.y == y) return call;
    return std::nullopt;
}

// These are non-fatal checks, so a wrong rectangle reports all its differing sides at once, each
// tagged with the given text.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
    EXPECT_FLOAT_EQ(actual.h, expected.h) << what;
}

// The "set" requests the host saw from `from` on, as "id=value" texts.
std::vector<std::string> setsSince(const ParamsRig& r, std::size_t from) {
    std::vector<std::string> sets;
    // One entry is made per value, not per request, so a request that carries two values yields
    // two entries in the list.
    for (const Json& request : r.hostRequests("set", from))
        for (const auto& [id, value] : request["values"].members) sets.push_back(id + "=" + written(value));
    return sets;
}

TEST(ParamRows, EachControlKindGetsItsEditor) {
    struct Editor {
        std::string id;
        // Being relative to the centre line, the expected y holds wherever the row happens to lie
        // in the list.
        Rect rect;  // relative: y from the row's centre line
    };
    struct Case {
        int tab;
        const char* id;
        float height;
        std::vector<Editor> editors;
    } cases[] = {
        {Geometry, "glassSize", 20, {{"combo:glassSize", {154, -10, 6 * 5.5f + 38, 20}}}},
        {Geometry, "clearOn", 16, {{"sw:clearOn", {151, -10.5f, 42, 21}}}},
        {Path, "pathReverse", 16, {{"sw:pathReverse", {151, -10.5f, 42, 21}}}},
        {Geometry, "position", 15, {{"pt:position:x", {166, -8, 58, 16}}, {"pt:position:y", {243, -8, 58, 16}}}},
        {Finish, "tint", 18, {{"tint:slider", {154, -9, 146, 18}}, {"vf:tint", {310, -8, 46, 16}}}},
        {Geometry, "scale", 18, {{"scale:slider", {154, -9, 142, 18}}, {"vf:scale", {306, -8, 50, 16}}}},
        {Advanced, "seed", 18, {{"seed:slider", {154, -9, 142, 18}}, {"vf:seed", {306, -8, 50, 16}}}},
    };
    ParamsRig r;
    r.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        r.chooseTab(c.tab);
        ASSERT_TRUE(r.showRow(c.id));
        const kelva::HitRegion* row = r.find(std::string("row:") + c.id);
        // The row's y is compared with itself, so only x, width and height are really tested here.
        expectRect(row->rect, {16, row->rect.y, 128, c.height}, "row");
        // For clearOn, 16 high, the centre is 8 below the row's top, and the switch starts 10.5
        // above that: it is 21 tall and overhangs its row by 2.5 at both ends.
        const float centre = row->rect.y + c.height / 2;
        for (const Editor& e : c.editors) {
            const kelva::HitRegion* region = r.find(e.id);
            ASSERT_NE(region, nullptr) << e.id;
            expectRect(region->rect, {e.rect.x, centre + e.rect.y, e.rect.w, e.rect.h}, e.id);
        }
    }
}

TEST(ParamRows, TheComboShowsTheNearestOptionAndNothingForANumberThatNamesNone) {
    struct Case {
        const char* id;
        // Kept as text and pasted unchanged into the reply, so the panel has to read forms such as
        // nan and 1e999, the latter being too large for a double. The value -2147483649 is one
        // below the smallest 32-bit int, so a plain conversion to int could not hold it.
        const char* bridgeNumber;
        // The index after rounding: 2.5 gives 3 and -0.4 gives 0, while -0.5 rounds to -1, which
        // names no option.
        int index;  // -1: none
    } cases[] = {
        {"edgeMode", "2.5", 3},   // halves away from zero
        {"edgeMode", "-0.4", 0},
        {"edgeMode", "-0.5", -1},
        {"edgeMode", "4.49", 4},
        {"quality", "7", -1},
        {"edgeMode", "nan", -1},
        {"edgeMode", "1e999", -1},
        {"edgeMode", "-1e999", -1},
        {"edgeMode", "1e300", -1},
        {"edgeMode", "-2147483649", -1},
    };
    ParamsRig r;
    r.open();
    r.chooseTab(Advanced);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.bridgeNumber);
        r.nextValuesReply("\"values\":{\"" + std::string(c.id) + "\":" + c.bridgeNumber + "}");
        const std::vector<std::string>& options = r.panel->store.defById[c.id].options;
        // With no matching option the expected text is empty, yet the ASSERT below still requires
        // a text call at that spot, so the combo must draw an empty string rather than skip
        // drawing.
        const std::string shown = c.index >= 0 ? options[c.index] : "";
        const float centre = r.centreLine(c.id);
        const auto text = textAt(r, 164, centre);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text, shown);
        // The text may use the box's width less 30.
        EXPECT_FLOAT_EQ(text->maxWidth, r.find(std::string("combo:") + c.id)->rect.w - 30);

        r.click(std::string("combo:") + c.id);
        ASSERT_TRUE(r.panel->dropdownOpen);
        EXPECT_EQ(r.panel->dropdownItems, options) << "the dropdown lists every option";
        EXPECT_EQ(r.panel->dropdownSelected, c.index);
        expectRect(r.panel->dropdownAnchor, r.find(std::string("combo:") + c.id)->rect, "anchor");
        // Closes the dropdown so that the next case's click starts from a closed one.
        r.key(Key::Escape);
    }
}

TEST(ParamRows, ALongOptionMakesTheBoxAtMost170Wide) {
    ParamsRig r;
    // The definitions are altered before open, so the panel is laid out with the long option from
    // the start.
    for (Json& def : r.rig.host.defs.items)
        if (def["id"].str("") == "quality") def.members["options"].items[1] = Json(std::string(60, 'W'));
    r.open();
    r.chooseTab(Advanced);
    const kelva::HitRegion* box = r.find("combo:quality");
    EXPECT_EQ(box->rect.w, 170);
    const auto text = textAt(r, 164, r.centreLine("quality"));
    ASSERT_TRUE(text);
    // This is the capped width of 170 less the same 30 as in the test above.
    EXPECT_EQ(text->maxWidth, 140);
}

TEST(ParamRows, APickIsOneSetInAnUndoGroupOfItsOwn) {
    ParamsRig r;
    r.open();
    r.chooseTab(Advanced);
    // Marked after the tab is chosen, so that only requests from the pick itself are counted.
    const std::size_t from = r.mark();
    r.click("combo:edgeMode");
    r.click("dd:2");
    // Letting time run on before the checks means that a late second set would show up as well.
    r.advance(0.5);
    EXPECT_EQ(setsSince(r, from), std::vector<std::string>{"edgeMode=2"});
    // An empty string means that no fault was found. The whole request log is passed, not just the
    // part since the mark.
    EXPECT_EQ(undoLogFault(r.rig.host.requests), "");
    // The undo group carries the control's display name, not its id.
    EXPECT_EQ(r.rig.host.groupNames.back(), "Edge Behavior");
    EXPECT_EQ(r.rig.host.valueOf("k1", "edgeMode").number, 2);
    EXPECT_EQ(textAt(r, 164, r.centreLine("edgeMode"))->text, "Mirror");
}

TEST(ParamRows, EveryGestureInTheListIsOneBalancedUndoGroup) {
    ParamsRig r;
    r.open();
    // Groups that exist before the first gesture are left out of the comparison below.
    const std::size_t groupsBefore = r.rig.host.groupNames.size();
    r.drag("scale:slider", 60, 0);
    r.wheelAt({200, 300}, -1);  // the list scrolls; nothing is edited
    r.click("vf:tiltX");
    r.type("12");
    r.key(Key::Enter);
    r.advance(0.5);
    // The wheel has moved the list, so the row must be brought into view before its combo can be
    // clicked.
    ASSERT_TRUE(r.showRow("glassSize"));
    r.click("combo:glassSize");
    r.click("dd:1");
    ASSERT_TRUE(r.showRow("clearOn"));
    r.click("sw:clearOn");
    r.advance(0.5);
    EXPECT_EQ(undoLogFault(r.rig.host.requests), "");
    // Four edits must give four names in the order they were made. An extra name would mean that
    // the wheel, or a part of a gesture, had opened a group of its own.
    const std::vector<std::string> names(r.rig.host.groupNames.begin() + groupsBefore, r.rig.host.groupNames.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Scale", "Tilt X", "Glass Size", "Clear Center"}));
    EXPECT_EQ(r.rig.host.valueOf("k1", "tiltX").number, 12);
    EXPECT_EQ(r.rig.host.valueOf("k1", "glassSize").number, 1);
    EXPECT_EQ(r.rig.host.valueOf("k1", "clearOn").number, 1);
}

TEST(ParamRows, ADisabledComboTakesPressesButOpensNothing) {
    ParamsRig r;
    // Stored before the connection starts. The disabled control's row is looked up further down,
    // so it has to be in the list.
    r.rig.platform.storedSettings.set("showAllParams", Json(true));
    r.startConnected();
    r.host().disabled = {"edgeMode"};
    r.open();
    r.chooseTab(Advanced);
    const kelva::HitRegion* box = r.find("combo:edgeMode");
    EXPECT_TRUE(box->blocks);
    r.click("combo:edgeMode");
    EXPECT_FALSE(r.panel->dropdownOpen);
    EXPECT_FLOAT_EQ(textAt(r, 164, r.centreLine("edgeMode"))->color.a, 0.45f);
}

TEST(ParamRows, PointFieldsSendAClampedPairWithTheOtherAxisAsDrawn) {
    struct Case {
        const char* name;
        Json hostPoint;
        const char* field;
        const char* typed;
        // An empty list means that the typed text must cause no set at all.
        std::vector<std::string> sent;
        // The last case swaps the limits to 2 and 1, where the upper one must win: 5 becomes 1,
        // and the untouched 0.75 is raised to 2, then cut to 1. Applying the limits in the other
        // order would give 2.
        double min = 0, max = 1;  // the definition's limits
    } cases[] = {
        {"x past max", pair(0.25, 0.75), "x", "1.7", {"position=[1,0.75]"}},
        {"y clamps too", pair(0.25, 1.5), "x", "1.7", {"position=[1,1]"}},
        {"below min", pair(0.25, 0.75), "y", "-3", {"position=[0.25,0]"}},
        {"a comma", pair(0.25, 0.75), "y", "0,5", {"position=[0.25,0.5]"}},
        {"not a number", pair(0.25, 0.75), "x", "12abc", {}},
        {"empty", pair(0.25, 0.75), "y", "", {}},
        {"min above max", pair(0.25, 0.75), "x", "5", {"position=[1,1]"}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own rig, because the limits are changed in the definitions before
        // the connection starts.
        ParamsRig r;
        for (Json& def : r.rig.host.defs.items)
            if (def["id"].str("") == "position") def.set("min", Json(c.min)).set("max", Json(c.max));
        r.startConnected();
        r.host().values["position"] = c.hostPoint;
        r.open();
        const std::size_t from = r.mark();
        r.click(std::string("pt:position:") + c.field);
        // The field is emptied explicitly for the "empty" case, where typing nothing would
        // otherwise leave the old coordinate in place.
        r.ctrl('A');
        r.key(Key::Backspace);
        r.type(c.typed);
        r.key(Key::Enter);
        r.advance(0.5);
        EXPECT_EQ(setsSince(r, from), c.sent);
        EXPECT_EQ(undoLogFault(r.rig.host.requests), "");
    }
}

TEST(ParamRows, TwoQuickCoordinateEditsCombineWithTheDrawnPoint) {
    ParamsRig r;
    r.startConnected();
    r.host().values["position"] = pair(0.25, 0.75);
    r.open();
    const std::size_t from = r.mark();
    r.click("pt:position:x");
    r.type("0.5");
    r.click("pt:position:y");  // commits x; the row now draws the x just sent
    // No time is advanced between the two edits, so the new x must be drawn without waiting for a
    // poll.
    EXPECT_EQ(textAt(r, 166, r.centreLine("position"))->text, "0.500");
    r.type("0.125");
    r.key(Key::Enter);
    r.advance(0.5);
    // The second pair must carry 0.5. Had it been built from the host's earlier point, it would
    // send 0.25 and undo the first edit.
    EXPECT_EQ(setsSince(r, from), (std::vector<std::string>{"position=[0.5,0.75]", "position=[0.5,0.125]"}));
    EXPECT_EQ(undoLogFault(r.rig.host.requests), "");
    EXPECT_EQ(r.rig.host.undoSteps.size(), 2u);
}

TEST(ParamRows, CoordinatesAreWrittenWithAPointWhateverTheLocale) {
    ParamsRig r;
    r.startConnected();
    // The y value is slightly negative so that rounding to three places could yield "-0.000"; the
    // expected text has no sign.
    r.host().values["position"] = pair(0.25, -0.0001);
    r.open();
    {
        // The frame must be painted while this locale is in force, since the text drawn by open
        // was formatted before it.
        const CommaLocale comma;
        if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale on this system";
        r.frame();
    }
    const float centre = r.centreLine("position");
    EXPECT_EQ(textAt(r, 166, centre)->text, "0.250");
    EXPECT_EQ(textAt(r, 243, centre)->text, "0.000");
}

TEST(ParamRows, ASwitchIsOnAboveAHalfAndSendsOneOrZero) {
    struct Case {
        // The stored number is not simply inverted: 0.51 counts as on and sends 0, while -1 counts
        // as off and sends 1.
        double value;
        const char* sent;
    } cases[] = {{0.5, "clearOn=1"}, {0.51, "clearOn=0"}, {1, "clearOn=0"}, {0, "clearOn=1"}, {-1, "clearOn=1"}};
    ParamsRig r;
    r.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        r.host().values["clearOn"] = Json(c.value);
        r.advance(1.0);  // the poll brings the value
        ASSERT_TRUE(r.showRow("clearOn"));
        // Taken after the poll and showRow, so that only the click's request is compared.
        const std::size_t from = r.mark();
        r.click("sw:clearOn");
        r.advance(0.5);
        EXPECT_EQ(setsSince(r, from), std::vector<std::string>{c.sent});
    }
    EXPECT_EQ(undoLogFault(r.rig.host.requests), "");
}

TEST(ParamRows, TheLabelColourAndTooltipSayWhetherTheFilterUsesTheControlAndWhetherItIsAnimated) {
    struct Case {
        const char* id;
        bool disabled, animated;
        kelva::Color colour;
        // The prefix depends on animation alone, whereas colour and tooltip let disabled win over
        // animated, as the "strength" case with both flags shows.
        const char* prefix;
        const char* tooltip;
    } cases[] = {
        {"scale", false, false, kelva::kText, "", ""},
        {"tiltX", false, true, kelva::kAccent, "\xE2\x97\x86 ", "Animated: edits set a key at the playhead"},
        {"tiltY", true, false, {0.53f, 0.52f, 0.5f, 0.33f}, "", "Not used by the current filter"},
        {"strength", true, true, {0.53f, 0.52f, 0.5f, 0.33f}, "\xE2\x97\x86 ", "Not used by the current filter"},
    };
    ParamsRig r;
    r.rig.platform.storedSettings.set("showAllParams", Json(true));
    r.startConnected();
    for (const Case& c : cases) {
        if (c.disabled) r.host().disabled.insert(c.id);
        if (c.animated) r.host().animated.insert(c.id);
    }
    r.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(r.showRow(c.id));
        const auto label = textAt(r, 16, r.centreLine(c.id));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text, c.prefix + r.panel->store.defById[c.id].name);
        EXPECT_EQ(label->maxWidth, 128);
        EXPECT_FLOAT_EQ(label->color.r, c.colour.r);
        EXPECT_FLOAT_EQ(label->color.g, c.colour.g);
        EXPECT_FLOAT_EQ(label->color.a, c.colour.a);
        EXPECT_EQ(r.find(std::string("row:") + c.id)->tooltip, c.tooltip);
        // A disabled slider keeps its region but has no press handler.
        EXPECT_EQ(static_cast<bool>(r.find(std::string(c.id) + ":slider")->onPress), !c.disabled);
    }
}

TEST(ParamRows, LabelsFollowTheFilterAndANumberThatNamesNoFilterGivesThePlainNames) {
    struct Case {
        // Raw number text again. 4294967326 is 2^32 + 30, so cutting it to 32 bits would give 30
        // and wrongly show "Light Intensity".
        const char* filter;
        const char* ghost;
    } cases[] = {
        {"30", "Light Intensity"},      {"47.6", "Diffusion Strength"}, {"3", "Ghost Opacity"},
        {"nan", "Ghost Opacity"},       {"1e999", "Ghost Opacity"},     {"-1e999", "Ghost Opacity"},
        {"4294967326", "Ghost Opacity"},
    };
    ParamsRig r;
    r.open();
    r.chooseTab(Finish);
    ASSERT_TRUE(r.showRow("ghost"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The row stays shown while only the filter value changes, so its label must be worked out
        // anew from each reply.
        r.nextValuesReply(std::string("\"values\":{\"filter\":") + c.filter + "}");
        const auto label = textAt(r, 16, r.centreLine("ghost"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text, c.ghost);
    }
}

}  // namespace
}  // namespace kelvatest
