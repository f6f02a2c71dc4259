// The rotary knob and the line slider. Single edits (double click, keyboard step, typed value)
// are one store set each; drags and wheel runs send live values inside one undo group, and the
// panel lets one control at a time hold such a group.
#include <cmath>

#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

// Draws knobs and line sliders and turns pointer, wheel, key and typed input into store values. A
// continuous edit runs from openGesture through setLive calls to closeGesture, while a single edit
// goes through singleEdit, which closes an open group first. gestureOwner names the control that
// holds the group, and gestureDrag keeps the store's own mark for it, so the panel notices when
// the store has ended it. Callbacks outlive the frame that made them, so they look up range and
// knob state again by id.
constexpr float kPi = 3.14159265358979f;
// Quiet time after the last notch before a wheel run's undo group closes.
constexpr double kWheelPause = 0.35;
constexpr Color kDragArc{1.0f, 0.83f, 0.58f, 1};

// The facts a knob or slider edits by; substitutes stand in for a parameter without a definition.
struct Range {
    // False means the numbers below are substitutes. Typed values and keys are then refused, while
    // drags and the wheel still work on the substitute range.
    bool defined = false;
    std::string name;
    bool integer = false;
    double defaultValue = 0;
    // Edited knob values are clamped to min and max; dmin and dmax set the drawn position and how
    // far a drag, notch or key step goes.
    double min = 0, max = 100, dmin = 0, dmax = 100;

    double span() const {
        const double r = dmax - dmin;
        // An empty, reversed or non-finite range becomes 1e-9, so the divisions that place the
        // marker never divide by zero.
        return std::isfinite(r) && r > 1e-9 ? r : 1e-9;
    }
};

Range rangeOf(const Store& store, const std::string& id, double substituteMax) {
    Range r;
    // Knobs pass 100 and sliders 1, the top of the range used when the store has no definition for
    // the id.
    r.max = r.dmax = substituteMax;
    r.name = id;
    auto found = store.defById.find(id);
    if (found == store.defById.end()) return r;
    const ParamDef& d = found->second;
    r.defined = true;
    if (!d.name.empty()) r.name = d.name;
    r.integer = d.integer;
    r.defaultValue = d.defaultValue;
    r.min = d.min;
    r.max = d.max;
    r.dmin = d.dmin;
    r.dmax = d.dmax;
    return r;
}

double unitPosition(double v, const Range& r) {
    // With a range of 0 to 200, 50 gives 0.25. In an empty range a value above dmin lands at 1,
    // any other at 0.
    const double t = (v - r.dmin) / r.span();
    return t > 0 ? (t < 1 ? t : 1) : 0;  // NaN lands at 0
}

// openGesture tests for the "drag:" start, and closeGesture cuts the knob id out after the full
// prefix, so these spellings must match the ones there.
std::string dragOwner(const std::string& id) { return "drag:knob:" + id; }
std::string wheelOwner(const std::string& id) { return "wheel:knob:" + id; }
std::string sliderOwner(const std::string& id) { return "drag:slider:" + id; }

Json number(double v) { return Json(v); }

}  // namespace

void Panel::openGesture(const std::string& owner, const std::string& undoName) {
    // Only one group can be open, so the previous holder is closed before its name is overwritten.
    if (!gestureOwner.empty()) closeGesture(gestureOwner);
    glassHoldsPose = false;  // the store's open group is no longer the glass's
    gestureOwner = owner;
    gestureIsDrag = owner.rfind("drag:", 0) == 0;
    store.beginGesture(undoName);
    // Read after beginGesture, so it marks the group just opened. closeGesture and
    // followStoreGesture compare against it.
    gestureDrag = store.heldDrag();
}

void Panel::closeGesture(const std::string& closing) {
    const std::string owner = closing;  // callers pass gestureOwner itself, which is cleared below
    // A late release or wheel timer names its own control, so it does nothing once another one
    // holds the group.
    if (owner.empty() || gestureOwner != owner) return;
    // Cleared before the store and the glass are told, so a nested call for the same owner returns
    // at the check above.
    gestureOwner.clear();
    gestureIsDrag = false;
    const std::string wheelPrefix = "wheel:knob:", dragPrefix = "drag:knob:";
    // Makes the next notch start a new run from the store's current value.
    if (owner.rfind(wheelPrefix, 0) == 0) knobGesture(owner.substr(wheelPrefix.size())).wheeling = false;
    // A knob whose group another control or key has closed stops following the pointer.
    if (owner.rfind(dragPrefix, 0) == 0) knobGesture(owner.substr(dragPrefix.size())).dragging = false;
    // The store may have ended the drag itself (a link change, another instance).
    if (store.heldDrag() == gestureDrag) store.endGesture();
    gestureDrag = 0;
    if (owner == kGlassDragOwner || owner == kGlassWheelOwner) glassGestureEnded();
}

