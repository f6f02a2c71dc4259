/*
 * Wraps the host's clip and image property sets in typed classes. A ClipDescriptor writes
 * properties while the effect is being described; a Clip reads them back and fetches images by
 * time. Each fetched Image owns one host image and releases it in its destructor, so deleting it
 * ends the validity of its pixel pointer. Strings from the host pass through the enum mappings,
 * and a layout these do not recognise leads to a null pixel address.
 */
#include "ofxs_clip.h"

#include <cstdint>

#include "ofxs_exceptions.h"
#include "ofxs_suites.h"

namespace OFX {

ClipDescriptor::ClipDescriptor(std::string name, OfxPropertySetHandle props)
    : name_(std::move(name)), props_(props) {}

void ClipDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }
// The property is a list and components_ is the next free index: adding RGBA and then Alpha fills
// slots 0 and 1.
void ClipDescriptor::addSupportedComponent(PixelComponentEnum components) {
  props_.propSetString(kOfxImageEffectPropSupportedComponents, mapPixelComponentEnumToString(components),
                       components_);
  ++components_;
}
void ClipDescriptor::setTemporalClipAccess(bool temporal) {
  props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, temporal ? 1 : 0);
}
void ClipDescriptor::setSupportsTiles(bool tiles) { props_.propSetInt(kOfxImageEffectPropSupportsTiles, tiles ? 1 : 0); }
void ClipDescriptor::setIsMask(bool mask) { props_.propSetInt(kOfxImageClipPropIsMask, mask ? 1 : 0); }
void ClipDescriptor::setOptional(bool optional) { props_.propSetInt(kOfxImageClipPropOptional, optional ? 1 : 0); }

namespace {

// OFX stores a rectangle as four ints in the order x1, y1, x2, y2.
OfxRectI rectI(const PropertySet& props, const char* name) {
  return OfxRectI{props.propGetInt(name, 0), props.propGetInt(name, 1), props.propGetInt(name, 2),
                  props.propGetInt(name, 3)};
}

// Zero marks a depth without a known size, which getPixelAddress turns into null.
int bytesPerComponent(BitDepthEnum depth) {
  switch (depth) {
    case eBitDepthUByte: return 1;
    case eBitDepthUShort:
    case eBitDepthHalf: return 2;
    case eBitDepthFloat: return 4;
    default: return 0;
  }
}

int componentCount(PixelComponentEnum components) {
  switch (components) {
    case ePixelComponentRGBA: return 4;
    case ePixelComponentRGB: return 3;
    case ePixelComponentAlpha: return 1;
    default: return 0;
  }
}

}  // namespace

// Reads the layout once, so getPixelAddress needs no host calls per pixel. props_ must remain the
// first member declared, because the later initialisers read from it.
Image::Image(OfxPropertySetHandle props)
    : props_(props),
      data_(props_.propGetPointer(kOfxImagePropData)),
      rowBytes_(props_.propGetInt(kOfxImagePropRowBytes)),
      bounds_(rectI(props_, kOfxImagePropBounds)),
      depth_(mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth))),
      components_(mapPixelComponentStringToEnum(props_.propGetString(kOfxImageEffectPropComponents))) {}

// Gives the host back the same handle that clipGetImage supplied. This is why the class cannot be
// copied: two owners would release it twice.
Image::~Image() { Private::imageEffectSuite().clipReleaseImage(props_.propSetHandle()); }

