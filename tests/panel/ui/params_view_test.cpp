// The parameters view against the scripted host with the plug-in's own definitions: section
// tabs, the saved section, the values it asks for, hidden controls, scrolling and where the
// list's regions take the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "params_view_rig.h"

namespace kelvatest {
namespace {

// Compared with == against recorded text positions. The sum is 85, and whole numbers this small
// are exact in a float, so no tolerance is needed.
constexpr float kTabTextY = 68 + 10 + 7;

// The tab labels as drawn, in order, and the one drawn bold (selected).
struct Tabs {
    std::vector<std::string> labels;
    std::string selected;
};

// Reads the last recorded frame, so a frame must have been painted first. A text counts as a tab
// label only if it sits on the tab line and has size 11. When no label is drawn with weight 2,
// selected stays empty and a comparison with an expected name fails.
Tabs tabsOf(const ParamsRig& r) {
    Tabs tabs;
    for (const PaintCall& call : r.painter.of("drawText"))
        if (call.centre.y == kTabTextY && call.font.size == 11) {
            tabs.labels.push_back(call.text);
            if (call.font.weight == 2) tabs.selected = call.text;
        }
    return tabs;
}

// Ids come back in definition order, which the tests compare element by element with the ids in a
// request. A definition without a group counts as "Main".
std::vector<std::string> groupIds(const Json& defs, const std::string& group) {
    std::vector<std::string> ids;
    for (const Json& def : defs.items)
        if (def["group"].str("Main") == group) ids.push_back(def["id"].str(""));
    return ids;
}

// Keeps the order of the request's ids, so comparing the result with groupIds checks order as well
// as membership.
std::vector<std::string> idsOf(const Json& valuesRequest) {
    std::vector<std::string> ids;
    for (const Json& id : valuesRequest["ids"].items) ids.push_back(id.str(""));
    return ids;
}

// Must run before the panel connects, so that the host's definitions lack the group from the
// start.
void dropGroup(Json& defs, const std::string& group) {
    auto& items = defs.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Json& def) { return def["group"].str("Main") == group; }),
                items.end());
}

// The plug-in's definitions with one group moved to the end, so it is the last section.
void moveGroupLast(Json& defs, const std::string& group) {
    // The stable form keeps the other definitions in their relative order, so only the moved
    // group's tab changes place. With six tabs it ends up at index 5.
    std::stable_partition(defs.items.begin(), defs.items.end(),
                          [&](const Json& def) { return def["group"].str("Main") != group; });
}

TEST(ParamsView, TabsFollowTheGroupsInTheOrderTheyFirstAppear) {
    ParamsRig r;
    r.open();
    const Tabs tabs = tabsOf(r);
    EXPECT_EQ(tabs.labels,
              (std::vector<std::string>{"Geometry", "Camera & Lens", "Finish", "Path", "Shake", "Advanced"}));
    EXPECT_EQ(tabs.selected, "Geometry");
    // Six tabs take the indices 0 to 5, so a region for index 6 would mean that one more group had
    // got a tab.
    EXPECT_EQ(r.find("ptab:6"), nullptr) << "the Main group has no tab";
}

// The setting holds a group's name, while the tab shows a label that can differ: "Glass Motion"
// opens the tab "Path". A value that is missing, not a text or names no present group falls back
// to the first section there is, which is "Camera & Lens" once the geometry group is dropped.
TEST(ParamsView, TheSavedSectionOpensAndIsNeverWrittenByAPaint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(Json& settings)> save;
        const char* droppedGroup;
        const char* opens;
    } cases[] = {
        {"missing", [](Json&) {}, "", "Geometry"},
        {"Glass Motion", [](Json& s) { s.set("paramSection", Json("Glass Motion")); }, "", "Path"},
        {"Advanced", [](Json& s) { s.set("paramSection", Json("Advanced")); }, "", "Advanced"},
        {"a number", [](Json& s) { s.set("paramSection", Json(3)); }, "", "Geometry"},
        {"NaN", [nan](Json& s) { s.set("paramSection", Json(nan)); }, "", "Geometry"},
        {"a vanished group", [](Json& s) { s.set("paramSection", Json("Lens Flares")); }, "", "Geometry"},
        {"a number, no geometry", [](Json& s) { s.set("paramSection", Json(3)); }, "Optical Geometry",
         "Camera & Lens"},
        {"the vanished geometry", [](Json& s) { s.set("paramSection", Json("Optical Geometry")); },
         "Optical Geometry", "Camera & Lens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamsRig r;
        c.save(r.rig.platform.storedSettings);
        // Copied before the panel starts, so the comparison at the end of the loop shows that
        // neither opening nor painting replaced an unusable value with the fallback.
        const Json stored = r.rig.platform.storedSettings;
        if (*c.droppedGroup) dropGroup(r.rig.host.defs, c.droppedGroup);
        r.open();
        // One more paint after the values have arrived, so that a save made by a later frame would
        // be caught too.
        r.frame();
        EXPECT_EQ(tabsOf(r).selected, c.opens);
        EXPECT_TRUE(r.rig.platform.saves.empty());
        // Both sides are compared as text, because a NaN never equals itself as a number.
        EXPECT_EQ(written(r.panel->store.settings), written(stored));
    }
}

