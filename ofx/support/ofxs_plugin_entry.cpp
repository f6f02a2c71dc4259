// The binary's exported entry points and the action dispatcher. Every
// exception of the plug-in stops here and reaches the host as a status.
#include <cstring>
#include <mutex>

#include "ofxs_exceptions.h"
#include "ofxs_image_effect.h"
#include "ofxs_plugin_factory.h"
#include "ofxs_suites.h"

namespace OFX {
namespace {

// The factories are borrowed pointers that are not deleted here. The plugins vector holds the C
// structs whose addresses go to the host, so it must not change once it has been built.
struct Registry {
  PluginFactoryArray factories;
  std::vector<OfxPlugin> plugins;
};

void setHostEntry(OfxHost* host) { Private::setHost(host); }

// Builds the list on the first call from either exported function. Function-local statics avoid
// depending on the initialisation order of the plug-in's own globals, and call_once makes
// simultaneous first calls wait for a single build.
Registry& registry() {
  static Registry r;
  static std::once_flag built;
  std::call_once(built, [] {
    try {
      // An exception leaving the lambda would keep the once flag unset, and the next call would
      // append to a half-filled list. Catching it here settles the result as no plug-ins.
      Plugin::getPluginIDs(r.factories);
    } catch (...) {
      r.factories.clear();
    }
    for (PluginFactory* f : r.factories) {
      // Skipped entries close up: factories {A, null, B} give plug-in 0 for A and plug-in 1 for B.
      if (!f) continue;
      // The struct borrows the factory's id text, so the factory must stay alive with its id
      // unchanged. The OFX entry point has no user-data argument, which is why each factory
      // supplies its own function.
      r.plugins.push_back(OfxPlugin{kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, f->getID().c_str(),
                                    f->getMajorVersion(), f->getMinorVersion(), &setHostEntry, f->getMainEntry()});
    }
  });
  return r;
}

// OFX actions are strings whose pointers come from another binary, so the text is compared. Both
// arguments must be non-null.
bool is(const char* action, const char* name) { return std::strcmp(action, name) == 0; }

// Falls back to full size when the host gives fewer than two values. A half-resolution proxy would
// arrive as {0.5, 0.5}.
OfxPointD renderScale(const PropertySet& in) {
  if (in.propGetDimension(kOfxImageEffectPropRenderScale, false) < 2) return {1, 1};
  return {in.propGetDouble(kOfxImageEffectPropRenderScale, 0, false),
          in.propGetDouble(kOfxImageEffectPropRenderScale, 1, false)};
}

// The order is x1, y1, x2, y2 in pixels, with x2 and y2 exclusive: {0, 0, 1920, 1080} covers 1920
// columns and 1080 rows.
OfxRectI renderWindow(const PropertySet& in) {
  return {in.propGetInt(kOfxImageEffectPropRenderWindow, 0), in.propGetInt(kOfxImageEffectPropRenderWindow, 1),
          in.propGetInt(kOfxImageEffectPropRenderWindow, 2), in.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

RenderArguments renderArguments(const PropertySet& in) {
  RenderArguments args;
  args.time = in.propGetDouble(kOfxPropTime);
  args.renderScale = renderScale(in);
  args.renderWindow = renderWindow(in);
  args.fieldToRender = mapFieldStringToEnum(in.propGetString(kOfxImageEffectPropFieldToRender, 0, false));
  // GPU hand-over exists only in hosts that know the extension.
  args.isEnabledOpenCLRender = in.propGetInt(kOfxImageEffectPropOpenCLEnabled, 0, false) != 0;
  args.isEnabledCudaRender = in.propGetInt(kOfxImageEffectPropCudaEnabled, 0, false) != 0;
  args.isEnabledMetalRender = in.propGetInt(kOfxImageEffectPropMetalEnabled, 0, false) != 0;
  // A queue or stream is read only when its own flag is set, so the other pointers stay as
  // RenderArguments initialised them.
  if (args.isEnabledOpenCLRender) args.pOpenCLCmdQ = in.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, false);
  if (args.isEnabledCudaRender) args.pCudaStream = in.propGetPointer(kOfxImageEffectPropCudaStream, 0, false);
  if (args.isEnabledMetalRender) args.pMetalCmdQ = in.propGetPointer(kOfxImageEffectPropMetalCommandQueue, 0, false);
  return args;
}

OfxStatus instanceChanged(ImageEffect& effect, const PropertySet& in) {
  InstanceChangedArgs args;
  args.reason = mapChangeReasonStringToEnum(in.propGetString(kOfxPropChangeReason, 0, false));
  args.time = in.propGetDouble(kOfxPropTime, 0, false);
  args.renderScale = renderScale(in);
  const std::string type = in.propGetString(kOfxPropType);
  const std::string name = in.propGetString(kOfxPropName);
  // Other types reach neither handler but are still answered with kOfxStatOK.
  if (type == kOfxTypeParameter) {
    effect.changedParam(args, name);
  } else if (type == kOfxTypeClip) {
    effect.changedClip(args, name);
  }
  return kOfxStatOK;
}

// Translates one action on a live instance into a call on the effect, then writes the results to
// out. kOfxStatReplyDefault tells the host to use its own default behaviour; it is returned when
// the effect declines and for actions not listed. Exceptions are left to mainEntry.
OfxStatus instanceAction(const char* action, ImageEffect& effect, const PropertySet& in, const PropertySet& out) {
  if (is(action, kOfxImageEffectActionRender)) {
    effect.render(renderArguments(in));
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionIsIdentity)) {
    IsIdentityArguments args;
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = renderScale(in);
    args.renderWindow = renderWindow(in);
    args.fieldToRender = mapFieldStringToEnum(in.propGetString(kOfxImageEffectPropFieldToRender, 0, false));
    Clip* clip = nullptr;
    // Starts at the requested time, so an effect that only picks a clip passes through the same
    // frame: asked at 12, it answers 12. A frame hold can overwrite it, for example with 1.
    double time = args.time;
    // Saying yes without naming a clip counts as no, because the reply needs a clip name.
    if (!effect.isIdentity(args, clip, time) || !clip) return kOfxStatReplyDefault;
    out.propSetString(kOfxPropName, clip->name());
    out.propSetDouble(kOfxPropTime, time);
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionGetRegionsOfInterest)) {
    RegionsOfInterestArguments args;
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = renderScale(in);
    args.regionOfInterest = {in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 0),
                             in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 1),
                             in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 2),
                             in.propGetDouble(kOfxImageEffectPropRegionOfInterest, 3)};
    // Writes into the out set while the effect runs. If nothing was set, the host keeps its
    // default regions.
    RegionOfInterestSetter setter(out.propSetHandle());
    effect.getRegionsOfInterest(args, setter);
    return setter.anySet() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  if (is(action, kOfxImageEffectActionGetRegionOfDefinition)) {
    RegionOfDefinitionArguments args;
    args.time = in.propGetDouble(kOfxPropTime);
    args.renderScale = renderScale(in);
    OfxRectD rod{0, 0, 0, 0};
    // The empty rectangle is only a starting value: out is written after the effect returns true,
    // so declining never sends it to the host.
    if (!effect.getRegionOfDefinition(args, rod)) return kOfxStatReplyDefault;
    out.propSetDouble(kOfxImageEffectPropRegionOfDefinition, rod.x1, 0);
    out.propSetDouble(kOfxImageEffectPropRegionOfDefinition, rod.y1, 1);
    out.propSetDouble(kOfxImageEffectPropRegionOfDefinition, rod.x2, 2);
    out.propSetDouble(kOfxImageEffectPropRegionOfDefinition, rod.y2, 3);
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionGetTimeDomain)) {
    OfxRangeD range{0, 0};
    if (!effect.getTimeDomain(range)) return kOfxStatReplyDefault;
    out.propSetDouble(kOfxImageEffectPropFrameRange, range.min, 0);
    out.propSetDouble(kOfxImageEffectPropFrameRange, range.max, 1);
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionBeginSequenceRender)) {
    BeginSequenceRenderArguments args;
    args.frameRange = {in.propGetDouble(kOfxImageEffectPropFrameRange, 0, false),
                       in.propGetDouble(kOfxImageEffectPropFrameRange, 1, false)};
    args.frameStep = in.propGetDouble(kOfxImageEffectPropFrameStep, 0, false);
    args.isInteractive = in.propGetInt(kOfxPropIsInteractive, 0, false) != 0;
    args.renderScale = renderScale(in);
    effect.beginSequenceRender(args);
    return kOfxStatOK;
  }
  if (is(action, kOfxImageEffectActionEndSequenceRender)) {
    EndSequenceRenderArguments args;
    args.isInteractive = in.propGetInt(kOfxPropIsInteractive, 0, false) != 0;
    args.renderScale = renderScale(in);
    effect.endSequenceRender(args);
    return kOfxStatOK;
  }
  if (is(action, kOfxActionInstanceChanged)) return instanceChanged(effect, in);
  // In OFX the begin and end actions bracket a group of instance-changed calls, so an effect can
  // postpone work until endChanged.
  if (is(action, kOfxActionBeginInstanceChanged)) {
    effect.beginChanged(mapChangeReasonStringToEnum(in.propGetString(kOfxPropChangeReason, 0, false)));
    return kOfxStatOK;
  }
  if (is(action, kOfxActionEndInstanceChanged)) {
    effect.endChanged(mapChangeReasonStringToEnum(in.propGetString(kOfxPropChangeReason, 0, false)));
    return kOfxStatOK;
  }
  if (is(action, kOfxActionPurgeCaches)) {
    effect.purgeCaches();
    return kOfxStatOK;
  }
  if (is(action, kOfxActionSyncPrivateData)) {
    effect.syncPrivateData();
    return kOfxStatOK;
  }
  if (is(action, kOfxActionBeginInstanceEdit)) {
    effect.beginEdit();
    return kOfxStatOK;
  }
  if (is(action, kOfxActionEndInstanceEdit)) {
    effect.endEdit();
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

}  // namespace

