/*
 * Plays the host's part for an OFX plug-in binary: loads the bundle, describes the effect, creates
 * instances and overlays, and sends them actions with the arguments a host would pass. The order
 * is loadBundle, loadPlugin, describe, describeInContext, createInstance, then render and the
 * other actions. Actions to the effect go through call() to the active plug-in's main entry, those
 * to overlays through the overlay's own entry point. Parameters the plug-in writes are queued in
 * pendingChanges_ and announced back to it after a user edit or an overlay action.
 */
#include "test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ofxtest {
namespace {

TestHost* gHost = nullptr;  // the host fetchSuite serves (one at a time)

// The four values go in as x1, y1, x2, y2 at indices 0 to 3, the order OFX uses for rectangles.
void setRect(PropertySet& p, const char* name, const OfxRectI& r) {
  p.setInt(name, r.x1, 0);
  p.setInt(name, r.y1, 1);
  p.setInt(name, r.x2, 2);
  p.setInt(name, r.y2, 3);
}

void setRenderScale(PropertySet& p, OfxPointD scale) {
  p.setDouble(kOfxImageEffectPropRenderScale, scale.x, 0);
  p.setDouble(kOfxImageEffectPropRenderScale, scale.y, 1);
}

}  // namespace

// Sizes come from the bounds, with x2 and y2 exclusive: 10, 20, 14, 22 gives 4 by 2 pixels and 32
// floats, all 0. Negative extents count as 0 for the storage.
FloatImage::FloatImage(int x1, int y1, int x2, int y2, bool up)
    : width(x2 - x1), height(y2 - y1), bounds{x1, y1, x2, y2}, bottomUp(up),
      pixels(static_cast<std::size_t>(std::max(0, width) * std::max(0, height) * 4), 0.0f) {}

// Describes the pixels without copying them, so the FloatImage must outlive the HostImage and must
// not reallocate its pixels meanwhile.
HostImage FloatImage::image() const {
  HostImage i;
  const int rowBytes = width * 4 * static_cast<int>(sizeof(float));
  auto* base = const_cast<float*>(pixels.data());
  i.bounds = bounds;
  if (bottomUp) {
    i.data = base;
    i.rowBytes = rowBytes;
  } else {
    // OFX wants data to point at the bottom row. Stored top-down, that row is last in memory and
    // the step upwards is negative: for 2 by 3 pixels, data is base + 16 floats and rowBytes is
    // -32.
    i.data = base + static_cast<std::size_t>(height - 1) * width * 4;
    i.rowBytes = -rowBytes;
  }
  return i;
}

// Takes coordinates in the bounds' own space, not from 0. With y1 = 10 and height 3, y = 10 is row
// 0 when stored bottom-up and row 2 when stored top-down. There is no range check, so x and y must
// lie inside the bounds.
float* FloatImage::pixel(int x, int y) {
  const int row = bottomUp ? (y - bounds.y1) : (height - 1 - (y - bounds.y1));
  return pixels.data() + (static_cast<std::size_t>(row) * width + (x - bounds.x1)) * 4;
}

