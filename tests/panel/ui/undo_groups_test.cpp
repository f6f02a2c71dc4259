// Undo groups as the scripted host sees them: one gesture owner at a time, each drag or wheel
// run one group, single edits in groups of their own, never nested, never a live value outside.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::Pt;

// The host's requests as "+Name" and "-" for groups, "undo" and "redo", "disconnect".
std::vector<std::string> hostLog(const PanelRig& rig, std::size_t from) {
    // Lists the requests in the order the host received them and leaves out the "set" requests, so
    // it shows how groups open and close but not whether values fell inside them. undoLogFault is
    // there for that.
    std::vector<std::string> seen;
    for (std::size_t i = from; i < rig.rig.host.requests.size(); ++i) {
        const Json& r = rig.rig.host.requests[i];
        const std::string cmd = r["cmd"].str("");
        if (cmd == "undoBegin") seen.push_back("+" + r["name"].str(""));
        if (cmd == "undoEnd") seen.push_back("-");
        // Undo and redo share one command and differ in the "redo" flag.
        if (cmd == "undo") seen.push_back(r["redo"].boolean ? "redo" : "undo");
        if (cmd == "disconnect") seen.push_back("disconnect");
    }
    return seen;
}

// Each control here can own a gesture: three knobs and a slider that take drags, and a value field
// whose commit is a single edit. All are drawn in one frame, so a test can go from one to another
// without changing the view.
class UndoGroups : public ::testing::Test {
protected:
    void SetUp() override {
        rig.startConnected();
        rig.showInMain([](kelva::Panel& p) {
            p.knob("clarity", "Clarity", "", 20, 100, false);
            p.knob("chroma", "Chroma", "", 140, 100, false);
            p.knob("feather", "Feather", "", 260, 100, false);
            p.lineSlider("mix", {20, 300, 200, 20});
            p.valueField("shake", {20, 340, 80, 20}, 12);
        });
        // Marked after connecting, so groups() starts empty.
        from = rig.mark();
    }
    // What the host saw since the test began.
    std::vector<std::string> groups() const { return hostLog(rig, from); }
    // Checks the host's whole log, not just the part since from, so a group left open earlier also
    // shows up. An empty text means no fault.
    void expectSound() { EXPECT_EQ(undoLogFault(rig.rig.host.requests), ""); }
    PanelRig rig;
    std::size_t from = 0;
};

// A wheel run has no release to end it: it closes after a pause, or as soon as another control
// starts. The steps of 0.2 s are shorter than that pause, so the first run ends because of the
// chroma knob and the two chroma turns share a group.
TEST_F(UndoGroups, AWheelRunClosesBeforeTheNextKnobsRunOpens) {
    rig.wheel("knob:clarity", 1);
    rig.advance(0.2);
    rig.wheel("knob:chroma", 1);
    rig.advance(0.2);
    rig.wheel("knob:chroma", 1);  // extends the run
    rig.advance(1);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", "+Chroma", "-"}));
    expectSound();
}

// The third case stays on one knob: going from wheel to drag there makes two groups as well, so a
// group belongs to a gesture and not to a parameter.
TEST_F(UndoGroups, ADragOrTheSliderWithinTheWheelsPauseClosesTheWheelRunFirst) {
    struct Case {
        const char* name;
        std::function<void(PanelRig&)> then;
        std::string group;
    } cases[] = {
        {"drag", [](PanelRig& r) { r.drag("knob:chroma", 0, -20); }, "+Chroma"},
        {"slider", [](PanelRig& r) { r.drag("mix:slider", 30, 0); }, "+Global Mix"},
        {"same knob", [](PanelRig& r) { r.drag("knob:clarity", 0, -20); }, "+Clarity"},
    };
    for (const Case& c : cases) {
        from = rig.mark();
        rig.wheel("knob:clarity", 1);
        // Short enough that the wheel run is still open when the drag begins; after a longer wait
        // the pause would have closed it.
        rig.advance(0.1);
        c.then(rig);
        rig.advance(1);
        EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", c.group, "-"})) << c.name;
        expectSound();
    }
}

