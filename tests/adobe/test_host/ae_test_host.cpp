/*
 * Plays the host for an effect module loaded at run time: Host calls the module's two exports, and
 * the module calls back through tables of function pointers that the constructor fills. A callback
 * finds its Host through the effect reference or, where it gets none, through one process-wide
 * current host, which command() sets before it enters the module. The parameter array exists only
 * after paramsSetup(), which builds it from what the module declared. Worlds enter their pixel
 * format in a shared, locked map that the world suite reads. Failure switches and counters in Host
 * let a test refuse a step and check that everything taken was given back.
 */
#include "ae_test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "param_table.h"

namespace aetest {

namespace {

// Set by the constructor and by each command, so with several hosts the one that ran last answers
// callbacks without a reference.
std::atomic<Host*> gCurrent{nullptr};

// World pixel formats by world, for the world suite.
std::mutex gWorldLock;
// A static inside the function is built on first use, whatever the order in which other statics
// start. Callers hold gWorldLock while they use the map.
std::map<const PF_EffectWorld*, PF_PixelFormat>& worldFormats() {
  static std::map<const PF_EffectWorld*, PF_PixelFormat> formats;
  return formats;
}

PF_PixelFormat formatOfDepth(int depth) {
  return depth == 2 ? PF_PixelFormat_ARGB128 : depth == 1 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

// Formats are looked up by the address of the world, so a copied PF_EffectWorld is unknown here
// and is reported as 8 bits, not as an error.
PF_Err getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
  std::lock_guard<std::mutex> guard(gWorldLock);
  const auto it = worldFormats().find(world);
  *format = it == worldFormats().end() ? PF_PixelFormat_ARGB32 : it->second;
  return PF_Err_NONE;
}

// Clears are counted apart from the list, because an empty list alone would not tell whether the
// effect ever cleared it.
PF_Err clearFormats(PF_ProgPtr) {
  ++currentHost()->pixelFormatClears;
  currentHost()->pixelFormats.clear();
  return PF_Err_NONE;
}

PF_Err addFormat(PF_ProgPtr, PrPixelFormat format) {
  currentHost()->pixelFormats.push_back(format);
  return PF_Err_NONE;
}

// This and the next three answer from the Host behind the reference, so a test changes the clip's
// times by setting the fields between renders.
PF_Err clipStartOf(PF_ProgPtr ref, A_long* v) {
  *v = reinterpret_cast<Host*>(ref)->clipStart;
  return PF_Err_NONE;
}
PF_Err trackItemStartOf(PF_ProgPtr ref, A_long* v) {
  *v = reinterpret_cast<Host*>(ref)->trackItemStart;
  return PF_Err_NONE;
}
PF_Err unscaledClipStartOf(PF_ProgPtr ref, A_long* v) {
  *v = reinterpret_cast<Host*>(ref)->unscaledClipStart;
  return PF_Err_NONE;
}
PF_Err clipDurationOf(PF_ProgPtr ref, A_long* v) {
  *v = reinterpret_cast<Host*>(ref)->clipDuration;
  return PF_Err_NONE;
}

// The suites hold function pointers and no state, so all hosts can share them.
PF_PixelFormatSuite1 gPixelFormatSuite{&clearFormats, &addFormat};
PF_WorldSuite2 gWorldSuite{&getPixelFormat};
PF_UtilitySuite4 gUtilitySuite{&clipStartOf, &trackItemStartOf, &unscaledClipStartOf, &clipDurationOf};
// Both callback tables are empty until a Host is constructed; every Host stores the same functions
// in them.
PF_PreRenderCallbacks gPreRenderCallbacks{};
PF_SmartRenderCallbacks gSmartRenderCallbacks{};

PF_Err registrationCallback(PF_PluginDataPtr ptr, const A_char* name, const A_char* matchName,
                            const A_char* category, const A_char* entryPoint, A_long kind, A_long major,
                            A_long minor, A_long reserved, const A_char*) {
  // `ptr` is the Registration that registerEffect passed in, handed back by the module.
  auto& r = *static_cast<Registration*>(ptr);
  ++r.calls;
  // A std::string must not be assigned a null pointer, so a missing text becomes an empty one.
  r.name = name ? name : "";
  r.matchName = matchName ? matchName : "";
  r.category = category ? category : "";
  r.entryPoint = entryPoint ? entryPoint : "";
  r.kind = kind;
  r.versionMajor = major;
  r.versionMinor = minor;
  r.reservedInfo = reserved;
  return PF_Err_NONE;
}

}  // namespace

Host* currentHost() { return gCurrent.load(); }

// `padBytes` may be negative to make rows too short on purpose: 8 pixels of 8 bits with -4 give 28
// bytes per row.
World::World(int width, int height, int depth_, int padBytes) : depth(depth_) {
  const int pixel = depth == 2 ? 16 : depth == 1 ? 8 : 4;
  world.width = width;
  world.height = height;
  world.rowbytes = width * pixel + padBytes;
  // Negative sizes are cut to 0 before the multiplication, since as std::size_t they would ask for
  // a gigantic buffer. The 0xA5 fill lets tests find bytes that a render left alone.
  bytes.assign(std::size_t(std::max(height, 0)) * std::size_t(std::max(world.rowbytes, 0)), 0xA5);
  // An empty frame has a null pixel pointer.
  world.data = bytes.empty() ? nullptr : bytes.data();
  std::lock_guard<std::mutex> guard(gWorldLock);
  // The key is the address of the member itself, which is one reason why a World must not be
  // copied.
  worldFormats()[&world] = formatOfDepth(depth);
}

// The entry goes with the object, so the map never keeps the address of a destroyed world.
World::~World() {
  std::lock_guard<std::mutex> guard(gWorldLock);
  worldFormats().erase(&world);
}

Host::Host(const std::string& path) {
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
  // keeps the module's symbols from serving other libraries.
  module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    // The text is copied at once, because a later dl call may overwrite it. A host that failed to
    // load does not become the current one.
    loadError_ = ::dlerror();
    return;
  }
  effectMain_ = reinterpret_cast<PF_EffectMainFunc>(::dlsym(module_, "EffectMain"));
  registration_ = reinterpret_cast<PF_PluginDataEntryFunction2Func>(::dlsym(module_, "PluginDataEntryFunction2"));
  if (!effectMain_ || !registration_) loadError_ = "the module lacks an export";