// Fills in the host description a plug-in reads, and makes this the host fetchSuite serves, in
// place of any earlier one. The options are moved into options_, so the body must read that member
// and not the emptied parameter. The CPU count goes to the shared suite settings, where it
// outlasts this host.
TestHost::TestHost(HostOptions options) : options_(std::move(options)) {
  gHost = this;
  suiteSettings().cpuCount = options_.cpuCount;
  PropertySet& p = hostProps_;
  p.setString(kOfxPropType, kOfxTypeImageEffectHost);
  p.setString(kOfxPropName, options_.name);
  p.setString(kOfxPropLabel, options_.label);
  // Properties with several values are set one index at a time; these two lines make API version
  // 1.4.
  p.setInt(kOfxPropAPIVersion, 1, 0);
  p.setInt(kOfxPropAPIVersion, 4, 1);
  p.setInt(kOfxPropVersion, 1, 0);
  p.setInt(kOfxPropVersion, 4, 1);
  p.setInt(kOfxPropVersion, 0, 2);
  p.setString(kOfxPropVersionLabel, options_.versionLabel);
  p.setInt(kOfxImageEffectHostPropIsBackground, 0);
  p.setInt(kOfxImageEffectPropSupportsOverlays, options_.supportsOverlays ? 1 : 0);
  p.setInt(kOfxImageEffectPropSupportsMultiResolution, 1);
  p.setInt(kOfxImageEffectPropSupportsTiles, 1);
  p.setInt(kOfxImageEffectPropTemporalClipAccess, 1);
  p.setInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  p.setInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  p.setInt(kOfxImageEffectPropSetableFrameRate, 0);
  p.setInt(kOfxImageEffectPropSetableFielding, 0);
  p.setString(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextFilter, 0);
  p.setString(kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGeneral, 1);
  p.setString(kOfxImageEffectPropSupportedPixelDepths, kOfxBitDepthFloat, 0);
  p.setString(kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGBA, 0);
  p.setInt(kOfxParamHostPropSupportsCustomInteract, options_.supportsCustomInteract ? 1 : 0);
  p.setInt(kOfxParamHostPropSupportsStringAnimation, 0);
  p.setInt(kOfxParamHostPropSupportsChoiceAnimation, 1);
  p.setInt(kOfxParamHostPropSupportsBooleanAnimation, 1);
  p.setInt(kOfxParamHostPropSupportsCustomAnimation, 0);
  // In OFX, -1 means no limit on the number of parameters.
  p.setInt(kOfxParamHostPropMaxParameters, -1);
  p.setInt(kOfxParamHostPropMaxPages, 0);
  p.setInt(kOfxParamHostPropPageRowColumnCount, 0, 0);
  p.setInt(kOfxParamHostPropPageRowColumnCount, 0, 1);
  // Without knowsGpuRender the properties are left out altogether instead of set to "false", so a
  // plug-in can be tested on a host that has never heard of them.
  if (options_.knowsGpuRender) {
    p.setString(kOfxImageEffectPropOpenCLRenderSupported, options_.openCLRender ? "true" : "false");
    p.setString(kOfxImageEffectPropCudaRenderSupported, "false");
    p.setString(kOfxImageEffectPropCudaStreamSupported, "false");
    p.setString(kOfxImageEffectPropMetalRenderSupported, "false");
  }
  // The plug-in gets a pointer to host_, and fetchSuite compares this handle, so the host must
  // stay at its address while a plug-in uses it.
  host_.host = hostProps_.handle();
  host_.fetchSuite = &TestHost::fetchSuite;
}

// Takes things down in reverse order of creation: overlays, then the instances they refer to, then
// the plug-in. Both loops end because closing and destroying remove the entry even if the plug-in
// reports an error.
TestHost::~TestHost() {
  while (!overlays_.empty()) closeOverlay(overlays_.back().get());
  while (!instances_.empty()) destroyInstance(instances_.back().get());
  if (loaded_) unloadPlugin();
  // The binary stays mapped: a plug-in's static objects may be destroyed at
  // process exit, after the host is gone, as in real hosts.
  if (gHost == this) gHost = nullptr;
}

