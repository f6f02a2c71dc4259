// The footer: look, mix, bypass, randomize and the Parameters switch, connected and not.
#include <gtest/gtest.h>

#include "palette.h"
#include "plugin_definitions.h"
#include "target_link_rig.h"

namespace kelvatest {
namespace {

using kelva::HitRegion;

// Must equal the font the footer draws its Parameters label with, because the expected positions
// below are computed from the text width measured in it.
const kelva::Font kParametersFont{11.5f, 1, false, 0};

// The look segments' labels, and which one is underlined (-1: none).
struct Looks {
    std::vector<std::string> labels;
    int marked = -1;
};

// Finds the look segments by position alone: labels are 11.5 texts at y 625, and the underline is
// a filled rectangle at y 635 whose left edge equals a label's x exactly. An underline is matched
// against the labels drawn before it, so it has to be painted after its own label. Moving the
// footer row means changing these numbers.
Looks looksOf(const RecordingPainter& painter) {
    Looks looks;
    std::vector<float> lefts;
    for (const PaintCall& c : painter.calls) {
        if (c.op == "drawText" && c.centre.y == 625 && c.font.size == 11.5f) {
            looks.labels.push_back(c.text);
            lefts.push_back(c.centre.x);
        }
        if (c.op == "fillRect" && c.rect.y == 635)
            for (std::size_t i = 0; i < lefts.size(); ++i)
                if (lefts[i] == c.rect.x) looks.marked = static_cast<int>(i);
    }
    return looks;
}

TEST(Footer, WhileNotConnectedNothingIsMarkedAndNothingActs) {
    for (const char* state : {"starting", "noClip", "found"}) {
        SCOPED_TRACE(state);
        PanelRig rig;
        reachLink(rig, {state});
        const Looks looks = looksOf(rig.painter);
        EXPECT_EQ(looks.labels, (std::vector<std::string>{"Subtle", "Standard", "Strong"}));
        EXPECT_EQ(looks.marked, -1);
        for (const char* id : {"look:0", "look:1", "look:2", "bypass", "random", "params"}) {
            const HitRegion* r = rig.region(id);
            ASSERT_NE(r, nullptr);
            // A blocking region without a press handler swallows the click, so a disabled control
            // neither acts nor lets the press through to something beneath it.
            EXPECT_TRUE(r->blocks && !r->onPress) << id;
        }
        EXPECT_FALSE(rig.region("mix:slider")->onPress);
        EXPECT_EQ(rig.painter.text("Parameters").color.a, 0.4f);
        rig.click("params");
        EXPECT_FALSE(rig.panel->paramsOpen);
        // From here on, the clicks and the drag may not add commands of their own. The status and
        // scan polling goes on without a connection and is therefore allowed.
        const std::size_t from = rig.mark();
        rig.click("bypass");
        rig.click("random");
        rig.click("look:2");
        rig.drag("mix:slider", 40, 0);
        rig.advance(0);
        for (const std::string& cmd : rig.hostCommands(from)) EXPECT_TRUE(cmd == "status" || cmd == "scan") << cmd;
    }
}

TEST(Footer, LookLabelsComeFromTheDefinitionUnlessItHasNone) {
    struct Case {
        Json options;  // Null: the plug-in's own
        std::vector<std::string> labels;
    } cases[] = {
        {Json(), {"Subtle", "Standard", "Strong"}},
        {Json(Json::Array), {"Subtle", "Standard", "Strong"}},
        {parsed(R"(["Soft","Hard"])"), {"Soft", "Hard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(written(c.options));
        PanelRig rig;
        // The definitions are edited before the link is made, so the panel meets the changed
        // options when it connects. An empty array falls back to the same three labels as the
        // plug-in's own.
        if (c.options.kind != Json::Null)
            for (Json& def : rig.rig.host.defs.items)
                if (def["id"].str("") == "look") def.set("options", Json(c.options));
        reachLink(rig, {"connected"});
        EXPECT_EQ(looksOf(rig.painter).labels, c.labels);
    }
}

TEST(Footer, TheLookValueMarksItsNearestSegmentAndOddNumbersMarkNone) {
    struct Case {
        std::string value;  // as the bridge writes it
        int marked;
    } cases[] = {
        {"0", 0}, {"1", 1}, {"1.5", 2}, {"-0.4", 0}, {"2.5", -1}, {"7", -1}, {"-1", -1},
        {"nan", -1}, {"inf", -1}, {"-inf", -1}, {"1e999", -1}, {"1e300", -1}, {"-1e300", -1}, {"4294967298", -1},
    };
    // The value is rounded to a segment, halves upwards: 1.5 marks 2, while 2.5 becomes 3 and is
    // past the end. 4294967298 is 2^32 + 2 and would pass for 2 if it were cut to 32 bits before
    // the range check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PanelRig rig;
        reachLink(rig, {"connected"});
        // The value is pasted into the reply as raw text, because nan, inf and 1e999 have to reach
        // the panel's parser as they stand.
        answerWith(rig, "values", R"({"ok":true,"values":{"look":)" + c.value + "}}");
        rig.advance(1.0);
        EXPECT_EQ(looksOf(rig.painter).marked, c.marked);
    }
}

TEST(Footer, EachControlReachesTheHost) {
    PanelRig rig;
    reachLink(rig, {"connected"});
    std::size_t from = rig.mark();
    rig.click("look:2");
    // A click on a look is a complete undo group around a single set, so one undo at the host
    // takes it back.
    EXPECT_EQ(rig.hostCommands(from), (std::vector<std::string>{"undoBegin", "set", "undoEnd"}));
    EXPECT_EQ(rig.hostRequests("undoBegin", from).at(0)["name"].str(""), "Look");
    EXPECT_EQ(written(rig.hostRequests("set", from).at(0)["values"]), R"({"look":2})");
    // The underline has moved although the test has not advanced the clock, so the footer does not
    // wait for the next poll.
    EXPECT_EQ(looksOf(rig.painter).marked, 2);

    EXPECT_EQ(clickSends(rig, "bypass", "bypass")["on"].kind, Json::Bool);
    EXPECT_TRUE(rig.rig.host.connected()->bypass);
    rig.hover("bypass");
    rig.advance(1.0);
    EXPECT_EQ(rig.region("bypass")->tooltip, "Bypass this Kelva instance (Fusion pass-through)");
    rig.click("bypass");
    EXPECT_FALSE(rig.rig.host.connected()->bypass);

    EXPECT_EQ(clickSends(rig, "random", "press")["id"].str(""), "randomize");
    EXPECT_EQ(rig.region("random")->tooltip, "Randomize (Kelva: a balanced variation of the current filter)");

    const HitRegion* slider = rig.region("mix:slider");
    // The slider ends at 68 + 236 = 304, which leaves 12 units before the value field at 316.
    EXPECT_FLOAT_EQ(slider->rect.x, 68);
    EXPECT_FLOAT_EQ(slider->rect.w, 236);
    const HitRegion* field = rig.region("vf:mix");
    EXPECT_FLOAT_EQ(field->rect.x, 316);
    EXPECT_FLOAT_EQ(field->rect.w, 40);
}

TEST(Footer, TheBypassButtonShowsTheHostsState) {
    PanelRig rig;
    rig.make();
    rig.rig.addOneInstanceClip();
    // The host is already connected and bypassed before the panel starts, so the lit icon can come
    // only from the host's state and not from a click.
    rig.rig.host.connectedKey = "k1";
    rig.rig.host.instance("k1")->bypass = true;
    rig.panel->start();
    rig.advance(0);
    // An active icon is drawn in the accent colour.
    bool accent = false;
    for (const PaintCall& c : rig.painter.calls)
        if (c.op == "strokeArc" && c.centre.x == 29 && c.color.g == kelva::kAccent.g) accent = true;
    EXPECT_TRUE(accent);
}

TEST(Footer, ParametersTogglesTheViewAndClosesTheLibrary) {
    PanelRig rig;
    reachLink(rig, {"connected"});
    const float w = RecordingPainter::widthOf("Parameters", kParametersFont);
    const HitRegion* params = rig.region("params");
    // The text starts at 343 - w and so ends at 343. The clickable area begins 4 units before it
    // and runs on to 360, which leaves 17 units after the text.
    EXPECT_FLOAT_EQ(params->rect.x, 339 - w);
    EXPECT_FLOAT_EQ(params->rect.x + params->rect.w, 360);
    EXPECT_FLOAT_EQ(params->rect.y, 674.5f);
    EXPECT_FLOAT_EQ(params->rect.h, 26);
    PaintCall text = rig.painter.text("Parameters");
    EXPECT_FLOAT_EQ(text.centre.x, 343 - w);
    EXPECT_EQ(text.color.r, kelva::kMuted.r);

    rig.panel->libraryOpen = true;
    rig.panel->editId = "kit:edit";
    std::string committed;
    // An edit is opened by hand with a commit handler that records its text, to show that
    // switching to the parameters view commits what was typed and does not drop it.
    rig.panel->editText = "typed";
    rig.panel->editCommit = [&](const std::string& t) { committed = t; };
    rig.frame();
    rig.region("params")->onPress({350, 687}, {}, 1);  // the library would lie over it
    rig.frame();
    EXPECT_TRUE(rig.panel->paramsOpen);
    EXPECT_FALSE(rig.panel->libraryOpen);
    EXPECT_EQ(committed, "typed");
    text = rig.painter.text("Parameters");
    EXPECT_EQ(text.color.r, kelva::kText.r);
    rig.click("params");
    EXPECT_FALSE(rig.panel->paramsOpen);
    EXPECT_FALSE(rig.panel->libraryOpen) << "closing the view leaves the library closed";

    // The flag outlives a disconnect; the footer shows the view closed until the next connection.
    rig.click("params");
    // Disconnecting leaves paramsOpen set, so the label's 0.4 alpha, the same as in the
    // unconnected states, is what shows the control as inactive.
    rig.panel->store.disconnect("");
    rig.frame();
    EXPECT_TRUE(rig.panel->paramsOpen);
    EXPECT_EQ(rig.painter.text("Parameters").color.a, 0.4f);
}

// Undo groups at the host for the footer's mix: one per gesture, never nested.
TEST(Footer, MixGesturesMakeOneUndoGroupEach) {
    PanelRig rig;
    reachLink(rig, {"connected"});
    // The main area gets a Clarity knob so that a second control can hold an undo group open when
    // the mix drag starts.
    rig.showInMain([](kelva::Panel& p) { p.knob("clarity", "Clarity", "", 20, 100, false); });
    std::size_t from = rig.mark();
    rig.drag("mix:slider", 60, 0);
    rig.advance(1);
    EXPECT_EQ(rig.hostRequests("undoBegin", from).size(), 1u);
    const std::string mix = pluginDefinition("mix")["name"].str("");
    EXPECT_EQ(rig.hostRequests("undoBegin", from).at(0)["name"].str(""), mix);
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");

    from = rig.mark();
    // The wheel keeps its group open for a pause after the last notch. The drag starts 0.1 s into
    // it, so the knob's group has to be closed before the mix opens its own, or the two would
    // nest.
    rig.wheel("knob:clarity", 2);
    rig.advance(0.1);  // within the wheel's pause
    rig.drag("mix:slider", -80, 0);
    rig.advance(1);
    const std::vector<Json> begins = rig.hostRequests("undoBegin", from);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0]["name"].str(""), "Clarity");
    EXPECT_EQ(begins[1]["name"].str(""), mix);
    EXPECT_EQ(undoLogFault(rig.rig.host.requests), "");
    // Every mix value went out inside the second group.
    int group = 0;
    // Counts the groups opened so far and checks which one each set falls into: clarity values
    // belong after the first undoBegin, mix values after the second.
    for (std::size_t i = from; i < rig.rig.host.requests.size(); ++i) {
        const Json& r = rig.rig.host.requests[i];
        if (r["cmd"].str("") == "undoBegin") ++group;
        if (r["cmd"].str("") == "set" && r["values"]["mix"].kind != Json::Null) {
            EXPECT_EQ(group, 2);
        }
        if (r["cmd"].str("") == "set" && r["values"]["clarity"].kind != Json::Null) {
            EXPECT_EQ(group, 1);
        }
    }
    // Stops the test here if a step is missing, since back() on an empty list is undefined.
    ASSERT_GE(rig.rig.host.undoSteps.size(), 2u);
    EXPECT_EQ(rig.rig.host.undoSteps.back().name, mix);
}

}  // namespace
}  // namespace kelvatest
