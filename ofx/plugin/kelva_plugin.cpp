/*
 * Gathers the parameter values at one time into a `vgx::Settings` and carries out what the user
 * does in the panel. `changedParam` is the entry for changes: it refreshes the enabled states or
 * starts the preset, randomize or reset action, and these write lists of keys and values inside
 * one undo step. Keyframed controls are treated differently from action to action, so the choice
 * between `setD` and a plain `setValue` matters. A flag remembers whether a host message is up, so
 * that a stale one can be taken down later.
 */
#include "kelva_plugin.h"

#include <climits>
#include <cstring>

#include "edit_block.h"
#include "param_actions.h"
#include "randomize.h"
#include "user_files.h"

namespace {

// Whether a parameter holds keyframes; writes go to the current time then, so
// that an animated control keeps its animation.
template <typename P>
bool keyed(const P* p) {
  return p->getNumKeys() > 0;
}

// A control whose enabledness the instance drives; null when the host does not
// know the key. All of them are doubles but two.
OFX::Param* enabledControl(OFX::ParamSet& params, const char* key) {
  // The fetch calls throw on an unknown key or a wrong type, so existence is tested first and the
  // key then selects the matching fetch.
  if (!params.paramExists(key)) return nullptr;
  if (std::strcmp(key, "facets") == 0) return params.fetchIntParam(key);
  if (std::strcmp(key, "clearOffset") == 0) return params.fetchDouble2DParam(key);
  return params.fetchDoubleParam(key);
}

}  // namespace

KelvaPlugin::KelvaPlugin(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) {
  output_ = fetchClip(kOfxImageEffectOutputClipName);
  source_ = fetchClip(kOfxImageEffectSimpleSourceClipName);
  // Sets the enabled states from the values the instance starts with, as `changedParam` reacts to
  // later changes.
  updateEnabledness();
}

// These shorthands read at the given time, so an animated parameter gives its value there. The key
// must name a parameter of the matching type.
int KelvaPlugin::choice(const char* key, double time) { return fetchChoiceParam(key)->getValueAtTime(time); }
double KelvaPlugin::dbl(const char* key, double time) { return fetchDoubleParam(key)->getValueAtTime(time); }
int KelvaPlugin::integer(const char* key, double time) { return fetchIntParam(key)->getValueAtTime(time); }
bool KelvaPlugin::boolean(const char* key, double time) { return fetchBooleanParam(key)->getValueAtTime(time); }