// Static because the plug-in calls it through a plain C pointer; gHost leads back to the object. A
// handle from any other host gets nullptr, as does an unknown name or version.
const void* TestHost::fetchSuite(OfxPropertySetHandle host, const char* name, int version) {
  TestHost* self = gHost;
  if (!self || host != self->hostProps_.handle() || !name) return nullptr;
  // Checked before the versions, so a name listed here is missing in every version.
  const auto& missing = self->options_.missingSuites;
  if (std::find(missing.begin(), missing.end(), name) != missing.end()) return nullptr;
  const std::string n = name;
  if (n == kOfxPropertySuite && version == 1) return propertySuite();
  if (n == kOfxImageEffectSuite && version == 1) return imageEffectSuite();
  if (n == kOfxParameterSuite && version == 1) return parameterSuite();
  if (n == kOfxMemorySuite && version == 1) return memorySuite();
  if (n == kOfxMultiThreadSuite && version == 1) return multiThreadSuite();
  // Version 1 of the message suite is just the first function of version 2, so one table serves
  // both. Turning persistentMessages off hides version 2 only.
  if (n == kOfxMessageSuite && version == 1) return messageSuite();
  if (n == kOfxMessageSuite && version == 2 && self->options_.persistentMessages) return messageSuite();
  if (n == kOfxInteractSuite && version == 1) return interactSuite();
  if (n == kOfxDrawSuite && version == 1 && self->options_.drawSuite) return drawSuite();
  if (n == kOfxTimeLineSuite && version == 1) return timeLineSuite();
  return nullptr;
}

// Finds the binary by the bundle's name: "/p/Foo.ofx.bundle/" loads
// "/p/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx". On failure it returns false and puts the
// reason in error, which may be null.
bool TestHost::loadBundle(const std::string& bundleDir, std::string* error) {
  const std::string suffix = ".ofx.bundle";
  std::string dir = bundleDir;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  const std::size_t slash = dir.find_last_of('/');
  std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
  // The <= also refuses a bare ".ofx.bundle", which would leave no name for the binary.
  if (base.size() <= suffix.size() || base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0) {
    if (error) *error = "not an OFX bundle: " + bundleDir;
    return false;
  }
  const std::string name = base.substr(0, base.size() - suffix.size());
  const std::string binary = dir + "/Contents/Linux-x86-64/" + name + ".ofx";
  // RTLD_NOW makes unresolved functions fail here, where dlerror can name them, and not in the
  // middle of a later action. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded
  // afterwards.
  library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    if (error) *error = dlerror();
    return false;
  }
  using Count = int (*)();
  using Get = OfxPlugin* (*)(int);
  auto count = reinterpret_cast<Count>(dlsym(library_, "OfxGetNumberOfPlugins"));
  auto get = reinterpret_cast<Get>(dlsym(library_, "OfxGetPlugin"));
  if (!count || !get) {
    if (error) *error = "missing OfxGetNumberOfPlugins or OfxGetPlugin in " + binary;
    return false;
  }
  bundlePath_ = dir;
  getPlugin_ = get;
  const int n = count();
  for (int i = 0; i < n; ++i) plugins_.push_back(get(i));
  return true;
}

const OfxPlugin* TestHost::plugin(int index) const {
  return (index >= 0 && index < pluginCount()) ? plugins_[static_cast<std::size_t>(index)] : nullptr;
}

// Skips null entries, which plugins_ can hold because it stores whatever the binary returned. The
// result can go straight to loadPlugin, where -1 gives kOfxStatErrBadIndex.
int TestHost::findPlugin(const std::string& identifier) const {
  for (int i = 0; i < pluginCount(); ++i)
    if (plugins_[static_cast<std::size_t>(i)] && identifier == plugins_[static_cast<std::size_t>(i)]->pluginIdentifier)
      return i;
  return -1;
}