// Scrolls Geometry by 3 notches of 40 units first, so that the 0 after the tab change proves a
// reset and not merely an untouched start value.
TEST(ParamsView, ATabIsSavedAndItsSectionStartsAtTheTop) {
    ParamsRig r;
    r.open();
    r.wheelAt({200, 300}, -3);
    ASSERT_EQ(r.panel->paramScroll, 120);
    r.chooseTab(Path);
    EXPECT_EQ(tabsOf(r).selected, "Path");
    EXPECT_EQ(r.panel->paramScroll, 0);
    EXPECT_EQ(r.find("row:glassPreset")->rect.y, kListTop);
    ASSERT_FALSE(r.rig.platform.saves.empty());
    // What is stored is the group's name, not the label "Path" that the tab shows.
    EXPECT_EQ(r.rig.platform.saves.back()["paramSection"].str(""), "Glass Motion");
}

// Several frames are painted before the reply is delivered, so a panel that asked again on each
// paint while waiting would show more than one request. The frame after the delivery checks that
// answered values are not asked for again.
TEST(ParamsView, EachSectionAsksForItsValuesOnce) {
    ParamsRig r;
    r.startConnected();
    const Json& defs = r.rig.host.defs;
    std::size_t from = r.mark();
    r.panel->paramsOpen = true;
    for (int paint = 0; paint < 3; ++paint) r.frame();
    r.advance(0);
    r.frame();
    std::vector<Json> asked = r.hostRequests("values", from);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(idsOf(asked[0]), groupIds(defs, "Optical Geometry"));

    from = r.mark();
    // A new section needs its own request, but the repaint and the wheel step that follow must add
    // none.
    r.chooseTab(Shake);
    r.frame();
    r.wheelAt({200, 300}, -1);
    asked = r.hostRequests("values", from);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(idsOf(asked[0]), groupIds(defs, "Shake & Drift"));

    // The store's poll asks for the basic values and then the section's.
    from = r.mark();
    r.advance(1.0);
    asked = r.hostRequests("values", from);
    ASSERT_EQ(asked.size(), 1u);
    const std::vector<std::string> polled = idsOf(asked[0]);
    const std::vector<std::string> shake = groupIds(defs, "Shake & Drift");
    // Fatal on purpose: the next line steps back from the end by the size of shake, which would
    // leave the vector if polled were shorter.
    ASSERT_GE(polled.size(), shake.size());
    EXPECT_TRUE(std::equal(shake.begin(), shake.end(), polled.end() - shake.size()));
}

// Showing all parameters is switched on, so a missing row cannot be explained by the hiding of
// unused controls. The three rows that must exist show that the section itself was listed.
TEST(ParamsView, ButtonsAndTheRandomCountNeverGetARow) {
    ParamsRig r;
    r.rig.platform.storedSettings.set("showAllParams", Json(true));
    r.open();
    r.chooseTab(Advanced);
    for (const char* id : {"randomize", "reset", "randomCount"}) EXPECT_EQ(r.find(std::string("row:") + id), nullptr) << id;
    for (const char* id : {"quality", "edgeMode", "seed"}) EXPECT_NE(r.find(std::string("row:") + id), nullptr) << id;

    const std::size_t from = r.mark();
    // The panel's own region ids differ from the parameter ids sent to the host: p:random presses
    // "randomize" and p:reset presses "reset".
    r.click("p:random");
    r.click("p:reset");
    r.advance(0);
    const std::vector<Json> presses = r.hostRequests("press", from);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0]["id"].str(""), "randomize");
    EXPECT_EQ(presses[1]["id"].str(""), "reset");
    // Asks for a gap of at least 8 units between the two buttons; the 0.01 lets a gap of exactly 8
    // pass despite float rounding.
    EXPECT_LT(r.find("p:random")->rect.x + r.find("p:random")->rect.w + 8, r.find("p:reset")->rect.x + 0.01f);
}

