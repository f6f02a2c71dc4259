// The instrument against the scripted host with the plug-in's real 50 filters: title, variants
// and category, filter stepping and the lock, the status line and the first-time hint, and
// which control a press reaches where they meet.
#include <gtest/gtest.h>

#include <algorithm>

#include "palette.h"
#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Pt;

// statusLine() compares this height exactly, so it must follow the line if the layout moves.
constexpr float kStatusY = 424;
// The escaped bytes are the UTF-8 middle dot. The spaces after them matter: a hex escape takes in
// every hex digit that follows, so an A or C directly behind it would become part of the number.
const char* const kHint = "DRAG TILT  \xC2\xB7  SHIFT ROTATE  \xC2\xB7  ALT MOVE  \xC2\xB7  SCROLL PROXIMITY  \xC2\xB7  CTRL FINE";
const char* const kOutsideClip = "PLAYHEAD OUTSIDE THE CLIP \xC2\xB7 ANIMATED CONTROLS LOCKED";
const Pt kGlassMiddle{186, 300};

// The panel is not created here, only the scale is set, so that a test can still change the host
// or its settings and then choose make() or startConnected().
class Instrument : public ::testing::Test {
protected:
    // The preview's pixel size plays no part here: small previews keep every render cheap.
    Instrument() { rig.rig.platform.scale = 0.25f; }
    // The host's filter value, as the next status poll brings it to the panel.
    void hostFilter(Json value) {
        // The value is changed behind the panel's back, so the panel learns of it only by polling.
        // The advance of 1.1 seconds is there to let a poll pass; without it the test would look
        // at the old filter.
        rig.rig.host.instance("k1")->values["filter"] = std::move(value);
        rig.advance(1.1);
    }
    // Reads the host's own value, not the panel's copy, so a change that never left the panel does
    // not count.
    double hostValue(const std::string& id) { return rig.rig.host.valueOf("k1", id).number; }
    // The texts drawn centred on the status line.
    std::vector<std::string> statusLine() const {
        std::vector<std::string> found;
        for (const PaintCall& c : rig.painter.of("drawText"))
            if (c.centre.x == 186 && c.centre.y == kStatusY) found.push_back(c.text);
        return found;
    }
    // Later regions lie on top, so the search runs backwards. A region with neither an action nor
    // the blocks flag lets the press through to what is below. Where nothing takes the press, only
    // an empty id matches.
    bool pressReaches(Pt p, const std::string& id) const {
        for (auto it = rig.panel->hits.rbegin(); it != rig.panel->hits.rend(); ++it)
            if (kelva::contains(it->rect, p) && (it->onPress || it->blocks)) return it->id == id;
        return id.empty();
    }
    PanelRig rig;
};

class InstrumentConnected : public Instrument {
protected:
    void SetUp() override { rig.startConnected(); }
};