void Panel::followStoreGesture() {
    // When the marks differ, closeGesture clears the panel's side only, as its own comparison then
    // skips endGesture.
    if (!gestureOwner.empty() && store.heldDrag() != gestureDrag) closeGesture(gestureOwner);
}

void Panel::singleEdit(std::function<void()> send) {
    // Keeps the edit out of the undo step of a drag or wheel run that is still open.
    if (!gestureOwner.empty()) closeGesture(gestureOwner);
    send();  // the store sends it once the drag before it has closed its group
}

void Panel::knob(const std::string& id, const std::string& label, const std::string& unit, float x, float y,
                 bool labelAbove) {
    const Range range = rangeOf(store, id, 100);
    KnobGesture& g = knobGesture(id);
    const bool enabled = store.editable() && !store.disabled.count(id);
    const float k = enabled ? 1.f : 0.35f;
    const bool hovered = hoverId == "knob:" + id;
    const float top = labelAbove ? 24.f : 2.f;
    const float cx = x + 48, cy = y + top + 38;
    // During a drag the knob shows its own value and does not wait for the store to report it
    // back.
    const double v = g.dragging ? g.value : store.value(id);
    // The arc starts at zero when the range spans it: -50 to 150 gives 0.25. Other ranges start at
    // the low end.
    const double z = range.dmin < 0 && range.dmax > 0 ? (0 - range.dmin) / range.span() : 0;
    // Without a connection the marker rests at the start point, so the arc has no length and is
    // not drawn.
    const double t = store.isConnected ? unitPosition(v, range) : z;
    // Maps 0 to 135 degrees and 1 to 405, a sweep of 270 with the gap at the bottom, since y grows
    // downwards. The middle, 0.5, points straight up.
    auto angle = [](double u) { return static_cast<float>(u * 3 * kPi / 2 + 3 * kPi / 4); };
    const float from = angle(std::min(z, t)), to = angle(std::max(z, t));

    for (int i = 6; i >= 1; --i) painter->fillEllipse({cx, cy + 3}, 29 + 1.4f * i, 29 + 1.4f * i, {0, 0, 0, 0.065f});
    painter->fillEllipse({cx, cy}, 29, 29, {0.075f, 0.075f, 0.085f, 1});
    painter->radialGlow({cx, cy}, 29, {cx - 10.15f, cy - 15.95f}, 43.5f, {0.145f, 0.143f, 0.15f, 1},
                        {0.07f, 0.07f, 0.078f, 1});
    painter->strokeArc({cx, cy}, 28.5f, 1.1f * kPi, 1.9f * kPi, {1, 1, 1, 0.1f * k}, 1);
    painter->strokeArc({cx, cy}, 36, 3 * kPi / 4, 9 * kPi / 4, {1, 1, 1, (hovered ? 0.12f : 0.075f) * k}, 2);
    if (to - from > 0.005f) {
        const float m = g.dragging ? 1.f : 0.6f;
        painter->strokeArc({cx, cy}, 36, from, to, withAlpha(kAccent, (g.dragging ? 0.1f : 0.06f) * k), 8);
        painter->strokeArc({cx, cy}, 36, from, to, withAlpha(kAccent, m * 0.16f * k), 5);
        painter->strokeArc({cx, cy}, 36, from, to, withAlpha(g.dragging ? kDragArc : kAccent, k), 2.5f);
    }
    const float a = angle(t);
    painter->fillEllipse({cx + 36 * std::cos(a), cy + 36 * std::sin(a)}, 3, 3, withAlpha(kText, 0.95f * k));

    if (editId == "knobedit:" + id) {
        const Rect plate{cx - 34, cy - 11, 68, 22};
        painter->fillRect(plate, kEntryFill);
        textField(editId, plate, editText, Font{14, 2, true, 0}, kText, Align::Center, true, nullptr, nullptr, "", "");
    } else {
        const std::string text = store.isConnected ? formatNumber(v, 1) + unit : "\xE2\x80\x94";
        painter->drawText(text, cx, cy, Font{14.5f, 2, true, 0}, withAlpha(kText, k), Align::Center, 0);
    }
    const bool animated = store.animated.count(id) > 0;
    const Color labelColour = animated ? kAccent : hovered ? kText : kMuted;
    caption((animated ? "\xE2\x97\x86 " : "") + label, x + 48, labelAbove ? y + 11 : y + 93, withAlpha(labelColour, k),
            Align::Center);
    if (focusId == id) painter->strokeEllipse({cx, cy}, 39.5f, 39.5f, withAlpha(kAccent, 0.35f), 1);

    HitRegion region;
    region.rect = {x, y, 96, 104};
    region.id = "knob:" + id;
    // A knob that cannot be edited still takes presses, so they do not fall through to what lies
    // below it.
    if (!enabled) {
        region.blocks = true;
        hits.push_back(std::move(region));
        return;
    }
    region.onPress = [this, id](Pt p, Mods, int clicks) {
        // Ends an entry still open elsewhere, or the one that the first click of a double click
        // opened on this knob, before the new press acts.
        endTextEdit(true);
        focusId = id;
        const Range r = rangeOf(store, id, 100);
        if (clicks >= 2) {
            singleEdit([this, id, v = r.defaultValue] { store.set(id, number(v), ""); });
            return;
        }
        KnobGesture& kg = knobGesture(id);
        kg.pressPoint = p;
        kg.dragging = true;
        kg.moved = false;
        // The drag measures from this value and pressPoint, not from the previous move, so
        // rounding does not add up.
        kg.base = kg.value = store.value(id);
        openGesture(dragOwner(id), r.name);
        platform->repaint();
    };
    region.onDrag = [this, id](Pt p, Mods mods) {
        KnobGesture& kg = knobGesture(id);
        if (!kg.dragging) return;
        // Moving right counts half as much as moving up: 44 units right or 22 up both give 22,
        // which is 10 on a range of 0 to 100, or 1.1 with shift.
        const double c = (p.x - kg.pressPoint.x) * 0.5 + (kg.pressPoint.y - p.y);
        // Stays set once passed, so a drag that returns to its start is not taken for a click.
        if (std::fabs(c) > 1.5) kg.moved = true;
        const Range r = rangeOf(store, id, 100);
        kg.value = clampToRange(kg.base + c * (r.dmax - r.dmin) / (mods.shift ? 2000.0 : 220.0), r.min, r.max);
        // If another control has taken the group, nothing more is sent from this drag.
        if (gestureOwner == dragOwner(id)) store.setLive({{id, number(kg.value)}});
        platform->repaint();
    };
    region.onRelease = [this, id, x, y, top](Pt p, Mods) {
        KnobGesture& kg = knobGesture(id);
        if (!kg.dragging) return;
        kg.dragging = false;
        closeGesture(dragOwner(id));
        // A press that did not move opens the typed entry, but only when released in the 44 by 44
        // square around the dial's centre.
        if (!kg.moved && p.x >= x + 26 && p.x < x + 70 && p.y >= y + top + 16 && p.y < y + top + 60)
            beginKnobEdit(id);
        platform->repaint();
    };
    region.onWheel = [this, id](float notches, Mods mods) { knobWheel(id, notches, mods); };
    hits.push_back(std::move(region));
}