// Only a true value, or a number other than 0 (NaN included), shows everything. False, 0, a text
// and a missing setting all leave the unused controls hidden, and the note then counts them, with
// "control" in the singular for one.
TEST(ParamsView, UnusedControlsAreHiddenWithANoteUnlessAllAreShown) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::set<std::string> three{"ior", "magnification", "distortion"};
    const std::string tail = " not used by this filter \xC2\xB7 Settings to show";
    struct Case {
        const char* name;
        Json showAll;  // Null: missing
        std::set<std::string> disabled;
        std::string note;  // "": none
    } cases[] = {
        {"three", Json(), three, "3 controls" + tail},
        {"one", Json(), {"twist"}, "1 control" + tail},
        {"none", Json(), {}, ""},
        {"shown", Json(true), three, ""},
        {"shown by a number", Json(2), three, ""},
        {"shown by NaN", Json(nan), three, ""},
        {"off as false", Json(false), three, "3 controls" + tail},
        {"off as 0", Json(0), three, "3 controls" + tail},
        {"a text counts as missing", Json("true"), three, "3 controls" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamsRig r;
        // A Null case leaves the key out altogether, which is how "missing" differs from a stored
        // false.
        if (c.showAll.kind != Json::Null) r.rig.platform.storedSettings.set("showAllParams", Json(c.showAll));
        r.startConnected();
        // Set after connecting, when the instance exists, and before open() asks for the values,
        // so the first values reply already reflects it.
        r.host().disabled = c.disabled;
        r.open();
        std::string note;
        for (const std::string& text : r.painter.texts())
            if (text.find("not used by this filter") != std::string::npos) note = text;
        EXPECT_EQ(note, c.note);
        // An empty note means nothing is hidden, so each disabled control must then have a row. In
        // the case "none" the set is empty and the loop below checks nothing.
        const bool shown = c.note.empty();
        for (const std::string& id : c.disabled) {
            EXPECT_EQ(r.showRow(id), shown) << id;
            if (shown) {
                // A shown but disabled control keeps its value field's region, but without a press
                // handler.
                EXPECT_FALSE(r.find("vf:" + id)->onPress) << "greyed, not editable: " << id;
            }
        }
    }
}

TEST(ParamsView, TheWheelScrolls40UnitsANotchWithinTheContent) {
    ParamsRig r;
    r.open();
    // Finds the scroll bar's thumb by its x of 367 in the last frame; an empty result means that
    // no bar was drawn.
    auto thumb = [&r]() -> std::optional<PaintCall> {
        for (const PaintCall& call : r.painter.of("fillRoundRect"))
            if (call.rect.x == 367) return call;
        return std::nullopt;
    };
    ASSERT_TRUE(thumb());
    EXPECT_EQ(thumb()->rect.y, kListTop + 2);

    const struct {
        float notches;
        float scroll;
    } steps[] = {{-1, 40}, {-1, 80}, {0.5f, 60}, {5, 0}, {1, 0}};
    // Scroll positions build on each other: 0 to 40, 80, then half a notch back to 60. Five
    // notches up would give 60 - 200 = -140 and stop at 0, where one more changes nothing.
    for (const auto& step : steps) {
        r.wheelAt({200, 300}, step.notches);
        EXPECT_EQ(r.panel->paramScroll, step.scroll) << step.notches;
    }

    // Far more than the content is long, so the scroll stops at its largest value, and the next
    // notch must leave it there.
    r.wheelAt({200, 300}, -1000);
    const float bottom = r.panel->paramScroll;
    EXPECT_GT(bottom, 0);
    r.wheelAt({200, 300}, -1);
    EXPECT_EQ(r.panel->paramScroll, bottom);
    ASSERT_TRUE(thumb());
    EXPECT_FLOAT_EQ(thumb()->rect.y + thumb()->rect.h, kListBottom - 2);
    // The content ends 12 units below the hidden-controls note, or the last row when none is hidden.
    const kelva::HitRegion* last = r.find("row:clearOffset");
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->rect.y + last->rect.h + 7 + 12, kListBottom);

    // A section that fits neither scrolls nor shows a bar, and a long one starts at the top again.
    r.chooseTab(Camera);
    EXPECT_FALSE(thumb());
    r.wheelAt({200, 300}, -3);
    EXPECT_EQ(r.panel->paramScroll, 0);
    r.chooseTab(Geometry);
    EXPECT_EQ(r.panel->paramScroll, 0);
    EXPECT_EQ(r.find("row:showControls")->rect.y, kListTop);
}

