/*
 * Connects the C++ effect classes to the host's image effect suite. A descriptor writes what the
 * plug-in supports into the host's properties and defines its clips, while an instance fetches
 * clips, sends messages and supplies default answers for the optional actions. Both get their
 * property set and parameter set from the effect handle while being constructed, so a host failure
 * there surfaces as an exception. An instance shares two things between threads, its clip cache
 * and its list of open overlays, and each has its own mutex. retrieveImageEffect leads from a host
 * handle back to the C++ instance through the instance data property.
 */
#include "ofxs_image_effect.h"

#include <algorithm>

#include "ofxs_exceptions.h"
#include "ofxs_interact.h"
#include "ofxs_suites.h"

namespace OFX {
namespace {

// Called from the constructors' initialiser lists, so a failure throws before the effect object
// exists. The extra null check catches a host that reports success without delivering a property
// set.
OfxPropertySetHandle effectProperties(OfxImageEffectHandle handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::imageEffectSuite().getPropertySet(handle, &props));
  if (!props) throw Exception::Suite(kOfxStatErrBadHandle, "effect has no properties");
  return props;
}

OfxParamSetHandle effectParamSet(OfxImageEffectHandle handle) {
  OfxParamSetHandle params = nullptr;
  throwSuiteStatusException(Private::imageEffectSuite().getParamSet(handle, &params));
  return params;
}

}  // namespace

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle)
    : handle_(handle), props_(effectProperties(handle)) {
  // The ParamSetDescriptor base is already built by now, so it receives its parameter set through
  // a setter instead of a constructor argument.
  setParamSetHandle(effectParamSet(handle));
}

// Defaulted here and not in the header because overlay_ is a unique_ptr to a type the header only
// forward-declares, and deleting it needs the complete type.
ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string& label) { props_.propSetString(kOfxPropLabel, label); }
void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel) {
  setLabel(label);
  // Passing false makes the short and long labels optional: a host that rejects them does not fail
  // the describe action, unlike the main label.
  props_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}
void ImageEffectDescriptor::setPluginGrouping(const std::string& grouping) {
  props_.propSetString(kOfxImageEffectPluginPropGrouping, grouping);
}
void ImageEffectDescriptor::setPluginDescription(const std::string& description) {
  props_.propSetString(kOfxPropPluginDescription, description, 0, false);
}
void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
  // contexts_ is the index of the next free slot: the first call writes index 0, the second index
  // 1. It advances only after the write, so a throwing write leaves no gap. Adding the same
  // context twice stores it twice.
  props_.propSetString(kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context), contexts_);
  ++contexts_;
}
void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
  // Uses depths_ as the next index in the same way as addSupportedContext.
  props_.propSetString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth), depths_);
  ++depths_;
}
void ImageEffectDescriptor::setSingleInstance(bool single) {
  props_.propSetInt(kOfxImageEffectPluginPropSingleInstance, single ? 1 : 0);
}
void ImageEffectDescriptor::setHostFrameThreading(bool hostThreading) {
  props_.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, hostThreading ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultiResolution(bool multiResolution) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultiResolution, multiResolution ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsTiles(bool tiles) {
  props_.propSetInt(kOfxImageEffectPropSupportsTiles, tiles ? 1 : 0);
}
void ImageEffectDescriptor::setTemporalClipAccess(bool temporal) {
  props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, temporal ? 1 : 0);
}
void ImageEffectDescriptor::setRenderTwiceAlways(bool twice) {
  props_.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, twice ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool multiple) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, multiple ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool multiple) {
  props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, multiple ? 1 : 0);
}
void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
  props_.propSetString(kOfxImageEffectPluginRenderThreadSafety, mapRenderSafetyEnumToString(safety));
}
void ImageEffectDescriptor::setSupportsOpenCLRender(bool supported) {
  // GPU support travels as "true" or "false" text, unlike the integer flags above, matching how
  // loadHostDescription reads the host's side.
  props_.propSetString(kOfxImageEffectPropOpenCLRenderSupported, supported ? "true" : "false", 0, false);
}
void ImageEffectDescriptor::setSupportsCudaRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropCudaRenderSupported, supported ? "true" : "false", 0, false);
}
void ImageEffectDescriptor::setSupportsCudaStream(bool supported) {
  props_.propSetString(kOfxImageEffectPropCudaStreamSupported, supported ? "true" : "false", 0, false);
}
void ImageEffectDescriptor::setSupportsMetalRender(bool supported) {
  props_.propSetString(kOfxImageEffectPropMetalRenderSupported, supported ? "true" : "false", 0, false);
}

