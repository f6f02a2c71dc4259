/*
 * Converts between the host's number formats and the engine's units without calling back into the
 * host. A frame first needs its point scales from renderPointScales, then one paramValue call per
 * table row, then settingsFromParams over the whole list. Position in that list is the only link
 * between a value and its row, so callers must keep an entry even for rows that carry no value.
 */
#include "param_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kelva_adobe {

namespace {

constexpr double kFixedOne = 65536.0;

// A point coordinate as a fraction of the layer; the centre when the scale is unusable.
double fraction(PF_Fixed fixed, double scale) {
  // The negated test also catches NaN, which a plain scale <= 0 would let through to the division.
  if (!(scale > 0) || !std::isfinite(scale)) return 0.5;
  // With a scale of 1920, a fixed value of 62914560 is 960 pixels and gives 0.5.
  return fixed / kFixedOne / scale;
}

}  // namespace

int roundToInt(double v) {
  // NaN is the one value that differs from itself; it must go before the cast, which is undefined
  // for it.
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::round(v));
}

ParamValue paramValue(kelva::ParamKind kind, const PF_ParamDef& p, double xScale, double yScale) {
  ParamValue v;
  switch (kind) {
    case kelva::ParamKind::Float: v.value = p.u.fs_d.value; break;
    case kelva::ParamKind::Angle: v.value = p.u.ad.value / kFixedOne; break;
    case kelva::ParamKind::Int: v.value = p.u.sd.value; break;
    case kelva::ParamKind::Toggle: v.value = p.u.bd.value; break;
    // The host counts entries from 1 and the settings from 0, so the third entry arrives as 3 and
    // becomes 2.
    case kelva::ParamKind::Popup: v.value = double(p.u.pd.value) - 1.0; break;
    case kelva::ParamKind::Point:
      v.x = fraction(p.u.td.x_value, xScale);
      v.y = fraction(p.u.td.y_value, yScale);
      break;
    case kelva::ParamKind::Colour:
      v.r = p.u.cd.value.red / 255.0;
      v.g = p.u.cd.value.green / 255.0;
      v.b = p.u.cd.value.blue / 255.0;
      break;
    default: break;
  }
  return v;
}

vgx::Settings settingsFromParams(const std::vector<ParamValue>& values) {
  vgx::Settings s;
  bool bypass = false;
  const std::size_t n = std::min<std::size_t>(values.size(), kelva::kParamCount);
  for (std::size_t i = 0; i < n; ++i) {
    const kelva::ParamSpec& row = kelva::kParams[i];
    const ParamValue& v = values[i];
    // The first field index that is not negative decides the target; only rows without one are
    // told apart by key or kind.
    if (row.doubleField >= 0) {
      kelva::settingsField<double>(s, row.doubleField) = v.value;
    } else if (row.intField >= 0) {
      kelva::settingsField<int>(s, row.intField) = roundToInt(v.value);
    } else if (row.boolField >= 0) {
      kelva::settingsField<bool>(s, row.boolField) = v.value != 0;
    } else if (std::strcmp(row.key, "bypass") == 0) {
      bypass = v.value != 0;
    } else if (row.kind == kelva::ParamKind::Point) {
      s.posX = v.x;
      s.posY = 1.0 - v.y;  // the engine's y grows upwards
    } else if (row.kind == kelva::ParamKind::Colour) {
      s.tintR = v.r;
      s.tintG = v.g;
      s.tintB = v.b;
    }
  }
  // Applied after the loop so that a mix row later in the table cannot undo the bypass.
  if (bypass) s.mix = 0;
  s.diagnostic = 0;
  return s;
}

double frameRate(const PF_InData& in) {
  // A time scale of 0 would give 0 frames a second.
  if (in.time_step < 1 || in.time_scale == 0) return 24.0;
  // A scale of 30000 with a step of 1001 gives about 29.97.
  return double(in.time_scale) / double(in.time_step);
}

double timeSeconds(const PF_InData& in) {
  return in.time_scale == 0 ? 0.0 : double(in.current_time) / double(in.time_scale);
}

double downsampleFactor(const PF_RationalScale& scale) {
  return scale.den == 0 ? 1.0 : double(scale.num) / double(scale.den);
}

void renderPointScales(const PF_InData& in, int imageWidth, int imageHeight, double& xScale, double& yScale) {
  // A 1920 pixel layer at half resolution gives 960, so a point at pixel 480 is still the centre.
  xScale = double(in.width >= 1 ? in.width : imageWidth) * downsampleFactor(in.downsample_x);
  yScale = double(in.height >= 1 ? in.height : imageHeight) * downsampleFactor(in.downsample_y);
}

}  // namespace kelva_adobe
