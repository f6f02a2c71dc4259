/*
 * Carries out the controls that change other controls. userChangedParam maps the host's index to a
 * table row and picks the action by the row's key; the action obtains a list of key and value
 * pairs and stores them through writeParam. The position is a point, which writeParam does not
 * handle, so it goes through writePosition.
 */
#include "param_changes.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "param_actions.h"
#include "param_table.h"
#include "param_values.h"
#include "randomize.h"

namespace kelva_adobe {

namespace {

// Randomize presses of the process, shared by every instance.
std::atomic<unsigned> gRandomizePresses{0};

// Host parameter 0 is the input layer, hence the + 1. A row outside the table gives null, so
// callers can pass a lookup result straight in.
PF_ParamDef* hostParam(PF_ParamDef* params[], int rowIndex) {
  return params && rowIndex >= 0 && rowIndex < kelva::kParamCount ? params[rowIndex + 1] : nullptr;
}

PF_Fixed toFixed(double v) { return roundToInt(v * 65536.0); }

vgx::Settings settingsOf(const PF_InData& in, PF_ParamDef* params[]) {
  std::vector<ParamValue> values;
  values.reserve(kelva::kParamCount);
  for (int i = 0; i < kelva::kParamCount; ++i) {
    const PF_ParamDef* p = hostParam(params, i);
    // A missing parameter still gets an empty entry, so that values stay lined up with the table
    // rows.
    values.push_back(p ? paramValue(kelva::kParams[i].kind, *p, in.width, in.height) : ParamValue{});
  }
  return settingsFromParams(values);
}

void writeAll(PF_ParamDef* params[], const std::vector<vgx::ParamWrite>& writes) {
  for (const vgx::ParamWrite& w : writes) writeParam(params, w.key, w.value);
}

void applyPreset(PF_ParamDef* params[], const PF_ParamDef& menu) {
  const int entry = menu.u.pd.value;  // the host counts from 1
  if (entry <= 1) return;             // "Choose a preset..."
  // Entry 2, the first real preset, becomes preset 0.
  writeAll(params, vgx::glassPresetWrites(entry - 2));
  // Row value 0 is stored as host entry 1, putting the menu back on its prompt.
  writeParam(params, "glassPreset", 0);
}

void randomizeLook(const PF_InData& in, PF_ParamDef* params[]) {
  vgx::Settings s = settingsOf(in, params);
  // fetch_add returns the old count, so the first press is 1, and two instances pressed together
  // still get different numbers.
  const unsigned press = gRandomizePresses.fetch_add(1) + 1;
  vgx::randomize(s, vgx::randomizeSeed(press, s.filter, static_cast<unsigned>(in.current_time)));
  writeAll(params, vgx::randomizeWrites(s));
  // posY runs upwards and the host's y downwards: 0.25 in a 1080 high layer becomes 810.
  writePosition(params, double(in.width) * s.posX, double(in.height) * (1.0 - s.posY));
}

void resetControls(const PF_InData& in, PF_ParamDef* params[]) {
  writeAll(params, vgx::resetWrites());
  writePosition(params, double(in.width) * vgx::kResetPosX, double(in.height) * (1.0 - vgx::kResetPosY));
}

}  // namespace

void writeParam(PF_ParamDef* params[], const char* key, double value) {
  const int row = kelva::paramIndex(key);
  PF_ParamDef* p = hostParam(params, row);
  if (!p) return;
  switch (kelva::kParams[row].kind) {
    case kelva::ParamKind::Float: p->u.fs_d.value = value; break;
    case kelva::ParamKind::Angle: p->u.ad.value = toFixed(value); break;
    case kelva::ParamKind::Int: p->u.sd.value = roundToInt(value); break;
    // The upper limit leaves room for the + 1, which would otherwise overflow at INT_MAX.
    case kelva::ParamKind::Popup: p->u.pd.value = roundToInt(std::fmin(value, double(INT_MAX) - 1)) + 1; break;
    case kelva::ParamKind::Toggle: p->u.bd.value = value != 0 ? 1 : 0; break;
    default: return;
  }
  p->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

void writePosition(PF_ParamDef* params[], double x, double y) {
  PF_ParamDef* p = hostParam(params, kelva::paramIndex("position"));
  if (!p) return;
  p->u.td.x_value = toFixed(x);
  p->u.td.y_value = toFixed(y);
  p->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

void userChangedParam(const PF_InData& in, PF_OutData&, PF_ParamDef* params[], int index) {
  const PF_ParamDef* changed = hostParam(params, index - 1);
  if (!changed) return;
  // Within the table, because hostParam returned a parameter for this row.
  const char* key = kelva::kParams[index - 1].key;
  if (std::strcmp(key, "glassPreset") == 0)
    applyPreset(params, *changed);
  else if (std::strcmp(key, "randomize") == 0)
    randomizeLook(in, params);
  else if (std::strcmp(key, "reset") == 0)
    resetControls(in, params);
}

void resetRandomizeCountForTests() { gRandomizePresses.store(0); }

}  // namespace kelva_adobe
