// The frame, its hit list and the input entry points: what a press, a move, a wheel, a key or a
// loss of focus reaches, with widgets of the test's own in the main area.
#include <gtest/gtest.h>

#include "panel_rig.h"

namespace kelvatest {
namespace {

using kelva::HitRegion;
using kelva::Key;
using kelva::Mods;
using kelva::Pt;
using kelva::Rect;

// Regions a test places in the main area, with a log of what reached them.
struct Probe {
    std::vector<std::string> log;
    // The handlers keep a pointer to this Probe, so it must stay at its address for as long as
    // they can be called. With press false the region has no press handler but still logs drags
    // and releases, which is how a test sees that it took a press.
    HitRegion make(const std::string& id, Rect rect, bool press = true, bool blocks = false) {
        HitRegion r;
        r.id = id;
        r.rect = rect;
        r.blocks = blocks;
        if (press) r.onPress = [this, id](Pt, Mods, int clicks) { log.push_back(id + " press " + std::to_string(clicks)); };
        r.onDrag = [this, id](Pt, Mods) { log.push_back(id + " drag"); };
        r.onRelease = [this, id](Pt, Mods) { log.push_back(id + " release"); };
        return r;
    }
};

class FrameInput : public ::testing::Test {
protected:
    void SetUp() override { rig.make(); }
    // The regions are captured by value, because the callback outlives this call and adds them
    // again for each frame. They are added in the given order, and a later one lies on top of an
    // earlier one.
    void show(std::vector<HitRegion> regions) {
        rig.showInMain([regions](kelva::Panel& panel) {
            for (const HitRegion& r : regions) panel.hits.push_back(r);
        });
    }
    PanelRig rig;
    Probe probe;
};

TEST_F(FrameInput, AFrameDrawsTheCanvasFirstAndClipsTheMainArea) {
    // The canvas fill covers the whole 372 × 710 panel, so it has to be the first call: drawn
    // later, it would paint over what came before.
    const PaintCall& first = rig.painter.calls.front();
    EXPECT_EQ(first.op, "fillRect");
    EXPECT_EQ(first.rect.w, 372);
    EXPECT_EQ(first.rect.h, 710);
    const std::vector<PaintCall> clips = rig.painter.of("pushClip");
    ASSERT_FALSE(clips.empty());
    // The first clip is the main area, from y 68 to 600. It keeps its content off the strips above
    // and below.
    EXPECT_EQ(clips[0].rect.y, 68);
    EXPECT_EQ(clips[0].rect.h, 532);
    EXPECT_TRUE(rig.painter.drew("KELVA"));  // no wordmark picture on the fake platform
}

TEST_F(FrameInput, PressesHitLeftAndTopEdgesButMissRightAndBottomEdges) {
    show({probe.make("box", {100, 200, 50, 40})});
    struct Case {
        Pt p;
        bool hit;
    } cases[] = {{{100, 200}, true}, {{149.9f, 239.9f}, true}, {{150, 220}, false}, {{120, 240}, false},
                 {{99.9f, 220}, false}};
    // The box covers 100 ≤ x < 150 and 200 ≤ y < 240. With the right and bottom edges left out,
    // two regions that share an edge never both claim a point on it.
    for (const Case& c : cases) {
        probe.log.clear();
        rig.clickAt(c.p);
        EXPECT_EQ(!probe.log.empty(), c.hit) << c.p.x << "," << c.p.y;
    }
}

TEST_F(FrameInput, ARegionWithoutHeightIsNeverHitNotEvenByHover) {
    show({probe.make("below", {100, 200, 50, 40}), probe.make("flat", {100, 200, 50, 0}),
          probe.make("negative", {100, 190, 50, -20})});
    // y 200 is the top edge of the flat region, where a test that counted the bottom edge in would
    // hit it. Both degenerate regions lie above "below" in the hit list, so they must be passed
    // over and not merely come second.
    rig.moveTo({120, 200});
    EXPECT_EQ(rig.panel->hoverId, "below");
    rig.clickAt({120, 200});
    EXPECT_EQ(probe.log, (std::vector<std::string>{"below press 1", "below release"}));
}

TEST_F(FrameInput, TooltipOnlyRegionsPassPressesOnAndDisabledOnesTakeThem) {
    HitRegion tipOnly = probe.make("tip", {100, 200, 50, 40}, false);
    tipOnly.tooltip = "Help";
    show({probe.make("below", {100, 200, 50, 40}), tipOnly, probe.make("under-blocker", {100, 300, 50, 40}),
          probe.make("blocker", {100, 300, 50, 40}, false, true)});
    rig.moveTo({120, 220});
    EXPECT_EQ(rig.panel->hoverId, "tip");  // hover takes any region
    rig.clickAt({120, 220});
    rig.clickAt({120, 320});
    // The blocker's release without a press shows that it captured the button: nothing was called
    // on the press, yet the region under it saw neither press nor release. The tooltip region logs
    // nothing at all.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"below press 1", "below release", "blocker release"}));
}

TEST_F(FrameInput, TheTopmostOfTwoOverlappingRegionsTakesThePress) {
    show({probe.make("first", {100, 200, 50, 40}), probe.make("second", {120, 200, 50, 40})});
    rig.clickAt({130, 210});
    EXPECT_EQ(probe.log.front(), "second press 1");
}

TEST_F(FrameInput, ADoubleClickPressesTwiceWithItsClickCounts) {
    show({probe.make("box", {100, 200, 50, 40})});
    rig.doubleClick("box");
    // The first click is delivered at once and not held back until a second one is ruled out, so a
    // handler for double clicks must expect a complete single click before it.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"box press 1", "box release", "box press 2", "box release"}));
}

TEST_F(FrameInput, AReleaseOutsideTheWindowOrALossOfFocusEndsTheDrag) {
    show({probe.make("box", {100, 200, 50, 40})});
    rig.press({120, 220});
    // The point is outside the 372 × 710 panel, yet the drag still reaches the box: once pressed,
    // a region gets the moves wherever the pointer is.
    rig.moveTo({500, 900});  // dragged out of the window
    rig.release({500, 900});
    rig.press({120, 220});
    rig.moveTo({130, 230});
    // Losing the focus stands in for the button-up that may never arrive. The region gets its
    // release, so a gesture begun on a press is still ended.
    rig.focusLost();
    EXPECT_FALSE(rig.panel->pressing);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"box press 1", "box drag", "box release", "box press 1", "box drag",
                                                   "box release"}));
    rig.focusLost();  // nothing pressed any more: nothing happens
    EXPECT_EQ(probe.log.size(), 6u);
}

