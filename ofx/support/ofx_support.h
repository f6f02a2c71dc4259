// The OFX support layer in one include.
//
// A plug-in binary defines OFX::Plugin::getPluginIDs, appending a static
// factory derived from OFX::PluginFactoryHelper<Factory>; the factory
// describes the effect (OFX::ImageEffectDescriptor) and creates instances
// derived from OFX::ImageEffect. CMake: add_library(<t> MODULE ...) and
// kelva_add_ofx_bundle(<t> <Name>), which links this layer and exports only
// OfxGetPlugin and OfxGetNumberOfPlugins. Exceptions thrown by the plug-in
// reach the host as status codes (OFX::Exception::Suite keeps its own).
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