// The one way to the plug-in's main entry. Before loadPlugin has chosen a plug-in it answers
// kOfxStatErrBadHandle. Null property sets are passed on as null handles, as some actions have no
// arguments.
OfxStatus TestHost::call(const char* action, const void* handle, PropertySet* in, PropertySet* out) {
  if (!active_ || !active_->mainEntry) return kOfxStatErrBadHandle;
  return active_->mainEntry(action, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
}

OfxStatus TestHost::action(const char* name, const void* handle, PropertySet* in, PropertySet* out) {
  return call(name, handle, in, out);
}

// Checks the API before touching anything, so an unsupported plug-in leaves the active one in
// place.
OfxStatus TestHost::loadPlugin(int index) {
  OfxPlugin* p = const_cast<OfxPlugin*>(plugin(index));
  if (!p) return kOfxStatErrBadIndex;
  if (std::strcmp(p->pluginApi, kOfxImageEffectPluginApi) != 0 || p->apiVersion != 1) return kOfxStatErrUnsupported;
  active_ = p;
  // Must come before the load action, in which plug-ins usually fetch their suites through this
  // host pointer.
  p->setHost(&host_);
  const OfxStatus s = call(kOfxActionLoad, nullptr, nullptr, nullptr);
  // A default reply counts as success too. The destructor sends the unload action only if this is
  // true.
  loaded_ = (s == kOfxStatOK || s == kOfxStatReplyDefault);
  return s;
}

// Starts from a new descriptor on each call. The context descriptors and instances made later are
// built on what the plug-in writes into it here.
OfxStatus TestHost::describe() {
  descriptor_ = std::make_unique<HostEffect>();
  declareEffectDescriptorProps(descriptor_->props, options_.knowsGpuRender);
  descriptor_->props.setString(kOfxPluginPropFilePath, bundlePath_);
  // Done after the declarations and before the action, so the plug-in meets a host that lacks
  // these properties.
  for (const std::string& name : options_.refusedProperties) descriptor_->props.remove(name);
  return call(kOfxActionDescribe, descriptor_->handle(), nullptr, nullptr);
}

// Needs describe first, since the context descriptor takes over the properties set there.
// Describing a context again replaces its descriptor. The entry stays even if the action fails, so
// check the status before creating instances.
OfxStatus TestHost::describeInContext(const std::string& context) {
  if (!descriptor_) return kOfxStatErrBadHandle;
  auto desc = std::make_unique<HostEffect>();
  desc->context = context;
  desc->props = descriptor_->props;
  desc->props.declareString(kOfxImageEffectPropContext, {context});
  PropertySet in;
  in.setString(kOfxImageEffectPropContext, context);
  HostEffect* raw = desc.get();
  contexts_[context] = std::move(desc);
  return call(kOfxImageEffectActionDescribeInContext, raw->handle(), &in, nullptr);
}

HostEffect* TestHost::contextDescriptor(const std::string& context) {
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : it->second.get();
}

// Builds an instance from the context's descriptor and returns it, or null if the context was not
// described or the plug-in refuses. The host keeps ownership; status may be null.
HostEffect* TestHost::createInstance(const std::string& context, OfxStatus* status) {
  HostEffect* desc = contextDescriptor(context);
  if (!desc) {
    if (status) *status = kOfxStatErrBadHandle;
    return nullptr;
  }
  auto inst = std::make_unique<HostEffect>();
  inst->isInstance = true;
  inst->context = context;
  // The descriptor's properties come first, then the instance's own are declared on top.
  inst->props = desc->props;
  declareEffectInstanceProps(inst->props, context);
  inst->props.declarePointer(kOfxImageEffectPropPluginHandle, {descriptor_.get()});
  inst->params = HostParamSet::instantiate(*desc->params);
  inst->params->currentTime = suiteSettings().currentTime;
  for (const auto& d : desc->clips) {
    auto c = std::make_unique<HostClip>();
    c->name = d->name;
    // A plain pointer is enough: the unique_ptr moves into instances_ later, but the effect itself
    // keeps its address.
    c->owner = inst.get();
    c->props = d->props;
    declareClipInstanceProps(c->props);
    inst->clips.push_back(std::move(c));
  }
  HostEffect* raw = inst.get();
  // Writes by the plug-in only queue the name here. Announcing them at once would call the plug-in
  // again while it is still in the action that wrote the value.
  raw->params->onPluginWrite = [this](const std::string& name) { pendingChanges_.push_back(name); };
  instances_.push_back(std::move(inst));
  const OfxStatus s = call(kOfxActionCreateInstance, raw->handle(), nullptr, nullptr);
  if (status) *status = s;
  // The instance was stored before the call and is dropped again here, without a destroy action,
  // as it never came into being for the plug-in.
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) {
    instances_.pop_back();
    return nullptr;
  }
  pendingChanges_.clear();  // values set while constructing are not user edits
  return raw;
}