TEST(ParamsView, ListRegionsTakeThePointerOnlyInsideTheList) {
    ParamsRig r;
    r.open();
    // The steps add up, starting with 0, 12, 40 and 80 units, so rows are cut at varying heights
    // by the list's edges; the last step runs into the end of the content.
    for (float notches : {0.f, -0.3f, -0.7f, -1.f, -2.55f, -4.f, -1000.f}) {
        r.wheelAt({200, 300}, notches);
        bool inList = false;
        for (const kelva::HitRegion& region : r.panel->hits) {
            if (region.id == "paramscroll") {
                inList = true;
                continue;
            }
            if (region.id == "look:0") break;  // the footer, drawn after the main area
            // Regions before "paramscroll" do not belong to the list, and a height of 0 marks one
            // scrolled wholly out, whose position no longer matters.
            if (!inList || region.rect.h <= 0) continue;
            EXPECT_GE(region.rect.y, kListTop) << region.id << " after " << notches;
            EXPECT_LE(region.rect.y + region.rect.h, kListBottom) << region.id << " after " << notches;
        }
        // Without this the test would pass with nothing checked if the list had no region at all.
        EXPECT_TRUE(inList);
    }
    r.wheelAt({200, 300}, 1000);
    r.wheelAt({200, 300}, -0.3f);  // the first row (16 high) now starts 12 units above the list
    EXPECT_EQ(r.find("row:showControls")->rect.y, kListTop);
    // 16 high less the 12 units above the edge leaves 4, and the top moves down to the edge.
    EXPECT_EQ(r.find("row:showControls")->rect.h, 4);
}

TEST(ParamsView, AButtonHalfOutOfTheListTakesPressesOnlyOnItsVisiblePart) {
    ParamsRig r;
    moveGroupLast(r.rig.host.defs, "Optical Geometry");  // a last section longer than the list
    r.open();
    r.chooseTab(5);
    ASSERT_EQ(tabsOf(r).selected, "Geometry");
    r.wheelAt({200, 300}, -1000);
    // Copied by value, because the regions change with each scroll and the later checks need the
    // unscrolled place. The buttons follow the last section, so scrolling to the end brings them
    // wholly into view.
    const kelva::Rect whole = r.find("p:random")->rect;
    ASSERT_EQ(whole.h, 21);
    const float x = whole.x + whole.w / 2;
    auto pressesAfterClickAt = [&](float y) {
        const std::size_t from = r.mark();
        r.clickAt({x, y});
        r.advance(0);
        return r.hostRequests("press", from).size();
    };

    // Up by 30 units: the button's top 10.5 units show above the list's bottom edge.
    r.wheelAt({200, 300}, 0.75f);
    const kelva::Rect cut = r.find("p:random")->rect;
    EXPECT_EQ(cut.y, whole.y + 30);
    EXPECT_EQ(cut.y + cut.h, kListBottom);
    EXPECT_EQ(pressesAfterClickAt(kListBottom - 5), 1u);
    EXPECT_EQ(pressesAfterClickAt(kListBottom + 5), 0u);

    // Scrolled wholly out, 50 units below the list, it takes nothing where it would lie.
    r.wheelAt({200, 300}, 1.5f);
    EXPECT_EQ(r.find("p:random")->rect.h, 0);
    // 30 and 60 units of scrolling put the uncut button 90 below its first place, so 10 more is a
    // point inside its 21 units of height.
    EXPECT_EQ(pressesAfterClickAt(whole.y + 90 + 10), 0u);
}

// The open flag may be set before there is a connection: nothing is drawn then, and connecting
// shows the view without setting the flag again.
TEST(ParamsView, TheViewNeedsAConnection) {
    ParamsRig r;
    r.make();
    r.panel->paramsOpen = true;
    r.frame();
    EXPECT_EQ(r.find("paramsbg"), nullptr);
    r.startConnected();
    EXPECT_TRUE(r.panel->paramsOpen);
    EXPECT_NE(r.find("paramsbg"), nullptr);
}

}  // namespace
}  // namespace kelvatest