void Panel::knobWheel(const std::string& id, float notches, Mods mods) {
    KnobGesture& g = knobGesture(id);
    if (g.dragging || gestureIsDrag) return;  // a drag holds the undo group; the wheel waits
    const Range r = rangeOf(store, id, 100);
    // Also true when another control took the group since the last notch, so base is read afresh.
    if (!g.wheeling || gestureOwner != wheelOwner(id)) {
        g.base = store.value(id);
        openGesture(wheelOwner(id), r.name);
        g.wheeling = true;
    }
    // Notches add up in base. On a range of 0 to 100 one notch is about 0.83, or 0.1 with shift.
    g.base = clampToRange(g.base + notches * (r.dmax - r.dmin) / (mods.shift ? 1000.0 : 120.0), r.min, r.max);
    store.setLive({{id, number(g.base)}});
    // Each notch makes the timers before it stale, so only the one started by the last notch
    // closes the group.
    const int serial = ++g.wheelSerial;
    platform->after(kWheelPause, [this, id, serial] {
        if (knobGesture(id).wheelSerial == serial) closeGesture(wheelOwner(id));
    });
}

void Panel::beginKnobEdit(const std::string& id) {
    editId = "knobedit:" + id;
    editText = formatNumber(store.value(id), 1);
    editAll = true;
    editChange = nullptr;
    editCommit = [this, id](const std::string& typed) {
        const Range r = rangeOf(store, id, 100);
        double v = 0;
        // Text that is not a number leaves the value as it was.
        if (!r.defined || !parseNumber(typed, v)) return;
        singleEdit([this, id, v = clampToRange(v, r.min, r.max)] { store.set(id, number(v), ""); });
    };
    platform->repaint();
}