// Compares addresses without following the overlay's pointer, so it can be asked about an instance
// that no longer exists.
HostEffect* TestHost::owningInstance(const HostInteract& overlay) const {
  const void* handle = overlay.props.getPointer(kOfxPropEffectInstance);
  for (const auto& instance : instances_)
    if (instance.get() == handle) return instance.get();
  return nullptr;  // destroyed already
}

OfxStatus TestHost::destroyInstance(HostEffect* instance) {
  if (options_.closeOverlaysWithInstance) {
    // Runs from the back because closeOverlay erases from the same list: with 3 overlays it visits
    // 2, 1, 0, and an erase shifts only entries already visited.
    for (std::size_t i = overlays_.size(); i-- > 0;)
      if (owningInstance(*overlays_[i]) == instance) closeOverlay(overlays_[i].get());
  }
  auto it = std::find_if(instances_.begin(), instances_.end(), [&](const auto& p) { return p.get() == instance; });
  if (it == instances_.end()) return kOfxStatErrBadHandle;
  const OfxStatus s = call(kOfxActionDestroyInstance, instance->handle(), nullptr, nullptr);
  // Removed whatever the plug-in answered, so instance is dangling from here on, while its status
  // still reaches the caller.
  instances_.erase(it);
  return s;
}

// Instances should be gone by now: each holds the address of descriptor_ as its plug-in handle.
// The descriptors are freed after the action, so the plug-in can still reach them during it.
OfxStatus TestHost::unloadPlugin() {
  const OfxStatus s = call(kOfxActionUnload, nullptr, nullptr, nullptr);
  loaded_ = false;
  contexts_.clear();
  descriptor_.reset();
  return s;
}

// Sends one render action for a window. The target image is not an argument; the plug-in gets it
// through the instance's clips.
OfxStatus TestHost::render(HostEffect& instance, const RenderRequest& r) {
  PropertySet in;
  in.setDouble(kOfxPropTime, r.time);
  in.setString(kOfxImageEffectPropFieldToRender, kOfxImageFieldNone);
  setRect(in, kOfxImageEffectPropRenderWindow, r.window);
  setRenderScale(in, r.renderScale);
  in.setInt(kOfxImageEffectInstancePropSequentialRender, 0);
  in.setInt(kOfxPropIsInteractive, 1);
  if (options_.knowsGpuRender) {
    // A GPU path is switched on only if the request asks for it and the instance's property is
    // exactly "true". With CUDA requested and declared but no stream support, CudaEnabled is 1 and
    // no stream is passed.
    auto declared = [&](const char* name) { return instance.props.getString(name) == "true"; };
    const bool openCL = r.openCL && declared(kOfxImageEffectPropOpenCLRenderSupported);
    const bool cuda = r.cuda && declared(kOfxImageEffectPropCudaRenderSupported);
    const bool metal = r.metal && declared(kOfxImageEffectPropMetalRenderSupported);
    in.setInt(kOfxImageEffectPropOpenCLEnabled, openCL ? 1 : 0);
    in.setInt(kOfxImageEffectPropCudaEnabled, cuda ? 1 : 0);
    in.setInt(kOfxImageEffectPropMetalEnabled, metal ? 1 : 0);
    if (openCL) in.setPointer(kOfxImageEffectPropOpenCLCommandQueue, r.openCLQueue);
    if (cuda && declared(kOfxImageEffectPropCudaStreamSupported))
      in.setPointer(kOfxImageEffectPropCudaStream, r.cudaStream);
    if (metal) in.setPointer(kOfxImageEffectPropMetalCommandQueue, r.metalQueue);
  }
  return call(kOfxImageEffectActionRender, instance.handle(), &in, nullptr);
}

