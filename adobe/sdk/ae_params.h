// Stand-in for the interface's parameter definitions: the kinds Kelva
// declares, their flags and the change flag of a rewritten value.
#pragma once

#include "ae_world.h"

// These numbers are shared with the host, so they are fixed and not consecutive: 7 is followed by
// 10.
enum : PF_ParamType {
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
  PF_Param_POPUP = 7,
  PF_Param_FLOAT_SLIDER = 10,
  PF_Param_GROUP_START = 13,
  PF_Param_GROUP_END = 14,
  PF_Param_BUTTON = 15,
};

// Single bits, meant to be combined with OR; 1 << 1 and 1 << 6 together give 66.
enum : PF_ParamFlags {
  PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
  PF_ParamFlag_START_COLLAPSED = 1 << 5,
  PF_ParamFlag_SUPERVISE = 1 << 6,
};

enum : PF_ChangeFlags {
  PF_ChangeFlag_NONE = 0,
  PF_ChangeFlag_CHANGED_VALUE = 1,
};

// The value is a double, while its limits and default are floats and hold fewer digits.
struct PF_FloatSliderDef {
  PF_FpLong value;
  PF_FpLong phase;
  A_char value_desc[32];
  PF_FpShort valid_min, valid_max;
  PF_FpShort slider_min, slider_max;
  PF_FpShort dephault;
  A_short precision;
  A_short display_flags;
  A_long fs_flags;
  PF_FpShort curve_tolerance;
};

// All four numbers are 16.16 fixed point, so 90 degrees is stored as 5898240.
struct PF_AngleDef {
  PF_Fixed value;
  PF_Fixed dephault;
  PF_Fixed valid_min, valid_max;
};

struct PF_SliderDef {
  A_long value;
  A_char value_str[32];
  A_char value_desc[32];
  A_long valid_min, valid_max;
  A_long slider_min, slider_max;
  A_long dephault;
};

// The default counts from 1 like the value, but is only 16 bits wide.
struct PF_PopupDef {
  A_long value;  // 1 for the first entry
  A_short num_choices;
  A_short dephault;
  union {
    A_long id;
    const A_char* namesptr;  // entries joined by "|"
  } u;
};

struct PF_CheckBoxDef {
  A_long value;
  A_long dephault;
  union {
    A_long id;
    const A_char* nameptr;
  } u;
};

// Value and default use different units: a centred default is 50 per cent, stored as 3276800,
// whatever the layer size.
struct PF_PointDef {
  PF_Fixed x_value, y_value;  // layer pixels, y down
  A_char reserved[3];
  A_u_char restrict_bounds;
  PF_Fixed x_dephault, y_dephault;  // per cent of the layer
};

// Eight bits a channel with alpha first, whatever the depth of the frame.
struct PF_ColorDef {
  PF_Pixel value;
  PF_Pixel dephault;
};

struct PF_ButtonDef {
  A_long value;
  union {
    A_long id;
    const A_char* namesptr;
  } u;
};

// The members share storage, so only the one matching the parameter's kind may be read. paramValue
// chooses by the table's kind and does not look at param_type, so the two must agree.
union PF_ParamDefUnion {
  PF_LayerDef ld;  // the input layer, parameter 0
  PF_SliderDef sd;
  PF_AngleDef ad;
  PF_CheckBoxDef bd;
  PF_ColorDef cd;
  PF_PointDef td;
  PF_PopupDef pd;
  PF_FloatSliderDef fs_d;
  PF_ButtonDef button_d;
};

struct PF_ParamDef {
  union {
    A_long id;
    PF_ChangeFlags change_flags;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[32];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
typedef PF_ParamDef* PF_ParamList[];