void ImageEffectDescriptor::setOverlayInteractDescriptor(EffectOverlayDescriptor* desc) {
  // The descriptor is deleted together with this object or by the next call, so it must come from
  // new and must not be owned elsewhere.
  overlay_.reset(desc);
  if (desc) {
    // The host receives only the entry point, as an untyped pointer, and never sees the C++
    // descriptor.
    props_.propSetPointer(kOfxImageEffectPluginPropOverlayInteractV1, reinterpret_cast<void*>(desc->getMainEntry()));
  }
}

ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::imageEffectSuite().clipDefine(handle_, name.c_str(), &props));
  if (!props) throw Exception::Suite(kOfxStatFailed, "host returned no properties for clip " + name);
  auto clip = std::make_unique<ClipDescriptor>(name, props);
  ClipDescriptor* result = clip.get();
  // The map owns the descriptor and the returned pointer stays valid as long as the entry does.
  // Defining the same name again replaces the entry and invalidates the earlier pointer.
  clips_[name] = std::move(clip);
  return result;
}

// The property name is the RoI prefix followed by the clip's name, so each clip has its own
// four-value property. A region of x1 = 0, y1 = 0, x2 = 100, y2 = 50 is stored as 0, 0, 100, 50 at
// indices 0 to 3. anySet_ changes last, so a write that throws does not count as a region set.
void RegionOfInterestSetter::setRegionOfInterest(const Clip& clip, const OfxRectD& region) {
  const std::string name = std::string(kOfxImageClipPropRoIPrefix) + clip.name();
  out_.propSetDouble(name.c_str(), region.x1, 0);
  out_.propSetDouble(name.c_str(), region.y1, 1);
  out_.propSetDouble(name.c_str(), region.x2, 2);
  out_.propSetDouble(name.c_str(), region.y2, 3);
  anySet_ = true;
}

// context_ is computed from props_, so props_ must stay declared before it in the class: members
// initialise in declaration order.
ImageEffect::ImageEffect(OfxImageEffectHandle handle)
    : handle_(handle),
      props_(effectProperties(handle)),
      context_(mapContextStringToEnum(props_.propGetString(kOfxImageEffectPropContext, 0, false))) {
  setParamSetHandle(effectParamSet(handle));
}

ImageEffect::~ImageEffect() {
  // Overlays outliving their effect must not reach back into it.
  std::lock_guard<std::mutex> guard(overlayLock_);
  // The list does not own the overlays. The mutex is held and is not recursive, so
  // detachFromEffect must not call removeOverlayInteract. The derived effect is already destroyed
  // at this point, so its overrides can no longer be reached.
  for (OverlayInteract* overlay : overlays_) overlay->detachFromEffect();
}

Clip* ImageEffect::fetchClip(const std::string& name) {
  // Held across the host calls as well, so two threads asking for the same new clip cannot both
  // create it and invalidate each other's pointer.
  std::lock_guard<std::mutex> guard(clipLock_);
  const auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  OfxImageClipHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  const OfxStatus s = Private::imageEffectSuite().clipGetHandle(handle_, name.c_str(), &handle, &props);
  if (s != kOfxStatOK || !handle) {
    // A host may report OK yet give no handle; kOfxStatErrUnknown replaces the OK so the exception
    // does not carry a success code.
    throw Exception::Suite(s == kOfxStatOK ? kOfxStatErrUnknown : s, "clip \"" + name + "\" unknown to host");
  }
  // Asks for the properties separately when clipGetHandle left them null.
  if (!props) throwSuiteStatusException(Private::imageEffectSuite().clipGetPropertySet(handle, &props));
  auto clip = std::make_unique<Clip>(name, handle, props);
  Clip* result = clip.get();
  clips_[name] = std::move(clip);
  return result;
}

