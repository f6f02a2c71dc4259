/*
 * Drives a panel in tests as a user would, keeping the frame and its hit regions in step with the
 * state. Each driver passes its input to the panel and then paints through frame(), so the next
 * lookup by id sees regions from after that input. Ids become points through region() and
 * pointIn(), which search the last painted frame. A panel must exist before any driver or lookup
 * runs, while showInMain() may also come first. The host's request log can be read back and
 * checked for undo grouping.
 */
#include "panel_rig.h"

#include <gtest/gtest.h>

namespace kelvatest {

PanelRig::PanelRig() = default;
PanelRig::~PanelRig() = default;

kelva::Panel& PanelRig::make() {
    panel = std::make_unique<kelva::Panel>(&rig.platform);
    // The hook lives in the panel, so widgets given earlier must be installed again on each new
    // one.
    if (mainWidgets_) showInMain(mainWidgets_);
    frame();
    return *panel;
}

kelva::Panel& PanelRig::startConnected() {
    if (!panel) make();
    rig.addOneInstanceClip();
    // Set before start(), so the host already reports this connection when the panel first asks.
    rig.host.connectedKey = "k1";
    panel->start();
    rig.platform.settle();
    rig.platform.advance(1.0);
    EXPECT_TRUE(panel->store.isConnected);
    frame();
    return *panel;
}

void PanelRig::showInMain(std::function<void(kelva::Panel&)> draw) {
    mainWidgets_ = std::move(draw);
    if (!panel) return;
    // The hook reads mainWidgets_ through this at paint time, so the rig must stay at one address
    // while the panel lives.
    panel->mainArea = [this](kelva::Rect) { mainWidgets_(*panel); };
    frame();
}

void PanelRig::frame() {
    painter.clear();
    panel->paint(painter);
    EXPECT_TRUE(painter.balanced()) << "a clip was pushed without its pop, or popped without its push";
    // The panel may hold the painter only while paint() runs.
    EXPECT_EQ(panel->painter, nullptr);
}

const kelva::HitRegion* PanelRig::region(const std::string& id) const {
    for (auto it = panel->hits.rbegin(); it != panel->hits.rend(); ++it)
        if (it->id == id) return &*it;
    ADD_FAILURE() << "no region \"" << id << "\" in the frame";
    return nullptr;
}

kelva::Pt PanelRig::pointIn(const std::string& id, float fx, float fy) const {
    const kelva::HitRegion* r = region(id);
    // region() has already recorded the failure; a far-off point lets the calling driver carry on.
    if (!r) return {-1000, -1000};
    const kelva::Pt p{r->rect.x + r->rect.w * fx, r->rect.y + r->rect.h * fy};
    // Only regions later in the list, which lie above r, can cover it. Those that neither take
    // presses nor block are ignored.
    for (auto it = panel->hits.rbegin(); it != panel->hits.rend() && &*it != r; ++it)
        if (kelva::contains(it->rect, p) && (it->onPress || it->blocks)) {
            ADD_FAILURE() << "\"" << id << "\" is covered by \"" << it->id << "\"";
            break;
        }
    return p;
}

kelva::Pt PanelRig::centreOf(const std::string& id) const { return pointIn(id, 0.5f, 0.5f); }

void PanelRig::press(kelva::Pt p, kelva::Mods mods, int clicks) {
    panel->mouseDown(p, mods, clicks);
    frame();
}

void PanelRig::moveTo(kelva::Pt p, kelva::Mods mods) {
    panel->mouseMove(p, mods);
    frame();
}

void PanelRig::release(kelva::Pt p, kelva::Mods mods) {
    panel->mouseUp(p, mods);
    frame();
}

void PanelRig::clickAt(kelva::Pt p, kelva::Mods mods, int clicks) {
    press(p, mods, clicks);
    release(p, mods);
}

void PanelRig::click(const std::string& id, kelva::Mods mods) { clickAt(centreOf(id), mods); }

void PanelRig::doubleClick(const std::string& id) {
    // Looked up once, so both clicks land on the same spot even if the first one moves or removes
    // the region.
    const kelva::Pt p = centreOf(id);
    clickAt(p, {}, 1);
    clickAt(p, {}, 2);
}

void PanelRig::drag(const std::string& id, float dx, float dy, kelva::Mods mods, int steps) {
    const kelva::Pt start = centreOf(id);
    press(start, mods);
    // With dx 40 and 4 steps the moves land at +10, +20, +30 and +40, and the release repeats the
    // last point.
    for (int i = 1; i <= steps; ++i)
        moveTo({start.x + dx * i / steps, start.y + dy * i / steps}, mods);
    release({start.x + dx, start.y + dy}, mods);
}

void PanelRig::wheelAt(kelva::Pt p, float notches, kelva::Mods mods) {
    panel->wheel(p, notches, mods);
    frame();
}

void PanelRig::wheel(const std::string& id, float notches, kelva::Mods mods) { wheelAt(centreOf(id), notches, mods); }

void PanelRig::hover(const std::string& id) { moveTo(centreOf(id)); }

bool PanelRig::key(kelva::Key k, kelva::Mods mods) {
    const bool used = panel->keyDown(k, mods, false, 0);
    frame();
    return used;
}

bool PanelRig::ctrl(char letter, bool shift) {
    kelva::Mods mods;
    mods.ctrl = true;
    mods.shift = shift;
    const bool used = panel->keyDown(kelva::Key::CtrlLetter, mods, true, letter);
    frame();
    return used;
}

void PanelRig::type(const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: C2 B0 has length 2, C2 & 1F gives 2, and (2 <<
        // 6) | 30 gives B0, the degree sign.
        unsigned cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        panel->charInput(cp);
        i += length;
    }
    frame();
}

void PanelRig::focusLost() {
    panel->focusLost();
    frame();
}

void PanelRig::advance(double seconds) {
    rig.platform.advance(seconds);
    frame();
}

std::vector<std::string> PanelRig::hostCommands(std::size_t from) const {
    std::vector<std::string> names;
    for (std::size_t i = from; i < rig.host.requests.size(); ++i) names.push_back(rig.host.requests[i]["cmd"].str(""));
    return names;
}

std::vector<Json> PanelRig::hostRequests(const std::string& cmd, std::size_t from) const {
    std::vector<Json> found;
    for (std::size_t i = from; i < rig.host.requests.size(); ++i)
        if (rig.host.requests[i]["cmd"].str("") == cmd) found.push_back(rig.host.requests[i]);
    return found;
}

std::string undoLogFault(const std::vector<Json>& requests, bool allClosed) {
    // Stays 0 or 1, since nesting returns at once.
    int depth = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string cmd = requests[i]["cmd"].str("");
        const std::string at = " at request " + std::to_string(i);
        if (cmd == "undoBegin") {
            if (depth > 0) return "nested undoBegin" + at;
            ++depth;
        } else if (cmd == "undoEnd") {
            if (depth == 0) return "undoEnd without undoBegin" + at;
            --depth;
        } else if (cmd == "set" && depth == 0) {
            return "set outside an undo group" + at;
        }
    }
    // Pass allClosed as false to check a log taken mid-gesture, where a group may still be open.
    if (allClosed && depth != 0) return "an undo group was left open";
    return "";
}

}  // namespace kelvatest
