// The panel's whole user interface, immediate mode: every paint clears the hit list, draws the
// window from the store and the interface state below, and registers a HitRegion for every
// interactive thing it draws. Input entry points answer against the list of the last frame.
// Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "build_links.h"
#include "hit_region.h"
#include "json.h"
#include "platform/painter.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "store.h"
#include "updater.h"

namespace kelva {

class GlassRenderer;

// Kinds of Panel::icon; any other number draws nothing.
struct Icon {
    enum : int {
        Undo = 0, Redo, Reset, Sliders, ChevronDown, ChevronUp, ChevronLeft, ChevronRight, LockClosed,
        LockOpen, Grid, Power, Dice, Star, StarFilled, Close, Search, Check, UpDown,
    };
};

// Pointer and wheel state of one knob, kept by parameter id for the life of the panel.
struct KnobGesture {
    bool dragging = false;
    bool moved = false;     // the pointer left the click tolerance since the press
    bool wheeling = false;  // a wheel run is open
    Pt pressPoint;
    double base = 0;   // drag: the value at the press; wheel: the running value
    double value = 0;  // drag: the live value shown
    int wheelSerial = 0;
};

class Panel {
public:
    explicit Panel(Platform* platform);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Life and frame.
    void start();
    void paint(Painter& painter);
    // The only writer of settings keys in the interface: stores one key and saves the file.
    void setSetting(const std::string& key, Json value);
    // Closes popovers, the library and the dropdown, committing a text edit; no repaint.
    void closePopovers();

    // Input, as the window delivers it (logical units).
    void mouseMove(Pt p, Mods mods);
    void mouseDown(Pt p, Mods mods, int clicks);
    void mouseUp(Pt p, Mods mods);
    void wheel(Pt p, float notches, Mods mods);
    void mouseLeave();
    void charInput(unsigned codePoint);
    // True when the key did something.
    bool keyDown(Key key, Mods mods, bool ctrlLetter, char letter);
    void focusLost();

    // Drawing helpers (during paint only).
    void icon(int kind, Pt centre, float size, const Color& colour);
    void card(const Rect& rect);
    void caption(const std::string& label, float x, float y, const Color& colour, Align align);
    std::vector<std::string> wrapText(const std::string& text, const Font& font, float maxWidth);
    // Returns the height the paragraph takes; measures only when draw is false.
    float paragraph(const std::string& text, float x, float y, float maxWidth, const Font& font, const Color& colour,
                    bool draw, int maxLines);

    // The control kit (during paint only). Callbacks are copied into the regions and run later.
    float button(const std::string& id, const std::string& label, float x, float y, bool primary, bool enabled,
                 std::function<void()> onClick, Align align);
    void iconButton(const std::string& id, int kind, Pt centre, const std::string& tooltip, bool active, bool enabled,
                    float size, std::function<void()> onClick);
    void checkbox(const std::string& id, float x, float y, const std::string& label, bool checked,
                  std::function<void(bool)> onChange);
    void toggleSwitch(const std::string& id, float x, float y, bool on, bool enabled, std::function<void(bool)> onChange);
    float segments(const std::string& id, const std::vector<std::string>& labels, int selected, float x, float y,
                   bool enabled, float fontSize, std::function<void(int)> onSelect, Align align);
    void textField(const std::string& id, Rect rect, const std::string& text, const Font& font, Color colour,
                   Align align, bool enabled, std::function<void(const std::string&)> onCommit,
                   std::function<void(const std::string&)> onChange, const std::string& editStart,
                   const std::string& placeholder);
    void valueField(const std::string& id, Rect rect, float fontSize);
    void knob(const std::string& id, const std::string& label, const std::string& unit, float x, float y,
              bool labelAbove);
    void lineSlider(const std::string& id, Rect rect);
    void openDropdown(const Rect& anchor, const std::vector<std::string>& items, int selected,
                      std::function<void(int)> onPick);

