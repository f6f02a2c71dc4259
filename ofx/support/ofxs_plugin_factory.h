// Plug-in factories and the hook through which a plug-in binary lists them.
#pragma once

#include <string>
#include <vector>

#include "ofx_api.h"
#include "ofxs_enums.h"

namespace OFX {

class ImageEffect;
class ImageEffectDescriptor;

class PluginFactory {
 public:
  virtual ~PluginFactory() = default;
  virtual void load() {}
  virtual void unload() {}
  virtual void describe(ImageEffectDescriptor& desc) = 0;
  virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
  virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
  virtual const std::string& getID() const = 0;
  virtual const std::string& getUID() const = 0;
  virtual unsigned int getMajorVersion() const = 0;
  virtual unsigned int getMinorVersion() const = 0;
  virtual OfxPluginEntryPoint* getMainEntry() = 0;
};

using PluginFactoryArray = std::vector<PluginFactory*>;

namespace Private {
// Serves one image-effect action for the given factory.
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle outArgs, PluginFactory& factory) noexcept;
}  // namespace Private

// Gives each factory class its own host entry point. One object of FACTORY
// may exist at a time (the plug-in keeps it for the life of the process).
template <class FACTORY>
class PluginFactoryHelper : public PluginFactory {
 public:
  PluginFactoryHelper(const std::string& id, unsigned int major, unsigned int minor)
      : id_(id), uid_(id + "_" + std::to_string(major) + "_" + std::to_string(minor)), major_(major), minor_(minor) {
    self() = this;
  }
  ~PluginFactoryHelper() override {
    if (self() == this) self() = nullptr;
  }

  const std::string& getID() const override { return id_; }
  const std::string& getUID() const override { return uid_; }
  unsigned int getMajorVersion() const override { return major_; }
  unsigned int getMinorVersion() const override { return minor_; }
  OfxPluginEntryPoint* getMainEntry() override { return &mainEntryThunk; }

 private:
  static PluginFactory*& self() {
    static PluginFactory* factory = nullptr;
    return factory;
  }
  static OfxStatus mainEntryThunk(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                  OfxPropertySetHandle outArgs) {
    PluginFactory* factory = self();
    if (!factory) return kOfxStatErrFatal;
    return Private::mainEntry(action, handle, inArgs, outArgs, *factory);
  }

  std::string id_;
  std::string uid_;
  unsigned int major_;
  unsigned int minor_;
};

namespace Plugin {
// Defined by the plug-in: appends its factories. Called once, on the host's
// first OfxGetNumberOfPlugins or OfxGetPlugin.
void getPluginIDs(PluginFactoryArray& ids);
}  // namespace Plugin

}  // namespace OFX