TEST_F(FrameInput, APressWhileAnotherIsOpenEndsTheFirstOne) {
    show({probe.make("a", {100, 200, 50, 40}), probe.make("b", {150, 200, 50, 40})});
    rig.press({110, 210});
    rig.press({160, 210});  // the button-up of the first press never came
    rig.release({160, 210});
    // The first region's release comes before the second one's press, so presses and releases stay
    // paired and two gestures never overlap.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"a press 1", "a release", "b press 1", "b release"}));
}

TEST_F(FrameInput, FocusLossCommitsAnOpenEdit) {
    std::vector<std::string> committed;
    rig.showInMain([&](kelva::Panel& panel) {
        panel.textField("name", {20, 100, 200, 20}, "old", {11, 0, false, 0}, {1, 1, 1, 1}, kelva::Align::Left, true,
                        [&](const std::string& text) { committed.push_back(text); }, nullptr, "", "");
    });
    rig.click("name");
    rig.type("new");
    rig.focusLost();
    // The result is "new" and not "oldnew": after the click, typing replaces the field's text.
    EXPECT_EQ(committed, (std::vector<std::string>{"new"}));
    EXPECT_TRUE(rig.panel->editId.empty());
}

TEST_F(FrameInput, HoverSetsTheCursorOnlyWhenTheRegionChanges) {
    HitRegion hand = probe.make("hand", {100, 200, 50, 40});
    hand.cursor = 1;
    HitRegion beam = probe.make("beam", {150, 200, 50, 40});
    beam.cursor = 3;
    show({hand, beam});
    rig.moveTo({110, 210});
    const double firstSince = rig.panel->hoverSince;
    // Time has to pass here, or a hoverSince that was wrongly restarted could still equal the
    // earlier one and go unnoticed.
    rig.advance(0.5);
    rig.moveTo({120, 215});
    EXPECT_EQ(rig.panel->hoverSince, firstSince);  // same region: no restart of the tooltip delay
    rig.moveTo({160, 215});
    EXPECT_EQ(rig.panel->hoverId, "beam");
    EXPECT_GT(rig.panel->hoverSince, firstSince);
    rig.panel->mouseLeave();
    EXPECT_EQ(rig.panel->hoverId, "");
    // The pointer position is set to -1, left of the panel, so the next frame does not find the
    // old region under it again.
    EXPECT_EQ(rig.panel->lastPointer.x, -1);
}

