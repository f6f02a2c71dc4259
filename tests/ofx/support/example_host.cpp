/*
 * Brings the example bundle to the point where instances can be made. The constructor just passes
 * the options on; ready() then loads plug-in 0, describes it and describes the filter context,
 * stopping at the first failure. Call it before newInstance() or descriptorParam(), with a
 * non-null why.
 */
#include "example_host.h"

namespace ofxtest {

ExampleHost::ExampleHost(HostOptions options) : host_(std::move(options)) {}

bool ExampleHost::ready(std::string* why) {
  if (!host_.loadBundle(KELVA_EXAMPLE_BUNDLE, why)) return false;
  OfxStatus s = host_.loadPlugin(0);
  if (s != kOfxStatOK) {
    *why = "load returned " + std::to_string(s);
    return false;
  }
  if ((s = host_.describe()) != kOfxStatOK) {
    *why = "describe returned " + std::to_string(s);
    return false;
  }
  if ((s = host_.describeInContext(kOfxImageEffectContextFilter)) != kOfxStatOK) {
    *why = "describe in context returned " + std::to_string(s);
    return false;
  }
  return true;
}

HostEffect* ExampleHost::newInstance() { return host_.createInstance(kOfxImageEffectContextFilter); }

HostParam* ExampleHost::descriptorParam(const std::string& name) {
  HostEffect* desc = host_.contextDescriptor(kOfxImageEffectContextFilter);
  return desc ? desc->params->find(name) : nullptr;
}

}  // namespace ofxtest
