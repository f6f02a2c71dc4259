// Stand-in for the host's suite broker and the suites Kelva acquires from it:
// the pixel-format suite (Premiere), the world suite and Premiere's utility
// suite.
#pragma once

#include "ae_world.h"

typedef A_long SPErr;
enum { kSPNoError = 0 };

struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, A_long version);
};

#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFPixelFormatSuiteVersion1 1
struct PF_PixelFormatSuite1 {
  PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
  PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PrPixelFormat format);
};

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
struct PF_WorldSuite2 {
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

#define kPFUtilitySuite "PF Utility Suite"
#define kPFUtilitySuiteVersion4 4
struct PF_UtilitySuite4 {
  PF_Err (*GetClipStart)(PF_ProgPtr effect_ref, A_long* clip_start);
  PF_Err (*GetTrackItemStart)(PF_ProgPtr effect_ref, A_long* track_item_start);
  PF_Err (*GetUnscaledClipStart)(PF_ProgPtr effect_ref, A_long* unscaled_clip_start);
  PF_Err (*GetClipDuration)(PF_ProgPtr effect_ref, A_long* clip_duration);
};
