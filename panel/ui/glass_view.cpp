// The live glass preview and the gestures on it: drag tilts, Shift-drag rotates, Alt-drag moves,
// the wheel brings the glass nearer, Ctrl makes each fine, a double click resets the orientation.
// A running gesture owns the shown pose, so the picture follows the pointer at once while the
// store coalesces the live values to the host inside one undo group.
#include <algorithm>
#include <cmath>

#include "glass/glass_renderer.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kFine = 0.2;
constexpr double kTiltPerUnit = 0.32;
constexpr double kPositionPerView = 0.6;
constexpr double kProximityPerNotch = 2;
constexpr double kWheelPause = 0.35;
constexpr double kReadoutKept = 0.8;
constexpr double kPositionMin = -2, kPositionMax = 3;

enum GlassMode { kNone = 0, kTilt = 1, kRotation = 2, kPosition = 3, kProximity = 4 };

bool pointerMode(int mode) { return mode == kTilt || mode == kRotation || mode == kPosition; }

const char* modeName(int mode) {
    switch (mode) {
    case kTilt: return "Tilt";
    case kRotation: return "Rotation";
    case kPosition: return "Position";
    default: return "Proximity";
    }
}

// The limits the gestures hold their values in; tilt Y shares tilt X's definition.
struct GlassRanges {
    double tiltMin = -70, tiltMax = 70;
    double rotationMin = -3600, rotationMax = 3600;
};

GlassRanges glassRanges(const Store& store) {
    GlassRanges r;
    if (auto tilt = store.defById.find("tiltX"); tilt != store.defById.end()) {
        r.tiltMin = tilt->second.min;
        r.tiltMax = tilt->second.max;
    }
    if (auto rotation = store.defById.find("rotation"); rotation != store.defById.end()) {
        r.rotationMin = rotation->second.min;
        r.rotationMax = rotation->second.max;
    }
    return r;
}

// Exact comparison; a NaN anywhere counts as a change, so it can never pin a stale picture.
bool samePose(const GlassPose& a, const GlassPose& b) {
    return a.filter == b.filter && a.tiltX == b.tiltX && a.tiltY == b.tiltY && a.rotation == b.rotation &&
           a.posX == b.posX && a.posY == b.posY && a.proximity == b.proximity && a.scale == b.scale &&
           a.hover == b.hover && a.dim == b.dim;
}

// Pointer angle round the rectangle's centre, degrees, counter-clockwise positive (y counted up).
double angleAround(const Rect& r, Pt q) {
    const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0;
    return std::atan2(-(q.y - cy), q.x - cx) * kDegreesPerRadian;
}

// A readout number with its sign, written the same whatever the process locale.
std::string signedNumber(double v) {
    const std::string text = Panel::formatNumber(v, 1);
    return text.empty() || text[0] == '-' ? text : "+" + text;
}

}  // namespace

