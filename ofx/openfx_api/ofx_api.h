/* Everything of the OpenFX image-effect C API in one include. */
#ifndef KELVA_OFX_API_H
#define KELVA_OFX_API_H

#include "ofx_core.h"
#include "ofx_pixels.h"
#include "ofx_property_suite.h"
#include "ofx_memory_suite.h"
#include "ofx_multithread_suite.h"
#include "ofx_message_suite.h"
#include "ofx_timeline_suite.h"
#include "ofx_param.h"
#include "ofx_interact.h"
#include "ofx_draw_suite.h"
#include "ofx_image_effect.h"
#include "ofx_gpu_render.h"

#endif