  utils_.ansi.sprintf = &hostSprintf;
  basic_.AcquireSuite = &acquireSuite;
  basic_.ReleaseSuite = &releaseSuite;
  gPreRenderCallbacks.checkout_layer = &checkoutLayer;
  gSmartRenderCallbacks.checkout_layer_pixels = &checkoutLayerPixels;
  gSmartRenderCallbacks.checkin_layer_pixels = &checkinLayerPixels;
  gSmartRenderCallbacks.checkout_output = &checkoutOutput;

  in.inter.add_param = &addParam;
  in.inter.checkout_param = &checkoutParam;
  in.inter.checkin_param = &checkinParam;
  in.utils = &utils_;
  // The reference is this object's address, which of() turns back into a Host, so a Host has to
  // stay where it was built.
  in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
  in.appl_id = PF_APPL_ID_AFTER_EFFECTS;
  // 24 ticks per second and one tick per frame: a current_time of 48 is 2 seconds at 24 frames per
  // second.
  in.time_scale = 24;
  in.time_step = 1;
  in.width = 64;
  in.height = 36;
  in.downsample_x = in.downsample_y = PF_RationalScale{1, 1};
  in.pica_basicP = &basic_;
  gCurrent.store(this);
}

Host::~Host() {
  Host* self = this;
  // Clears the current host only if it is still this one. The exchange works on a copy of `this`
  // because it overwrites its first argument when the values differ.
  gCurrent.compare_exchange_strong(self, nullptr);
  if (module_) ::dlclose(module_);
}