    // Text editing and knob keys.
    void endTextEdit(bool commit);
    void beginKnobEdit(const std::string& id);
    void nudgeKnob(const std::string& id, Key key, const Mods& mods);
    static std::string formatNumber(double value, int decimals);

    // Undo groups of pointer gestures: one owner at a time. Opening ends the group another
    // control still holds (a wheel run waiting out its pause); closing ends only the caller's own.
    void openGesture(const std::string& owner, const std::string& undoName);
    void closeGesture(const std::string& owner);
    // A single edit (one set, an undo or redo): ends the open gesture, then hands the edit to
    // the store, which sends it after the gesture's group has closed.
    void singleEdit(std::function<void()> send);
    // Ends the panel's gesture when the store has ended its drag by itself (a disconnect, a
    // switch to another instance, the bridge's end).
    void followStoreGesture();
    // The window is closing: a press is released and an open gesture ends, so its last value
    // and its "undoEnd" still reach the host before the bridge stops.
    void close();

    // Frame areas.
    void header();
    void notice();
    void tooltip();
    void dropdownMenu();
    // Popover contents: their height, drawn into the card when draw is set.
    float targetPopover(Rect card, bool draw);
    float settingsPopover(Rect card, bool draw);

    Store store;
    std::function<void()> onKeepAboveChanged;
    bool paramsOpen = false;
    bool settingsOpen = false;
    bool targetOpen = false;
    bool libraryOpen = false;
    Platform* platform = nullptr;

    // Hit list of the frame on screen, hover and press.
    std::vector<HitRegion> hits;
    HitRegion pressed;
    bool pressing = false;
    std::string hoverId;
    Pt lastPointer{-1, -1};
    double hoverSince = 0;

    // The one text edit: open while editId is not empty; the caret is always at the end.
    std::string editId;
    std::string editText;
    bool editAll = true;  // the whole buffer is selected
    std::function<void(const std::string&)> editCommit;
    std::function<void(const std::string&)> editChange;

    std::string focusId;  // the knob's parameter id that takes arrow keys
    std::map<std::string, KnobGesture> knobGestures;
    std::string gestureOwner;  // who holds the open undo group of a drag or wheel run; "" none
    bool gestureIsDrag = false;
    int gestureDrag = 0;  // the store's number of that drag (0 when the store opened none)

    bool glassHover = false;
    bool hintArmed = false;
    int hintSerial = 0;  // the pending hint timer's number; a new one makes it do nothing

    // The dropdown menu.
    bool dropdownOpen = false;
    Rect dropdownAnchor;
    std::vector<std::string> dropdownItems;
    int dropdownSelected = -1;
    std::function<void(int)> dropdownPick;
    float dropdownScroll = 0;

    // While the update dialog is up, keys and typed characters do nothing.
    bool updateDialogOpen = false;

    // When set, drawn in the main area (below the target strip, above the footer) in place of
    // its views: tests put their own widgets there.
    std::function<void(Rect)> mainArea;

    // Parameters view: section tabs over a scrolling list of parameter rows.
    void paramsPanel(Rect r);
    void paramRow(const ParamDef& def, float top, float height);
    void combo(const std::string& id, float x, float y, const ParamDef& def, bool enabled);
    float paramScroll = 0;  // logical units the list is scrolled by; clamped on every paint

    Painter* painter = nullptr;  // the frame's painter; null outside paint

    // Instrument and glass view.
    void instrument();
    void glassView(Rect r);
    // The glass's owners of the one open undo group (openGesture, closeGesture).
    static constexpr const char* kGlassDragOwner = "drag:glass";
    static constexpr const char* kGlassWheelOwner = "wheel:glass";
    // The one preview renderer (coarse meshes), shared with the library's thumbnails. Held by
    // pointer so the renderer's internals stay out of every widget's file.
    std::unique_ptr<GlassRenderer> glassRenderer;
    GlassPose glassShown;  // what the view shows: the store's pose, or the running gesture's
    Image glassImage;      // the last render, with its pose and pixel size
    GlassPose glassImagePose;
    int glassImageWidth = 0;
    int glassImageHeight = 0;
    int glassGesture = 0;  // 0 none, 1 tilt, 2 rotation, 3 position, 4 proximity (a wheel run)
    GlassPose glassStart;  // glassShown at the press
    Pt glassLast;          // the pointer at the previous press or drag event
    double glassAngle = 0;  // the pointer's angle round the view's centre then, degrees
    double glassTurn = 0;   // rotation the running gesture has added
    int wheelSeq = 0;
    std::string hudText;  // the gesture readout of the status line
    int hudSeq = 0;
    // The store is still closing a group this view opened: the view keeps its pose until then.
    bool glassHoldsPose = false;