TEST_F(UndoGroups, TheWheelOverAnotherKnobDuringADragIsIgnored) {
    const Pt start = rig.centreOf("knob:clarity");
    rig.press(start);
    rig.moveTo({start.x, start.y - 10});
    rig.wheel("knob:chroma", 3);
    // Even the knob being dragged ignores the wheel until the button is released.
    rig.wheel("knob:clarity", 3);
    rig.moveTo({start.x, start.y - 20});
    rig.release({start.x, start.y - 20});
    rig.advance(1);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-"}));
    // 30 is the value the knob had before, so nothing of the ignored turn reached the host.
    EXPECT_EQ(rig.rig.host.valueOf("k1", "chroma").number, 30);
    expectSound();
}

// The second gesture begins while the panel still waits for an answer about the first. It must
// neither join the old group nor open its own inside it, and its values must not be lost, so its
// requests have to follow the old group's end.
TEST_F(UndoGroups, ADragWhileTheGroupBeforeIsStillClosingOpensItsOwnGroup) {
    // The group before is closing while its last live value or its "undoEnd" is unanswered.
    struct Case {
        const char* held;
        std::function<void(PanelRig&)> first;
        std::function<void(PanelRig&)> second;
        std::vector<std::string> expected;
    } cases[] = {
        {"undoEnd", [](PanelRig& r) { r.drag("mix:slider", 30, 0); }, [](PanelRig& r) { r.drag("mix:slider", -60, 0); },
         {"+Global Mix", "-", "+Global Mix", "-"}},
        {"set", [](PanelRig& r) { r.drag("mix:slider", 30, 0); }, [](PanelRig& r) { r.drag("mix:slider", -60, 0); },
         {"+Global Mix", "-", "+Global Mix", "-"}},
        {"set", [](PanelRig& r) { r.wheel("knob:clarity", 1); }, [](PanelRig& r) { r.drag("knob:chroma", 0, -20); },
         {"+Clarity", "-", "+Chroma", "-"}},
        {"set", [](PanelRig& r) { r.drag("knob:clarity", 0, -20); }, [](PanelRig& r) { r.wheel("knob:clarity", 2); },
         {"+Clarity", "-", "+Clarity", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " " + c.expected[2]);
        from = rig.mark();
        // Copied into a string that the lambda then holds by value, so the host's rule does not
        // depend on the case table.
        const std::string held = c.held;
        rig.rig.host.delivery = [held](const Json& r) { return r["cmd"].str("") == held ? Delivery::hold() : Delivery::now(); };
        c.first(rig);
        rig.advance(0.4);  // a wheel run's pause is over
        // Makes sure that a reply really is outstanding; otherwise the first group would be closed
        // already and the case would test nothing.
        ASSERT_FALSE(rig.rig.host.heldIds().empty());
        c.second(rig);
        rig.advance(0.4);
        // Set back before the release, so the requests that the released replies set off are
        // answered at once and not held in turn.
        rig.rig.host.delivery = nullptr;
        rig.rig.host.releaseAllHeld();
        rig.advance(1);
        EXPECT_EQ(groups(), c.expected);
        expectSound();
        EXPECT_EQ(rig.rig.host.openGroups, 0);
    }
    // The values the drags left are the host's.
    EXPECT_EQ(rig.rig.host.valueOf("k1", "clarity").number, rig.panel->store.value("clarity"));
}

// The click and the typing fall within the wheel's pause. Enter commits the 12 after the run's
// end, so one undo takes back the typed value without the wheel's change.
TEST_F(UndoGroups, ASingleEditDuringAWheelRunComesAfterItInAGroupOfItsOwn) {
    rig.wheel("knob:clarity", 1);
    rig.click("vf:shake");
    rig.type("12");
    rig.key(kelva::Key::Enter);
    rig.advance(1);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", "+Shake", "-"}));
    EXPECT_EQ(rig.rig.host.valueOf("k1", "shake").number, 12);
    expectSound();
}

// Each "set" is answered 0.3 s late, so the key arrives while the wheel's value is still open. The
// edit to chroma has to wait and must not slip into the group named Clarity.
TEST_F(UndoGroups, ASingleEditWhileADragsLastValueIsUnansweredWaitsForItsGroupToClose) {
    rig.rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "set" ? Delivery::after(0.3) : Delivery::now(); };
    rig.wheel("knob:clarity", 2);
    // Set directly, since a click to move the focus would be a gesture of its own.
    rig.panel->focusId = "chroma";
    rig.key(kelva::Key::Up);  // ends the wheel run; the group closes when its value is answered
    rig.advance(2);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", "+Chroma", "-"}));
    expectSound();
}

