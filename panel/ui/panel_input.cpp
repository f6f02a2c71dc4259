// Pointer and keyboard entry points: hit tests against the last frame, hover and press state,
// typed text to the open edit, keys to the focused knob, undo shortcuts and the Escape chain.
#include "panel.h"

namespace kelva {

namespace {

constexpr double kTooltipRepaint = 0.85;

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Searches backwards, so the region drawn last wins, and looks through regions that the predicate
// refuses. The returned pointer goes stale as soon as a paint clears hits.
const HitRegion* Panel::topmost(Pt p, const std::function<bool(const HitRegion&)>& takes) const {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (contains(it->rect, p) && takes(*it)) return &*it;
    return nullptr;
}

void Panel::mouseDown(Pt p, Mods mods, int clicks) {
    followStoreGesture();
    lastPointer = p;
    // A second press without a release in between (a lost button-up) ends the first one.
    if (pressing) mouseUp(p, mods);
    const HitRegion* target = topmost(p, [](const HitRegion& r) { return r.onPress || r.blocks; });
    if (!target) {
        endTextEdit(true);
        focusId.clear();
        return;
    }
    HitRegion region = *target;  // the callbacks may repaint and so rebuild the list
    // An edit in another field is committed before this press acts, while a press in the field
    // being edited leaves it open. Focus is dropped ahead of onPress, so a handler that sets it is
    // not undone.
    if (!editId.empty() && editId != region.id) endTextEdit(true);
    if (!startsWith(region.id, "knob:")) focusId.clear();
    pressed = region;
    pressing = true;
    if (region.onPress) region.onPress(p, mods, clicks);
    platform->repaint();
}

void Panel::mouseMove(Pt p, Mods mods) {
    lastPointer = p;
    followStoreGesture();
    if (pressing) {
        // A copy, so the function survives a handler that ends up replacing pressed. While the
        // button is down, hover and cursor stay as they were.
        auto drag = pressed.onDrag;
        if (drag) drag(p, mods);
        return;
    }
    const HitRegion* target = topmost(p, [](const HitRegion&) { return true; });
    const std::string id = target ? target->id : std::string();
    const int cursor = target ? target->cursor : 0;
    const bool overGlass = id == "glass";
    if (overGlass != glassHover) {
        glassHover = overGlass;
        platform->repaint();
    }
    if (id == hoverId) return;
    hoverId = id;
    hoverSince = platform->now();
    platform->setCursor(cursor);
    platform->repaint();
    // A resting pointer sends no further moves, so this timer brings another frame. It captures
    // the platform pointer alone and touches nothing of the panel.
    platform->after(kTooltipRepaint, [platform = platform] { platform->repaint(); });
}

void Panel::mouseUp(Pt p, Mods mods) {
    followStoreGesture();
    if (!pressing) return;
    // The press is taken out and cleared before onRelease runs, so a nested mouseUp finds nothing
    // to release and the callback runs once.
    HitRegion region = std::move(pressed);
    pressed = HitRegion();
    pressing = false;
    if (region.onRelease) region.onRelease(p, mods);
    platform->repaint();
}

void Panel::wheel(Pt p, float notches, Mods mods) {
    if (!(notches == notches)) return;  // NaN from a broken event
    followStoreGesture();
    // The wheel passes through a region without a wheel handler to whatever lies below it; a layer
    // with an empty handler swallows it.
    const HitRegion* target = topmost(p, [](const HitRegion& r) { return static_cast<bool>(r.onWheel); });
    if (!target) return;
    auto onWheel = target->onWheel;
    onWheel(notches, mods);
    platform->repaint();
}

void Panel::mouseLeave() {
    if (glassHover) {
        glassHover = false;
        platform->repaint();
    }
    // Forgetting the id makes a return to the same region a new hover with a fresh hoverSince.
    hoverId.clear();
    lastPointer = {-1, -1};
}

void Panel::focusLost() {
    if (pressing) mouseUp(lastPointer, Mods{});
    endTextEdit(true);
}

void Panel::close() {
    if (pressing) mouseUp(lastPointer, Mods{});
    // Checked after the release, which may already have closed the group; a wheel run can hold one
    // with no button down.
    if (!gestureOwner.empty()) closeGesture(gestureOwner);
    store.finishEdits();
}

void Panel::charInput(unsigned codePoint) {
    if (updateDialogOpen || editId.empty()) return;
    textEditChar(codePoint);
}

bool Panel::keyDown(Key key, Mods mods, bool ctrlLetter, char letter) {
    if (updateDialogOpen) return false;
    followStoreGesture();
    // An open edit gets the keys first, so Ctrl+Z and Escape go to it and not to the store or the
    // chain below.
    if (!editId.empty()) return textEditKey(key, ctrlLetter, letter);
    if (ctrlLetter && (letter == 'Y' || letter == 'Z')) {
        if (!store.editable()) return false;
        // Ctrl+Y and Ctrl+Shift+Z redo; Ctrl+Z without Shift undoes.
        const bool redo = letter == 'Y' || mods.shift;
        singleEdit([this, redo] { store.undo(redo); });
        return true;
    }
    if (key != Key::Escape) {
        if (focusId.empty()) return false;
        nudgeKnob(focusId, key, mods);
        platform->repaint();
        return true;
    }
    // One press closes one layer: a dropdown over the settings popover over the library takes
    // three, and a fourth drops the knob focus.
    if (dropdownOpen) dropdownOpen = false;
    else if (targetOpen || settingsOpen) targetOpen = settingsOpen = false;
    else if (libraryOpen) libraryOpen = false;
    else if (!focusId.empty()) focusId.clear();
    else return false;
    platform->repaint();
    return true;
}

}  // namespace kelva