    // Filter library: the overlay, its state (kept while the program runs, also across closing
    // and reopening) and the glass thumbnails with their job queue.
    void library(Rect r);
    // The cached thumbnail of the filter, or null; asks for a render when none of at least
    // `size` pixels is cached.
    const Image* glassThumb(int filter, int size);
    float libraryScroll = 0;
    bool libraryFavOnly = false;
    std::string librarySearch;
    std::map<int, std::unique_ptr<Image>> thumbs;
    std::vector<int> thumbQueue;  // oldest request first, each filter once
    bool thumbJobPending = false;

    // Settings popover, software updates, the update dialog and diagnostics.
    float updatesSection(float x, float y, float w, bool draw);
    void updateDialog();
    float updateDialogBody(float y, bool draw);
    void copyDiagnostics();
    // An updater for this update service and wall clock (seconds since 1970), writing through
    // setSetting and checking installers with their real SHA-256. The panel starts with the
    // build's service and the system clock; tests swap it before start.
    std::unique_ptr<Updater> makeUpdater(const std::string& service, Updater::WallClock wallClock);
    std::unique_ptr<Updater> updater = makeUpdater(buildUpdateService(), systemWallClock);
    std::string supportLink = buildSupportLink();  // "Contact Support" only for https:// or mailto:
    bool supportOpen = false;
    double downloadPressedAt = -1;  // steady time of the last "Download & Install"
    static double systemWallClock();

    // Host target strip, its popover and the footer.
    void targetStrip();
    void footer();
    // Closes every other layer, commits a text edit and opens the target popover.
    void openTargetPopover();
    // The "follow" setting: on unless it is false or 0 (a missing or other-typed value is on).
    bool followPlayhead() const;

private:
    const HitRegion* topmost(Pt p, const std::function<bool(const HitRegion&)>& takes) const;
    void drawFrame();
    void popover();
    void gestureHint();
    void startTextEdit(const std::string& id, const std::string& text, std::function<void(const std::string&)> onCommit,
                       std::function<void(const std::string&)> onChange, const std::string& editStart);
    bool textEditKey(Key key, bool ctrlLetter, char letter);
    void textEditChar(unsigned codePoint);
    KnobGesture& knobGesture(const std::string& id) { return knobGestures[id]; }
    void knobWheel(const std::string& id, float notches, Mods mods);

    // Instrument and glass view.
    void statusText(const std::string& text, Font font, Color colour);
    void glassPublish(int mode);
    void glassGestureEnded();

    // Filter library.
    void thumbJob(int size);
    std::shared_ptr<char> thumbJobGuard = std::make_shared<char>();  // expires with the panel
    std::int64_t thumbRevision = 0;
};

// Reads a typed number: "," as decimal point, every "°" removed, then tabs, spaces and "%"
// trimmed at both ends; the whole rest must be a finite number. The process locale plays no part.
bool parseNumber(const std::string& text, double& out);
// Raises to min, then lowers to max: ranges from the bridge are not trusted to be ordered.
double clampToRange(double value, double min, double max);
// Nearest integer (halves away from zero), saturated to the int range; NaN gives 0.
int saturatedInt(double value);
// The card of the target popover (true) or the settings popover for a content of that height:
// no taller than 630 or 664, so taller content is cut at the card's bottom edge.
Rect popoverCard(bool target, float contentHeight);

}  // namespace kelva
