// The glass view inside the instrument against the scripted host: each gesture's values as the
// host receives them, its undo group, its readout, and when the preview is rendered again.
#include <gtest/gtest.h>

#include <cmath>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Mods;
using kelva::Pt;

constexpr double kPi = 3.14159265358979;
// The view is 372 × 272 with its top at y 164, so its centre is at 186 and 164 + 136 = 300.
const Pt kMiddle{186, 300};  // the glass's centre, clear of the knobs and the stepping strips
// Gestures do not depend on the preview's pixel size: small previews keep every render cheap.
constexpr float kSmall = 0.25f;

// The arguments are shift, ctrl, alt in that order. In these tests Ctrl makes a gesture fine,
// Shift turns it into a rotation and Alt into a move.
Mods with(bool shift, bool ctrl, bool alt) {
    Mods m;
    m.shift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    return m;
}

class GlassView : public ::testing::Test {
protected:
    void SetUp() override { connect(); }
    void connect() {
        // Set before the connection so that the first render already uses the small size.
        rig.rig.platform.scale = kSmall;
        rig.startConnected();
        // Marks the end of the request log, so that the checks leave out the traffic of
        // connecting. hostSets moves the mark again for each case.
        from = rig.mark();
    }
    HostInstance& host() { return *rig.rig.host.instance("k1"); }
    double hostValue(const std::string& id) { return rig.rig.host.valueOf("k1", id).number; }
    double hostPosition(int i) { return rig.rig.host.valueOf("k1", "position").items.at(i).number; }
    // Host values as the next status poll brings them.
    void hostSets(const std::map<std::string, Json>& values) {
        for (const auto& [id, v] : values) host().values[id] = v;
        // A little over a second lets a poll carry the values to the panel. Without it a gesture
        // would start from the panel's older values.
        rig.advance(1.1);
        from = rig.mark();
    }
    // Press at `start`, `steps` moves along `path`, release at the last point.
    void dragAlong(Pt start, int steps, const std::function<Pt(int)>& path, Mods mods) {
        // The press is made at start and path(0) is not used while steps is at least 1, so a path
        // should begin where start is.
        rig.press(start, mods);
        for (int i = 1; i <= steps; ++i) rig.moveTo(path(i), mods);
        rig.release(path(steps), mods);
    }
    void dragBy(Pt start, float dx, float dy, Mods mods = {}) {
        dragAlong(start, 4, [&](int i) { return Pt{start.x + dx * i / 4, start.y + dy * i / 4}; }, mods);
    }
    // Round the view's centre at radius 60 from angle `from` degrees (counter-clockwise on screen).
    void circle(double fromDegrees, double turns, Mods mods) {
        // Sixteen moves a turn are 22.5° each, far below the 180° at which the direction of a step
        // becomes ambiguous. One and a half turns make 24 moves.
        const int steps = static_cast<int>(std::lround(std::fabs(turns) * 16));
        auto at = [&](int i) {
            const double a = (fromDegrees + 360.0 * turns * i / steps) * kPi / 180;
            // The sine is subtracted because screen y grows downwards, which makes growing angles
            // run counter-clockwise as seen.
            return Pt{static_cast<float>(kMiddle.x + 60 * std::cos(a)), static_cast<float>(kMiddle.y - 60 * std::sin(a))};
        };
        dragAlong(at(0), steps, at, mods);
    }
    std::vector<std::string> groupsSince() const {
        std::vector<std::string> names;
        for (const Json& r : rig.hostRequests("undoBegin", from)) names.push_back(r["name"].str(""));
        return names;
    }
    // The revision goes up by one with each render, so comparing two readings tells how often the
    // preview was drawn in between.
    std::int64_t renders() const { return rig.panel->glassImage.revision; }
    PanelRig rig;
    std::size_t from = 0;
};