// With replies 0.3 s late, both the undo and the second drag are made before the first group has
// closed. If the undo were sent too early it would miss the clarity drag, and if sent too late it
// would take back the chroma drag.
TEST_F(UndoGroups, AnUndoMadeBetweenTwoDragsReachesTheHostBetweenThem) {
    rig.rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "set" ? Delivery::after(0.3) : Delivery::now(); };
    // Read before the drag: the undo has to bring back exactly this value, on the host and in the
    // panel.
    const double clarity = rig.rig.host.valueOf("k1", "clarity").number;
    rig.drag("knob:clarity", 0, -44);
    rig.ctrl('Z');
    rig.drag("knob:chroma", 0, -44);
    rig.advance(2);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", "undo", "+Chroma", "-"}));
    EXPECT_EQ(rig.rig.host.valueOf("k1", "clarity").number, clarity);
    EXPECT_EQ(rig.panel->store.value("clarity"), clarity);
    EXPECT_EQ(rig.rig.host.valueOf("k1", "chroma").number, rig.panel->store.value("chroma"));
    // The second drag did change chroma from 30, so the undo did not take it back.
    EXPECT_NE(rig.panel->store.value("chroma"), 30);
    expectSound();
}

// The key press takes the gesture away while the button is still down. From then on pointer moves
// must send nothing, because there is no open group left to put the values in.
TEST_F(UndoGroups, AKnobWhoseGroupAKeyClosedStopsFollowingThePointer) {
    const Pt start = rig.centreOf("knob:clarity");
    rig.press(start);
    rig.moveTo({start.x, start.y - 10});
    rig.panel->focusId = "chroma";
    rig.key(kelva::Key::Up);
    rig.advance(0.5);
    // Counted once the key's own edit has gone out, so any further "set" could only come from the
    // pointer.
    const std::size_t sets = rig.hostRequests("set").size();
    rig.moveTo({start.x, start.y - 40});
    rig.advance(0.5);
    EXPECT_FALSE(rig.panel->knobGestures["clarity"].dragging);
    EXPECT_EQ(rig.hostRequests("set").size(), sets);
    const double host = rig.rig.host.valueOf("k1", "clarity").number;
    EXPECT_TRUE(rig.painter.drew(kelva::Panel::formatNumber(host, 1)));  // the knob shows the host's value
    rig.release({start.x, start.y - 40});
    rig.advance(0.5);
    // The release must not send a final value either, as the end of a drag otherwise would.
    EXPECT_EQ(rig.rig.host.valueOf("k1", "clarity").number, host);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", "+Chroma", "-"}));
    expectSound();
}

// The order on the host matters: a disconnect before the last value or before the "undoEnd" would
// leave the run unfinished on the instance.
TEST_F(UndoGroups, DisconnectDuringAWheelRunClosesTheRunFirst) {
    rig.rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "set" ? Delivery::after(0.3) : Delivery::now(); };
    for (int notch = 0; notch < 3; ++notch) rig.wheel("knob:clarity", 1);
    // The value the run has reached after three notches. It is read before the disconnect, since
    // the gesture may be cleared by it.
    const double last = rig.panel->knobGestures["clarity"].base;
    rig.panel->store.disconnect("");  // what the Disconnect button does
    rig.advance(2);
    EXPECT_EQ(groups(), (std::vector<std::string>{"+Clarity", "-", "disconnect"}));
    EXPECT_EQ(rig.rig.host.valueOf("k1", "clarity").number, last);
    EXPECT_EQ(rig.rig.host.openGroups, 0);
    EXPECT_EQ(rig.panel->gestureOwner, "");
    expectSound();
}