TEST_F(FrameInput, TheWindowAsksForTheCursorOfEachRegionItComesOver) {
    HitRegion hand = probe.make("hand", {20, 300, 60, 30});
    hand.cursor = 1;
    rig.showInMain([&](kelva::Panel& panel) {
        panel.hits.push_back(hand);
        panel.textField("field", {100, 300, 80, 30}, "text", {11, 0, false, 0}, {1, 1, 1, 1}, kelva::Align::Left, true,
                        [](const std::string&) {}, nullptr, "", "");
        panel.button("button", "Apply", 200, 315, false, true, [] {}, kelva::Align::Left);
    });
    struct Step {
        const char* over;  // "" for no region
        kelva::Pt at;
        std::vector<int> asked;  // the kinds asked for so far
    } steps[] = {
        {"hand", {30, 310}, {1}},
        {"hand", {70, 320}, {1}},  // within one region: not asked again
        {"field", {120, 310}, {1, 3}},
        {"button", {210, 315}, {1, 3, 0}},
        {"", {300, 560}, {1, 3, 0, 0}},
        {"field", {150, 320}, {1, 3, 0, 0, 3}},
    };
    // Each step compares the whole history of requests, so one too many is caught as well as one
    // missing. The second 0 in a row, on leaving the button for empty space, shows that a change
    // of region triggers the request even if the kind stays the same.
    for (const Step& s : steps) {
        rig.moveTo(s.at);
        EXPECT_EQ(rig.panel->hoverId, s.over);
        EXPECT_EQ(rig.rig.platform.cursors, s.asked) << "over \"" << s.over << "\"";
    }
    // During a press the cursor stays what it was, wherever the pointer goes.
    rig.press({150, 320});
    rig.moveTo({30, 310});
    rig.release({30, 310});
    // Still the five requests from before the press: neither the move on to the hand region nor
    // the release over it adds one.
    EXPECT_EQ(rig.rig.platform.cursors.size(), 5u);
}

TEST_F(FrameInput, HoverStaysFrozenDuringAPress) {
    show({probe.make("a", {100, 200, 50, 40}), probe.make("b", {150, 200, 50, 40})});
    rig.moveTo({110, 210});
    rig.press({110, 210});
    rig.moveTo({160, 210});
    // The pointer is over b by now, but hover stays with the pressed region until the button is
    // up.
    EXPECT_EQ(rig.panel->hoverId, "a");
    rig.release({160, 210});
}