TEST_F(GlassView, DraggingTiltsTheGlassAboutItsOwnAxes) {
    struct Case {
        const char* name;
        double rotation;
        Mods mods;
        float dx, dy;
        double tiltX, tiltY;
    } cases[] = {
        {"10 up", 0, {}, 0, -10, -3.2, 0},
        {"10 up fine", 0, with(false, true, false), 0, -10, -0.64, 0},
        {"10 right", 0, {}, 10, 0, 0, -3.2},
        {"10 up at 90", 90, {}, 0, -10, 0, -3.2},
        {"10 up at 180", 180, {}, 0, -10, 3.2, 0},
        {"far up stops at the limit", 0, {}, 0, -1000, -70, 0},
    };
    // One unit of drag is 0.32° of tilt, and Ctrl cuts that to a fifth: 10 units give 3.2 or 0.64.
    // The drag is turned by the glass's rotation, so at 90° an upward drag lands in tiltY and at
    // 180° its sign flips. 1000 units would be 320° and stop at 70.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostSets({{"rotation", Json(c.rotation)}, {"tiltX", Json(0)}, {"tiltY", Json(0)}});
        dragBy(kMiddle, c.dx, c.dy, c.mods);
        // Gives the last value and the end of the undo group time to reach the host before its
        // state is read.
        rig.advance(0.5);
        EXPECT_NEAR(hostValue("tiltX"), c.tiltX, 1e-9);
        EXPECT_NEAR(hostValue("tiltY"), c.tiltY, 1e-9);
        EXPECT_EQ(hostValue("rotation"), c.rotation);
        EXPECT_EQ(groupsSince(), std::vector<std::string>{"Glass Tilt"});
        EXPECT_EQ(rig.rig.host.undoSteps.back().name, "Glass Tilt");
        EXPECT_EQ(undoLogFault(rig.hostRequests("", from)), "");
    }
}

TEST_F(GlassView, TurningRoundTheCentreAddsWholeTurnsWithoutAJumpAtTheLeft) {
    struct Case {
        const char* name;
        double start;
        double startAngle;  // where the pointer starts round the centre
        double turns;       // positive counter-clockwise
        Mods mods;
        double expected;
    } cases[] = {
        {"one and a half turns", 0, 0, 1.5, with(true, false, false), 540},
        {"from the left side, across it", 0, 170, 1.5, with(true, false, false), 540},
        {"clockwise", 30, 90, -1.5, with(true, false, false), -510},
        {"Shift and Alt rotate", 0, 0, 0.25, with(true, false, true), 90},
        {"fine", 0, 0, 1.5, with(true, true, false), 108},
        {"held at the definition's limit", 3400, 0, 1.5, with(true, false, false), 3600},
    };
    // A pointer angle jumps between 180° and -180° at the left of the centre, so the start at 170°
    // crosses that seam at once. Summing small steps gives 1.5 × 360 = 540 from any start. Fine is
    // a fifth of that, 108, and 3400 + 540 is held at 3600.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostSets({{"rotation", Json(c.start)}});
        circle(c.startAngle, c.turns, c.mods);
        rig.advance(0.5);
        // The tolerance is wider than for tilt because the points on the circle are rounded to
        // float, which leaves small errors in the summed angle.
        EXPECT_NEAR(hostValue("rotation"), c.expected, 1e-3);
        EXPECT_EQ(groupsSince(), std::vector<std::string>{"Glass Rotation"});
    }
}

TEST_F(GlassView, AltDraggingMovesTheGlassWithinItsLimits) {
    struct Case {
        const char* name;
        float dx, dy;
        Mods mods;
        double x, y;
    } cases[] = {
        {"across the width", 372, 0, with(false, false, true), 1.1, 0.5},
        {"down the height", 0, 272, with(false, false, true), 0.5, -0.1},
        {"fine", 372, 0, with(false, true, true), 0.62, 0.5},
        {"far right", 5000, 0, with(false, false, true), 3, 0.5},
        {"far left and up", -5000, -5000, with(false, false, true), -2, 3},
    };
    // A drag across the whole view moves the position by 0.6, so 0.5 becomes 1.1, or 0.62 when
    // fine. Position y grows upwards: 272 units down lead from 0.5 to -0.1. The limits are -2 and
    // 3 on both axes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json centre(Json::Array);
        centre.items = {Json(0.5), Json(0.5)};
        hostSets({{"position", centre}});
        dragBy(kMiddle, c.dx, c.dy, c.mods);
        rig.advance(0.5);
        EXPECT_NEAR(hostPosition(0), c.x, 1e-6);
        EXPECT_NEAR(hostPosition(1), c.y, 1e-6);
        EXPECT_EQ(groupsSince(), std::vector<std::string>{"Glass Position"});
    }
}