void Panel::nudgeKnob(const std::string& id, Key key, const Mods& mods) {
    const Range r = rangeOf(store, id, 100);
    if (!r.defined || !store.editable() || store.disabled.count(id)) return;
    // One key press moves a hundredth of the display range, or a thousandth with shift: 3.6 or
    // 0.36 on a range of 0 to 360.
    const double step = (r.dmax - r.dmin) / (mods.shift ? 1000.0 : 100.0);
    double target = 0;
    switch (key) {
    case Key::Left:
    case Key::Down: target = clampToRange(store.value(id) - step, r.min, r.max); break;
    case Key::Right:
    case Key::Up: target = clampToRange(store.value(id) + step, r.min, r.max); break;
    // Returns before the edit at the end, because the value is sent only when the typed entry is
    // committed.
    case Key::Enter: beginKnobEdit(id); return;
    case Key::Backspace:
    case Key::Delete: target = r.defaultValue; break;
    default: return;
    }
    singleEdit([this, id, target] { store.set(id, number(target), ""); });
}

void Panel::lineSlider(const std::string& id, Rect rect) {
    const Range range = rangeOf(store, id, 1);
    const bool enabled = store.editable() && !store.disabled.count(id);
    const float t = static_cast<float>(unitPosition(store.value(id), range));
    const float cy = rect.y + rect.h / 2;
    painter->fillRect({rect.x, cy - 0.75f, rect.w, 1.5f}, {1, 1, 1, 0.075f});
    painter->fillRect({rect.x, cy - 0.75f, t * rect.w, 1.5f}, withAlpha(kAccent, enabled ? 0.9f : 0.3f));
    painter->fillEllipse({rect.x + t * rect.w, cy}, 4.5f, 4.5f, withAlpha(kText, enabled ? 1.f : 0.3f));

    HitRegion region;
    region.rect = rect;
    region.id = id + ":slider";
    // Unlike a disabled knob, this region does not set blocks; it only carries the id.
    if (!enabled) {
        hits.push_back(std::move(region));
        return;
    }
    auto setFromX = [this, id, rect](float px) {
        // Drops moves that arrive after the slider's group has been closed or taken over.
        if (gestureOwner != sliderOwner(id)) return;
        const Range r = rangeOf(store, id, 1);
        // The value follows the pointer's place on the line, not the distance moved. A line
        // without width gives 0.
        double u = rect.w > 0 ? (px - rect.x) / rect.w : 0;
        u = u > 0 ? (u < 1 ? u : 1) : 0;
        double value = r.dmin + (r.dmax - r.dmin) * u;
        // On a range of 0 to 4, a pointer at 0.4 gives 1.6, which is sent as 2.
        if (r.integer) value = std::round(value);
        store.setLive({{id, number(value)}});
    };
    region.onPress = [this, id, setFromX](Pt p, Mods, int) {
        // The group must be open first, as setFromX ignores calls while the slider is not its
        // owner.
        openGesture(sliderOwner(id), rangeOf(store, id, 1).name);
        setFromX(p.x);
    };
    region.onDrag = [setFromX](Pt p, Mods) { setFromX(p.x); };
    region.onRelease = [this, id](Pt, Mods) { closeGesture(sliderOwner(id)); };
    hits.push_back(std::move(region));
}

}  // namespace kelva