OfxRectI Image::getRegionOfDefinition() const { return rectI(props_, kOfxImagePropRegionOfDefinition); }
// Text that is neither of the two alpha names, including an empty one, comes out as eImageOpaque.
PreMultiplicationEnum Image::getPreMultiplication() const {
  return mapPreMultiplicationStringToEnum(props_.propGetString(kOfxImageEffectPropPreMultiplication, 0, false));
}
OfxPointD Image::getRenderScale() const {
  return OfxPointD{props_.propGetDouble(kOfxImageEffectPropRenderScale, 0, false),
                   props_.propGetDouble(kOfxImageEffectPropRenderScale, 1, false)};
}
double Image::getPixelAspectRatio() const { return props_.propGetDouble(kOfxImagePropPixelAspectRatio, 0, false); }
FieldEnum Image::getField() const { return mapFieldStringToEnum(props_.propGetString(kOfxImagePropField, 0, false)); }
std::string Image::getUniqueIdentifier() const { return props_.propGetString(kOfxImagePropUniqueIdentifier, 0, false); }

// Coordinates are absolute pixels, not offsets into the buffer. For float RGBA (16 bytes) with
// bounds starting at (10, 20) and rows of 1600 bytes, pixel (12, 23) lies at 3 * 1600 + 2 * 16 =
// 4832.
void* Image::getPixelAddress(int x, int y) const {
  const int pixelBytes = bytesPerComponent(depth_) * componentCount(components_);
  if (!data_ || pixelBytes == 0) return nullptr;
  // x2 and y2 are exclusive, so the last valid pixel is (x2 - 1, y2 - 1).
  if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2) return nullptr;
  // Widened before multiplying, since a large image can exceed an int. The offset is signed, so a
  // negative row stride steps backwards from data_.
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
                                static_cast<std::ptrdiff_t>(x - bounds_.x1) * pixelBytes;
  return static_cast<unsigned char*>(data_) + offset;
}

Clip::Clip(std::string name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : name_(std::move(name)), handle_(handle), props_(props) {}

// Clip getters query the property set on each call instead of keeping a copy, unlike the layout
// fields of Image.
bool Clip::isConnected() const { return props_.propGetInt(kOfxImageClipPropConnected) != 0; }
BitDepthEnum Clip::getPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth));
}
PixelComponentEnum Clip::getPixelComponents() const {
  return mapPixelComponentStringToEnum(props_.propGetString(kOfxImageEffectPropComponents));
}
PreMultiplicationEnum Clip::getPreMultiplication() const {
  return mapPreMultiplicationStringToEnum(props_.propGetString(kOfxImageEffectPropPreMultiplication));
}
double Clip::getFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropFrameRate); }
double Clip::getPixelAspectRatio() const { return props_.propGetDouble(kOfxImagePropPixelAspectRatio, 0, false); }
OfxRangeD Clip::getFrameRange() const {
  return OfxRangeD{props_.propGetDouble(kOfxImageEffectPropFrameRange, 0),
                   props_.propGetDouble(kOfxImageEffectPropFrameRange, 1)};
}

// Starts from an empty rectangle that the host fills in; the status is checked before it is
// returned.
OfxRectD Clip::getRegionOfDefinition(double time) const {
  OfxRectD rod{0, 0, 0, 0};
  throwSuiteStatusException(Private::imageEffectSuite().clipGetRegionOfDefinition(handle_, time, &rod));
  return rod;
}

// Both fetchImage overloads end here. The host's handle has no owner until the Image is
// constructed, so the steps in between must neither lose it nor release it twice.
Image* Clip::fetch(double time, const OfxRectD* region) const {
  OfxPropertySetHandle image = nullptr;
  const OfxStatus s = Private::imageEffectSuite().clipGetImage(handle_, time, region, &image);
  // Must precede the general status check, because a missing image is an ordinary answer here and
  // not an error.
  if (s == kOfxStatFailed) return nullptr;  // no image at that time
  throwSuiteStatusException(s);
  if (!image) return nullptr;
  try {
    return new Image(image);
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the handle has to be released by
    // hand before the exception moves on.
    Private::imageEffectSuite().clipReleaseImage(image);
    throw;
  }
}

// A null region leaves the area to the host.
Image* Clip::fetchImage(double time) const { return fetch(time, nullptr); }
Image* Clip::fetchImage(double time, const OfxRectD& region) const { return fetch(time, &region); }

}  // namespace OFX