TEST_F(FrameInput, TheWheelSkipsRegionsWithoutAWheelEvenWhenTheyBlock) {
    std::vector<float> turned;
    HitRegion wheelable = probe.make("wheelable", {100, 200, 50, 40});
    wheelable.onWheel = [&](float notches, Mods) { turned.push_back(notches); };
    // The blocker lies on top and would take a press here. For the wheel it is passed over,
    // because a region counts only if it has a wheel handler.
    show({wheelable, probe.make("blocker", {100, 200, 50, 40}, false, true)});
    rig.wheelAt({120, 220}, 2);
    rig.wheelAt({120, 220}, std::numeric_limits<float>::quiet_NaN());  // a broken event does nothing
    // The single entry comes from the first turn. The NaN must be dropped before the handler runs,
    // because it would spread through any value computed from it.
    EXPECT_EQ(turned, (std::vector<float>{2}));
}

TEST_F(FrameInput, LayerBackgroundsTakeTheWheelSoNothingHiddenTurns) {
    std::vector<float> turned;
    // The region fills the whole main area, so a turn that gets past a layer is bound to reach it.
    HitRegion wheelable = probe.make("hidden", {0, 68, 372, 532});
    wheelable.onWheel = [&](float notches, Mods) { turned.push_back(notches); };
    show({wheelable});
    struct Layer {
        const char* name;
        std::function<void(kelva::Panel&)> open;
    } layers[] = {
        {"popover", [](kelva::Panel& p) { p.settingsOpen = true; }},
        {"target popover", [](kelva::Panel& p) { p.targetOpen = true; }},
        {"dropdown", [](kelva::Panel& p) { p.openDropdown({20, 100, 100, 20}, {"One", "Two"}, 0, nullptr); }},
    };
    for (const Layer& layer : layers) {
        layer.open(*rig.panel);
        rig.frame();
        rig.wheelAt({300, 500}, 1);  // outside the card or list, over the hidden region
        EXPECT_TRUE(turned.empty()) << layer.name;
        // Closes whichever layer this round opened, the dropdown included. A layer left open would
        // shield the region in the next round and hide a fault there.
        rig.panel->closePopovers();
        rig.frame();
    }
    // With the layers gone the same turn at the same point does arrive, which shows that the empty
    // results above came from the layers and not from a missed region.
    rig.wheelAt({300, 500}, 1);
    EXPECT_EQ(turned.size(), 1u);
}

TEST_F(FrameInput, APressOutsideAPopoverClosesItAndCommitsTheEdit) {
    std::vector<std::string> committed;
    rig.showInMain([&](kelva::Panel& panel) {
        panel.textField("name", {20, 300, 200, 20}, "old", {11, 0, false, 0}, {1, 1, 1, 1}, kelva::Align::Left, true,
                        [&](const std::string& text) { committed.push_back(text); }, nullptr, "", "");
    });
    rig.click("name");
    // The flags are set directly because a click on a control to open the popovers would itself be
    // a press, and the edit has to be still open when the outside press comes.
    rig.panel->settingsOpen = true;
    rig.panel->targetOpen = true;
    rig.frame();
    rig.clickAt({300, 650});
    EXPECT_FALSE(rig.panel->settingsOpen);
    EXPECT_FALSE(rig.panel->targetOpen);
    // Nothing was typed, yet the commit handler runs with the unchanged text. A handler must
    // therefore cope with a value that is the same as before.
    EXPECT_EQ(committed, (std::vector<std::string>{"old"}));
}