TEST_F(GlassView, MissingOrReversedRangesStillHoldTheGestures) {
    struct Case {
        const char* name;
        std::function<void(Json& defs)> edit;
        double tiltX;
        double rotation;
    } cases[] = {
        {"no definitions of tilt and rotation",
         [](Json& defs) {
             // Keeps all other definitions, so the gestures must fall back to built-in limits of
             // 70 and 3600 for just these two.
             std::vector<Json> kept;
             for (Json& d : defs.items)
                 if (d["id"].str("") != "tiltX" && d["id"].str("") != "rotation") kept.push_back(d);
             defs.items = kept;
         },
         -70, 3600},
        {"reversed tilt range: the upper limit wins",
         [](Json& defs) {
             for (Json& d : defs.items)
                 if (d["id"].str("") == "tiltX") {
                     // With min 20 above max -20 the result depends on which limit is applied
                     // last. std::clamp is undefined for such a pair, so the limits need to be
                     // applied one after the other, the upper one last.
                     d.members["min"] = Json(20);
                     d.members["max"] = Json(-20);
                 }
         },
         -20, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig one;
        one.rig.platform.scale = kSmall;
        // The definitions are changed before the rig connects. This is why each case builds a rig
        // of its own and leaves the fixture's alone.
        c.edit(one.rig.host.defs);
        one.startConnected();
        one.press(kMiddle);
        one.moveTo({186, -200});  // 500 up: far past any tilt limit
        one.release({186, -200});
        // Starting at 3500, the full turn below would reach 3860, so the limit of 3600 has to act.
        one.rig.host.instance("k1")->values["rotation"] = Json(3500);
        one.advance(1.1);
        one.press({246, 300}, with(true, false, false));
        for (int i = 1; i <= 16; ++i) {
            const double a = 2 * kPi * i / 16;
            one.moveTo({static_cast<float>(186 + 60 * std::cos(a)), static_cast<float>(300 - 60 * std::sin(a))},
                       with(true, false, false));
        }
        // The release comes without Shift. The kind of gesture was settled at the press, so
        // letting go of the key early does not change it.
        one.release({246, 300});
        one.advance(0.5);
        EXPECT_NEAR(one.rig.host.valueOf("k1", "tiltX").number, c.tiltX, 1e-9);
        EXPECT_NEAR(one.rig.host.valueOf("k1", "rotation").number, c.rotation, 1e-3);
    }
}

TEST_F(GlassView, ThreeNotchesBringTheGlassNearerInOneGroupThatEndsAfterAPause) {
    struct Case {
        Mods mods;
        double expected;
    } cases[] = {{{}, 56}, {with(false, true, false), 51.2}};
    for (const Case& c : cases) {
        hostSets({{"proximity", Json(50)}});
        // Each notch adds 2, or 0.4 with Ctrl, so three lead from 50 to 56 or 51.2. The notches
        // are 0.1 s apart, well within the pause, and so share one group.
        for (int i = 0; i < 3; ++i) {
            rig.wheelAt(kMiddle, 1, c.mods);
            rig.advance(0.1);
        }
        EXPECT_EQ(rig.panel->hudText, c.expected == 56 ? "PROXIMITY 56.0" : "PROXIMITY 51.2");
        rig.advance(0.24);  // 0.34 s after the last notch
        EXPECT_EQ(rig.rig.host.openGroups, 1);
        // This brings the time since the last notch to 0.36 s. The group was still open at 0.34 s,
        // so the pause ends between the two.
        rig.advance(0.02);
        EXPECT_EQ(rig.rig.host.openGroups, 0);
        EXPECT_NEAR(hostValue("proximity"), c.expected, 1e-9);
        EXPECT_EQ(groupsSince(), std::vector<std::string>{"Glass Proximity"});
        EXPECT_EQ(rig.rig.host.undoSteps.back().name, "Glass Proximity");
        rig.advance(0.78);
        EXPECT_FALSE(rig.panel->hudText.empty());
        rig.advance(0.03);  // 0.8 s after the group ended
        EXPECT_TRUE(rig.panel->hudText.empty());
        EXPECT_EQ(undoLogFault(rig.hostRequests("", from)), "");
    }
}

TEST_F(GlassView, TheWheelHoldsProximityWithinItsRange) {
    for (double start : {99.0, 1.0}) {
        hostSets({{"proximity", Json(start)}});
        // Five notches are worth 10, which would give 109 and -9 without the limits.
        rig.wheelAt(kMiddle, start > 50 ? 5 : -5);
        rig.advance(0.5);
        EXPECT_EQ(hostValue("proximity"), start > 50 ? 100 : 0);
    }
    const std::size_t before = rig.mark();
    rig.wheelAt(kMiddle, 0);
    rig.advance(0.5);
    EXPECT_TRUE(rig.hostRequests("undoBegin", before).empty()) << "a step of 0 opens nothing";
}

TEST_F(GlassView, TheWheelDuringADragAndADragDuringTheWheelAreIgnored) {
    // Wheel during a tilt drag.
    rig.press(kMiddle);
    rig.moveTo({186, 290});
    rig.wheelAt({186, 290}, 3);
    rig.release({186, 290});
    rig.advance(0.5);
    // Proximity is still at 50, so the turn in the middle of the drag was dropped and not saved up
    // for after the release.
    EXPECT_EQ(hostValue("proximity"), 50);
    EXPECT_NEAR(hostValue("tiltX"), -3.2, 1e-9);
    // Wheel during a knob drag.
    rig.press({66, 140});
    // This drag starts on the Proximity knob, so that value does change here. The check below
    // therefore looks at the name of the undo step and not at the number.
    rig.moveTo({66, 130});
    rig.wheelAt(kMiddle, 3);
    rig.release({66, 130});
    rig.advance(0.5);
    EXPECT_EQ(rig.panel->glassGesture, 0);
    EXPECT_NE(rig.rig.host.undoSteps.back().name, "Glass Proximity");
    // A drag of a double click's second press during a wheel run.
    from = rig.mark();
    // Holds the tilt left by the first drag. The check further down that it is not 0 makes sure
    // the reset had something to undo.
    const double tilt = hostValue("tiltX");
    rig.wheelAt(kMiddle, 1);
    rig.press(kMiddle, {}, 2);
    // The second press of a double click has already reset the glass, so this move of 50 units
    // must not start a tilt.
    rig.moveTo({186, 250});
    rig.release({186, 250});
    rig.advance(0.5);
    EXPECT_EQ(hostValue("tiltX"), 0) << "reset, not tilted";
    EXPECT_NE(tilt, 0);
    EXPECT_EQ(groupsSince(), (std::vector<std::string>{"Glass Proximity", "Reset glass orientation"}));
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
}

TEST_F(GlassView, APressDuringAWheelRunClosesTheWheelsGroupFirst) {
    rig.wheelAt(kMiddle, 2);
    rig.advance(0.1);
    dragBy(kMiddle, 0, -10);
    rig.advance(1);
    // The press comes 0.1 s after the turn, while the wheel's group is still open. That group must
    // end before the tilt's begins, and its 50 + 2 × 2 = 54 is kept.
    EXPECT_EQ(groupsSince(), (std::vector<std::string>{"Glass Proximity", "Glass Tilt"}));
    EXPECT_EQ(undoLogFault(rig.hostRequests("", from)), "");
    EXPECT_EQ(hostValue("proximity"), 54);
    EXPECT_NEAR(hostValue("tiltX"), -3.2, 1e-9);
    EXPECT_EQ(rig.panel->glassGesture, 0);
}

TEST_F(GlassView, AKnobWheelWithinThePauseEndsTheGlasssGroupAndMode) {
    rig.wheelAt(kMiddle, 1);
    rig.advance(0.1);
    rig.wheelAt({66, 140}, 1);  // the Proximity knob
    EXPECT_EQ(rig.panel->glassGesture, 0);
    rig.advance(0.05);
    // Just 0.15 s have passed since the first turn on the glass, less than the pause. It still
    // gets a new group, because the knob's turn ended the first one in between.
    rig.wheelAt(kMiddle, 1);  // a new glass run, after the knob's
    rig.advance(1);
    EXPECT_EQ(groupsSince(), (std::vector<std::string>{"Glass Proximity", "Proximity", "Glass Proximity"}));
    EXPECT_EQ(undoLogFault(rig.hostRequests("", from)), "");
    EXPECT_EQ(rig.rig.host.openGroups, 0);
}

TEST_F(GlassView, ADoubleClickResetsTheOrientationInOneGroup) {
    Json moved(Json::Array);
    moved.items = {Json(0.8), Json(0.2)};
    hostSets({{"tiltX", Json(12)}, {"tiltY", Json(-7)}, {"rotation", Json(45)}, {"position", moved}, {"proximity", Json(70)}});
    const std::size_t steps = rig.rig.host.undoSteps.size();
    rig.press(kMiddle);
    rig.release(kMiddle);
    // A single click may not send anything: the first half of a double click looks just the same,
    // and a set here would add a second undo step.
    EXPECT_TRUE(rig.hostRequests("set", from).empty()) << "the first click changes nothing";
    EXPECT_EQ(rig.panel->glassShown.tiltX, 12);
    rig.press(kMiddle, {}, 2);
    rig.release(kMiddle);
    rig.advance(1.1);
    ASSERT_EQ(rig.rig.host.undoSteps.size(), steps + 1);
    EXPECT_EQ(rig.rig.host.undoSteps.back().name, "Reset glass orientation");
    EXPECT_EQ(hostValue("tiltX"), 0);
    EXPECT_EQ(hostValue("tiltY"), 0);
    EXPECT_EQ(hostValue("rotation"), 0);
    EXPECT_EQ(hostPosition(0), 0.5);
    EXPECT_EQ(hostPosition(1), 0.5);
    EXPECT_EQ(hostValue("proximity"), 70) << "proximity is not part of the orientation";
    EXPECT_EQ(rig.panel->glassShown.tiltX, 0) << "the view follows";
    // All the values of the reset travel in one request, so the host never shows a half-reset
    // glass.
    EXPECT_EQ(rig.hostRequests("set", from).size(), 1u);
}

TEST_F(GlassView, TheReadoutNamesTheValueAndAFreshOneOutlivesTheOlderClear) {
    hostSets({{"tiltX", Json(0)}});
    dragBy(kMiddle, 10, -10);
    // The drag goes right and up by 10 each, so both tilts move by 10 × 0.32. The bytes C2 B0 are
    // the degree sign in UTF-8.
    EXPECT_EQ(rig.panel->hudText, "TILT X -3.2\xC2\xB0   TILT Y -3.2\xC2\xB0");
    rig.advance(0.5);
    rig.press(kMiddle, with(true, false, false));
    rig.moveTo({186, 240}, with(true, false, false));
    // rfind with position 0 tests whether the text begins with this. The exact angle is left open,
    // and just the sign is checked.
    EXPECT_EQ(rig.panel->hudText.rfind("ROTATION +", 0), 0u);
    rig.release({186, 240});
    rig.advance(0.4);  // the tilt's clear is due now
    EXPECT_EQ(rig.panel->hudText.rfind("ROTATION +", 0), 0u);
    // The rotation was released 0.9 s ago by now, so its own clear has run as well.
    rig.advance(0.5);
    EXPECT_TRUE(rig.panel->hudText.empty());
    Json centre(Json::Array);
    centre.items = {Json(0.5), Json(0.5)};
    hostSets({{"position", centre}});
    dragBy(kMiddle, 37.2f, 0, with(false, false, true));
    // 37.2 is a tenth of the view's width, so the position moves by 0.06.
    EXPECT_EQ(rig.panel->hudText, "POSITION 0.560  0.500");
}

TEST_F(GlassView, ThePreviewRendersOnlyWhenWhatItShowsChanges) {
    const std::int64_t start = renders();
    ASSERT_GT(start, 0);
    rig.frame();
    rig.frame();
    EXPECT_EQ(renders(), start) << "an idle repaint reuses the picture";
    rig.moveTo(kMiddle);
    // Entering the view changes the pose and costs one render. Moving on inside it changes nothing
    // that is shown, so the count stays the same.
    EXPECT_EQ(renders(), start + 1) << "hover is part of the pose";
    EXPECT_TRUE(rig.panel->glassImagePose.hover);
    rig.moveTo({190, 300});
    EXPECT_EQ(renders(), start + 1);
    struct Case {
        float scale;
        int width, height;
    } cases[] = {{2, 744, 544}, {0.9f, 335, 245}, {1, 372, 272}};
    // The picture's size is the view's size times the scale, rounded to whole pixels: at 0.9,
    // 334.8 × 244.8 becomes 335 × 245. The second frame at each scale must not render again.
    for (const Case& c : cases) {
        const std::int64_t before = renders();
        rig.rig.platform.scale = c.scale;
        rig.frame();
        rig.frame();
        EXPECT_EQ(renders(), before + 1) << c.scale;
        EXPECT_EQ(rig.panel->glassImage.width, c.width);
        EXPECT_EQ(rig.panel->glassImage.height, c.height);
        EXPECT_EQ(rig.panel->glassImage.rgba.size(), std::size_t(c.width) * c.height * 4);
        const std::vector<PaintCall> images = rig.painter.of("drawImage");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].rect.x, 0);
        EXPECT_EQ(images[0].rect.y, 164);
        // The picture is placed in panel units, so its rectangle stays 372 × 272 whatever the
        // pixel size is.
        EXPECT_EQ(images[0].rect.w, 372);
        EXPECT_EQ(images[0].rect.h, 272);
        EXPECT_EQ(images[0].revision, renders());
    }
}

