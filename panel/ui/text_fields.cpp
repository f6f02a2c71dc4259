// The one text edit of the panel, the text and value fields built on it, and the number
// formatting and parsing that value fields, knob entries and parameter rows share.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

// Numbers are written and read with the point as decimal separator whatever the process
// locale says.
locale_t numberLocale() {
    // Made once, on the first call, and kept for the life of the process. newlocale can fail and
    // return null, which parseNumber has to allow for.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Erases the last UTF-8 character: bytes go from the end until one that starts a character.
void eraseLastCharacter(std::string& text) {
    // Bytes 0x80 to 0xBF continue a character, so the loop goes on past them. For "é" (C3 A9) it
    // drops A9, then C3, and stops. Empty text stays empty.
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if (last < 0x80 || last > 0xBF) break;
    }
}

// The narrower the range, the more decimals: a range of 1 gives three, 10 gives two, 100 gives
// one. Whole-number, combo and checkbox parameters show none, and an unknown parameter gets one.
int valueDecimals(const ParamDef* def) {
    if (!def) return 1;
    if (def->integer || def->control == "ComboControl" || def->control == "CheckboxControl") return 0;
    const double range = def->dmax - def->dmin;
    if (range <= 2.5) return 3;
    if (range <= 25) return 2;
    return 1;
}

}  // namespace