OfxStatus TestHost::isIdentity(HostEffect& instance, double time, OfxRectI window, std::string* clip,
                               double* identityTime) {
  PropertySet in;
  in.setDouble(kOfxPropTime, time);
  in.setString(kOfxImageEffectPropFieldToRender, kOfxImageFieldNone);
  setRect(in, kOfxImageEffectPropRenderWindow, window);
  setRenderScale(in, {1, 1});
  PropertySet out;
  // The out values start as an empty clip name and the requested time, so a plug-in that sets only
  // the clip gives back an identity at the same time. They are copied out whatever the status, so
  // look at that first.
  out.setString(kOfxPropName, "");
  out.setDouble(kOfxPropTime, time);
  const OfxStatus s = call(kOfxImageEffectActionIsIdentity, instance.handle(), &in, &out);
  if (clip) *clip = out.getString(kOfxPropName);
  if (identityTime) *identityTime = out.getDouble(kOfxPropTime);
  return s;
}

// Each input starts with the requested region, so one the plug-in doesn't mention comes back
// unchanged. The output clip gets no entry in rois.
OfxStatus TestHost::regionsOfInterest(HostEffect& instance, double time, OfxRectD region,
                                      std::map<std::string, OfxRectD>* rois) {
  PropertySet in;
  in.setDouble(kOfxPropTime, time);
  setRenderScale(in, {1, 1});
  const double r[4] = {region.x1, region.y1, region.x2, region.y2};
  for (int k = 0; k < 4; ++k) in.setDouble(kOfxImageEffectPropRegionOfInterest, r[k], k);
  // Only input clips get an entry on the out arguments, as hosts do.
  PropertySet out(true);
  for (const auto& c : instance.clips) {
    if (c->name == kOfxImageEffectOutputClipName) continue;
    out.declareDouble(kOfxImageClipPropRoIPrefix + c->name, {region.x1, region.y1, region.x2, region.y2});
  }
  const OfxStatus s = call(kOfxImageEffectActionGetRegionsOfInterest, instance.handle(), &in, &out);
  if (rois) {
    rois->clear();
    for (const auto& c : instance.clips) {
      const std::string name = kOfxImageClipPropRoIPrefix + c->name;
      if (!out.has(name)) continue;
      (*rois)[c->name] = {out.getDouble(name, 0), out.getDouble(name, 1), out.getDouble(name, 2), out.getDouble(name, 3)};
    }
  }
  return s;
}

// One parameter change as a host announces it: the instance-changed action
// between its begin and end actions, noted as "<name>:user" or "<name>:plugin".
OfxStatus TestHost::paramChanged(HostEffect& instance, const std::string& name, bool byUser, double time) {
  const char* why = byUser ? kOfxChangeUserEdited : kOfxChangePluginEdited;
  PropertySet reason;
  reason.setString(kOfxPropChangeReason, why);
  PropertySet in;
  in.setString(kOfxPropType, kOfxTypeParameter);
  in.setString(kOfxPropName, name);
  in.setString(kOfxPropChangeReason, why);
  in.setDouble(kOfxPropTime, time);
  setRenderScale(in, {1, 1});
  // Noted before the calls, so tests see the change even if the plug-in fails it.
  notified_.push_back(name + (byUser ? ":user" : ":plugin"));
  call(kOfxActionBeginInstanceChanged, instance.handle(), &reason, nullptr);
  const OfxStatus s = call(kOfxActionInstanceChanged, instance.handle(), &in, nullptr);
  // Sent even after a failure, so each begin has its end; the status returned is that of the
  // middle action.
  call(kOfxActionEndInstanceChanged, instance.handle(), &reason, nullptr);
  return s;
}