// The result is a plain copy: `randomizeLook` changes it without touching the parameters, and the
// overlay keeps one as the start of a drag. A new setting needs its line here, or it stays at the
// default of `Settings`.
vgx::Settings KelvaPlugin::readSettings(double t) {
  vgx::Settings s;
  s.filter = choice("filter", t);
  s.look = choice("look", t);
  s.proximity = dbl("proximity", t);
  s.shake = dbl("shake", t);
  s.rotation = dbl("rotation", t);
  s.clarity = dbl("clarity", t);
  s.feather = dbl("feather", t);
  s.chroma = dbl("chroma", t);
  s.mix = dbl("mix", t);
  fetchDouble2DParam("position")->getValueAtTime(t, s.posX, s.posY);
  s.scale = dbl("scale", t);
  s.tiltX = dbl("tiltX", t);
  s.tiltY = dbl("tiltY", t);
  s.strength = dbl("strength", t);
  s.ior = dbl("ior", t);
  s.magnification = dbl("magnification", t);
  s.distortion = dbl("distortion", t);
  s.facets = integer("facets", t);
  s.irregularity = dbl("irregularity", t);
  s.separation = dbl("separation", t);
  s.opening = dbl("opening", t);
  s.splitPos = dbl("splitPos", t);
  s.gap = dbl("gap", t);
  s.power = dbl("power", t);
  s.glassSize = choice("glassSize", t);
  s.customSize = dbl("customSize", t);
  s.reflection = dbl("reflection", t);
  s.reflectionOffset = dbl("reflectionOffset", t);
  s.clearOn = boolean("clearOn", t);
  s.clearSize = dbl("clearSize", t);
  s.clearSoft = dbl("clearSoft", t);
  s.clearAspect = dbl("clearAspect", t);
  fetchDouble2DParam("clearOffset")->getValueAtTime(t, s.clearX, s.clearY);
  s.focal = dbl("focal", t);
  s.aperture = dbl("aperture", t);
  s.blur = dbl("blur", t);
  s.dirBlur = dbl("dirBlur", t);
  s.diffusion = dbl("diffusion", t);
  s.bloom = dbl("bloom", t);
  s.ghost = dbl("ghost", t);
  fetchRGBParam("tint")->getValueAtTime(t, s.tintR, s.tintG, s.tintB);
  s.saturation = dbl("saturation", t);
  s.exposure = dbl("exposure", t);
  s.preserveCenter = dbl("preserveCenter", t);
  s.motionStyle = choice("motionStyle", t);
  s.shakeSpeed = dbl("shakeSpeed", t);
  s.shakeFrequency = dbl("shakeFrequency", t);
  s.complexity = dbl("complexity", t);
  s.smoothness = dbl("smoothness", t);
  s.rotationSpeed = dbl("rotationSpeed", t);
  s.driftX = dbl("driftX", t);
  s.driftY = dbl("driftY", t);
  s.tiltAnimation = dbl("tiltAnimation", t);
  s.surfaceSpeed = dbl("surfaceSpeed", t);
  s.motionSeed = integer("motionSeed", t);
  s.loop = boolean("loop", t);
  s.freeze = boolean("freeze", t);
  s.loopDuration = dbl("loopDuration", t);
  s.quality = choice("quality", t);
  s.edgeMode = choice("edgeMode", t);
  s.seed = integer("seed", t);
  s.threshold = dbl("threshold", t);
  s.twist = dbl("twist", t);
  // The key is "glassMotion" while the field is `path`, so a search for one does not find the
  // other.
  s.path = choice("glassMotion", t);
  s.pathReverse = boolean("pathReverse", t);
  s.pathLoop = boolean("pathLoop", t);
  s.pathPingPong = boolean("pathPingPong", t);
  s.pathDirection = dbl("pathDirection", t);
  s.pathDuration = dbl("pathDuration", t);
  s.pathStart = dbl("pathStart", t);
  s.pathSpeed = dbl("pathSpeed", t);
  s.pathTravel = dbl("pathTravel", t);
  s.pathAmplitude = dbl("pathAmplitude", t);
  s.pathCurvature = dbl("pathCurvature", t);
  s.pathEase = dbl("pathEase", t);
  s.pathRotation = dbl("pathRotation", t);
  s.pathTilt = dbl("pathTilt", t);
  s.pathProximity = dbl("pathProximity", t);
  s.pathIrregularity = dbl("pathIrregularity", t);
  s.motionBlur = dbl("motionBlur", t);
  s.pathSeed = integer("pathSeed", t);
  fetchDouble2DParam("pivot")->getValueAtTime(t, s.pivotX, s.pivotY);
  // The hidden "diagnostic" parameter is never read: the view is a per-user
  // switch, so a project cannot carry it to another machine.
  s.diagnostic = diagnosticView();
  return s;
}

void KelvaPlugin::updateEnabledness() {
  const auto enable = [this](const char* key, bool on) {
    if (OFX::Param* p = enabledControl(*this, key)) p->setEnabled(on);
  };
  const int filter = fetchChoiceParam("filter")->getValue();
  const int glassSize = fetchChoiceParam("glassSize")->getValue();
  const bool clearOn = fetchBooleanParam("clearOn")->getValue();
  // A key added to this list must also have its type handled in `enabledControl`, which takes keys
  // other than "facets" and "clearOffset" for doubles.
  for (const char* key : {"facets", "splitPos", "gap", "power", "distortion", "ghost", "separation", "threshold",
                          "twist", "surfaceSpeed", "customSize", "clearSize", "clearSoft", "clearAspect",
                          "clearOffset"}) {
    enable(key, vgx::controlInUse(key, filter, glassSize, clearOn));
  }
}

// With keyframes the value becomes a key at `time`; otherwise it replaces the constant value and
// no animation starts.
void KelvaPlugin::setD(const char* key, double value, double time) {
  OFX::DoubleParam* p = fetchDoubleParam(key);
  if (keyed(p))
    p->setValueAtTime(time, value);
  else
    p->setValue(value);
}