TEST_F(GlassView, WithoutAConnectionThePreviewIsDimAndTakesNoGestures) {
    PanelRig one;
    one.rig.platform.scale = kSmall;
    one.make();
    const kelva::HitRegion* glass = one.region("glass");
    ASSERT_NE(glass, nullptr);
    // Without handlers the gestures cannot start at all, so they need no check of the connection
    // of their own.
    EXPECT_FALSE(glass->onPress);
    EXPECT_FALSE(glass->onDrag);
    EXPECT_FALSE(glass->onRelease);
    EXPECT_FALSE(glass->onWheel);
    EXPECT_TRUE(one.panel->glassImagePose.dim);
    EXPECT_FALSE(one.painter.of("drawImage").empty());
    EXPECT_FALSE(rig.panel->glassImagePose.dim) << "connected";
}

TEST_F(GlassView, ThePreviewFollowsAKnobDragAndKeepsTheGlassDragsPoseUntilItsGroupCloses) {
    // The Proximity knob: each value the store sends shows on the next frame.
    rig.press({66, 140});
    for (int i = 1; i <= 5; ++i) {
        rig.advance(0.04);
        rig.moveTo({66, 140.f - 4 * i});
        // Read after each single move, so a preview that lagged a frame behind the store would
        // fail here.
        EXPECT_EQ(rig.panel->glassImagePose.proximity, rig.panel->store.value("proximity")) << i;
        EXPECT_GT(rig.panel->glassImagePose.proximity, 50) << i;
    }
    rig.release({66, 120});
    rig.advance(1);
    // A glass drag whose live values are answered late: the picture stays where the drag left it.
    rig.rig.host.delivery = [](const Json& r) {
        // Holds back the answer to each set by 0.2 s, while other commands are answered at once.
        return r["cmd"].str("") == "set" ? Delivery::after(0.2) : Delivery::now();
    };
    rig.press(kMiddle);
    for (int i = 1; i <= 5; ++i) rig.moveTo({186, 300.f - 2 * i});
    const double dragged = rig.panel->glassShown.tiltX;
    EXPECT_NEAR(dragged, -3.2, 1e-9);
    rig.release({186, 290});
    // Covers 0.4 s after the release, during which the late answers arrive. An answer to an
    // earlier move must not pull the picture back to that older value.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.panel->glassImagePose.tiltX, dragged) << "frame " << i;
        rig.advance(0.05);
    }
    rig.advance(1.5);
    EXPECT_FALSE(rig.panel->store.gestureActive);
    // The gesture is over, so the pose comes from the host's value again. Both agree, and the
    // picture does not jump at the handover.
    EXPECT_NEAR(rig.panel->glassImagePose.tiltX, -3.2, 1e-9);
    EXPECT_NEAR(hostValue("tiltX"), -3.2, 1e-9);
}

