/*
 * Implements the image effect suite that the test host offers to a plug-in, along with the clips
 * and images behind it. Handles are plain object pointers, and the suite functions turn effect and
 * clip handles back into objects by checking a magic number. Clips are defined on a descriptor and
 * looked up on an instance; a test attaches an image to a clip, and each fetch wraps it in a new
 * property set. Those sets live in one registry shared by all effects until the plug-in releases
 * them, which is how a test can count images that were not returned. The declare functions fill
 * property sets with the host's defaults.
 */
#include "host_effect.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ofxtest {

// The magic number is read through the pointer, so a handle must be null or point at readable
// memory. Null and objects of another kind both give null, which callers report as a bad handle.
HostClip* HostClip::from(OfxImageClipHandle handle) {
  auto* clip = reinterpret_cast<HostClip*>(handle);
  return (clip && clip->magic == kMagic) ? clip : nullptr;
}

// Takes a void pointer so that any handle type can be passed in without a cast at the call.
HostEffect* HostEffect::from(const void* handle) {
  auto* effect = static_cast<HostEffect*>(const_cast<void*>(handle));
  return (effect && effect->magic == kMagic) ? effect : nullptr;
}

HostClip* HostEffect::clip(const std::string& name) {
  // The pointer returned stays valid when more clips are added, because the vector holds owning
  // pointers and the clips themselves do not move.
  for (auto& c : clips)
    if (c->name == name) return c.get();
  return nullptr;
}

void HostEffect::setClipImage(const std::string& name, const HostImage& image) {
  HostClip* c = clip(name);
  // An unknown clip name is ignored without a sign to the caller.
  if (!c) return;
  c->hasImage = true;
  // This copies the description only. The data pointer still refers to the test's memory, which
  // must outlive every fetch.
  c->image = image;
  c->rod = {double(image.bounds.x1), double(image.bounds.y1), double(image.bounds.x2), double(image.bounds.y2)};
  // The clip's own properties follow the image, so the plug-in reads the same format from the clip
  // as from the image it fetches.
  c->props.setString(kOfxImageEffectPropPixelDepth, image.depth);
  c->props.setString(kOfxImageEffectPropComponents, image.components);
  c->props.setString(kOfxImageEffectPropPreMultiplication, image.premultiplication);
}

void HostEffect::setClipConnected(const std::string& name, bool connected) {
  // Only the flag changes and the image is kept, so connecting the clip again brings the same
  // image back.
  if (HostClip* c = clip(name)) c->props.setInt(kOfxImageClipPropConnected, connected ? 1 : 0);
}

std::vector<HostMessage> HostEffect::takeMessages() {
  std::lock_guard<std::mutex> guard(messageLock);
  std::vector<HostMessage> out;
  // Swapping under the lock hands over the whole list and leaves it empty, so no message is
  // returned twice. The persistent message is kept apart and stays as it is.
  out.swap(messages);
  return out;
}

namespace {

// Every image handed out, with the effect that fetched it.
struct ImageRegistry {
  std::mutex lock;
  // The key is the address of the property set, which clipReleaseImage gets back from the handle.
  std::map<PropertySet*, std::pair<HostEffect*, std::unique_ptr<PropertySet>>> images;
};

ImageRegistry& registry() {
  // Created on first use; the language makes that first call thread-safe, so renders on several
  // threads can start at once.
  static ImageRegistry r;
  return r;
}

}  // namespace

int HostEffect::outstandingImages() const {
  std::lock_guard<std::mutex> guard(registry().lock);
  int n = 0;
  // The registry holds the images of all effects, so those of other instances have to be passed
  // over.
  for (const auto& entry : registry().images)
    if (entry.second.first == this) ++n;
  return n;
}