// A family with variants has its title at 448 to make room for the segments; a single filter has
// it at 451.5 with a caption below. Fractions are rounded first: 29.4 becomes 29, the first
// Spectral Streak, and 47.5 becomes 48, the second Optical Diffusion. The catalogue ends at 49, so
// 50 already has no entry. The values of 1e12 either way do not fit a 32-bit int, so the range has
// to be dealt with before any such conversion.
TEST_F(InstrumentConnected, TheTitleShowsTheFamilyWithItsVariantsOrItsCategory) {
    struct Case {
        double filter;
        const char* title;
        float titleY;
        std::vector<std::string> variants;  // empty: a caption at y 475 instead
        int selected;
        const char* caption;
    } cases[] = {
        {0, "Kaleidoscope", 451.5f, {}, 0, "PRISMS"},
        {3, "Linear Prism", 448, {"Circular", "Rectangular"}, 1, nullptr},
        {30, "Spectral Streak", 448, {"Neutral", "Amber", "Blue", "Spectrum"}, 1, nullptr},
        {29.4, "Spectral Streak", 448, {"Neutral", "Amber", "Blue", "Spectrum"}, 0, nullptr},
        {47.5, "Optical Diffusion", 448, {"Clear", "Soft", "Black"}, 1, nullptr},  // halves round away from zero
        {20, "Crystal", 451.5f, {}, 0, "CREATIVE GLASS"},
        {38, "Magnifying Glass", 451.5f, {}, 0, "DIOPTER & FOCUS"},
        // No entry: the host's number is outside the catalogue.
        {-1, "Kelva", 451.5f, {}, 0, " "},
        {50, "Kelva", 451.5f, {}, 0, " "},
        {60, "Kelva", 451.5f, {}, 0, " "},
        {1e12, "Kelva", 451.5f, {}, 0, " "},
        {-1e12, "Kelva", 451.5f, {}, 0, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        hostFilter(Json(c.filter));
        const PaintCall title = rig.painter.text(c.title);
        EXPECT_EQ(title.centre.y, c.titleY);
        EXPECT_EQ(title.centre.x, 186);
        EXPECT_EQ(title.font.size, 21);
        EXPECT_EQ(title.align, kelva::Align::Center);
        if (c.variants.empty()) {
            const PaintCall caption = rig.painter.text(c.caption);
            EXPECT_EQ(caption.centre.y, 475);
            EXPECT_EQ(caption.align, kelva::Align::Center);
            EXPECT_EQ(caption.color.r, kelva::kMuted.r);
            // A lone filter must leave no variant region behind, even when the case before it had
            // some.
            for (const kelva::HitRegion& r : rig.panel->hits) EXPECT_NE(r.id.rfind("variant:", 0), 0u) << r.id;
            continue;
        }
        for (std::size_t i = 0; i < c.variants.size(); ++i) {
            const PaintCall label = rig.painter.text(c.variants[i]);
            EXPECT_EQ(label.centre.y, 466 + 7) << c.variants[i];
            // Weight 2 marks the chosen segment, and the others must stay at 0.
            EXPECT_EQ(label.font.weight, static_cast<int>(i) == c.selected ? 2 : 0) << c.variants[i];
            ASSERT_NE(rig.region("variant:" + std::to_string(i)), nullptr);
        }
    }
}

// Segment numbers count from the family's first filter: Spectral Streak starts at 29, so segment 3
// is filter 32. The choice must reach the host as an undo step, and the panel must mark the new
// segment as well.
TEST_F(InstrumentConnected, AVariantSegmentChoosesThatFilterOfTheFamily) {
    hostFilter(Json(29));
    const std::size_t from = rig.mark();
    rig.click("variant:3");
    rig.advance(0.1);
    EXPECT_EQ(hostValue("filter"), 32);
    EXPECT_EQ(rig.rig.host.undoSteps.back().name, "Filter");
    EXPECT_EQ(undoLogFault(rig.hostRequests("", from)), "");
    EXPECT_EQ(rig.painter.text("Spectrum").font.weight, 2);
}

// The strips cover x 6 to 34 and 338 to 366, both at y 270 to 330, with the near edges inside and
// the far edges outside: 6 hits, 34 misses. A step lands on the first filter of the neighbouring
// family, so 30 goes to 33, past the rest of the streaks. The ends wrap: 0 steps back to 47 and 48
// steps on to 0. Numbers outside the catalogue step as filter 0 would, so -1 goes on to 1 and 60
// goes back to 47.
TEST_F(InstrumentConnected, APressAlongEitherSideOfTheGlassStepsTheFamilyWrapping) {
    struct Case {
        double from;
        Pt at;
        double to;  // the same: the press missed the strip
    } cases[] = {
        {3, {6, 270}, 1},         {3, {33.9f, 329.9f}, 1}, {3, {20, 300}, 1},    {3, {338, 270}, 4},
        {3, {365.9f, 329.9f}, 4}, {0, {20, 300}, 47},      {48, {352, 300}, 0},  {30, {352, 300}, 33},
        {-1, {352, 300}, 1},      {60, {20, 300}, 47},    {3, {5.9f, 300}, 3},  {3, {34, 300}, 3},
        {3, {20, 269.9f}, 3},     {3, {20, 330}, 3},      {3, {337.9f, 300}, 3}, {3, {366, 300}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " at " + std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        hostFilter(Json(c.from));
        rig.clickAt(c.at);
        // Long enough for a wrong step to show up in the host too, since several cases expect the
        // filter to stay.
        rig.advance(1.1);
        EXPECT_EQ(hostValue("filter"), c.to);
    }
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
}

// Locked controls keep their regions but lose their action, and they still block. Without the
// blocking, a press on a locked strip would fall through to the glass underneath and could start a
// drag there.
TEST_F(InstrumentConnected, TheLockStopsEveryFilterChoiceOfTheInstrument) {
    hostFilter(Json(3));
    rig.click("lock");
    EXPECT_TRUE(rig.panel->store.filterLocked);
    for (const char* id : {"prev", "next", "variant:0"}) {
        const kelva::HitRegion* r = rig.region(id);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->onPress) << id;
        EXPECT_TRUE(r->blocks) << id;
    }
    const std::size_t from = rig.mark();
    rig.clickAt({20, 300});
    rig.clickAt({352, 300});
    rig.click("variant:0");
    rig.advance(1.1);
    // No "set" request may go out at all; checking the value alone would miss a request that sent
    // the same filter again.
    EXPECT_TRUE(rig.hostRequests("set", from).empty());
    EXPECT_EQ(hostValue("filter"), 3);
    // Open again, everything chooses.
    rig.click("lock");
    EXPECT_FALSE(rig.panel->store.filterLocked);
    rig.click("variant:0");
    rig.advance(0.1);
    EXPECT_EQ(hostValue("filter"), 2);
}

// The lock is the panel's own state, so it toggles with no host to ask. The stepping strips depend
// on the connection and have no action here.
TEST_F(Instrument, TheLockWorksWithoutAConnection) {
    rig.make();
    ASSERT_FALSE(rig.panel->store.isConnected);
    EXPECT_TRUE(rig.painter.drew("Not connected"));
    EXPECT_EQ(rig.painter.text("Not connected").centre.y, 451.5f);
    EXPECT_EQ(rig.painter.text("CHOOSE OR APPLY KELVA ABOVE").centre.y, 475);
    EXPECT_FALSE(rig.region("prev")->onPress);
    EXPECT_FALSE(rig.region("next")->onPress);
    rig.click("lock");
    EXPECT_TRUE(rig.panel->store.filterLocked);
    rig.click("lock");
    EXPECT_FALSE(rig.panel->store.filterLocked);
}

// The knob boxes win where they overlap the glass, up to but not including their lower edge:
// proximity runs from 90 to 194, so 193.9 turns the knob and 194 tilts. Shake sits 16 higher and
// ends at 178. At x 120 the press falls in the gap between the boxes, which end at 114 and begin
// at 138, and so reaches the glass.
TEST_F(InstrumentConnected, TheUpperKnobsTakePressesOverTheTopOfTheGlass) {
    struct Case {
        Pt at;
        const char* reaches;
    } cases[] = {
        {{66, 164}, "knob:proximity"}, {{66, 193.9f}, "knob:proximity"}, {{66, 194}, "glass"},
        {{186, 177.9f}, "knob:shake"},  {{186, 178}, "glass"},            {{306, 193.9f}, "knob:rotation"},
        {{120, 170}, "glass"},          {{186, 435.9f}, "glass"},          {{66, 486}, "knob:clarity"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pressReaches(c.at, c.reaches)) << c.at.x << ", " << c.at.y << " should reach " << c.reaches;
    // And through the host: a drag there turns the knob, not the glass.
    rig.press({66, 185});
    // The drag moves up by 20, which raises the knob. The tilt must stay at 0, or the glass has
    // taken part in the drag.
    rig.moveTo({66, 165});
    rig.release({66, 165});
    rig.advance(0.5);
    EXPECT_GT(hostValue("proximity"), 50);
    EXPECT_EQ(hostValue("tiltX"), 0);
}

// One line serves three messages, so each step checks that exactly one text is drawn there. The
// notice is set up first and stays due throughout, which shows that the hint and the readout cover
// it without clearing it.
TEST_F(InstrumentConnected, TheStatusLineShowsTheReadoutOverTheHintOverTheNotice) {
    rig.rig.host.instance("k1")->outsideClip = true;
    rig.advance(1.1);
    ASSERT_TRUE(rig.panel->store.outsideClip);
    EXPECT_EQ(statusLine(), std::vector<std::string>{kOutsideClip});
    EXPECT_EQ(rig.painter.text(kOutsideClip).color.r, kelva::kAccent.r);
    EXPECT_EQ(rig.painter.text(kOutsideClip).font.size, 8.5f) << "the notice fits as it is";

    rig.moveTo(kGlassMiddle);
    EXPECT_EQ(statusLine(), std::vector<std::string>{kHint});
    const PaintCall hint = rig.painter.text(kHint);
    // Size 8.5, made a little smaller so the whole hint fits the window's width.
    EXPECT_EQ(hint.font.weight, 2);
    // The width of 356 is the window's 372 less 8 on either side. Letter spacing must shrink in
    // step with the size, keeping the ratio of 8.5 to 0.8; scaling the size alone would miss the
    // width.
    EXPECT_NEAR(RecordingPainter::widthOf(kHint, hint.font), 356, 0.01);
    EXPECT_NEAR(hint.font.size / hint.font.tracking, 8.5 / 0.8, 1e-4);
    EXPECT_EQ(hint.color.r, kelva::kMuted.r);

    rig.press(kGlassMiddle);
    rig.moveTo({186, 290});
    ASSERT_EQ(statusLine().size(), 1u);
    EXPECT_EQ(statusLine()[0].rfind("TILT X ", 0), 0u);
    // Digits of equal width keep the centred readout from jittering as its numbers change.
    EXPECT_TRUE(rig.painter.text(statusLine()[0]).font.tabular);
    rig.release({186, 290});
    // The readout is still there 0.7 seconds after the release and gone at 0.9. The pointer has
    // not left the glass, so the hint comes back in its place.
    rig.advance(0.7);
    EXPECT_EQ(statusLine().size(), 1u) << "the readout stays a moment after the drag";
    EXPECT_EQ(statusLine()[0].rfind("TILT X ", 0), 0u);
    rig.advance(0.2);
    EXPECT_EQ(statusLine(), std::vector<std::string>{kHint});

    rig.advance(6);  // the hint is seen for good
    // The pointer still rests on the glass, but a hint that has been seen no longer claims the
    // line, so the notice shows through.
    EXPECT_EQ(statusLine(), std::vector<std::string>{kOutsideClip});
    rig.rig.host.instance("k1")->outsideClip = false;
    rig.advance(1.1);
    EXPECT_TRUE(statusLine().empty());
}

// The wide range is put into the host's definitions before the panel connects. The value 1e300
// written out has 301 digits, so the text is longer than 300 characters and has to shrink far
// below its usual size to stay within 356.
TEST_F(Instrument, AStatusLineWiderThanTheWindowIsDrawnSmallerToFit) {
    // A host whose rotation reaches 1e300: its readout has hundreds of digits.
    for (Json& def : rig.rig.host.defs.items)
        if (def["id"].str("") == "rotation") {
            def.members["min"] = Json(-1e300);
            def.members["max"] = Json(1e300);
        }
    rig.startConnected();
    rig.rig.host.instance("k1")->values["rotation"] = Json(1e300);
    rig.advance(1.1);
    kelva::Mods shift;
    shift.shift = true;
    // With shift held the drag rotates: from 60 right of the glass's middle to 60 above it, a
    // quarter turn around {186, 300}. The readout is checked before the release, while the drag is
    // still showing it.
    rig.press({246, 300}, shift);
    rig.moveTo({186, 240}, shift);
    ASSERT_EQ(statusLine().size(), 1u);
    const PaintCall readout = rig.painter.text(statusLine()[0]);
    EXPECT_GT(readout.text.size(), 300u);
    EXPECT_LE(RecordingPainter::widthOf(readout.text, readout.font), 356.01f);
    EXPECT_LT(readout.font.size, 9.5f);
    rig.release({186, 240});
}

// The two advances stand on either side of the six seconds: nothing is saved at 5.9, and the
// setting is saved by 6.1. Leaving the glass and returning must not bring the hint back.
TEST_F(InstrumentConnected, HoveringTheGlassSixSecondsHidesTheHintForGood) {
    rig.moveTo(kGlassMiddle);
    EXPECT_TRUE(rig.painter.drew(kHint));
    rig.advance(5.9);
    EXPECT_TRUE(rig.rig.platform.saves.empty());
    rig.advance(0.2);
    ASSERT_FALSE(rig.rig.platform.saves.empty());
    EXPECT_EQ(rig.rig.platform.saves.back()["hintsSeen"].kind, Json::Bool);
    // The flag has to be stored as a real boolean, because on loading a string such as "true"
    // would not count as seen.
    EXPECT_TRUE(rig.rig.platform.saves.back()["hintsSeen"].boolean);
    EXPECT_FALSE(rig.painter.drew(kHint));
    rig.moveTo({186, 650});
    rig.moveTo(kGlassMiddle);
    EXPECT_FALSE(rig.painter.drew(kHint));
}

// The first timer is due six seconds after the pointer reached the glass. Two seconds in, the
// settings button resets the flag, and the next five seconds run past the old deadline. If that
// timer still fired, it would mark the hint as seen again right after the user asked for it.
TEST_F(InstrumentConnected, ShowingTheHintsAgainCancelsTheHintTimerStillPending) {
    rig.moveTo(kGlassMiddle);
    rig.advance(2);
    rig.click("settings");
    rig.click("hints");
    rig.clickAt({8, 400});  // beside the card: closes the popover
    ASSERT_FALSE(rig.panel->settingsOpen);
    rig.advance(5);
    ASSERT_FALSE(rig.rig.platform.saves.empty());
    EXPECT_EQ(rig.rig.platform.saves.back()["hintsSeen"].kind, Json::Bool);
    EXPECT_FALSE(rig.rig.platform.saves.back()["hintsSeen"].boolean) << "the old timer did nothing";
    // Closing the popover left the pointer at x 8, off the glass, so this move counts as a new
    // arrival.
    rig.moveTo(kGlassMiddle);
    EXPECT_TRUE(rig.painter.drew(kHint));
    rig.advance(6.1);  // a new rest on the glass arms a timer of its own
    EXPECT_TRUE(rig.rig.platform.saves.back()["hintsSeen"].boolean);
    EXPECT_FALSE(rig.painter.drew(kHint));
}

// Leaving the glass hides the hint at once but does not stop its timer: 2 + 3.9 seconds is still
// too early, and another 0.2 passes the six. Just one save is expected, so the timer must not fire
// twice.
TEST_F(InstrumentConnected, TwoSecondsOnTheGlassAndAwayStillHideTheHintFourSecondsLater) {
    rig.moveTo(kGlassMiddle);
    rig.advance(2);
    rig.moveTo({186, 650});
    EXPECT_FALSE(rig.painter.drew(kHint));
    rig.advance(3.9);
    EXPECT_TRUE(rig.rig.platform.saves.empty());
    rig.advance(0.2);
    ASSERT_EQ(rig.rig.platform.saves.size(), 1u);
    EXPECT_TRUE(rig.rig.platform.saves.back()["hintsSeen"].boolean);
    rig.moveTo(kGlassMiddle);
    EXPECT_FALSE(rig.painter.drew(kHint));
}

// Only true and numbers other than zero count as seen, and no string does, not even "true". A
// missing setting is a Null here and is left out of the stored object altogether.
TEST_F(Instrument, TheStoredHintsSeenCountsAsSeenOnlyWhenTrueOrANonZeroNumber) {
    struct Case {
        const char* name;
        Json stored;
        bool shown;
    } cases[] = {
        {"missing", Json(), true},      {"0", Json(0), true},         {"1", Json(1), false},
        {"true", Json(true), false},    {"false", Json(false), true}, {"\"x\"", Json("x"), true},
        {"\"true\"", Json("true"), true}, {"-2.5", Json(-2.5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored settings have to be in place before the panel starts, so every case needs a
        // rig of its own, with the small scale set again.
        PanelRig one;
        one.rig.platform.scale = 0.25f;
        one.rig.platform.storedSettings = Json(Json::Object);
        if (c.stored.kind != Json::Null) one.rig.platform.storedSettings.set("hintsSeen", Json(c.stored));
        one.startConnected();
        one.moveTo(kGlassMiddle);
        EXPECT_EQ(one.painter.drew(kHint), c.shown);
        one.advance(6.1);
        // A hint already seen arms no timer, so nothing is written. Otherwise there is exactly one
        // save.
        EXPECT_EQ(one.rig.platform.saves.size(), c.shown ? 1u : 0u) << "armed only while not seen";
    }
}

// Hovering is tracked without a host, and so is the time spent on the glass. The hint can
// therefore be marked as seen although it was never drawn.
TEST_F(Instrument, TheHintNeedsAConnectionButItsTimerDoesNot) {
    rig.make();
    rig.moveTo(kGlassMiddle);
    EXPECT_TRUE(rig.panel->glassHover);
    EXPECT_FALSE(rig.painter.drew(kHint));
    rig.advance(6.1);
    ASSERT_EQ(rig.rig.platform.saves.size(), 1u);
    EXPECT_TRUE(rig.rig.platform.saves.back()["hintsSeen"].boolean);
}

// The flags are set directly because the controls open one layer at a time, and the button has to
// close all three together. The first press opens the library, the second must close it again.
TEST_F(InstrumentConnected, TheLibraryButtonTogglesTheLibraryAndClosesEveryOtherLayer) {
    rig.panel->settingsOpen = true;
    rig.panel->targetOpen = true;
    rig.panel->dropdownOpen = true;
    rig.frame();
    // The popover's dismiss layer would take the press; the button's own callback is what counts.
    const kelva::HitRegion* library = nullptr;
    for (const kelva::HitRegion& r : rig.panel->hits)
        if (r.id == "library") library = &r;
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->tooltip, "Filter library");
    library->onPress(kelva::Pt{343, 460}, {}, 1);
    EXPECT_TRUE(rig.panel->libraryOpen);
    EXPECT_FALSE(rig.panel->settingsOpen);
    EXPECT_FALSE(rig.panel->targetOpen);
    EXPECT_FALSE(rig.panel->dropdownOpen);
    rig.frame();
    // The region is looked up again because the frame has rebuilt the list, which leaves the
    // earlier pointer stale.
    rig.region("library")->onPress(kelva::Pt{343, 460}, {}, 1);
    EXPECT_FALSE(rig.panel->libraryOpen);
}

// The middle knobs give the arcs their bend: shake sits 16 above its neighbours and feather 12
// below. Labels are on the side away from the glass, 11 below the top of an upper box and 93 below
// the top of a lower one, as in 90 + 11 = 101 and 486 + 93 = 579. Only the position of each box is
// compared, not its size.
TEST_F(InstrumentConnected, TheKnobsSitOnTwoArcsAroundTheGlass) {
    struct Case {
        const char* id;
        kelva::Rect box;
        const char* label;
        float labelY;
    } cases[] = {
        {"knob:proximity", {18, 90, 96, 104}, "PROXIMITY", 101}, {"knob:shake", {138, 74, 96, 104}, "SHAKE", 85},
        {"knob:rotation", {258, 90, 96, 104}, "ROTATION", 101},  {"knob:clarity", {18, 486, 96, 104}, "CLARITY", 579},
        {"knob:feather", {138, 498, 96, 104}, "FEATHER", 591},   {"knob:chroma", {258, 486, 96, 104}, "CHROMA", 579},
    };
    for (const Case& c : cases) {
        const kelva::HitRegion* r = rig.region(c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rect.x, c.box.x) << c.id;
        EXPECT_EQ(r->rect.y, c.box.y) << c.id;
        EXPECT_EQ(rig.painter.text(c.label).centre.y, c.labelY) << c.id;
    }
    EXPECT_TRUE(rig.painter.drew("0.0\xC2\xB0")) << "rotation carries its degree sign";
}

// The order decides who gets a press, since the last region at a point wins. The glass comes first
// so that the strips and knobs lie over it; moved to the end, it would take their presses.
TEST_F(InstrumentConnected, RegionsComeInTheirPaintOrder) {
    std::vector<std::string> order;
    for (const kelva::HitRegion& r : rig.panel->hits)
        if (r.rect.y >= 68 && r.rect.y < 600) order.push_back(r.id);
    const std::vector<std::string> expected = {"glass",        "prev",         "next",       "knob:proximity",
                                               "knob:shake",   "knob:rotation", "lock",       "library",
                                               "knob:clarity", "knob:feather", "knob:chroma"};
    // Other regions in this band are ignored, but a listed one that appears twice is kept twice
    // and fails the comparison.
    std::vector<std::string> seen;
    for (const std::string& id : order)
        if (std::find(expected.begin(), expected.end(), id) != expected.end()) seen.push_back(id);
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace kelvatest
