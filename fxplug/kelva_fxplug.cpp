/*
 * Answers the host's calls for the effect's properties, parameters, plug-in state, image areas and
 * rendering. The parameter pass reads the settings and the effect-local time and packs them into
 * bytes; the render pass works from those bytes and asks for no parameter interface. A render
 * unpacks the state, prepares a bridge frame, derives the geometry and the engine's parameter
 * block, makes the buffers, copies in, runs the engine and copies out, and stops at the first step
 * that fails. Process-wide counters, shared by the effect's instances, keep the log short.
 */
#include "kelva_fxplug.h"

#include <atomic>
#include <cstdio>

#include "frame_geometry.h"
#include "frame_limits.h"
#include "fx_log.h"
#include "fx_params.h"
#include "params.h"
#include "plugin_state.h"

namespace kelva_fxplug {

namespace {

// Past this count a state line is still written when the filter differs from the previous call's;
// render lines have no such exception.
constexpr int kLoggedStates = 12;
constexpr int kLoggedRenders = 8;
constexpr const char* kInvalidState = "Invalid plug-in state received from the host";
constexpr const char* kNoParameterApi = "Unable to obtain the FxPlug parameter API";

// These belong to the process, not to an instance, and are atomic so that calls on different
// threads can share them without a data race.
std::atomic<bool> gLoadLogged{false};
std::atomic<int> gStateLines{0};
std::atomic<int> gLastStateFilter{0};
std::atomic<int> gRenderLines{0};

// Answers false in every case, so a caller can report and leave in one return statement; a null
// error only drops the text.
bool fail(FxError* error, long code, const std::string& text) {
  if (error) *error = fxError(code, text);
  return false;
}

bool renderFailed(FxError* error, const std::string& why) {
  logLine("render failed: " + why);
  return fail(error, kErrorRenderFailed, "Kelva render failed: " + why);
}

// Both atomics are updated on each call, logged or not. With filter 2 throughout, calls 1 to 12
// are written and call 13 is skipped; if call 14 brings filter 3 it is written, and a further call
// with 3 is skipped again.
void logState(double renderSeconds, double start, double local, double fps, int filter, int quality) {
  const int previous = gLastStateFilter.exchange(filter);
  if (gStateLines.fetch_add(1) >= kLoggedStates && previous == filter) return;
  char line[200];
  std::snprintf(line, sizeof line, "state render=%.4fs effectStart=%.4fs t=%.4fs fps=%.3f filter=%d quality=%d",
                renderSeconds, start, local, fps, filter, quality);
  logLine(line);
}

// Rectangles are printed as left,bottom right,top, so a tile can be compared with its texture
// size: [0,0 1920,1080] belongs to 1920x1080.
void logRender(const FxImageTile& source, const FxImageTile& destination, const BridgeTextures& t, double local,
               int filter) {
  if (gRenderLines.fetch_add(1) >= kLoggedRenders) return;
  const FxRect img = source.imagePixelBounds(), src = source.tilePixelBounds(), dst = destination.tilePixelBounds();
  char line[320];
  std::snprintf(line, sizeof line,
                "render img=[%d,%d %d,%d] srcTile=[%d,%d %d,%d] tex=%dx%d dstTile=[%d,%d %d,%d] out=%dx%d fmt=%d/%d "
                "origin=%d t=%.4f filter=%d",
                img.left, img.bottom, img.right, img.top, src.left, src.bottom, src.right, src.top, t.sourceWidth,
                t.sourceHeight, dst.left, dst.bottom, dst.right, dst.top, t.destinationWidth, t.destinationHeight,
                t.sourceFormat, t.destinationFormat, source.origin(), local, filter);
  logLine(line);
}

// Bytes of a float RGBA buffer.
std::size_t bufferBytes(int w, int h) { return std::size_t(16) * std::size_t(w) * std::size_t(h); }

}  // namespace

FxError fxError(long code, const std::string& text) { return FxError{FxPlugErrorDomain, code, text}; }

// Keeps both pointers without owning them, so they must outlive the effect or, for the manager, be
// replaced through setApiManager. A null bridge is accepted here and makes each render fail later.
KelvaFxPlug::KelvaFxPlug(PROAPIAccessing* apiManager, RenderBridge* bridge)
    : apiManager_(apiManager), bridge_(bridge) {
  if (!gLoadLogged.exchange(true)) logLine("Kelva FxPlug " KELVA_VERSION_TEXT " loaded");
}

// In each entry the first member tells how to read the second: {true, 1} is a YES, {false, 2} is
// the number 2.
bool KelvaFxPlug::properties(std::map<std::string, FxProperty>* properties, FxError*) {
  if (properties) {
    *properties = {{"ChangesOutputSize", {true, 0}},
                   {"DesiredProcessingColorInfo", {false, 2}},
                   {"MayRemapTime", {true, 0}},
                   {"PixelTransformSupport", {false, 3}},
                   {"VariesWhenParamsAreStatic", {true, 1}}};
  }
  return true;
}

// A host without the creation interface and a declaration that did not succeed give different
// codes, 14 and 5.
bool KelvaFxPlug::addParametersWithError(FxError* error) {
  auto* creation = FxApi<FxParameterCreationAPI_v5>(apiManager_);
  if (!creation) return fail(error, kErrorNoParameterAPI, kNoParameterApi);
  if (!declareParameters(*creation)) return fail(error, kErrorInvalid, "Unable to add the Kelva parameters");
  return true;
}

vgx::Settings KelvaFxPlug::settingsAt(FxTime time, FxParameterRetrievalAPI_v6& api) {
  // The namespace must be spelled out: a bare settingsAt would find this method and call itself
  // without end.
  return kelva_fxplug::settingsAt(time, api);
}

// The retrieval interface is required, the timing interface is not: without it the frame rate
// stays as settingsAt left it and the effect is taken to start at 0.
bool KelvaFxPlug::pluginState(std::vector<std::uint8_t>* state, FxTime renderTime, int quality, FxError* error) {
  auto* retrieval = FxApi<FxParameterRetrievalAPI_v6>(apiManager_);
  if (!retrieval) return fail(error, kErrorNoParameterAPI, kNoParameterApi);
  vgx::Settings s = settingsAt(renderTime, *retrieval);
  double start = 0;
  if (auto* timing = FxApi<FxTimingAPI_v4>(apiManager_)) {
    const FxTime frame = timing->frameDuration();
    // The rate is the inverse of the duration: 1001/30000 s gives about 29.97. The test above zero
    // also prevents a division by zero.
    if (FxTimeIsNumeric(frame) && FxTimeGetSeconds(frame) > 0) s.frameRate = 1 / FxTimeGetSeconds(frame);
    const FxTime effectStart = timing->startTimeForEffect(this);
    if (FxTimeIsNumeric(effectStart)) start = FxTimeGetSeconds(effectStart);
  }
  const double renderSeconds = FxTimeGetSeconds(renderTime);
  // A render at 12.5 s in an effect that starts at 10 s has local time 2.5. A render time that is
  // not numeric counts as 0 s.
  const double local = renderSeconds - start;
  logState(renderSeconds, start, local, s.frameRate, s.filter, quality);
  if (state) *state = packState(s, local);
  return true;
}

bool KelvaFxPlug::destinationImageRect(FxRect* rect, const std::vector<const FxImageTile*>& sourceImages,
                                       const FxImageTile*, const std::vector<std::uint8_t>*, FxTime,
                                       FxError* error) {
  // A missing input is an error even when the caller passes no rectangle to fill.
  if (sourceImages.empty() || !sourceImages[0]) return fail(error, kErrorInvalid, "No input image");
  if (rect) *rect = sourceImages[0]->imagePixelBounds();  // the output covers exactly the input
  return true;
}

bool KelvaFxPlug::sourceTileRect(FxRect* rect, int sourceImageIndex,
                                 const std::vector<const FxImageTile*>& sourceImages, FxRect, const FxImageTile*,
                                 const std::vector<std::uint8_t>*, FxTime, FxError* error) {
  if (sourceImageIndex < 0 || std::size_t(sourceImageIndex) >= sourceImages.size() || !sourceImages[sourceImageIndex])
    return fail(error, kErrorInvalid, "No input image");
  // The glass takes pixels from anywhere in the frame, whatever tile is asked for.
  if (rect) *rect = sourceImages[std::size_t(sourceImageIndex)]->imagePixelBounds();
  return true;
}

bool KelvaFxPlug::renderDestinationImage(const FxImageTile* destination,
                                         const std::vector<const FxImageTile*>& sourceImages,
                                         const std::vector<std::uint8_t>* stateBytes, FxTime, FxError* error) {
  PluginState state;
  const FxImageTile* source = sourceImages.empty() ? nullptr : sourceImages[0];
  // The order matters: the vector is tested before it is read, and the tiles before their surfaces
  // are asked for. unpackState also fills `state` here, and refuses bytes of any length but
  // kPluginStateBytes.
  if (!stateBytes || !unpackState(stateBytes->data(), stateBytes->size(), state) || !source || !destination ||
      !source->ioSurface() || !destination->ioSurface())
    return fail(error, kErrorInvalid, kInvalidState);

  // Owned by this call, so every return below releases the frame.
  std::unique_ptr<BridgeFrame> frame = bridge_ ? bridge_->newFrame() : nullptr;
  BridgeTextures textures;
  std::string why;
  // The log gets the specific reason while the host gets one general text. An empty reason from
  // prepare stands for a missing texture.
  if (!frame || !frame->prepare(*source, *destination, textures, why)) {
    if (!frame) why = "Metal device not found";
    logLine("render failed: " + (why.empty() ? std::string("no Metal texture") : why));
    return fail(error, kErrorGpuUnavailable, "Kelva could not use the GPU");
  }
  // Must come before the buffer sizes: bufferBytes casts to an unsigned type, so a negative width
  // would become a huge size.
  if (textures.sourceWidth < 1 || textures.sourceHeight < 1 || textures.destinationWidth < 1 ||
      textures.destinationHeight < 1) {
    logLine("render failed: no Metal texture");
    return fail(error, kErrorGpuUnavailable, "Kelva could not use the GPU");
  }

  vgx::FrameGeom geometry;
  if (!frameGeometry(source->imagePixelBounds(), source->tilePixelBounds(), destination->tilePixelBounds(), textures,
                     geometry, why))
    return renderFailed(error, why);
  // Time comes from the packed state; the render time the host passes to this method is not used.
  const VgxParams block = vgx::buildParams(state.settings, geometry, state.localTime);
  // The engine would refuse this frame too, but only after both buffers were made and filled.
  if (!vgx::indicesFitInt(block)) return renderFailed(error, vgx::kFrameTooLargeText);
  // Written after the checks above, so refused frames do not use up the few render lines.
  logRender(*source, *destination, textures, state.localTime, state.settings.filter);

  // The window is the whole destination texture, so both buffers stay within the kernels' int indices.
  if (!frame->makeBuffers(bufferBytes(textures.sourceWidth, textures.sourceHeight),
                          bufferBytes(textures.destinationWidth, textures.destinationHeight)))
    return fail(error, kErrorOutOfGpuMemory, "Kelva: out of GPU memory");
  // Top-left images are stored upside down for the engine, whose row 0 is the bottom.
  const int flip = source->origin() == kFxImageOrigin_TopLeft ? 1 : 0;
  // Only queued; the wait is in copyOutAndWait. Both copies take the same flip, so the two
  // reversals cancel and the image keeps its orientation.
  frame->copyIn(flip);
  if (!frame->render(block, why)) return renderFailed(error, why);
  // A failure here is reported as kErrorGpu, apart from the engine's own refusals, which go
  // through renderFailed.
  if (!frame->copyOutAndWait(flip, why)) {
    logLine("render failed: Metal " + (why.empty() ? std::string("error") : why));
    return fail(error, kErrorGpu, "Kelva: GPU error");
  }
  return true;
}

int KelvaFxPlug::indexOf(std::uint32_t id) const { return kelva_fxplug::indexOf(id); }

// The last filter returns to 0 as well, so filter changes are again judged as in a new process.
void resetStateLogForTests() {
  gLoadLogged.store(false);
  gStateLines.store(0);
  gLastStateFilter.store(0);
  gRenderLines.store(0);
}

}  // namespace kelva_fxplug