void declareEffectDescriptorProps(PropertySet& p, bool knowsGpuRender) {
  p.declareString(kOfxPropType, {kOfxTypeImageEffect});
  p.declareString(kOfxPropLabel, {""});
  p.declareString(kOfxPropShortLabel, {""});
  p.declareString(kOfxPropLongLabel, {""});
  p.declareInt(kOfxPropVersion, {0});
  p.declareString(kOfxPropVersionLabel, {""});
  p.declareString(kOfxPropPluginDescription, {""});
  // An empty list declares the property with no values at all, unlike the labels above, which
  // start with one empty string.
  p.declareString(kOfxImageEffectPropSupportedContexts, {});
  p.declareString(kOfxImageEffectPluginPropGrouping, {""});
  p.declareInt(kOfxImageEffectPluginPropSingleInstance, {0});
  p.declareString(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe});
  p.declareInt(kOfxImageEffectPluginPropHostFrameThreading, {1});
  p.declarePointer(kOfxImageEffectPluginPropOverlayInteractV1, {nullptr});
  p.declareInt(kOfxImageEffectPropSupportsMultiResolution, {1});
  p.declareInt(kOfxImageEffectPropSupportsTiles, {1});
  p.declareInt(kOfxImageEffectPropTemporalClipAccess, {0});
  p.declareString(kOfxImageEffectPropSupportedPixelDepths, {});
  p.declareInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1});
  p.declareInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
  p.declareInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
  p.declareString(kOfxImageEffectPropClipPreferencesSlaveParam, {});
  p.declareString(kOfxPluginPropFilePath, {""});
  // Leaving these undeclared, rather than declaring them "false", lets a test play a host that
  // does not know GPU rendering.
  if (knowsGpuRender) {
    p.declareString(kOfxImageEffectPropOpenCLRenderSupported, {"false"});
    p.declareString(kOfxImageEffectPropCudaRenderSupported, {"false"});
    p.declareString(kOfxImageEffectPropCudaStreamSupported, {"false"});
    p.declareString(kOfxImageEffectPropMetalRenderSupported, {"false"});
  }
}

void declareClipDescriptorProps(PropertySet& p, const std::string& name) {
  p.declareString(kOfxPropType, {kOfxTypeClip});
  // The name also serves as the default for the three labels until the plug-in sets its own.
  p.declareString(kOfxPropName, {name});
  p.declareString(kOfxPropLabel, {name});
  p.declareString(kOfxPropShortLabel, {name});
  p.declareString(kOfxPropLongLabel, {name});
  p.declareString(kOfxImageEffectPropSupportedComponents, {});
  p.declareInt(kOfxImageEffectPropTemporalClipAccess, {0});
  p.declareInt(kOfxImageClipPropOptional, {0});
  p.declareString(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled});
  p.declareInt(kOfxImageClipPropIsMask, {0});
  p.declareInt(kOfxImageEffectPropSupportsTiles, {1});
}

void declareClipInstanceProps(PropertySet& p) {
  // Depth, components and premultiplication are only starting values, which setClipImage replaces
  // with those of the attached image.
  p.declareString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat});
  p.declareString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA});
  p.declareString(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthFloat});
  p.declareString(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentRGBA});
  p.declareString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied});
  p.declareDouble(kOfxImagePropPixelAspectRatio, {1.0});
  p.declareDouble(kOfxImageEffectPropFrameRate, {25.0});
  p.declareDouble(kOfxImageEffectPropFrameRange, {0.0, 100.0});
  p.declareDouble(kOfxImageEffectPropUnmappedFrameRate, {25.0});
  p.declareDouble(kOfxImageEffectPropUnmappedFrameRange, {0.0, 100.0});
  p.declareString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
  // A clip counts as connected from the start, yet clipGetImage still fails until an image is
  // attached.
  p.declareInt(kOfxImageClipPropConnected, {1});
  p.declareInt(kOfxImageClipPropContinuousSamples, {0});
}

void declareEffectInstanceProps(PropertySet& p, const std::string& context) {
  p.setString(kOfxPropType, kOfxTypeImageEffectInstance);
  p.declareString(kOfxImageEffectPropContext, {context});
  p.declarePointer(kOfxPropInstanceData, {nullptr});
  p.declareDouble(kOfxImageEffectPropProjectSize, {1920.0, 1080.0});
  p.declareDouble(kOfxImageEffectPropProjectOffset, {0.0, 0.0});
  p.declareDouble(kOfxImageEffectPropProjectExtent, {1920.0, 1080.0});
  p.declareDouble(kOfxImageEffectPropProjectPixelAspectRatio, {1.0});
  p.declareDouble(kOfxImageEffectInstancePropEffectDuration, {100.0});
  p.declareInt(kOfxImageEffectInstancePropSequentialRender, {0});
  p.declareDouble(kOfxImageEffectPropFrameRate, {25.0});
  p.declareInt(kOfxPropIsInteractive, {1});
}

