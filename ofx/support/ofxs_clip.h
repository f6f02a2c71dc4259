// Clips (descriptor and instance) and the images fetched from them.
#pragma once

#include <string>

#include "ofx_api.h"
#include "ofxs_enums.h"
#include "ofxs_property_set.h"

namespace OFX {

class ClipDescriptor {
 public:
  ClipDescriptor(std::string name, OfxPropertySetHandle props);
  const std::string& getName() const { return name_; }
  const PropertySet& getPropertySet() const { return props_; }

  void setLabel(const std::string& label);
  void addSupportedComponent(PixelComponentEnum components);
  void setTemporalClipAccess(bool temporal);
  void setSupportsTiles(bool tiles);
  void setIsMask(bool mask);
  void setOptional(bool optional);

 private:
  std::string name_;
  PropertySet props_;
  int components_ = 0;
};

// An image from the host; released back to the host when deleted.
class Image {
 public:
  explicit Image(OfxPropertySetHandle props);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  const PropertySet& getPropertySet() const { return props_; }
  void* getPixelData() const { return data_; }
  int getRowBytes() const { return rowBytes_; }
  OfxRectI getBounds() const { return bounds_; }
  OfxRectI getRegionOfDefinition() const;
  BitDepthEnum getPixelDepth() const { return depth_; }
  PixelComponentEnum getPixelComponents() const { return components_; }
  PreMultiplicationEnum getPreMultiplication() const;
  OfxPointD getRenderScale() const;
  double getPixelAspectRatio() const;
  FieldEnum getField() const;
  std::string getUniqueIdentifier() const;
  // Address of pixel (x, y) in CPU memory; null outside the bounds or for
  // pixel layouts the layer does not know.
  void* getPixelAddress(int x, int y) const;

 private:
  PropertySet props_;
  void* data_;
  int rowBytes_;
  OfxRectI bounds_;
  BitDepthEnum depth_;
  PixelComponentEnum components_;
};

class Clip {
 public:
  Clip(std::string name, OfxImageClipHandle handle, OfxPropertySetHandle props);
  const std::string& name() const { return name_; }
  OfxImageClipHandle getHandle() const { return handle_; }
  const PropertySet& getPropertySet() const { return props_; }

  bool isConnected() const;
  BitDepthEnum getPixelDepth() const;
  PixelComponentEnum getPixelComponents() const;
  PreMultiplicationEnum getPreMultiplication() const;
  double getFrameRate() const;
  // 0 when the host does not say.
  double getPixelAspectRatio() const;
  OfxRangeD getFrameRange() const;
  // Region of definition in canonical coordinates at a time.
  OfxRectD getRegionOfDefinition(double time) const;

  // An image at a time (whole region of interest, or a region); null when the
  // host has no image there. The caller deletes it, inside the same action.
  Image* fetchImage(double time) const;
  Image* fetchImage(double time, const OfxRectD& region) const;

 private:
  Image* fetch(double time, const OfxRectD* region) const;

  std::string name_;
  OfxImageClipHandle handle_;
  PropertySet props_;
};

}  // namespace OFX
