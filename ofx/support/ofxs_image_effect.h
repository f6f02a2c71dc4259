// The image effect: its descriptor (describe actions), its instance (every
// instance action as a virtual), and the arguments of those actions.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx_api.h"
#include "ofxs_clip.h"
#include "ofxs_enums.h"
#include "ofxs_param_descriptors.h"
#include "ofxs_params.h"
#include "ofxs_property_set.h"

namespace OFX {

class EffectOverlayDescriptor;
class OverlayInteract;

class ImageEffectDescriptor : public ParamSetDescriptor {
 public:
  explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
  ~ImageEffectDescriptor() override;

  OfxImageEffectHandle getHandle() const { return handle_; }
  const PropertySet& getPropertySet() const { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setPluginGrouping(const std::string& grouping);
  void setPluginDescription(const std::string& description);
  void addSupportedContext(ContextEnum context);
  void addSupportedBitDepth(BitDepthEnum depth);
  void setSingleInstance(bool single);
  void setHostFrameThreading(bool hostThreading);
  void setSupportsMultiResolution(bool multiResolution);
  void setSupportsTiles(bool tiles);
  void setTemporalClipAccess(bool temporal);
  void setRenderTwiceAlways(bool twice);
  void setSupportsMultipleClipDepths(bool multiple);
  void setSupportsMultipleClipPARs(bool multiple);
  void setRenderThreadSafety(RenderSafetyEnum safety);
  // GPU declarations are extensions a host may not know; an unknown one is
  // skipped rather than failing the describe action.
  void setSupportsOpenCLRender(bool supported);
  void setSupportsCudaRender(bool supported);
  void setSupportsCudaStream(bool supported);
  void setSupportsMetalRender(bool supported);
  // Takes ownership of the overlay descriptor.
  void setOverlayInteractDescriptor(EffectOverlayDescriptor* desc);

  ClipDescriptor* defineClip(const std::string& name);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  int contexts_ = 0;
  int depths_ = 0;
  std::unique_ptr<EffectOverlayDescriptor> overlay_;
  std::map<std::string, std::unique_ptr<ClipDescriptor>> clips_;
};

struct RenderArguments {
  double time = 0;
  OfxPointD renderScale{1, 1};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool isEnabledOpenCLRender = false;
  bool isEnabledCudaRender = false;
  bool isEnabledMetalRender = false;
  void* pOpenCLCmdQ = nullptr;  // cl_command_queue
  void* pCudaStream = nullptr;  // cudaStream_t
  void* pMetalCmdQ = nullptr;   // id<MTLCommandQueue>
};

struct BeginSequenceRenderArguments {
  OfxRangeD frameRange{0, 0};
  double frameStep = 1;
  bool isInteractive = false;
  OfxPointD renderScale{1, 1};
};

struct EndSequenceRenderArguments {
  bool isInteractive = false;
  OfxPointD renderScale{1, 1};
};

struct IsIdentityArguments {
  double time = 0;
  OfxPointD renderScale{1, 1};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
};

struct RegionOfDefinitionArguments {
  double time = 0;
  OfxPointD renderScale{1, 1};
};

struct RegionsOfInterestArguments {
  double time = 0;
  OfxPointD renderScale{1, 1};
  OfxRectD regionOfInterest{0, 0, 0, 0};  // of the output, canonical coordinates
};

struct InstanceChangedArgs {
  InstanceChangeReason reason = eChangeUserEdit;
  double time = 0;
  OfxPointD renderScale{1, 1};
};

// Collects the regions of interest the effect asks of its input clips.
class RegionOfInterestSetter {
 public:
  explicit RegionOfInterestSetter(OfxPropertySetHandle outArgs) : out_(outArgs) {}
  void setRegionOfInterest(const Clip& clip, const OfxRectD& region);
  bool anySet() const { return anySet_; }

 private:
  PropertySet out_;
  bool anySet_ = false;
};

class ImageEffect : public ParamSet {
 public:
  explicit ImageEffect(OfxImageEffectHandle handle);
  ~ImageEffect() override;

  OfxImageEffectHandle getHandle() const { return handle_; }
  const PropertySet& getPropertySet() const { return props_; }
  ContextEnum getContext() const { return context_; }

  // The clip of that name; the same object on every call. Throws
  // Exception::Suite when the host knows no such clip.
  Clip* fetchClip(const std::string& name);
  bool clipExists(const std::string& name) const;
  // True when the host wants the current render to stop.
  bool abort() const;
  // Frame rate of the project the instance is in (0 when the host has none).
  double getFrameRate() const;
  bool isInteractive() const;

  // Transient message; returns the host's reply for questions.
  OfxStatus sendMessage(Message::MessageTypeEnum type, const std::string& id, const std::string& text);
  // Message that stays on the effect until cleared (message suite V2).
  void setPersistentMessage(Message::MessageTypeEnum type, const std::string& id, const std::string& text);
  void clearPersistentMessage();

  // Asks every overlay open on this instance to redraw.
  void redrawOverlays();
  void addOverlayInteract(OverlayInteract* interact);
  void removeOverlayInteract(OverlayInteract* interact);

  // Instance actions.
  virtual void purgeCaches() {}
  virtual void syncPrivateData() {}
  virtual void render(const RenderArguments& args) = 0;
  virtual void beginSequenceRender(const BeginSequenceRenderArguments&) {}
  virtual void endSequenceRender(const EndSequenceRenderArguments&) {}
  virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
  virtual bool getRegionOfDefinition(const RegionOfDefinitionArguments& args, OfxRectD& rod);
  virtual void getRegionsOfInterest(const RegionsOfInterestArguments& args, RegionOfInterestSetter& rois);
  virtual void beginEdit() {}
  virtual void endEdit() {}
  virtual void beginChanged(InstanceChangeReason) {}
  virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName);
  virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName);
  virtual void endChanged(InstanceChangeReason) {}
  virtual bool getTimeDomain(OfxRangeD& range);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  ContextEnum context_;
  std::mutex clipLock_;
  std::map<std::string, std::unique_ptr<Clip>> clips_;
  std::mutex overlayLock_;
  std::vector<OverlayInteract*> overlays_;
};

namespace Private {
// The instance behind a host effect handle, or null.
ImageEffect* retrieveImageEffect(OfxImageEffectHandle handle);
}  // namespace Private

}  // namespace OFX
