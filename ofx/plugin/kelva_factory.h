// The plug-in's one factory: the effect description, its contexts and GPU
// declarations, the parameter set, and new instances.
#pragma once

#include "ofxs_image_effect.h"
#include "ofxs_plugin_factory.h"

class KelvaFactory : public OFX::PluginFactoryHelper<KelvaFactory> {
 public:
  KelvaFactory();
  void describe(OFX::ImageEffectDescriptor& desc) override;
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};
