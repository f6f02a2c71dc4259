// The real Panel on the fake platform with the scripted host behind its store, painted into a
// recording painter after every step, and drivers that act through the panel's entry points
// the way a user would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel.h"
#include "recording_painter.h"
#include "store_rig.h"

namespace kelvatest {

class PanelRig {
public:
    PanelRig();
    ~PanelRig();

    // Builds the panel (its store loads platform.storedSettings) and paints the first frame.
    kelva::Panel& make();
    // make(), one clip with one instance connected in the host, start-up replies delivered.
    kelva::Panel& startConnected();
    // Widgets of the test, drawn in the main area of every frame in place of its views (the
    // instrument while none are given).
    void showInMain(std::function<void(kelva::Panel&)> draw);

    // Paints one frame; an unbalanced clip fails the test.
    void frame();

    // The topmost region with that id (fails when missing), and its centre, which must not be
    // covered by another region that takes presses.
    const kelva::HitRegion* region(const std::string& id) const;
    kelva::Pt centreOf(const std::string& id) const;
    kelva::Pt pointIn(const std::string& id, float fx, float fy) const;  // fractions of its rectangle

    // Drivers; each paints a frame after acting.
    void click(const std::string& id, kelva::Mods mods = {});
    void doubleClick(const std::string& id);
    void clickAt(kelva::Pt p, kelva::Mods mods = {}, int clicks = 1);
    void press(kelva::Pt p, kelva::Mods mods = {}, int clicks = 1);
    void moveTo(kelva::Pt p, kelva::Mods mods = {});
    void release(kelva::Pt p, kelva::Mods mods = {});
    // Press at the region's centre, move by (dx, dy) in `steps` moves, release there.
    void drag(const std::string& id, float dx, float dy, kelva::Mods mods = {}, int steps = 4);
    void wheel(const std::string& id, float notches, kelva::Mods mods = {});
    void wheelAt(kelva::Pt p, float notches, kelva::Mods mods = {});
    void hover(const std::string& id);
    bool key(kelva::Key key, kelva::Mods mods = {});
    bool ctrl(char letter, bool shift = false);
    void type(const std::string& utf8);
    void focusLost();
    // Moves the fake clock on, running due timers and bridge replies.
    void advance(double seconds);

    // The host's requests from `from` on, by command.
    std::vector<std::string> hostCommands(std::size_t from = 0) const;
    std::vector<Json> hostRequests(const std::string& cmd, std::size_t from = 0) const;
    std::size_t mark() const { return rig.host.requests.size(); }

    StoreRig rig;
    std::unique_ptr<kelva::Panel> panel;
    RecordingPainter painter;

private:
    std::function<void(kelva::Panel&)> mainWidgets_;
};

// "" when every "undoBegin" the host saw met one "undoEnd", none nested, and no "set" came
// outside a group; otherwise what went wrong and where.
std::string undoLogFault(const std::vector<Json>& requests, bool allClosed = true);

}  // namespace kelvatest