TEST_F(FrameInput, APopoverTallerThanItsLimitIsCutAtTheCardsBottomEdge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool target;
        float content;
        Rect card;
    } cases[] = {
        {true, 900, {16, 72, 340, 630}},  {true, 630, {16, 72, 340, 630}},   {true, 200, {16, 72, 340, 200}},
        {false, 900, {32, 38, 330, 664}}, {false, 663, {32, 38, 330, 663}}, {false, -5, {32, 38, 330, 0}},
        {false, nan, {32, 38, 330, 664}},
    };
    // The two cards start at different heights but share a lowest bottom edge: 72 + 630 and 38 +
    // 664 are both 702, inside the 710 panel. Negative content gives height 0, and NaN gives the
    // full limit.
    for (const Case& c : cases) {
        const Rect r = kelva::popoverCard(c.target, c.content);
        EXPECT_EQ(std::vector<float>({r.x, r.y, r.w, r.h}), std::vector<float>({c.card.x, c.card.y, c.card.w, c.card.h}))
            << (c.target ? "target " : "settings ") << c.content;
    }
    // In the frame, whatever the content: the card, its background region and the clip of its
    // content are one rectangle, within the limit.
    for (bool target : {true, false}) {
        rig.panel->closePopovers();
        (target ? rig.panel->targetOpen : rig.panel->settingsOpen) = true;
        rig.frame();
        const HitRegion* background = rig.region("popbg");
        ASSERT_NE(background, nullptr);
        const Rect card = background->rect;
        EXPECT_LE(card.h, target ? 630 : 664);
        bool clipped = false;
        // Looks for a clip equal to the card in all four numbers. A clip of any other size would
        // let content show outside the card or cut it short inside.
        for (const PaintCall& clip : rig.painter.of("pushClip"))
            clipped = clipped || (clip.rect.x == card.x && clip.rect.y == card.y && clip.rect.w == card.w &&
                                  clip.rect.h == card.h);
        EXPECT_TRUE(clipped) << (target ? "target" : "settings");
    }
}

TEST_F(FrameInput, EscapeClosesOneLayerAtATime) {
    kelva::Panel& p = *rig.panel;
    p.focusId = "shake";
    p.libraryOpen = true;
    p.settingsOpen = true;
    p.openDropdown({20, 100, 100, 20}, {"One"}, 0, nullptr);
    rig.frame();
    // The layers close from the top down, one for each key press: dropdown, settings popover,
    // library, then the keyboard focus. Each step checks that the next layer is still there.
    rig.key(Key::Escape);
    EXPECT_FALSE(p.dropdownOpen);
    EXPECT_TRUE(p.settingsOpen);
    rig.key(Key::Escape);
    EXPECT_FALSE(p.settingsOpen);
    EXPECT_TRUE(p.libraryOpen);
    rig.key(Key::Escape);
    EXPECT_FALSE(p.libraryOpen);
    EXPECT_EQ(p.focusId, "shake");
    rig.key(Key::Escape);
    EXPECT_EQ(p.focusId, "");
    // With nothing left to close the key returns false, meaning that the panel made no use of it.
    EXPECT_FALSE(rig.key(Key::Escape));
}

TEST_F(FrameInput, KeysAndTypingDoNothingWhileTheUpdateDialogIsUp) {
    std::vector<std::string> changes;
    rig.showInMain([&](kelva::Panel& panel) {
        panel.textField("search", {20, 100, 200, 20}, "", {11, 0, false, 0}, {1, 1, 1, 1}, kelva::Align::Left, true,
                        nullptr, [&](const std::string& text) { changes.push_back(text); }, "", "");
    });
    rig.click("search");
    // A release on offer with its dialog shown.
    rig.panel->updater->info = Json(Json::Object).set("version", Json("2.2.0"));
    rig.panel->updater->show = true;
    rig.frame();
    // Without this check the test could pass for the wrong reason, as the keys below prove
    // something only if the dialog is really up.
    ASSERT_TRUE(rig.panel->updateDialogOpen);
    rig.type("ab");
    rig.key(Key::Backspace);
    rig.key(Key::Escape);
    EXPECT_TRUE(changes.empty());
    // The field is still being edited, so the Escape above did not cancel it behind the dialog.
    EXPECT_EQ(rig.panel->editId, "search");
    rig.panel->updater->show = false;
    rig.frame();
    rig.type("a");
    // Only the new letter arrives: what was typed under the dialog was discarded, not kept for
    // later.
    EXPECT_EQ(changes, (std::vector<std::string>{"a"}));
}