TEST_F(GlassView, HostValuesFarOutsideTheirRangesStillGiveAPicture) {
    Json far(Json::Array);
    far.items = {Json(1e300), Json(-1e300)};
    struct Case {
        const char* name;
        std::map<std::string, Json> values;
    } cases[] = {
        {"huge tilts and turns", {{"tiltX", Json(1e300)}, {"tiltY", Json(-1e300)}, {"rotation", Json(-1e300)}}},
        {"far away", {{"position", far}}},
        {"huge proximity and scale", {{"proximity", Json(1e300)}, {"scale", Json(-1e300)}}},
        {"no such filter", {{"filter", Json(1e12)}}},
    };
    // The cases share one host, and values that a later case does not name stay as the earlier one
    // left them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = renders();
        hostSets(c.values);
        EXPECT_GT(renders(), before);
        EXPECT_EQ(rig.panel->glassImage.rgba.size(), std::size_t(rig.panel->glassImage.width) * rig.panel->glassImage.height * 4);
        // A gesture from there stays within its limits.
        dragBy(kMiddle, 0, -10);
        rig.advance(0.5);
        // With such a rotation the drag may fall on either axis with either sign, so the test
        // checks just the limit and not a definite value.
        EXPECT_LE(std::fabs(rig.panel->glassShown.tiltX), 70);
    }
}

