// Stand-in for the After Effects effect interface's basic types, codes and
// flags: only what Kelva uses, under the interface's own names, so that the
// vendor's headers can take this folder's place.
#pragma once

#include <cstdint>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint8_t A_u_char;
typedef char A_char;
typedef int32_t PF_Fixed;  // 16.16 fixed point
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_u_long PF_OutFlags;
typedef A_u_long PF_OutFlags2;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_ChangeFlags;
typedef A_u_long PF_PixelFormat;
typedef A_u_long PrPixelFormat;
typedef struct _PF_ProgressInfo* PF_ProgPtr;  // the host's handle of one effect call

constexpr A_long PF_MAX_EFFECT_NAME_LEN = 31;
constexpr A_long PF_MAX_EFFECT_MSG_LEN = 255;

#define PF_FOURCHAR(a, b, c, d) \
  ((A_u_long(A_u_char(a)) << 24) | (A_u_long(A_u_char(b)) << 16) | (A_u_long(A_u_char(c)) << 8) | A_u_long(A_u_char(d)))

// Commands of the entry point.
enum {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
  PF_Cmd_USER_CHANGED_PARAM = 13,
  PF_Cmd_SMART_PRE_RENDER = 23,
  PF_Cmd_SMART_RENDER = 24,
};

// Error codes.
enum {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_MISSING_SUITE = 13,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
};

// Out flags, global setup.
enum : A_u_long {
  PF_OutFlag_NON_PARAM_VARY = 1u << 2,
  PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1u << 8,
  PF_OutFlag_DEEP_COLOR_AWARE = 1u << 25,
};
enum : A_u_long {
  PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1u << 3,
  PF_OutFlag2_SUPPORTS_SMART_RENDER = 1u << 10,
  PF_OutFlag2_FLOAT_COLOR_AWARE = 1u << 12,
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1u << 27,
};

// Application ids the host reports.
constexpr A_long PF_APPL_ID_PREMIERE = A_long(PF_FOURCHAR('P', 'r', 'M', 'r'));
constexpr A_long PF_APPL_ID_AFTER_EFFECTS = A_long(PF_FOURCHAR('F', 'X', 'T', 'C'));

struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

struct PF_LRect {
  A_long left, top, right, bottom;
};

struct PF_Pixel {
  A_u_char alpha, red, green, blue;
};

struct PF_Point {
  A_long h, v;
};

// Pixel formats of the world suite and of Premiere's pixel-format suite.
constexpr PF_PixelFormat PF_PixelFormat_ARGB32 = PF_FOURCHAR('d', 'r', 'g', 'b');
constexpr PF_PixelFormat PF_PixelFormat_ARGB64 = PF_FOURCHAR('e', 'r', 'g', 'b');
constexpr PF_PixelFormat PF_PixelFormat_ARGB128 = PF_FOURCHAR('f', 'r', 'g', 'b');
constexpr PrPixelFormat PrPixelFormat_BGRA_4444_32f = PF_FOURCHAR('B', 'G', 'r', 'a');