namespace Private {

// The order of the tests matters. Load and unload come before the handle check because they
// concern the whole plug-in and have no effect handle. The describe actions carry a descriptor's
// handle, and creation has no instance yet, so all three come before the instance lookup. Since
// the function is noexcept, an exception outside the try block would end the process.
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs,
                    PluginFactory& factory) noexcept {
  if (!action) return kOfxStatErrBadHandle;
  try {
    if (is(action, kOfxActionLoad)) {
      // The suites come first so that the factory's load can already use them; unload runs in the
      // opposite order for the same reason.
      fetchSuites();
      factory.load();
      return kOfxStatOK;
    }
    if (is(action, kOfxActionUnload)) {
      factory.unload();
      releaseSuites();
      return kOfxStatOK;
    }
    auto effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (!effectHandle) return kOfxStatErrBadHandle;
    const PropertySet in(inArgs);
    const PropertySet out(outArgs);

    if (is(action, kOfxActionDescribe)) {
      ImageEffectDescriptor desc(effectHandle);
      factory.describe(desc);
      return kOfxStatOK;
    }
    if (is(action, kOfxImageEffectActionDescribeInContext)) {
      const ContextEnum context = mapContextStringToEnum(in.propGetString(kOfxImageEffectPropContext));
      if (context == eContextNone) return kOfxStatErrUnsupported;
      ImageEffectDescriptor desc(effectHandle);
      factory.describeInContext(desc, context);
      return kOfxStatOK;
    }
    if (is(action, kOfxActionCreateInstance)) {
      // The context is read from the new instance's own property set, not from inArgs, and the
      // same set later receives the instance pointer.
      const PropertySet props(PropertySet([&] {
        OfxPropertySetHandle p = nullptr;
        throwSuiteStatusException(imageEffectSuite().getPropertySet(effectHandle, &p));
        return p;
      }()));
      const ContextEnum context = mapContextStringToEnum(props.propGetString(kOfxImageEffectPropContext, 0, false));
      std::unique_ptr<ImageEffect> effect(factory.createInstance(effectHandle, context));
      if (!effect) return kOfxStatFailed;
      // Ownership moves in two steps. If storing the pointer throws, the unique_ptr still deletes
      // the effect; once it is stored, release() leaves the object to the host's instance data
      // until the destroy action.
      props.propSetPointer(kOfxPropInstanceData, effect.get());
      effect.release();
      return kOfxStatOK;
    }

    ImageEffect* effect = retrieveImageEffect(effectHandle);
    if (!effect) return kOfxStatErrBadHandle;
    if (is(action, kOfxActionDestroyInstance)) {
      OfxPropertySetHandle p = nullptr;
      // Clears the stored pointer before the delete, so the handle never refers to a freed object.
      // Failing to get the property set does not stop the delete, which would otherwise leak the
      // effect.
      if (imageEffectSuite().getPropertySet(effectHandle, &p) == kOfxStatOK && p) {
        PropertySet(p).propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
      }
      delete effect;
      return kOfxStatOK;
    }
    return instanceAction(action, *effect, in, out);
  } catch (...) {
    return statusOfCurrentException();
  }
}

}  // namespace Private
}  // namespace OFX

extern "C" {

// Catches everything because a C++ exception must not cross into the host's C call; a failure
// reads as a binary with no plug-ins.
OfxExport int OfxGetNumberOfPlugins(void) {
  try {
    return static_cast<int>(OFX::registry().plugins.size());
  } catch (...) {
    return 0;
  }
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  try {
    auto& plugins = OFX::registry().plugins;
    // Negative values are tested before the cast, which would make them huge. With two plug-ins, 0
    // and 1 are valid, while -1 and 2 give null.
    if (nth < 0 || static_cast<std::size_t>(nth) >= plugins.size()) return nullptr;
    // Points into the registry's vector, so the host may keep the pointer while this binary stays
    // loaded.
    return &plugins[static_cast<std::size_t>(nth)];
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