namespace {

// A region edge in whole pixels, held inside int (an infinite edge is INT_MIN or INT_MAX).
int pixelEdge(double v) {
  // The negated comparison also catches NaN, which compares false with everything and so ends up
  // as INT_MIN.
  if (!(v > INT_MIN)) return INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The checks above keep the result
  // inside int.
  return static_cast<int>(std::lround(v));
}

OfxStatus getPropertySet(OfxImageEffectHandle handle, OfxPropertySetHandle* props) {
  HostEffect* e = HostEffect::from(handle);
  if (!e) return kOfxStatErrBadHandle;
  if (!props) return kOfxStatErrValue;
  *props = e->props.handle();
  return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle handle, OfxParamSetHandle* params) {
  HostEffect* e = HostEffect::from(handle);
  if (!e) return kOfxStatErrBadHandle;
  if (!params) return kOfxStatErrValue;
  *params = e->params->handle();
  return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle handle, const char* name, OfxPropertySetHandle* props) {
  HostEffect* e = HostEffect::from(handle);
  if (!e) return kOfxStatErrBadHandle;
  if (!name || !*name) return kOfxStatErrValue;
  // Clips can only be added to a descriptor; an instance keeps the set it was made with.
  if (e->isInstance) return kOfxStatErrUnsupported;
  if (e->clip(name)) return kOfxStatErrExists;
  auto clip = std::make_unique<HostClip>();
  clip->name = name;
  clip->owner = e;
  declareClipDescriptorProps(clip->props, name);
  // The handle stays good after the move below, since moving the owning pointer does not move the
  // clip. The plug-in may pass null if it does not want the properties.
  if (props) *props = clip->props.handle();
  e->clips.push_back(std::move(clip));
  return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle handle, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  HostEffect* e = HostEffect::from(handle);
  if (!e) return kOfxStatErrBadHandle;
  if (!name || !clip) return kOfxStatErrValue;
  if (!e->isInstance) return kOfxStatErrUnsupported;  // not during describe actions
  HostClip* c = e->clip(name);
  if (!c) return kOfxStatErrUnknown;
  *clip = c->handle();
  if (props) *props = c->props.handle();
  return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle handle, OfxPropertySetHandle* props) {
  HostClip* c = HostClip::from(handle);
  if (!c) return kOfxStatErrBadHandle;
  if (!props) return kOfxStatErrValue;
  *props = c->props.handle();
  return kOfxStatOK;
}

// The requested region is ignored and the full attached image is always described. No pixels are
// copied: the plug-in gets the test's own data pointer.
OfxStatus clipGetImage(OfxImageClipHandle handle, OfxTime time, const OfxRectD*, OfxPropertySetHandle* image) {
  HostClip* c = HostClip::from(handle);
  if (!c) return kOfxStatErrBadHandle;
  if (!image) return kOfxStatErrValue;
  // A connected clip without an image fails just like a disconnected one.
  if (!c->hasImage || c->props.getInt(kOfxImageClipPropConnected) == 0) return kOfxStatFailed;
  auto props = std::make_unique<PropertySet>();
  const HostImage& i = c->image;
  props->setString(kOfxPropType, kOfxTypeImage);
  props->setString(kOfxImageEffectPropPixelDepth, i.depth);
  props->setString(kOfxImageEffectPropComponents, i.components);
  props->setString(kOfxImageEffectPropPreMultiplication, i.premultiplication);
  props->setDouble(kOfxImageEffectPropRenderScale, 1.0, 0);
  props->setDouble(kOfxImageEffectPropRenderScale, 1.0, 1);
  props->setDouble(kOfxImagePropPixelAspectRatio, 1.0);
  props->setPointer(kOfxImagePropData, i.data);
  // Both arrays use the order x1, y1, x2, y2, so one index serves the integer bounds and the
  // region of definition.
  const int b[4] = {i.bounds.x1, i.bounds.y1, i.bounds.x2, i.bounds.y2};
  const double r[4] = {c->rod.x1, c->rod.y1, c->rod.x2, c->rod.y2};
  for (int k = 0; k < 4; ++k) {
    props->setInt(kOfxImagePropBounds, b[k], k);
    props->setInt(kOfxImagePropRegionOfDefinition, pixelEdge(r[k]), k);
  }
  props->setInt(kOfxImagePropRowBytes, i.rowBytes);
  props->setString(kOfxImagePropField, kOfxImageFieldNone);
  props->setString(kOfxImagePropUniqueIdentifier, c->name + "@" + std::to_string(time));
  *image = props->handle();
  // The property set was filled before taking the lock, so fetches on other threads wait only for
  // the map insertion.
  std::lock_guard<std::mutex> guard(registry().lock);
  // The key is read before props is moved from; afterwards props.get() would give null.
  PropertySet* key = props.get();
  registry().images[key] = {c->owner, std::move(props)};
  return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) {
  // Declared before the guard and therefore destroyed after it, so the property set is freed once
  // the lock has been let go.
  std::unique_ptr<PropertySet> released;
  std::lock_guard<std::mutex> guard(registry().lock);
  // The handle is only compared with the keys and not dereferenced, so releasing the same image
  // twice finds no entry and returns a bad-handle status.
  auto it = registry().images.find(reinterpret_cast<PropertySet*>(image));
  if (it == registry().images.end()) return kOfxStatErrBadHandle;
  released = std::move(it->second.second);
  registry().images.erase(it);
  return kOfxStatOK;
}

// The time plays no part. Before an image is attached this succeeds with an empty rectangle.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle handle, OfxTime, OfxRectD* bounds) {
  HostClip* c = HostClip::from(handle);
  if (!c) return kOfxStatErrBadHandle;
  if (!bounds) return kOfxStatErrValue;
  *bounds = c->rod;
  return kOfxStatOK;
}