// While a connect that leaves the instance is on its way, that instance's controls take no edit:
// the knob neither drags nor opens a group, and Ctrl+Z and the undo button do nothing. Once the
// reply lands the knob shows and edits the new instance.
TEST(UndoGroupsSwitch, ControlsTakeNoEditWhileASwitchIsOnItsWayAndThenEditTheNewInstance) {
    PanelRig rig;
    // Follow is off, so the link is pinned and the second clip does not affect which instance is
    // connected.
    rig.rig.platform.storedSettings = parsed(R"({"follow":false})");
    rig.rig.host.addClip("clip-2", "Street");
    rig.rig.host.addInstance("clip-2", "k2").values["clarity"] = Json(12.0);
    rig.showInMain([](kelva::Panel& p) { p.knob("clarity", "Clarity", "", 20, 100, false); });
    rig.startConnected();
    // Set after startConnected, because that first connect has to go through; just the switch to
    // k2 is held.
    rig.rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "connect" ? Delivery::hold() : Delivery::now(); };
    // Filled by hand with what names an instance. The tool comes from the host so that it matches
    // the one added above.
    kelva::InstanceInfo k2;
    k2.key = "k2";
    k2.id = "clip-2";
    k2.comp = "Composition 1";
    k2.tool = rig.rig.host.instance("k2")->tool;
    rig.panel->store.connect(k2);
    rig.frame();
    // The regions are still there, so the controls stay visible, but they have no press action.
    EXPECT_FALSE(rig.region("knob:clarity")->onPress);
    EXPECT_FALSE(rig.region("undo")->onPress);
    const std::size_t from = rig.mark();
    const Pt start = rig.centreOf("knob:clarity");
    rig.press(start);
    rig.moveTo({start.x, start.y - 20});
    rig.release({start.x, start.y - 20});
    // False means that the panel did not take the shortcut.
    EXPECT_FALSE(rig.ctrl('Z'));
    rig.advance(0.1);
    EXPECT_FALSE(rig.panel->knobGestures["clarity"].dragging);
    EXPECT_EQ(hostLog(rig, from), std::vector<std::string>{});
    EXPECT_TRUE(rig.hostRequests("set", from).empty());

    rig.rig.host.releaseAllHeld();
    rig.advance(0.5);
    // The 12 is the value given to k2 above, so the knob no longer shows that of k1.
    EXPECT_EQ(rig.panel->store.value("clarity"), 12);
    EXPECT_TRUE(rig.painter.drew(kelva::Panel::formatNumber(12, 1)));
    ASSERT_TRUE(rig.region("knob:clarity")->onPress);
    rig.drag("knob:clarity", 0, -30);
    rig.advance(0.5);
    EXPECT_EQ(hostLog(rig, from), (std::vector<std::string>{"+Clarity", "-"}));
    // One drag is one entry in the history of k2, and nothing of it landed on k1.
    EXPECT_EQ(rig.rig.host.history("k2").size(), 1u);
    EXPECT_TRUE(rig.rig.host.history("k1").empty());
}

