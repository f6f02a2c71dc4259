/*
 * Carries parameters between the host and the plug-in by walking the rows of kelva::kParams.
 * declareParameters creates the controls in table order, settingsAt copies the host's values into
 * a Settings through each row's field index, and setParam writes one value back by key. The row's
 * kind picks the host call in all three. Angles are degrees inside Settings and radians in host
 * reads and writes, so the conversion has to stay paired.
 */
#include "fx_params.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "param_table.h"

namespace kelva_fxplug {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Splits at each bar and keeps empty pieces: "A||B" gives "A", "" and "B". A null menu gives one
// empty entry, never an empty list.
std::vector<std::string> menuEntries(const char* menu) {
  std::vector<std::string> entries;
  std::string text = menu ? menu : "";
  for (std::size_t start = 0;;) {
    const std::size_t bar = text.find('|', start);
    entries.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return entries;
}

// Truncation towards zero within the int range.
int truncated(double v) {
  // NaN is the one value unequal to itself. It and the out-of-range values are caught first
  // because casting them to int is undefined.
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Rounds before truncating, so 2.9999 becomes 3 and not 2.
int rounded(double v) { return truncated(std::round(v)); }

bool declareRow(FxParameterCreationAPI_v5& api, const kelva::ParamSpec& row) {
  const std::string name = row.label;
  const std::uint32_t flags = row.animatable ? kFxParameterFlag_DEFAULT : kFxParameterFlag_NOT_ANIMATABLE;
  switch (row.kind) {
    case kelva::ParamKind::Float:
      // The slider's step follows from the decimals shown: two decimals give 10^-2, or 0.01.
      return api.addFloatSliderWithName(name, row.id, row.defaultValue, row.minValue, row.maxValue, row.sliderMin,
                                        row.sliderMax, std::pow(10.0, -double(row.decimals)), flags);
    case kelva::ParamKind::Angle:
      return api.addAngleSliderWithName(name, row.id, row.defaultValue, row.minValue, row.maxValue, flags);
    case kelva::ParamKind::Int:
      return api.addIntSliderWithName(name, row.id, truncated(row.defaultValue), truncated(row.minValue),
                                      truncated(row.maxValue), truncated(row.sliderMin), truncated(row.sliderMax), 1,
                                      flags);
    case kelva::ParamKind::Popup:
      return api.addPopupMenuWithName(name, row.id, truncated(row.defaultValue), menuEntries(row.menu), flags);
    case kelva::ParamKind::Toggle:
      return api.addToggleButtonWithName(name, row.id, row.defaultValue != 0, flags);
    case kelva::ParamKind::Point: return api.addPointParameterWithName(name, row.id, 0.5, 0.5, flags);
    case kelva::ParamKind::Colour: return api.addColorParameterWithName(name, row.id, 1, 1, 1, flags);
    case kelva::ParamKind::Button:
      return api.addPushButtonWithName(
          name, row.id, std::strcmp(row.key, "reset") == 0 ? FxButtonAction::Reset : FxButtonAction::Randomize,
          kFxParameterFlag_NOT_ANIMATABLE);
    case kelva::ParamKind::Group:
      // The group stays open for the rows that follow until a GroupEnd row closes it, so table
      // order decides what it contains.
      if (!api.startParameterSubGroup(name, row.id, kFxParameterFlag_COLLAPSED)) return false;
      if (std::strcmp(row.key, "grpGeometry") == 0)
        return api.addToggleButtonWithName("Show Glass Controls", kShowControlsId, true,
                                           kFxParameterFlag_NOT_ANIMATABLE);
      return true;
    case kelva::ParamKind::GroupEnd: return api.endParameterSubGroup();
  }
  return false;
}

}  // namespace

bool declareParameters(FxParameterCreationAPI_v5& creation) {
  for (const kelva::ParamSpec& row : kelva::kParams) {
    if (std::strcmp(row.key, "bypass") == 0) continue;  // this host has no bypass
    if (!declareRow(creation, row)) return false;
  }
  return true;
}

// Each value is read into a local and stored after a successful call, so a failed read can't
// disturb the default in s.
vgx::Settings settingsAt(FxTime time, FxParameterRetrievalAPI_v6& api) {
  vgx::Settings s;
  for (const kelva::ParamSpec& row : kelva::kParams) {
    switch (row.kind) {
      case kelva::ParamKind::Float: {
        double v = 0;
        // A negative field index marks a row with no field of this type, which is skipped before
        // the host is asked.
        if (row.doubleField >= 0 && api.getFloatValue(&v, row.id, time)) kelva::settingsField<double>(s, row.doubleField) = v;
        break;
      }
      case kelva::ParamKind::Angle: {
        double v = 0;
        // Radians to degrees, the reverse of setParam: a host value of pi / 2 is stored as 90.
        if (row.doubleField >= 0 && api.getFloatValue(&v, row.id, time))
          kelva::settingsField<double>(s, row.doubleField) = v * 180 / kPi;
        break;
      }
      case kelva::ParamKind::Int:
      case kelva::ParamKind::Popup: {
        int v = 0;
        if (row.intField >= 0 && api.getIntValue(&v, row.id, time)) kelva::settingsField<int>(s, row.intField) = v;
        break;
      }
      case kelva::ParamKind::Toggle: {
        bool v = false;
        if (row.boolField >= 0 && api.getBoolValue(&v, row.id, time)) kelva::settingsField<bool>(s, row.boolField) = v;
        break;
      }
      case kelva::ParamKind::Point: {
        // The three tint channels and the two position coordinates are stored together or not at
        // all, so a failed read never mixes old and new parts.
        double x = s.posX, y = s.posY;
        if (api.getXValue(&x, &y, row.id, time)) {
          s.posX = x;
          s.posY = y;
        }
        break;
      }
      case kelva::ParamKind::Colour: {
        double r = 1, g = 1, b = 1;
        if (api.getRedValue(&r, &g, &b, row.id, time)) {
          s.tintR = r;
          s.tintG = g;
          s.tintB = b;
        }
        break;
      }
      default: break;
    }
  }
  // Set after the walk so that no row can switch it on.
  s.diagnostic = 0;
  return s;
}

// The caller passes a double for every kind, and the row decides how it is converted. A false
// result means an unknown key, a kind not handled here, or a refusal by the host.
bool setParam(FxParameterSettingAPI_v5& api, const char* key, double value, FxTime time) {
  const kelva::ParamSpec* row = kelva::findParam(key);
  if (!row) return false;
  switch (row->kind) {
    case kelva::ParamKind::Float: return api.setFloatValue(value, row->id, time);
    case kelva::ParamKind::Angle: return api.setFloatValue(value * kPi / 180, row->id, time);
    case kelva::ParamKind::Int:
    case kelva::ParamKind::Popup: return api.setIntValue(rounded(value), row->id, time);
    case kelva::ParamKind::Toggle: return api.setBoolValue(value != 0, row->id, time);
    // Points and colours need more than one number, so they end here; the position is written with
    // setXValue instead.
    default: return false;
  }
}

int indexOf(std::uint32_t id) { return kelva::paramIndexOfId(id); }

}  // namespace kelva_fxplug