TEST_F(GlassView, TheCursorIsTheHandWhileAPointerGestureRuns) {
    EXPECT_EQ(rig.region("glass")->cursor, 0);
    rig.press(kMiddle, with(false, false, true));
    EXPECT_EQ(rig.region("glass")->cursor, 2);
    // The release drops the Alt key as well, and the cursor still goes back to 0, so it follows
    // the gesture and not the keys held.
    rig.release(kMiddle);
    EXPECT_EQ(rig.region("glass")->cursor, 0);
    rig.wheelAt(kMiddle, 1);
    // A wheel run is a gesture too, but nothing is being held, so the cursor stays as it was.
    EXPECT_EQ(rig.region("glass")->cursor, 0);
}

TEST_F(GlassView, AnUndoKeyDuringADragEndsItCleanly) {
    rig.press(kMiddle);
    rig.moveTo({186, 290});
    // Undo closes the drag's group before the button is up. Later moves would otherwise send
    // values outside any group, and the release would end a group that is no longer open.
    EXPECT_TRUE(rig.ctrl('Z'));
    rig.moveTo({186, 280});  // the drag no longer owns a group: ignored
    rig.release({186, 280});
    rig.advance(1);
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
    EXPECT_EQ(rig.panel->glassGesture, 0);
}

}  // namespace
}  // namespace kelvatest
