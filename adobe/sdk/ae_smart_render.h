// Stand-in for the smart-render extras: the pre-render request with its
// layer check-out, and the render pass with its pixel check-out and -in.
#pragma once

#include "ae_world.h"

typedef A_long PF_Field;
typedef A_long PF_ChannelMask;

// Passed to checkout_layer by pointer; smartPreRender edits a copy and leaves the host's request
// as it was.
struct PF_RenderRequest {
  PF_LRect rect;
  PF_Field field;
  PF_ChannelMask channel_mask;
  A_u_char preserve_rgb_of_zero_alpha;
  A_char unused[3];
};

// Filled by checkout_layer. smartPreRender passes on the two rectangles and ignores the rest.
struct PF_CheckoutResult {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  PF_RationalScale par;
  A_long solid;
  A_long ref_width, ref_height;
};

struct PF_PreRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
};

// The effect's answer to the host, which smartPreRender writes only after a successful check-out.
struct PF_PreRenderOutput {
  PF_LRect result_rect;
  PF_LRect max_result_rect;
  A_u_char solid;
  A_u_char reserved;
  A_short flags;
};

// The check-out id is the effect's own choice and names this layer again in the render pass.
struct PF_PreRenderCallbacks {
  PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                           const PF_RenderRequest* request, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_CheckoutResult* result);
};

struct PF_PreRenderExtra {
  PF_PreRenderInput* input;
  PF_PreRenderOutput* output;
  PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
  PF_RenderRequest output_request;
  A_short bitdepth;
};

// Pixels are handed out as pointers to the host's worlds. The input has a matching check-in under
// the same id; the output has none here.
struct PF_SmartRenderCallbacks {
  PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
  PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
  PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
  PF_SmartRenderInput* input;
  PF_SmartRenderCallbacks* cb;
};