void Host::playPremiere(bool premiere) { in.appl_id = premiere ? PF_APPL_ID_PREMIERE : PF_APPL_ID_AFTER_EFFECTS; }

PF_Err Host::registerEffect(Registration& r) {
  return registration_(&r, &registrationCallback, &basic_, "Test Host", "1.0");
}

PF_Err Host::command(PF_Cmd cmd, void* extra, PF_LayerDef* output) {
  // Has to come before the call, since the module may acquire suites or format text during it, and
  // those callbacks get no reference.
  gCurrent.store(this);
  // Until paramsSetup() has run there is no parameter array, and the module gets a null pointer.
  return effectMain_(cmd, &in, &out, paramPointers_.empty() ? nullptr : paramPointers_.data(), output, extra);
}

PF_Err Host::paramsSetup() {
  // Emptied first, so a second set-up replaces the declarations instead of adding to them.
  declared.clear();
  const PF_Err err = command(PF_Cmd_PARAMS_SETUP);
  // One more than was declared, for the input layer at index 0. The array is built even when the
  // command fails, from the parameters declared up to then.
  params_.assign(declared.size() + 1, PF_ParamDef{});
  params_[0].param_type = PF_Param_LAYER;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    PF_ParamDef& p = params_[i + 1];
    p = declared[i];
    // Points are declared in per cent of the layer and delivered in its pixels.
    if (p.param_type == PF_Param_POINT) {
      // The 64-bit product is needed: 50 per cent of 1920 is 3276800 * 1920, about 6.3e9, before
      // the division by 100 gives 960 in 16.16 fixed point.
      p.u.td.x_value = PF_Fixed(std::int64_t(p.u.td.x_dephault) * in.width / 100);
      p.u.td.y_value = PF_Fixed(std::int64_t(p.u.td.y_dephault) * in.height / 100);
    }
  }
  // Pointers are taken only once params_ has its final size, because the assign above may move the
  // elements.
  paramPointers_.clear();
  for (PF_ParamDef& p : params_) paramPointers_.push_back(&p);
  return err;
}

PF_Err Host::userChangedParam(int index) {
  // Old flags are cleared, so any flag found afterwards was set by this command.
  for (PF_ParamDef& p : params_) p.uu.change_flags = PF_ChangeFlag_NONE;
  PF_UserChangedParamExtra extra{index};
  return command(PF_Cmd_USER_CHANGED_PARAM, &extra);
}

PF_Err Host::smartPreRender(PF_LRect asked, PF_LRect layer, PF_PreRenderOutput& result, PF_RenderRequest* seen) {
  PF_PreRenderInput input{};
  input.output_request.rect = asked;
  input.output_request.channel_mask = 0xF;
  PF_PreRenderExtra extra{&input, &result, &gPreRenderCallbacks};
  // checkoutLayer answers with this rectangle while the command runs, so it is stored first.
  layerRect_ = layer;
  const PF_Err err = command(PF_Cmd_SMART_PRE_RENDER, &extra);
  // If the effect checks out no layer, this is still the request of an earlier call, or zeros.
  if (seen) *seen = seenRequest_;
  return err;
}

PF_Err Host::smartRender(World& input, World& output) {
  // The pixel callbacks hand out these two worlds during the command, so they have to be in place
  // before it.
  smartInput_ = &input;
  smartOutput_ = &output;
  PF_SmartRenderInput request{};
  PF_SmartRenderExtra extra{&request, &gSmartRenderCallbacks};
  return command(PF_Cmd_SMART_RENDER, &extra);
}

PF_Err Host::premiereRender(World& input, World& output) {
  if (params_.empty()) params_.assign(1, PF_ParamDef{});
  // Copies the header only; its data pointer still leads to the pixels of `input`, which must
  // outlive the command.
  params_[0].u.ld = input.world;
  return command(PF_Cmd_RENDER, nullptr, &output.world);
}