void Panel::glassView(Rect r) {
    float s = platform->dpiScale();
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    const int pw = static_cast<int>(std::lround(s * r.w));
    const int ph = static_cast<int>(std::lround(s * r.h));

    // Between gestures the view shows the store's pose; only while the store is still closing
    // a gesture of this view does it keep the gesture's own pose (its last values may still be
    // on their way), unless the filter changed meanwhile.
    if (glassGesture == kNone) {
        const GlassPose p = store.glassPose();
        if (!store.gestureActive) glassHoldsPose = false;
        if (!glassHoldsPose || p.filter != glassShown.filter) glassShown = p;
    }
    glassShown.hover = glassHover;
    glassShown.dim = !store.editable();

    if (pw != glassImageWidth || ph != glassImageHeight || !samePose(glassShown, glassImagePose) ||
        glassImage.rgba.empty()) {
        glassRenderer->render(glassShown, pw, ph, glassImage.rgba);
        glassImage.width = pw;
        glassImage.height = ph;
        ++glassImage.revision;
        glassImagePose = glassShown;
        glassImageWidth = pw;
        glassImageHeight = ph;
    }
    painter->drawImage(&glassImage, r, 1, false);

    const GlassRanges ranges = glassRanges(store);
    HitRegion region;
    region.id = "glass";
    region.rect = r;
    region.cursor = pointerMode(glassGesture) ? 2 : 0;
    if (!store.editable()) {
        hits.push_back(std::move(region));
        return;
    }
    region.onPress = [this, r](Pt q, Mods m, int clicks) {
        if (clicks >= 2) {
            // The first click of the pair opened and closed a gesture that changed nothing.
            singleEdit([this] { store.resetGlass(); });
            return;
        }
        const int mode = m.shift ? kRotation : m.alt ? kPosition : kTilt;
        // Ends a wheel run of the glass or a knob first, so this drag gets a group of its own.
        openGesture(kGlassDragOwner, std::string("Glass ") + modeName(mode));
        glassGesture = mode;
        glassLast = q;
        glassStart = glassShown;
        glassAngle = angleAround(r, q);
        glassTurn = 0;
        platform->setCursor(2);
    };
    region.onDrag = [this, r, ranges](Pt q, Mods m) {
        if (!pointerMode(glassGesture)) return;
        const double k = m.ctrl ? kFine : 1;
        if (glassGesture == kTilt) {
            const double dx = (q.x - glassLast.x) * k;
            const double dy = -(q.y - glassLast.y) * k;
            // The drag turned by the glass's rotation tilts the glass about its own axes.
            const double theta = -glassStart.rotation / kDegreesPerRadian;
            const double a = dx * std::sin(theta) + dy * std::cos(theta);
            const double b = dx * std::cos(theta) - dy * std::sin(theta);
            glassShown.tiltX = clampToRange(glassShown.tiltX - kTiltPerUnit * a, ranges.tiltMin, ranges.tiltMax);
            glassShown.tiltY = clampToRange(glassShown.tiltY - kTiltPerUnit * b, ranges.tiltMin, ranges.tiltMax);
        } else if (glassGesture == kRotation) {
            const double angle = angleAround(r, q);
            double d = angle - glassAngle;
            // Only the jump across the left of the centre is removed: whole turns keep adding up.
            if (d > 180) d -= 360;
            else if (d < -180) d += 360;
            glassTurn += d * k;
            glassAngle = angle;
            glassShown.rotation =
                clampToRange(glassStart.rotation + glassTurn, ranges.rotationMin, ranges.rotationMax);
        } else {
            const double dx = (q.x - glassLast.x) / std::max(r.w, 1.f) * kPositionPerView * k;
            const double dy = (q.y - glassLast.y) / std::max(r.h, 1.f) * kPositionPerView * k;
            glassShown.posX = clampToRange(glassShown.posX + dx, kPositionMin, kPositionMax);
            glassShown.posY = clampToRange(glassShown.posY - dy, kPositionMin, kPositionMax);
        }
        glassLast = q;
        glassPublish(glassGesture);
    };
    region.onRelease = [this](Pt, Mods) {
        if (pointerMode(glassGesture)) closeGesture(kGlassDragOwner);
    };
    region.onWheel = [this](float notches, Mods m) {
        // A pointer gesture, the glass's or a knob's, holds the undo group; the wheel waits.
        if (pointerMode(glassGesture) || gestureIsDrag) return;
        const double step = kProximityPerNotch * notches;
        if (step == 0) return;
        if (glassGesture != kProximity || gestureOwner != kGlassWheelOwner) {
            openGesture(kGlassWheelOwner, "Glass Proximity");
            glassGesture = kProximity;
        }
        glassShown.proximity = clampToRange(glassShown.proximity + step * (m.ctrl ? kFine : 1), 0, 100);
        glassPublish(kProximity);
        const int serial = ++wheelSeq;
        platform->after(kWheelPause, [this, serial] {
            if (wheelSeq == serial && glassGesture == kProximity) closeGesture(kGlassWheelOwner);
        });
    };
    hits.push_back(std::move(region));
}

void Panel::glassPublish(int mode) {
    std::map<std::string, Json> live;
    switch (mode) {
    case kTilt:
        live = {{"tiltX", Json(glassShown.tiltX)}, {"tiltY", Json(glassShown.tiltY)}};
        hudText = "TILT X " + signedNumber(glassShown.tiltX) + "\xC2\xB0   TILT Y " + signedNumber(glassShown.tiltY) +
                  "\xC2\xB0";
        break;
    case kRotation:
        live = {{"rotation", Json(glassShown.rotation)}};
        hudText = "ROTATION " + signedNumber(glassShown.rotation) + "\xC2\xB0";
        break;
    case kPosition: {
        Json pair(Json::Array);
        pair.items = {Json(glassShown.posX), Json(glassShown.posY)};
        live = {{"position", std::move(pair)}};
        hudText = "POSITION " + formatNumber(glassShown.posX, 3) + "  " + formatNumber(glassShown.posY, 3);
        break;
    }
    case kProximity:
        live = {{"proximity", Json(glassShown.proximity)}};
        hudText = "PROXIMITY " + formatNumber(glassShown.proximity, 1);
        break;
    default: hudText.clear();
    }
    if (!live.empty()) store.setLive(live);
    ++hudSeq;
    platform->repaint();
}

// The glass's undo group has closed, by its own release or idle wheel, or because another
// control or a single edit took the group over: the gesture is over either way.
void Panel::glassGestureEnded() {
    if (pointerMode(glassGesture)) platform->setCursor(0);
    glassGesture = kNone;
    glassHoldsPose = true;
    const int serial = hudSeq;
    platform->after(kReadoutKept, [this, serial] {
        // A newer readout (a gesture within the pause) outlives this clear.
        if (hudSeq != serial) return;
        hudText.clear();
        platform->repaint();
    });
}

}  // namespace kelva