// Closing the window during a press or a wheel run: the last value, then the group's end, and
// the store settles once both are answered.
TEST(UndoGroupsClosing, ClosingFinishesTheHeldGestureWithItsLastValue) {
    struct Case {
        const char* name;
        std::function<double(PanelRig&)> act;  // returns the last value shown
    } cases[] = {
        {"press",
         [](PanelRig& r) {
             const Pt start = r.centreOf("knob:clarity");
             r.press(start);
             // Eight moves of 5 units each, 10 ms apart, go far quicker than the replies at 0.3 s,
             // so values are still waiting when the panel closes.
             for (int i = 1; i <= 8; ++i) {
                 r.moveTo({start.x, start.y - 5.f * i});
                 r.advance(0.01);
             }
             // A drag keeps its current value in value, a wheel run in base.
             return r.panel->knobGestures["clarity"].value;
         }},
        {"wheel run",
         [](PanelRig& r) {
             r.wheel("knob:clarity", 1);
             r.wheel("knob:clarity", 1);
             return r.panel->knobGestures["clarity"].base;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        rig.startConnected();
        rig.showInMain([](kelva::Panel& p) { p.knob("clarity", "Clarity", "", 20, 100, false); });
        const std::size_t from = rig.mark();
        rig.rig.host.delivery = [](const Json& r) { return r["cmd"].str("") == "set" ? Delivery::after(0.3) : Delivery::now(); };
        const double last = c.act(rig);
        rig.panel->close();
        EXPECT_FALSE(rig.panel->pressing);
        // The last value is still unanswered at this point. Destroying the store now would lose
        // the end of the group.
        EXPECT_FALSE(rig.panel->store.settled());
        const std::size_t polls = rig.hostRequests("status").size();
        int steps = 0;
        // Moves the platform's own clock in steps of 0.05 s, at most 40 of them, so a store that
        // does not settle ends the loop after two seconds. The 20 steps allowed below are one
        // second.
        for (; steps < 40 && !rig.panel->store.settled(); ++steps) rig.rig.platform.advance(0.05);
        EXPECT_TRUE(rig.panel->store.settled());
        EXPECT_LE(steps, 20);  // within a second
        EXPECT_EQ(rig.rig.host.valueOf("k1", "clarity").number, last);
        EXPECT_EQ(rig.rig.host.openGroups, 0);
        EXPECT_EQ(hostLog(rig, from).back(), "-");
        EXPECT_EQ(rig.hostRequests("status").size(), polls);  // no polls while closing
        EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
    }
}

// Presses, drags, wheels, keys, focus losses, timer steps and reply delays in random order.
TEST_F(UndoGroups, RandomInputKeepsEveryGroupBalancedAndNoneNested) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
        // Half the replies come at once, the others up to 0.5 s late. It draws from the same
        // generator as the input, so one request more or less changes everything after it. It also
        // refers to this round's locals and must be taken off the host before they go.
        rig.rig.host.delivery = [&](const Json&) {
            const double roll = uniform(0, 1);
            return roll < 0.5 ? Delivery::now() : Delivery::after(uniform(0, 0.5));
        };
        const std::vector<std::string> targets = {"knob:clarity", "knob:chroma", "knob:feather", "mix:slider", "vf:shake"};
        for (int step = 0; step < 120; ++step) {
            const std::string& target = targets[random() % targets.size()];
            const Pt at = rig.pointIn(target, static_cast<float>(uniform(0.05, 0.95)), static_cast<float>(uniform(0.05, 0.95)));
            // Of the steps, 20% press or release, 20% move, 20% turn the wheel, 8% lose the focus,
            // 8% press a key, 4% type and 20% let time pass.
            const double roll = uniform(0, 1);
            if (roll < 0.2) {
                // Keeps presses and releases in turn, as a real button does; a press at 0.2 or
                // less on its own draw counts as a double click.
                if (rig.panel->pressing) rig.release(at);
                else rig.press(at, {}, uniform(0, 1) < 0.2 ? 2 : 1);
            } else if (roll < 0.4) {
                rig.moveTo({at.x + static_cast<float>(uniform(-30, 30)), at.y + static_cast<float>(uniform(-30, 30))});
            } else if (roll < 0.6) {
                rig.wheelAt(at, static_cast<float>(uniform(-2, 2)));
            } else if (roll < 0.68) {
                rig.focusLost();
            } else if (roll < 0.76) {
                rig.key(static_cast<kelva::Key>(random() % 11));
            } else if (roll < 0.8) {
                rig.type("7");
            } else {
                rig.advance(uniform(0, 0.5));
            }
        }
        // Ends a press that is still held, so its group can close before the checks.
        if (rig.panel->pressing) rig.focusLost();
        // Replaces the random delays before the generator goes out of scope, and lets what follows
        // be answered at once.
        rig.rig.host.delivery = nullptr;
        rig.advance(2);
        rig.rig.host.releaseAllHeld();
        // Longer than the store waits for a reply, so a request that got no answer has expired by
        // now and cannot keep a group open.
        rig.advance(kelva::Store::kReplyTimeout + 1);
        expectSound();
        EXPECT_EQ(rig.rig.host.openGroups, 0);
        EXPECT_EQ(rig.panel->gestureOwner, "");
        // Each gesture and each single edit touches one control, so a group that edits two
        // parameters holds two gestures merged into one.
        for (const UndoStep& step : rig.rig.host.undoSteps) {
            // A set, because a drag edits its parameter many times; what counts is how many
            // different ones a step touches.
            std::set<std::string> ids;
            for (const HostEdit& edit : step.edits) ids.insert(edit.id);
            EXPECT_EQ(ids.size(), 1u) << step.name;
        }
    }
    // Guards against a test that passes because nothing happens: the 12 rounds of 120 steps must
    // open more than 100 groups.
    EXPECT_GT(rig.hostRequests("undoBegin", from).size(), 100u);  // the input did reach the host
}

}  // namespace
}  // namespace kelvatest
