// Effects of the test host: descriptors and instances, their clips, the
// images handed to the plug-in, messages, and the image effect suite.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_params.h"
#include "host_properties.h"
#include "ofx_api.h"

namespace ofxtest {

// An image the test provides for a clip; the test owns the pixel memory.
struct HostImage {
  void* data = nullptr;
  OfxRectI bounds{0, 0, 0, 0};
  int rowBytes = 0;
  std::string depth = kOfxBitDepthFloat;
  std::string components = kOfxImageComponentRGBA;
  std::string premultiplication = kOfxImagePreMultiplied;
};

struct HostEffect;

struct HostClip {
  static constexpr std::uint32_t kMagic = 0x434c4950;  // "CLIP"
  std::uint32_t magic = kMagic;
  std::string name;
  PropertySet props{true};
  HostEffect* owner = nullptr;
  bool hasImage = false;
  HostImage image;
  OfxRectD rod{0, 0, 0, 0};  // also the fetched image's region of definition (rounded into int)

  OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
  static HostClip* from(OfxImageClipHandle handle);
};

struct HostMessage {
  std::string type;
  std::string id;
  std::string text;
};

struct HostEffect {
  static constexpr std::uint32_t kMagic = 0x45464654;  // "EFFT"
  std::uint32_t magic = kMagic;
  bool isInstance = false;
  std::string context;
  PropertySet props{true};
  std::unique_ptr<HostParamSet> params = std::make_unique<HostParamSet>();
  std::vector<std::unique_ptr<HostClip>> clips;
  std::atomic<bool> abortRequested{false};

  std::mutex messageLock;
  std::vector<HostMessage> messages;
  bool hasPersistentMessage = false;
  HostMessage persistentMessage;
  int persistentSets = 0;    // setPersistentMessage calls
  int persistentClears = 0;  // clearPersistentMessage calls

  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
  static HostEffect* from(const void* handle);
  HostClip* clip(const std::string& name);

  // Provide the image a clip hands out (region of definition = its bounds).
  void setClipImage(const std::string& name, const HostImage& image);
  void setClipConnected(const std::string& name, bool connected);
  // Images fetched and not yet released.
  int outstandingImages() const;
  std::vector<HostMessage> takeMessages();
};

// Declares the properties a host publishes on each kind of object.
void declareEffectDescriptorProps(PropertySet& props, bool knowsGpuRender);
void declareClipDescriptorProps(PropertySet& props, const std::string& name);
void declareClipInstanceProps(PropertySet& props);
void declareEffectInstanceProps(PropertySet& props, const std::string& context);

const OfxImageEffectSuiteV1* imageEffectSuite();

}  // namespace ofxtest