int abortEffect(OfxImageEffectHandle handle) {
  HostEffect* e = HostEffect::from(handle);
  // A handle that is not an effect reads as "not aborted", since the return value has no room for
  // an error.
  return (e && e->abortRequested.load()) ? 1 : 0;
}

struct ImageMemory {
  std::vector<unsigned char> bytes;
  int locks = 0;
};

// The effect handle is not used, so the block is tied to no effect and lives until
// imageMemoryFree. resize fills it with zeros.
OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t n, OfxImageMemoryHandle* memory) {
  if (!memory) return kOfxStatErrValue;
  auto* m = new ImageMemory;
  m->bytes.resize(n);
  *memory = reinterpret_cast<OfxImageMemoryHandle>(m);
  return kOfxStatOK;
}
OfxStatus imageMemoryFree(OfxImageMemoryHandle memory) {
  // A null handle is accepted, as deleting null does nothing.
  delete reinterpret_cast<ImageMemory*>(memory);
  return kOfxStatOK;
}
OfxStatus imageMemoryLock(OfxImageMemoryHandle memory, void** ptr) {
  auto* m = reinterpret_cast<ImageMemory*>(memory);
  if (!m || !ptr) return kOfxStatErrBadHandle;
  // Locks are counted and may nest. The address is the same each time, because the vector is not
  // resized after allocation.
  ++m->locks;
  *ptr = m->bytes.data();
  return kOfxStatOK;
}
OfxStatus imageMemoryUnlock(OfxImageMemoryHandle memory) {
  auto* m = reinterpret_cast<ImageMemory*>(memory);
  if (!m) return kOfxStatErrBadHandle;
  // The count stops at zero, so an extra unlock is harmless and still returns OK.
  if (m->locks > 0) --m->locks;
  return kOfxStatOK;
}

// The entries are matched by position, so their order must follow the members of
// OfxImageEffectSuiteV1.
const OfxImageEffectSuiteV1 kSuite = {getPropertySet,  getParamSet,      clipDefine,
                                      clipGetHandle,   clipGetPropertySet, clipGetImage,
                                      clipReleaseImage, clipGetRegionOfDefinition, abortEffect,
                                      imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
                                      imageMemoryUnlock};

}  // namespace

const OfxImageEffectSuiteV1* imageEffectSuite() { return &kSuite; }

}  // namespace ofxtest
