/*
 * Holds the plug-in's description record and turns one row of the parameter table into the
 * definition the host is given. A definition starts zeroed, gets its id and name from the row, and
 * then the fields of its kind, with the current value equal to the default. Menu and button texts
 * are passed as pointers into the row, so the row's strings must outlive the definition.
 */
#include "effect_description.h"

#include <cmath>
#include <cstring>

#include "param_values.h"

namespace kelva_adobe {

// Version and flags come from the constants that global setup reports too; After Effects expects
// the record and the reported flags to agree, so change them only there.
const PF_PiPL kPiPL = {
    PF_PIPL_ID,
    PF_PIPL_VENDOR,
    PF_Kind_AE_EFFECT,
    "Kelva",
    "Kelva",
    "EffectMain",
    2,
    0,
    kSpecVersionMajor,
    kSpecVersionMinor,
    kEffectVersion,
    0,
    kOutFlags,
    kOutFlags2,
    "com.quillmere.kelva",
    0,
};

namespace {

// 50 percent in 16.16 fixed point, 3276800: point defaults are given as a percentage of the layer,
// not in pixels.
constexpr PF_Fixed kHalfInFixedPercent = 50 << 16;

// Degrees in 16.16 fixed point: 45 becomes 2949120.
PF_Fixed fixedDegrees(double degrees) { return roundToInt(degrees * 65536.0); }

// Truncation towards zero, clamped to the int range first.
A_long truncated(double v) { return roundToInt(std::trunc(v)); }

}  // namespace

PF_ParamDef paramDefinition(const kelva::ParamSpec& row) {
  PF_ParamDef def;
  // Every field a case below does not set stays zero, the flags among them.
  std::memset(&def, 0, sizeof def);
  def.uu.id = static_cast<A_long>(row.id);
  std::strncpy(def.name, row.label, PF_MAX_EFFECT_NAME_LEN);
  switch (row.kind) {
    case kelva::ParamKind::Float: {
      def.param_type = PF_Param_FLOAT_SLIDER;
      PF_FloatSliderDef& f = def.u.fs_d;
      f.valid_min = PF_FpShort(row.minValue);
      f.valid_max = PF_FpShort(row.maxValue);
      f.slider_min = PF_FpShort(row.sliderMin);
      f.slider_max = PF_FpShort(row.sliderMax);
      f.precision = A_short(row.decimals);
      f.display_flags = 0;
      f.dephault = PF_FpShort(row.defaultValue);
      f.value = f.dephault;
      f.curve_tolerance = 0;
      break;
    }
    case kelva::ParamKind::Angle:
      def.param_type = PF_Param_ANGLE;
      def.u.ad.value = def.u.ad.dephault = fixedDegrees(row.defaultValue);
      break;
    case kelva::ParamKind::Int: {
      def.param_type = PF_Param_SLIDER;
      PF_SliderDef& s = def.u.sd;
      s.value = s.dephault = truncated(row.defaultValue);
      s.valid_min = truncated(row.minValue);
      s.valid_max = truncated(row.maxValue);
      s.slider_min = truncated(row.sliderMin);
      s.slider_max = truncated(row.sliderMax);
      break;
    }
    case kelva::ParamKind::Popup: {
      def.param_type = PF_Param_POPUP;
      PF_PopupDef& p = def.u.pd;
      p.num_choices = A_short(kelva::menuEntryCount(row));
      // A row default of 0, the first entry, becomes 1 here.
      p.dephault = A_short(truncated(row.defaultValue) + 1);  // the host counts from 1
      p.value = p.dephault;
      p.u.namesptr = row.menu;
      if (!row.animatable) def.flags = PF_ParamFlag_CANNOT_TIME_VARY;
      // This replaces the flags set on the line before, so it has to repeat the ban on keyframes.
      // SUPERVISE makes the host send a command when the user picks an entry.
      if (std::strcmp(row.key, "glassPreset") == 0) def.flags = PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE;
      break;
    }
    case kelva::ParamKind::Toggle:
      def.param_type = PF_Param_CHECKBOX;
      def.u.bd.value = def.u.bd.dephault = row.defaultValue != 0;
      def.u.bd.u.nameptr = "";
      break;
    case kelva::ParamKind::Point:
      def.param_type = PF_Param_POINT;
      def.u.td.x_value = def.u.td.x_dephault = kHalfInFixedPercent;
      def.u.td.y_value = def.u.td.y_dephault = kHalfInFixedPercent;
      def.u.td.restrict_bounds = 0;
      break;
    case kelva::ParamKind::Colour:
      def.param_type = PF_Param_COLOR;
      def.u.cd.value = def.u.cd.dephault = PF_Pixel{255, 255, 255, 255};
      break;
    case kelva::ParamKind::Button:
      def.param_type = PF_Param_BUTTON;
      def.u.button_d.u.namesptr = row.label;
      // Without SUPERVISE a press would not reach userChangedParam.
      def.flags = PF_ParamFlag_SUPERVISE;
      def.ui_flags = 0;
      break;
    case kelva::ParamKind::Group:
      def.param_type = PF_Param_GROUP_START;
      def.flags = PF_ParamFlag_START_COLLAPSED;
      break;
    case kelva::ParamKind::GroupEnd:
      def.param_type = PF_Param_GROUP_END;
      // Drops the label copied in above, so the closing row carries no name.
      def.name[0] = '\0';
      break;
  }
  return def;
}

}  // namespace kelva_adobe