OfxStatus TestHost::deliverPluginChanges(HostEffect& instance, double time) {
  // A plug-in that keeps answering its own changes with more changes would
  // loop forever in a host; stop and report it.
  for (int round = 0; round < 256; ++round) {
    if (pendingChanges_.empty()) return kOfxStatOK;
    // Copied because pop_front destroys the original. The name is removed before the call, so
    // changes the plug-in makes in reply queue up behind the others and go out in order.
    const std::string name = pendingChanges_.front();
    pendingChanges_.pop_front();
    const OfxStatus s = paramChanged(instance, name, false, time);
    if (s != kOfxStatOK && s != kOfxStatReplyDefault) return s;
  }
  // Each round looks for an empty queue first, so 255 changes can still end in kOfxStatOK; a 256th
  // uses the last round and ends here.
  return kOfxStatErrFatal;
}

// Announces an edit but takes no value, so the caller sets that beforehand. The queue is cleared
// first, which leaves only changes made in answer to this edit to deliver. These follow only if
// the plug-in accepted the edit.
OfxStatus TestHost::userChangedParam(HostEffect& instance, const std::string& name, double time) {
  pendingChanges_.clear();
  instance.params->currentTime = time;
  const OfxStatus s = paramChanged(instance, name, true, time);
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) return s;
  return deliverPluginChanges(instance, time);
}

// Creates an overlay for the instance from the interact entry point the plug-in left in its
// properties. Without one, the result is null with kOfxStatErrMissingHostFeature.
HostInteract* TestHost::openOverlay(HostEffect& instance, OfxStatus* status) {
  auto* entry = reinterpret_cast<OfxPluginEntryPoint*>(instance.props.getPointer(kOfxImageEffectPluginPropOverlayInteractV1));
  if (!entry) {
    if (status) *status = kOfxStatErrMissingHostFeature;
    return nullptr;
  }
  // An entry point is described once, on a temporary interact, however many overlays use it. It is
  // marked only after success, so a failed describe is tried again next time.
  if (!describedOverlays_[entry]) {
    HostInteract desc;
    desc.props.setInt(kOfxInteractPropHasAlpha, 1);
    desc.props.setInt(kOfxInteractPropBitDepth, 8);
    const OfxStatus s = entry(kOfxActionDescribe, desc.handle(), nullptr, nullptr);
    if (s != kOfxStatOK && s != kOfxStatReplyDefault) {
      if (status) *status = s;
      return nullptr;
    }
    describedOverlays_[entry] = true;
  }
  auto overlay = std::make_unique<HostInteract>();
  overlay->entry = entry;
  PropertySet& p = overlay->props;
  // owningInstance finds the instance again through this address.
  p.setPointer(kOfxPropEffectInstance, instance.handle());
  p.setPointer(kOfxPropInstanceData, nullptr);
  p.setDouble(kOfxInteractPropPixelScale, 1.0, 0);
  p.setDouble(kOfxInteractPropPixelScale, 1.0, 1);
  for (int k = 0; k < 3; ++k) p.setDouble(kOfxInteractPropBackgroundColour, 0.0, k);
  for (int k = 0; k < 3; ++k) p.setDouble(kOfxInteractPropSuggestedColour, 1.0, k);
  p.setInt(kOfxInteractPropHasAlpha, 1);
  p.setInt(kOfxInteractPropBitDepth, 8);
  p.setString(kOfxInteractPropSlaveToParam, "", 0);
  const OfxStatus s = entry(kOfxActionCreateInstance, overlay->handle(), nullptr, nullptr);
  if (status) *status = s;
  // Only kOfxStatOK keeps the overlay; after any other answer it is freed without a destroy
  // action.
  if (s != kOfxStatOK) return nullptr;
  overlays_.push_back(std::move(overlay));
  return overlays_.back().get();
}

// Looks the pointer up before using it, so an overlay closed earlier gives kOfxStatErrBadHandle
// and no second destroy action.
OfxStatus TestHost::closeOverlay(HostInteract* overlay) {
  auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](const auto& p) { return p.get() == overlay; });
  if (it == overlays_.end()) return kOfxStatErrBadHandle;
  const OfxStatus s = overlay->entry(kOfxActionDestroyInstance, overlay->handle(), nullptr, nullptr);
  overlays_.erase(it);
  return s;
}