void KelvaPlugin::persistent(const std::string& text, bool error) {
  try {
    if (text.empty()) {
      // The flag is changed after the host call, so a call that throws leaves it as it was.
      clearPersistentMessage();
      messageShown_.store(false);
    } else {
      setPersistentMessage(error ? OFX::Message::eMessageError : OFX::Message::eMessageWarning, "", text);
      messageShown_.store(true);
    }
  } catch (...) {
    // A host without persistent messages still renders; the log has the reason.
  }
}

// Parameter writes made by an action can come back here as notifications, so a preset that writes
// one of the first three names also refreshes the enabled states.
void KelvaPlugin::changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) {
  if (name == "filter" || name == "glassSize" || name == "clearOn") {
    updateEnabledness();
  } else if (name == "glassPreset") {
    loadGlassPreset();
  } else if (name == "randomize") {
    randomizeLook(args.time);
  } else if (name == "reset") {
    resetControls(args.time);
  }
}

void KelvaPlugin::loadGlassPreset() {
  OFX::ChoiceParam* menu = fetchChoiceParam("glassPreset");
  // Entry 0 is the prompt, so presets start at 1 and entry 3 asks for the writes of preset 2.
  const int p = menu->getValue();
  if (p < 1) return;  // "Choose a preset..." (also the notification of the snap-back below)

  const EditBlock block(*this, "Kelva glass preset");
  // Keyframed controls keep their animation: a preset writes static values only.
  for (const vgx::ParamWrite& w : vgx::glassPresetWrites(p - 1)) {
    // The value travels as a double whatever the kind: a choice is cast to its index, a flag is on
    // for nonzero, and the rest is written as it is.
    if (w.kind == vgx::WriteKind::Choice) {
      OFX::ChoiceParam* param = fetchChoiceParam(w.key);
      if (!keyed(param)) param->setValue(static_cast<int>(w.value));
    } else if (w.kind == vgx::WriteKind::Flag) {
      OFX::BooleanParam* param = fetchBooleanParam(w.key);
      if (!keyed(param)) param->setValue(w.value != 0);
    } else {
      OFX::DoubleParam* param = fetchDoubleParam(w.key);
      if (!keyed(param)) param->setValue(w.value);
    }
  }
  // Back to the prompt while the block is still open, so this write belongs to the same undo step.
  menu->setValue(0);
}

void KelvaPlugin::randomizeLook(double time) {
  // The counter lives in the project, so every press (also after reopening)
  // gives a new seed.
  const EditBlock block(*this, "Kelva randomize");
  OFX::IntParam* count = fetchIntParam("randomCount");
  // A stored 0 becomes 1 and the seed is made from 1. At `INT_MAX` the store wraps to 0 while the
  // seed uses 2147483648, which fits in unsigned.
  const int n = count->getValue();
  // A counter at the int limit starts over; the seed below is unsigned arithmetic.
  count->setValue(n == INT_MAX ? 0 : n + 1);

  vgx::Settings s = readSettings(time);
  vgx::randomize(s, vgx::randomizeSeed(static_cast<unsigned>(n) + 1u, s.filter, 0));

  for (const vgx::ParamWrite& w : vgx::randomizeWrites(s)) {
    // A whole number with keyframes is left alone, while doubles go through `setD` and get a key
    // at `time`.
    if (w.kind == vgx::WriteKind::Whole) {
      OFX::IntParam* param = fetchIntParam(w.key);
      if (!keyed(param)) param->setValue(static_cast<int>(w.value));
    } else {
      setD(w.key, w.value, time);
    }
  }
  // The position has two coordinates and does not fit the list's single value per key, so it is
  // written on its own from the randomized settings.
  OFX::Double2DParam* position = fetchDouble2DParam("position");
  if (keyed(position))
    position->setValueAtTime(time, s.posX, s.posY);
  else
    position->setValue(s.posX, s.posY);
}

void KelvaPlugin::resetControls(double time) {
  const EditBlock block(*this, "Kelva reset");
  // The reset values go through `setD`, so a key in this list must name a double parameter.
  for (const vgx::ParamWrite& w : vgx::resetWrites()) setD(w.key, w.value, time);
  OFX::Double2DParam* position = fetchDouble2DParam("position");
  if (!keyed(position)) position->setValue(vgx::kResetPosX, vgx::kResetPosY);
}

void KelvaPlugin::clearStaleMessage() {
  // The host is asked when a message is known to be up, which spares a host call otherwise. The
  // empty text makes `persistent` clear both the message and the flag.
  if (messageShown_.load()) persistent("", false);
}