// The table index plus 1, past the input layer. at() throws when the parameters have not been set
// up.
PF_ParamDef& Host::param(const char* key) { return params_.at(std::size_t(kelva::paramIndex(key) + 1)); }

PF_Err Host::addParam(PF_ProgPtr ref, PF_ParamIndex, PF_ParamDef* def) {
  Host& h = of(ref);
  // The number declared so far is the index of the one being added. A refused one is not stored,
  // so every further attempt fails as well.
  if (int(h.declared.size()) == h.failAddParamAt) return PF_Err_OUT_OF_MEMORY;
  h.declared.push_back(*def);
  return PF_Err_NONE;
}

PF_Err Host::checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef* def) {
  Host& h = of(ref);
  // Failures return before the count, so check-outs and check-ins match when each successful one
  // was returned.
  if (index == h.failParamCheckoutAt) return PF_Err_OUT_OF_MEMORY;
  if (index < 0 || std::size_t(index) >= h.params_.size()) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *def = h.params_[std::size_t(index)];
  ++h.paramCheckouts;
  return PF_Err_NONE;
}

PF_Err Host::checkinParam(PF_ProgPtr ref, PF_ParamDef*) {
  ++of(ref).paramCheckins;
  return PF_Err_NONE;
}

A_long Host::hostSprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  // The limit is the message length plus the terminator, so `buffer` must hold that much. Longer
  // text is cut, but the result is still the full length.
  const int n = std::vsnprintf(buffer, PF_MAX_EFFECT_MSG_LEN + 1, format, args);
  va_end(args);
  if (Host* h = currentHost()) h->lastSprintf = buffer;
  return n;
}

SPErr Host::acquireSuite(const char* name, A_long, const void** suite) {
  Host* h = currentHost();
  // Refusals leave before the count, so a refused suite is not expected to be released.
  if (std::find(h->refusedSuites.begin(), h->refusedSuites.end(), name) != h->refusedSuites.end()) return 1;
  ++h->acquiredSuites;
  if (std::strcmp(name, kPFPixelFormatSuite) == 0)
    *suite = &gPixelFormatSuite;
  else if (std::strcmp(name, kPFWorldSuite) == 0)
    *suite = &gWorldSuite;
  else if (std::strcmp(name, kPFUtilitySuite) == 0)
    *suite = &gUtilitySuite;
  else
    return 1;
  return kSPNoError;
}

SPErr Host::releaseSuite(const char*, A_long) {
  ++currentHost()->releasedSuites;
  return kSPNoError;
}

PF_Err Host::checkoutLayer(PF_ProgPtr ref, PF_ParamIndex, A_long, const PF_RenderRequest* request, A_long, A_long,
                           A_u_long, PF_CheckoutResult* result) {
  Host& h = of(ref);
  // The request is copied, so smartPreRender can show it after the effect's own copy is gone.
  h.seenRequest_ = *request;
  result->result_rect = h.layerRect_;
  result->max_result_rect = h.layerRect_;
  return PF_Err_NONE;
}

PF_Err Host::checkoutLayerPixels(PF_ProgPtr ref, A_long, PF_EffectWorld** pixels) {
  Host& h = of(ref);
  // Fails before the count: an input that was never handed out needs no check-in.
  if (h.failInputCheckout != PF_Err_NONE) return h.failInputCheckout;
  ++h.inputCheckouts;
  *pixels = &h.smartInput_->world;
  return PF_Err_NONE;
}

PF_Err Host::checkinLayerPixels(PF_ProgPtr ref, A_long) {
  ++of(ref).inputCheckins;
  return PF_Err_NONE;
}

PF_Err Host::checkoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
  Host& h = of(ref);
  // Only the failure is of interest here; the output has no check-in to balance, so nothing is
  // counted.
  if (h.failOutputCheckout != PF_Err_NONE) return h.failOutputCheckout;
  *output = &h.smartOutput_->world;
  return PF_Err_NONE;
}

}  // namespace aetest