// NaN fails both comparisons and comes back unchanged. If min is above max, the result is max.
double clampToRange(double value, double min, double max) {
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN becomes 0, and the limits
// are tested before the cast because converting a double outside the range of int is undefined.
int saturatedInt(double value) {
    if (!(value == value)) return 0;
    const double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

std::string Panel::formatNumber(double value, int decimals) {
    decimals = decimals < 0 ? 0 : decimals > 17 ? 17 : decimals;
    // The largest double has 309 digits before the point; with sign, point and 17 decimals that
    // makes 328 characters, so the buffer holds any value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
    // A small negative number can round to nothing: -0.004 with two decimals gives "-0.00", which
    // loses its sign here. The text must consist of only minus, zeros and point, so "-0.01" keeps
    // it.
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// Returns false for text that is not one finite number, and leaves out untouched then.
bool parseNumber(const std::string& input, double& out) {
    std::string text = input;
    // A comma counts as the decimal point, so "1,5" is 1.5. It is no thousands separator:
    // "1,234.5" becomes "1.234.5" and is refused.
    for (char& c : text)
        if (c == ',') c = '.';
    // The degree sign goes first, so that the blank before it ("90 °") is trimmed too.
    const std::string degree = "\xC2\xB0";
    for (std::size_t at = text.find(degree); at != std::string::npos; at = text.find(degree)) text.erase(at, 2);
    auto trimmed = [](char c) { return c == '\t' || c == ' ' || c == '%'; };
    while (!text.empty() && trimmed(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && trimmed(text[start])) ++start;
    text.erase(0, start);
    if (text.empty()) return false;
    char* end = nullptr;
    const locale_t c = numberLocale();
    const double value = c ? strtod_l(text.c_str(), &end, c) : std::strtod(text.c_str(), &end);
    // The number must use up the whole text, so "12abc" fails. The finite test refuses "inf",
    // "nan" and numbers too large for a double.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// The kind of field follows from onCommit. With it, the edit opens with everything selected and
// may start from editStart; without it, typing continues the present text and is reported through
// onChange alone.
void Panel::startTextEdit(const std::string& id, const std::string& text,
                          std::function<void(const std::string&)> onCommit,
                          std::function<void(const std::string&)> onChange, const std::string& editStart) {
    // A press in the field being edited must not restart it, or the typed text would be lost.
    if (editId == id) return;
    // Commits the edit in progress, and must come before the new state is stored because ending an
    // edit clears these same members.
    endTextEdit(true);
    focusId.clear();
    editId = id;
    // This line and the next test onCommit, so they must stay above the move that empties it.
    editText = onCommit && !editStart.empty() ? editStart : text;
    editAll = static_cast<bool>(onCommit);
    editCommit = std::move(onCommit);
    editChange = std::move(onChange);
    platform->repaint();
}

// The buffer and the callback are moved to locals and the state is cleared before the callback
// runs. A commit handler may therefore start another edit without having it wiped afterwards.
// Without an edit the call does nothing.
void Panel::endTextEdit(bool commit) {
    if (editId.empty()) return;
    std::string buffer = std::move(editText);
    auto onCommit = std::move(editCommit);
    editId.clear();
    editText.clear();
    editAll = true;
    editCommit = nullptr;
    editChange = nullptr;
    if (commit && onCommit) onCommit(buffer);
    platform->repaint();
}

void Panel::textEditChar(unsigned cp) {
    // Control characters, lone surrogate halves and numbers past Unicode would make the buffer
    // something other than UTF-8.
    if (cp < 32 || cp == 127 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return;
    // The first character typed over a full selection replaces the text; later ones are added at
    // the end.
    if (editAll) editText.clear();
    editAll = false;
    Json::utf8(editText, cp);
    if (editChange) editChange(editText);
    platform->repaint();
}

// Returns true when the edit has used the key. Control letters other than A and V, and keys not
// listed in the switch, return false to the caller.
bool Panel::textEditKey(Key key, bool ctrlLetter, char letter) {
    if (ctrlLetter) {
        if (letter == 'A') {
            editAll = true;
        } else if (letter == 'V') {
            // The field has a single line, so each line break character becomes a blank; a CR LF
            // pair gives two.
            std::string pasted = platform->clipboardText();
            for (char& c : pasted)
                if (c == '\r' || c == '\n') c = ' ';
            if (editAll) editText = pasted;
            else editText += pasted;
            editAll = false;
            if (editChange) editChange(editText);
        } else {
            return false;
        }
        platform->repaint();
        return true;
    }
    switch (key) {
    case Key::Left:
    case Key::Right:
    case Key::Home:
    case Key::End:
        // There is no caret position within the text: these keys only drop the selection, and
        // editing goes on at the end.
        editAll = false;
        platform->repaint();
        return true;
    case Key::Enter:
    case Key::Tab: endTextEdit(true); return true;
    case Key::Escape:
        // A field without a commit handler has already reported each change, so Escape empties it
        // and reports that too. The callback is copied first because it may end the edit, which
        // would clear editChange while it runs. A field with a commit handler just drops its
        // buffer.
        if (!editCommit && editChange) {
            editText.clear();
            auto onChange = editChange;
            onChange("");
        }
        endTextEdit(false);
        return true;
    case Key::Backspace:
    case Key::Delete:
        if (editAll) editText.clear();
        else eraseLastCharacter(editText);
        editAll = false;
        if (editChange) editChange(editText);
        platform->repaint();
        return true;
    default: return false;
    }
}

void Panel::textField(const std::string& id, Rect rect, const std::string& text, const Font& font, Color colour,
                      Align align, bool enabled, std::function<void(const std::string&)> onCommit,
                      std::function<void(const std::string&)> onChange, const std::string& editStart,
                      const std::string& placeholder) {
    const float cy = rect.y + rect.h / 2;
    // The x position that the alignment refers to: left edge, middle or right edge of the field.
    const float anchor = align == Align::Left ? rect.x : align == Align::Center ? rect.x + rect.w / 2 : rect.x + rect.w;
    if (editId != id) {
        if (text.empty() && !placeholder.empty()) {
            painter->drawText(placeholder, anchor, cy, font, kMuted, align, 0);
        } else {
            if (!enabled) colour.a *= 0.45f;
            painter->drawText(text, anchor, cy, font, colour, align, 0);
        }
    } else {
        const float tw = painter->measureText(editText, font);
        // The painter aligns the text by itself, but the selection and the caret need its left
        // edge, worked out here from the measured width.
        const float left = align == Align::Left ? anchor : align == Align::Center ? anchor - tw / 2 : anchor - tw;
        const float s = font.size;
        if (editAll && !editText.empty())
            painter->fillRect({left - 1, cy - 0.7f * s, tw + 2, 1.4f * s}, withAlpha(kAccent, 0.35f));
        painter->drawText(editText, anchor, cy, font, kText, align, 0);
        if (editText.empty() && !placeholder.empty()) painter->drawText(placeholder, anchor, cy, font, kMuted, align, 0);
        // The caret stands at the end of the text and is hidden while all of it is selected. An
        // empty field shows it in either case.
        if (!editAll || editText.empty()) painter->fillRect({left + tw + 1, cy - 0.62f * s, 1, 1.24f * s}, kText);
    }
    HitRegion region;
    region.rect = rect;
    region.id = id;
    region.cursor = 3;
    if (enabled) {
        // The handler owns the callbacks and passes copies on, so it stays usable after a press. A
        // disabled field gets no handler and blocks the press instead.
        region.onPress = [this, id, text, onCommit = std::move(onCommit), onChange = std::move(onChange),
                          editStart](Pt, Mods, int) { startTextEdit(id, text, onCommit, onChange, editStart); };
    } else {
        region.blocks = true;
    }
    hits.push_back(std::move(region));
}

void Panel::valueField(const std::string& id, Rect rect, float fontSize) {
    auto found = store.defById.find(id);
    const ParamDef* def = found != store.defById.end() ? &found->second : nullptr;
    const std::string text = store.isConnected ? formatNumber(store.value(id), valueDecimals(def)) : "\xE2\x80\x94";
    // A parameter without a definition has no range to clamp to, so it cannot be edited.
    const bool enabled = store.editable() && !store.disabled.count(id) && def;
    auto commit = [this, id](const std::string& typed) {
        // Looked up again at commit, because the definitions may have changed since the field was
        // drawn. Unknown parameters and unreadable text leave the value as it was.
        auto it = store.defById.find(id);
        double v = 0;
        if (it == store.defById.end() || !parseNumber(typed, v)) return;
        const ParamDef& d = it->second;
        v = clampToRange(v, d.min, d.max);
        if (d.integer) v = saturatedInt(v);
        // Rounding can step outside the range, so it is applied again: with a maximum of 2.5, a
        // typed 9 becomes 2.5, rounds to 3 and returns to 2.5.
        v = clampToRange(v, d.min, d.max);
        // Differences up to 1e-9 count as no change and make no edit.
        if (std::fabs(v - store.value(id)) > 1e-9) singleEdit([this, id, v] { store.set(id, Json(v), ""); });
    };
    // The prefix keeps this field's edit id apart from the bare parameter id.
    textField("vf:" + id, rect, text, Font{fontSize, 1, true, 0}, kText, Align::Right, enabled, std::move(commit),
              nullptr, "", "");
}

}  // namespace kelva
