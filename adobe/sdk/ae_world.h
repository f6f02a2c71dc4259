// Stand-in for the interface's image world: one frame in host memory, rows top
// to bottom, each row_bytes apart.
#pragma once

#include "ae_types.h"

struct PF_LayerDef {
  void* reserved0;
  void* reserved1;
  A_long world_flags;
  void* data;  // first byte of the top row
  A_long rowbytes;
  A_long width;
  A_long height;
  PF_LRect extent_hint;
  void* platform_ref;
  PF_RationalScale pix_aspect_ratio;
};
typedef PF_LayerDef PF_EffectWorld;