// Asks the host each time without touching the cache, and answers false for a failure where
// fetchClip would throw.
bool ImageEffect::clipExists(const std::string& name) const {
  OfxImageClipHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  return Private::imageEffectSuite().clipGetHandle(handle_, name.c_str(), &handle, &props) == kOfxStatOK && handle;
}

bool ImageEffect::abort() const { return Private::imageEffectSuite().abort(handle_) != 0; }
double ImageEffect::getFrameRate() const { return props_.propGetDouble(kOfxImageEffectPropFrameRate, 0, false); }
bool ImageEffect::isInteractive() const { return props_.propGetInt(kOfxPropIsInteractive, 0, false) != 0; }

// Texts always travel as "%s" arguments: a '%' in a message must never be
// read by the host as a format directive.
OfxStatus ImageEffect::sendMessage(Message::MessageTypeEnum type, const std::string& id, const std::string& text) {
  const OfxStatus s =
      Private::messageSuite().message(handle_, mapMessageTypeEnumToString(type), id.c_str(), "%s", text.c_str());
  // Reply codes pass through this check, so the caller gets OK, yes, no or default back, while an
  // error status throws.
  throwSuiteStatusException(s);
  return s;
}

void ImageEffect::setPersistentMessage(Message::MessageTypeEnum type, const std::string& id, const std::string& text) {
  const OfxMessageSuiteV2* suite = Private::messageSuiteV2();
  // Persistent messages need the optional V2 suite. Callers can test supportsPersistentMessages in
  // the host description first to avoid this exception.
  if (!suite) throwHostMissingSuiteException("OfxMessageSuite V2");
  throwSuiteStatusException(
      suite->setPersistentMessage(handle_, mapMessageTypeEnumToString(type), id.c_str(), "%s", text.c_str()));
}

void ImageEffect::clearPersistentMessage() {
  const OfxMessageSuiteV2* suite = Private::messageSuiteV2();
  if (!suite) throwHostMissingSuiteException("OfxMessageSuite V2");
  throwSuiteStatusException(suite->clearPersistentMessage(handle_));
}

void ImageEffect::redrawOverlays() {
  std::lock_guard<std::mutex> guard(overlayLock_);
  // requestRedraw runs with overlayLock_ held, so it must not add or remove overlays on this
  // effect.
  for (OverlayInteract* overlay : overlays_) overlay->requestRedraw();
}

// Stores a bare pointer without checking for duplicates; the overlay must be removed before it is
// destroyed.
void ImageEffect::addOverlayInteract(OverlayInteract* interact) {
  std::lock_guard<std::mutex> guard(overlayLock_);
  overlays_.push_back(interact);
}

void ImageEffect::removeOverlayInteract(OverlayInteract* interact) {
  std::lock_guard<std::mutex> guard(overlayLock_);
  // Drops every occurrence of the pointer, and does nothing if it was not registered, so repeated
  // removal is harmless.
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), interact), overlays_.end());
}

// The defaults that return false leave their output arguments unwritten, so a caller must not read
// them after a false result.
bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&) { return false; }
bool ImageEffect::getRegionOfDefinition(const RegionOfDefinitionArguments&, OfxRectD&) { return false; }
// Sets no region, so anySet() on the setter stays false.
void ImageEffect::getRegionsOfInterest(const RegionsOfInterestArguments&, RegionOfInterestSetter&) {}
void ImageEffect::changedParam(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::changedClip(const InstanceChangedArgs&, const std::string&) {}
bool ImageEffect::getTimeDomain(OfxRangeD&) { return false; }

namespace Private {

// Reports failure as null instead of throwing, so callers have to check the result.
ImageEffect* retrieveImageEffect(OfxImageEffectHandle handle) {
  if (!handle) return nullptr;
  OfxPropertySetHandle props = nullptr;
  if (imageEffectSuite().getPropertySet(handle, &props) != kOfxStatOK || !props) return nullptr;
  // A cast from void* does no adjustment, so the instance data must have been stored as an
  // ImageEffect pointer, not as a pointer to the derived class.
  return static_cast<ImageEffect*>(PropertySet(props).propGetPointer(kOfxPropInstanceData, 0, false));
}

}  // namespace Private
}  // namespace OFX
