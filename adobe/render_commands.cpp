/*
 * Turns the host's render commands into calls of renderCPU. Both render paths work out the point
 * scales, collect one ParamValue per table row, finish the settings and wrap the host's worlds as
 * HostImage; they differ in how they reach parameters and pixels. The smart path checks these out
 * through callbacks and must give them back, while the plain path reads them from its arguments. A
 * failed render leaves a message and the display flag in the out-data beside the error code. The
 * log state shared between calls is an atomic counter and a line guarded by a mutex.
 */
#include "render_commands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adobe_log.h"
#include "param_table.h"
#include "param_values.h"
#include "render_driver.h"

namespace kelva_adobe {

namespace {

// The request runs from minus to plus this value on both axes, so it does not depend on the area
// the host asked for.
constexpr A_long kWholeLayer = 100000;
constexpr const char* kMissingSuite = "Not able to acquire AEFX Suite.";

// Raised once for each frame that render() completes, whatever the host; failed frames and
// smartRender leave it alone.
std::atomic<int> gPremiereRenders{0};
std::mutex gClipTimingLock;
// The last clip-timing line written to the log, kept to drop repeats; read and written only under
// gClipTimingLock.
std::string gClipTimingLine;

// What one frame needs besides its pixels. The scales must be set before any parameter is
// converted, since points are divided by them; finishSettings fills the rest.
struct FrameSettings {
  vgx::Settings settings;
  double seconds = 0;
  double xScale = 1, yScale = 1;
};

void putMessage(PF_OutData& out, const std::string& text) {
  // Text longer than the message field is cut and still terminated. Passing it through %s keeps a
  // percent sign in a backend's reason from being read as a format.
  std::snprintf(out.return_msg, sizeof out.return_msg, "%s", text.c_str());
}

void failFrame(PF_OutData& out, const std::string& why) {
  putMessage(out, "Kelva render failed: " + why);
  out.out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

void finishSettings(const PF_InData& in, const std::vector<ParamValue>& values, FrameSettings& frame) {
  frame.settings = settingsFromParams(values);
  // Must follow the line above, which replaces the whole settings object and would wipe the rate.
  frame.settings.frameRate = frameRate(in);
  frame.seconds = timeSeconds(in);
}

HostImage hostImage(const PF_EffectWorld* world, int depth, int argbOrder, int straightAlpha) {
  HostImage image;
  // A null world gives a default image, leaving it to renderCPU to judge the frame.
  if (!world) return image;
  image.pixels = world->data;
  image.width = world->width;
  image.height = world->height;
  image.rowBytes = world->rowbytes;
  image.depth = depth;
  image.argbOrder = argbOrder;
  image.straightAlpha = straightAlpha;
  return image;
}

int stepOf(const PF_InData& in) {
  // One step serves both axes, so the smaller factor decides: half across and a quarter down
  // passes 0.25 to renderStep.
  return renderStep(std::min(downsampleFactor(in.downsample_x), downsampleFactor(in.downsample_y)));
}

// Checks the input pixels in on every way out of the smart render, exceptions included.
class InputCheckout {
 public:
  // Keeps references only, so the in-data and callbacks must outlive this object.
  InputCheckout(const PF_InData& in, PF_SmartRenderCallbacks& cb) : in_(in), cb_(cb) {}
  ~InputCheckout() {
    if (held_) cb_.checkin_layer_pixels(in_.effect_ref, 0);
  }
  InputCheckout(const InputCheckout&) = delete;
  InputCheckout& operator=(const InputCheckout&) = delete;

  PF_Err checkOut(PF_EffectWorld** world) {
    const PF_Err err = cb_.checkout_layer_pixels(in_.effect_ref, 0, world);
    // Only a successful check-out is owed a check-in; after a failure the destructor does nothing.
    held_ = err == PF_Err_NONE;
    return err;
  }
  PF_Err checkIn() {
    // Cleared before the call, so the destructor does not check in a second time even when the
    // host returns an error here.
    held_ = false;
    return cb_.checkin_layer_pixels(in_.effect_ref, 0);
  }

 private:
  const PF_InData& in_;
  PF_SmartRenderCallbacks& cb_;
  bool held_ = false;
};

// Pixel depth of the input world, asked from the host's world suite. A missing suite ends the
// command by exception, which the caller's InputCheckout survives by returning the input.
int smartRenderDepth(const PF_InData& in, PF_OutData& out, const PF_EffectWorld* input) {
  const void* suite = nullptr;
  if (!in.pica_basicP || !in.pica_basicP->AcquireSuite ||
      in.pica_basicP->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite) != kSPNoError || !suite)
    throwMissingSuite(&out);
  // Stays 0 when the suite lacks the query, which then falls through to 8 bits like any other
  // format not tested below.
  PF_PixelFormat format = 0;
  const auto* worlds = static_cast<const PF_WorldSuite2*>(suite);
  if (worlds->PF_GetPixelFormat) worlds->PF_GetPixelFormat(input, &format);
  // The format is already a local copy, so the suite can go back before it is examined.
  in.pica_basicP->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
  if (format == PF_PixelFormat_ARGB128) return kDepthFloat;
  if (format == PF_PixelFormat_ARGB64) return kDepth16;
  return kDepth8;
}

// Every parameter checked out at the current time, converted and checked in.
PF_Err smartRenderSettings(const PF_InData& in, int imageWidth, int imageHeight, FrameSettings& frame) {
  renderPointScales(in, imageWidth, imageHeight, frame.xScale, frame.yScale);
  std::vector<ParamValue> values;
  values.reserve(kelva::kParamCount);
  for (int i = 0; i < kelva::kParamCount; ++i) {
    // Zeroed afresh for each parameter, so nothing from the previous one carries over.
    PF_ParamDef def{};
    // Parameter 0 is the input layer, so table row 0 is host parameter 1.
    const PF_Err err =
        in.inter.checkout_param(in.effect_ref, i + 1, in.current_time, in.time_step, in.time_scale, &def);
    if (err != PF_Err_NONE) return err;
    values.push_back(paramValue(kelva::kParams[i].kind, def, frame.xScale, frame.yScale));
    in.inter.checkin_param(in.effect_ref, &def);
  }
  finishSettings(in, values, frame);
  return PF_Err_NONE;
}

void logClipTiming(const PF_InData& in, double seconds) {
  const void* suite = nullptr;
  // Without the utility suite the frame is still rendered; only this line is lost.
  if (!in.pica_basicP || !in.pica_basicP->AcquireSuite ||
      in.pica_basicP->AcquireSuite(kPFUtilitySuite, kPFUtilitySuiteVersion4, &suite) != kSPNoError || !suite)
    return;
  const auto* utility = static_cast<const PF_UtilitySuite4*>(suite);
  // A logged -1 marks a time the host did not supply, because the query was absent or left the
  // value untouched.
  A_long clipStart = -1, trackItemStart = -1, unscaledClipStart = -1, clipDuration = -1;
  if (utility->GetClipStart) utility->GetClipStart(in.effect_ref, &clipStart);
  if (utility->GetTrackItemStart) utility->GetTrackItemStart(in.effect_ref, &trackItemStart);
  if (utility->GetUnscaledClipStart) utility->GetUnscaledClipStart(in.effect_ref, &unscaledClipStart);
  if (utility->GetClipDuration) utility->GetClipDuration(in.effect_ref, &clipDuration);
  in.pica_basicP->ReleaseSuite(kPFUtilitySuite, kPFUtilitySuiteVersion4);
  char line[200];
  std::snprintf(line, sizeof line, "cpu time t=%.4f clipStart=%d trackItemStart=%d unscaledClipStart=%d clipDuration=%d",
                seconds, int(clipStart), int(trackItemStart), int(unscaledClipStart), int(clipDuration));
  std::lock_guard<std::mutex> guard(gClipTimingLock);
  // The frame time is part of the line, so rendering one frame repeatedly logs once, while a new
  // time or a moved clip logs again.
  if (gClipTimingLine == line) return;
  gClipTimingLine = line;
  logLine(line);
}

}  // namespace

// The out-data is filled before the throw because nothing after it runs. The thrown type is
// PF_Err, so a handler must catch that type to receive the code.
void throwMissingSuite(PF_OutData* out) {
  if (out) {
    out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    putMessage(*out, kMissingSuite);
  }
  throw PF_Err(PF_Err_MISSING_SUITE);
}

PF_Err smartPreRender(const PF_InData& in, PF_PreRenderExtra* extra) {
  if (!extra || !extra->input || !extra->output || !extra->cb || !extra->cb->checkout_layer)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  // Starts from the host's own request so that the field and channel mask carry over; only the
  // rectangle is replaced.
  PF_RenderRequest request = extra->input->output_request;
  request.rect = PF_LRect{-kWholeLayer, -kWholeLayer, kWholeLayer, kWholeLayer};
  PF_CheckoutResult layer{};
  // The second 0 is the check-out id, and smartRender must use the same id to fetch and return
  // these pixels.
  const PF_Err err = extra->cb->checkout_layer(in.effect_ref, 0, 0, &request, in.current_time, in.time_step,
                                               in.time_scale, &layer);
  if (err != PF_Err_NONE) return err;
  // Reporting the layer's own rectangles as the output's keeps both areas alike; renderCPU refuses
  // a source and destination of different sizes.
  extra->output->result_rect = layer.result_rect;
  extra->output->max_result_rect = layer.max_result_rect;
  return PF_Err_NONE;
}

PF_Err smartRender(const PF_InData& in, PF_OutData& out, PF_SmartRenderExtra* extra) {
  if (!extra || !extra->cb || !extra->cb->checkout_layer_pixels || !extra->cb->checkin_layer_pixels ||
      !extra->cb->checkout_output)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  // Declared ahead of every step that can return early or throw, so its destructor covers them
  // all.
  InputCheckout input(in, *extra->cb);
  PF_EffectWorld* source = nullptr;
  PF_Err err = input.checkOut(&source);
  if (err != PF_Err_NONE) return err;
  PF_EffectWorld* destination = nullptr;
  err = extra->cb->checkout_output(in.effect_ref, &destination);
  if (err != PF_Err_NONE) return err;  // the input goes back in with `input`

  const int depth = smartRenderDepth(in, out, source);
  FrameSettings frame;
  err = smartRenderSettings(in, source ? source->width : 0, source ? source->height : 0, frame);
  if (err != PF_Err_NONE) return err;

  std::string why;
  // Both worlds are described with the depth read from the source, in ARGB order and without
  // straight alpha.
  if (!renderCPU(frame.settings, frame.seconds, hostImage(source, depth, 1, 0), hostImage(destination, depth, 1, 0),
                 &why, stepOf(in))) {
    failFrame(out, why);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  // Checked in by hand on success so that a host error reaches the caller; the destructor would
  // discard it.
  return input.checkIn();
}

// The plain path: no check-outs, since the host passes the parameter array with the input layer in
// slot 0. Frames are taken as float, not ARGB-ordered, with straight alpha.
PF_Err render(const PF_InData& in, PF_OutData& out, PF_ParamDef* params[], PF_LayerDef* output) {
  const PF_LayerDef* source = params && params[0] ? &params[0]->u.ld : nullptr;
  FrameSettings frame;
  renderPointScales(in, source ? source->width : 0, source ? source->height : 0, frame.xScale, frame.yScale);
  std::vector<ParamValue> values;
  values.reserve(kelva::kParamCount);
  for (int i = 0; i < kelva::kParamCount; ++i) {
    const PF_ParamDef* p = params ? params[i + 1] : nullptr;
    // A missing parameter still takes its slot, as a default ParamValue; skipping it would shift
    // every later value onto the wrong row.
    values.push_back(p ? paramValue(kelva::kParams[i].kind, *p, frame.xScale, frame.yScale) : ParamValue{});
  }
  finishSettings(in, values, frame);

  std::string why;
  const HostImage src = hostImage(source, kDepthFloat, 0, 1);
  const HostImage dst = hostImage(output, kDepthFloat, 0, 1);
  if (!renderCPU(frame.settings, frame.seconds, src, dst, &why, stepOf(in))) {
    logLine("render failed: " + why);
    failFrame(out, why);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }

  const double fps = frame.settings.frameRate;
  logFrame("cpu", src.width, src.height, frame.seconds, fps);
  if (in.appl_id == PF_APPL_ID_PREMIERE) logClipTiming(in, frame.seconds);
  if (gPremiereRenders.fetch_add(1) <= 3) {
    char line[256];
    std::snprintf(line, sizeof line, "cpu render %dx%d t=%.3fs fps=%.3f filter=%d pos=%.3f,%.3f layer=%.0fx%.0f",
                  src.width, src.height, frame.seconds, fps, frame.settings.filter, frame.settings.posX,
                  frame.settings.posY, frame.xScale, frame.yScale);
    logLine(line);
  }
  return PF_Err_NONE;
}

void resetPremiereStateForTests() {
  gPremiereRenders.store(0);
  // The counter is atomic, but the string needs the lock against a render that is logging.
  std::lock_guard<std::mutex> guard(gClipTimingLock);
  gClipTimingLine.clear();
}

}  // namespace kelva_adobe
