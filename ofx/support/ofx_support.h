// The OFX support layer in one include.
#pragma once

#include "ofx_api.h"
#include "ofxs_clip.h"
#include "ofxs_enums.h"
#include "ofxs_exceptions.h"
#include "ofxs_host_description.h"
#include "ofxs_image_effect.h"
#include "ofxs_image_processor.h"
#include "ofxs_interact.h"
#include "ofxs_multi_thread.h"
#include "ofxs_param_descriptors.h"
#include "ofxs_params.h"
#include "ofxs_plugin_factory.h"
#include "ofxs_property_set.h"