TEST(FrameSettings, SetSettingReplacesOneKeyAndSavesTheWholeObject) {
    PanelRig rig;
    // The stored settings are filled in before make() so that the panel starts with them.
    rig.rig.platform.storedSettings = Json(Json::Object).set("a", Json(1)).set("b", Json("x"));
    rig.make();
    rig.panel->setSetting("a", Json(true));
    ASSERT_EQ(rig.rig.platform.saves.size(), 1u);
    // The other key survives and the order stays the same, since each save writes the complete
    // object and not just the change.
    EXPECT_EQ(written(rig.rig.platform.saves.back()), "{\"a\":true,\"b\":\"x\"}");
    // Settings that are not an object cannot hold a key, so setSetting starts from a new object
    // and the old value is lost.
    rig.panel->store.settings = Json("not an object");
    rig.panel->setSetting("c", Json(2));
    EXPECT_EQ(written(rig.rig.platform.saves.back()), "{\"c\":2}");
}

// A region with the glass view's id in the main area, without the view's picture.
void showGlassRegion(PanelRig& rig) {
    rig.showInMain([](kelva::Panel& panel) {
        HitRegion glass;
        glass.id = "glass";
        glass.rect = {20, 100, 300, 300};
        panel.hits.push_back(glass);
    });
}

TEST(FrameSettings, TheGestureHintIsMarkedSeenSixSecondsAfterTheGlassIsHovered) {
    struct Case {
        const char* stored;
        bool seenAlready;
    } cases[] = {{"1", true}, {"true", true}, {"\"true\"", false}, {"0", false}, {"null", false}};
    // The number 1 and the boolean true count as seen. The string "true", 0 and null do not, so
    // for them the hint is marked after the delay and saved as a real boolean.
    for (const Case& c : cases) {
        PanelRig rig;
        rig.rig.platform.storedSettings = Json(Json::Object).set("hintsSeen", parsed(c.stored));
        rig.make();
        showGlassRegion(rig);
        rig.moveTo({100, 200});
        rig.moveTo({10, 650});  // leaving does not cancel it
        rig.advance(6.1);
        const bool saved = !rig.rig.platform.saves.empty();
        EXPECT_EQ(saved, !c.seenAlready) << c.stored;
        if (saved) {
            EXPECT_EQ(written(rig.panel->store.settings["hintsSeen"]), "true");
        }
    }
}

TEST(FrameSettings, TheHintTimerIsArmedOncePerHoverNotPerFrame) {
    PanelRig rig;
    rig.make();
    showGlassRegion(rig);
    rig.moveTo({100, 200});
    // Counted after the hover has armed its timer. The pointer then rests on the glass for 30
    // frames, and arming again in each would keep adding timers.
    const std::size_t timers = rig.rig.platform.timers.size();
    for (int i = 0; i < 30; ++i) rig.frame();
    EXPECT_EQ(rig.rig.platform.timers.size(), timers);
    rig.advance(6.1);
    EXPECT_EQ(rig.rig.platform.saves.size(), 1u);
}

TEST(FrameHover, LeavingTheWindowClearsTheGlassHoverAndItsHint) {
    const char* hint = "DRAG TILT  \xC2\xB7  SHIFT ROTATE  \xC2\xB7  ALT MOVE  \xC2\xB7  SCROLL PROXIMITY  \xC2\xB7  CTRL FINE";
    PanelRig rig;
    rig.startConnected();
    rig.hover("glass");
    EXPECT_TRUE(rig.panel->glassHover);
    EXPECT_TRUE(rig.panel->glassShown.hover);
    EXPECT_TRUE(rig.painter.drew(hint));
    // Leaving the window has to ask for a repaint itself: with no further pointer moves to cause
    // one, the old picture would stay on screen with its hint.
    const int repaints = rig.rig.platform.repaints;
    rig.panel->mouseLeave();
    EXPECT_GT(rig.rig.platform.repaints, repaints);
    rig.frame();
    EXPECT_FALSE(rig.panel->glassHover);
    // Both copies must clear: the panel's own flag and the one in the pose the preview is rendered
    // from.
    EXPECT_FALSE(rig.panel->glassShown.hover);
    EXPECT_FALSE(rig.painter.drew(hint));
}

}  // namespace
}  // namespace kelvatest
