// One row of the parameters view: the control's label and the editor its control kind asks
// for (combo box, switch, point fields or slider with a typed value), and the combo box itself.
// Every edit made here is one store set in an undo group of its own, named by the store after
// the parameter; callbacks hold copies of what the row showed when it was drawn.
#include <cmath>
#include <limits>

#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr float kEditorX = 154;
constexpr float kLabelWidth = 128;
constexpr Font kLabelFont{11, 0, false, 0};
constexpr Font kComboFont{11, 0, false, 0};
constexpr Font kAxisFont{9.5f, 2, false, 0};
constexpr Font kCoordinateFont{11.5f, 1, true, 0};
constexpr Color kDisabledLabel{0.53f, 0.52f, 0.5f, 0.33f};
constexpr const char* kAnimatedMark = "\xE2\x97\x86 ";  // "◆ "

// The option a bridge number selects: the nearest integer when it names an option, else -1.
// NaN, infinities and numbers beyond int select nothing.
int optionIndex(double value, std::size_t count) {
    const int index = roundToInt(value, -1);
    return index >= 0 && static_cast<std::size_t>(index) < count ? index : -1;
}

// A point parameter as its row shows it: the current pair, else the definition's default.
std::pair<double, double> shownPoint(const Store& store, const ParamDef& def) {
    auto found = store.xyValues.find(def.id);
    return found != store.xyValues.end() ? found->second : std::make_pair(def.defaultX, def.defaultY);
}

}  // namespace

void Panel::paramRow(const ParamDef& def, float top, float height) {
    const float c = top + height / 2;
    const bool disabled = store.disabled.count(def.id) > 0;
    const bool animated = store.animated.count(def.id) > 0;
    const bool enabled = store.editable() && !disabled;

    // The filter number only chooses a label; one that names no filter gives the plain names.
    const int filter = roundToInt(store.value("filter"), -1);
    const std::string label = (animated ? kAnimatedMark : "") + store.paramLabel(def.id, def.name, filter);
    const Color labelColour = disabled ? kDisabledLabel : animated ? kAccent : kText;
    painter->drawText(label, 16, c, kLabelFont, labelColour, Align::Left, kLabelWidth);

    if (def.control == "ComboControl") {
        combo(def.id, kEditorX, c, def, enabled);
    } else if (def.control == "CheckboxControl") {
        toggleSwitch("sw:" + def.id, kEditorX, c, store.value(def.id) > 0.5, enabled, [this, def](bool on) {
            singleEdit([this, id = def.id, on] { store.set(id, Json(on ? 1.0 : 0.0), ""); });
        });
    } else if (def.control == "OffsetControl") {
        const std::pair<double, double> point = shownPoint(store, def);
        const Color letterColour = withAlpha(kMuted, disabled ? 0.6f : 1.f);
        for (int axis = 0; axis < 2; ++axis) {
            const float letterX = axis == 0 ? kEditorX : 231;
            painter->drawText(axis == 0 ? "X" : "Y", letterX, c, kAxisFont, letterColour, Align::Left, 0);
            const double shown = axis == 0 ? point.first : point.second;
            auto commit = [this, def, axis](const std::string& typed) {
                double v = 0;
                if (!parseNumber(typed, v)) return;
                // The other axis as the row shows it now, edits not yet answered included: the
                // press that opened this field may itself have committed the other one.
                const std::pair<double, double> drawn = shownPoint(store, def);
                const double x = clampToRange(axis == 0 ? v : drawn.first, def.min, def.max);
                const double y = clampToRange(axis == 1 ? v : drawn.second, def.min, def.max);
                Json pair(Json::Array);
                pair.items = {Json(x), Json(y)};
                singleEdit([this, id = def.id, pair] { store.set(id, pair, ""); });
            };
            textField("pt:" + def.id + (axis == 0 ? ":x" : ":y"), {letterX + 12, c - 8, 58, 16},
                      formatNumber(shown, 3), kCoordinateFont, kText, Align::Left, enabled, std::move(commit),
                      nullptr, "", "");
        }
    } else if (def.control == "ColorControl") {
        lineSlider(def.id, {kEditorX, c - 9, 146, 18});
        valueField(def.id, {310, c - 8, 46, 16}, 11.5f);
    } else {
        lineSlider(def.id, {kEditorX, c - 9, 142, 18});
        valueField(def.id, {306, c - 8, 50, 16}, 11.5f);
    }

    // Hovering the label explains its colour.
    HitRegion region;
    region.rect = {16, top, kLabelWidth, height};
    region.id = "row:" + def.id;
    if (disabled) region.tooltip = "Not used by the current filter";
    else if (animated) region.tooltip = "Animated: edits set a key at the playhead";
    hits.push_back(std::move(region));
}

void Panel::combo(const std::string& id, float x, float y, const ParamDef& def, bool enabled) {
    const int index = optionIndex(store.value(id), def.options.size());
    const std::string text = index >= 0 ? def.options[index] : std::string();
    float width = painter->measureText(text, kComboFont) + 38;
    if (width > 170) width = 170;
    const Rect box{x, y - 10, width, 20};
    const float textAlpha = enabled ? 1.f : 0.45f;
    painter->fillRoundRect(box, 5, {1, 1, 1, enabled ? 0.07f : 0.0315f});
    painter->drawText(text, x + 10, y, kComboFont, withAlpha(kText, textAlpha), Align::Left, width - 30);
    icon(Icon::UpDown, {x + width - 12, y}, 11, withAlpha(kText, 0.8f * textAlpha));

    HitRegion region;
    region.rect = box;
    region.id = "combo:" + id;
    if (!enabled) {
        region.blocks = true;  // a press on a disabled combo reaches nothing underneath
        hits.push_back(std::move(region));
        return;
    }
    region.onPress = [this, box, options = def.options, index, id](Pt, Mods, int) {
        openDropdown(box, options, index, [this, id](int picked) {
            singleEdit([this, id, picked] { store.set(id, Json(static_cast<double>(picked)), ""); });
        });
    };
    hits.push_back(std::move(region));
}

}  // namespace kelva