// Common path of the draw, pen and focus actions. Sets the instance's time, runs the action, then
// announces the parameters the plug-in wrote during it; a failure there replaces the action's own
// status. If the instance is gone, the action still goes out but nothing is delivered.
OfxStatus TestHost::interactCall(HostInteract& overlay, const char* action, PropertySet* in) {
  if (HostEffect* instance = owningInstance(overlay)) instance->params->currentTime = in ? in->getDouble(kOfxPropTime) : 0;
  const OfxStatus s = overlay.entry(action, overlay.handle(), in ? in->handle() : nullptr, nullptr);
  if (HostEffect* instance = owningInstance(overlay)) {
    const OfxStatus changes = deliverPluginChanges(*instance, in ? in->getDouble(kOfxPropTime) : 0);
    if (changes != kOfxStatOK) return changes;
  }
  return s;
}

// Draws at a given time and zoom. With a null recorder the draw context property is left out, as
// on a host without the draw suite.
OfxStatus TestHost::drawOverlay(HostInteract& overlay, double time, double pixelScale, DrawRecorder* recorder) {
  PropertySet in;
  in.setPointer(kOfxPropEffectInstance, overlay.props.getPointer(kOfxPropEffectInstance));
  in.setDouble(kOfxPropTime, time);
  setRenderScale(in, {1, 1});
  in.setDouble(kOfxInteractPropPixelScale, pixelScale, 0);
  in.setDouble(kOfxInteractPropPixelScale, pixelScale, 1);
  for (int k = 0; k < 3; ++k) in.setDouble(kOfxInteractPropBackgroundColour, 0.0, k);
  if (recorder) in.setPointer(kOfxInteractPropDrawContext, recorder->handle());
  return interactCall(overlay, kOfxInteractActionDraw, &in);
}

OfxStatus TestHost::pen(const char* action, HostInteract& overlay, double time, OfxPointD position, double pixelScale) {
  PropertySet in;
  in.setPointer(kOfxPropEffectInstance, overlay.props.getPointer(kOfxPropEffectInstance));
  in.setDouble(kOfxPropTime, time);
  setRenderScale(in, {1, 1});
  in.setDouble(kOfxInteractPropPixelScale, pixelScale, 0);
  in.setDouble(kOfxInteractPropPixelScale, pixelScale, 1);
  for (int k = 0; k < 3; ++k) in.setDouble(kOfxInteractPropBackgroundColour, 0.0, k);
  in.setDouble(kOfxInteractPropPenPosition, position.x, 0);
  in.setDouble(kOfxInteractPropPenPosition, position.y, 1);
  // Scale and position go to the plug-in as given, also when they make no
  // viewport position (zero or non-finite).
  const auto viewport = [pixelScale](double v) {
    const double p = v / pixelScale;
    return std::isfinite(p) && std::abs(p) < 1e9 ? static_cast<int>(p) : 0;
  };
  in.setInt(kOfxInteractPropPenViewportPosition, viewport(position.x), 0);
  in.setInt(kOfxInteractPropPenViewportPosition, viewport(position.y), 1);
  in.setDouble(kOfxInteractPropPenPressure, 1.0);
  return interactCall(overlay, action, &in);
}

// Focus actions carry no position and no zoom from the caller, so the pixel scale is fixed at 1.
OfxStatus TestHost::focus(const char* action, HostInteract& overlay, double time) {
  PropertySet in;
  in.setPointer(kOfxPropEffectInstance, overlay.props.getPointer(kOfxPropEffectInstance));
  in.setDouble(kOfxPropTime, time);
  setRenderScale(in, {1, 1});
  in.setDouble(kOfxInteractPropPixelScale, 1.0, 0);
  in.setDouble(kOfxInteractPropPixelScale, 1.0, 1);
  for (int k = 0; k < 3; ++k) in.setDouble(kOfxInteractPropBackgroundColour, 0.0, k);
  return interactCall(overlay, action, &in);
}

}  // namespace ofxtest
