/*
 * Turns the host's raw interact actions into typed virtual calls on an Interact, and wraps the
 * host's draw suite for use while drawing. Control enters at overlayMainEntry: create stores a new
 * object's pointer in the interact's instance data property, later actions fetch it from there,
 * and destroy clears the property and deletes the object. The helpers in the unnamed namespace
 * build the event arguments from inArgs. An overlay and its effect are linked both ways, so
 * whichever goes first has to tell the other.
 */
#include "ofxs_interact.h"

#include <cstring>

#include "ofxs_exceptions.h"
#include "ofxs_image_effect.h"
#include "ofxs_suites.h"

namespace OFX {

DrawContext::DrawContext(OfxDrawContextHandle handle) : suite_(Private::drawSuite()), handle_(handle) {}

void DrawContext::setColour(float r, float g, float b, float a) const {
  if (!valid()) return;
  const OfxRGBAColourF colour{r, g, b, a};
  suite_->setColour(handle_, &colour);
}
void DrawContext::setLineWidth(float width) const {
  if (valid()) suite_->setLineWidth(handle_, width);
}
void DrawContext::setLineStipple(OfxDrawLineStipplePattern pattern) const {
  if (valid()) suite_->setLineStipple(handle_, pattern);
}
// A null array or a count of zero or less is dropped here and never reaches the host.
void DrawContext::draw(OfxDrawPrimitive primitive, const OfxPointD* points, int count) const {
  if (valid() && points && count > 0) suite_->draw(handle_, primitive, points, count);
}
void DrawContext::drawText(const std::string& text, const OfxPointD& position, int alignment) const {
  if (valid()) suite_->drawText(handle_, text.c_str(), &position, alignment);
}
// Opaque white is set beforehand, so the caller still gets a colour when the context is invalid or
// the suite call fails without writing one.
OfxRGBAColourF DrawContext::getColour(OfxStandardColour colour) const {
  OfxRGBAColourF result{1, 1, 1, 1};
  if (valid()) suite_->getColour(handle_, colour, &result);
  return result;
}

namespace {

OfxPropertySetHandle interactProperties(OfxInteractHandle handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::interactSuite().interactGetPropertySet(handle, &props));
  // A call that reports success can still leave the handle null, so it is checked separately and
  // no Interact is built around an empty property set.
  if (!props) throw Exception::Suite(kOfxStatErrBadHandle, "interact has no properties");
  return props;
}

// Argument reads are lenient: hosts differ in what they put on the inArgs.
void readCommon(const PropertySet& in, InteractArgs& args) {
  args.time = in.propGetDouble(kOfxPropTime, 0, false);
  // The scale is read only when both components are there; otherwise the 1, 1 default of
  // InteractArgs stays, which means no scaling.
  if (in.propGetDimension(kOfxImageEffectPropRenderScale, false) >= 2) {
    args.renderScale = {in.propGetDouble(kOfxImageEffectPropRenderScale, 0, false),
                        in.propGetDouble(kOfxImageEffectPropRenderScale, 1, false)};
  }
}

OfxPointD pixelScale(const PropertySet& in) {
  // Fewer than two values give 1, 1, so code that multiplies or divides by the pixel scale gets a
  // neutral factor.
  if (in.propGetDimension(kOfxInteractPropPixelScale, false) < 2) return {1, 1};
  return {in.propGetDouble(kOfxInteractPropPixelScale, 0, false), in.propGetDouble(kOfxInteractPropPixelScale, 1, false)};
}

OfxRGBColourD background(const PropertySet& in) {
  return {in.propGetDouble(kOfxInteractPropBackgroundColour, 0, false),
          in.propGetDouble(kOfxInteractPropBackgroundColour, 1, false),
          in.propGetDouble(kOfxInteractPropBackgroundColour, 2, false)};
}

PenArgs penArgs(const PropertySet& in) {
  PenArgs args;
  readCommon(in, args);
  args.pixelScale = pixelScale(in);
  args.backGroundColour = background(in);
  args.penPosition = {in.propGetDouble(kOfxInteractPropPenPosition, 0, false),
                      in.propGetDouble(kOfxInteractPropPenPosition, 1, false)};
  args.penViewportPosition = {in.propGetInt(kOfxInteractPropPenViewportPosition, 0, false),
                              in.propGetInt(kOfxInteractPropPenViewportPosition, 1, false)};
  args.penPressure = in.propGetDouble(kOfxInteractPropPenPressure, 0, false);
  return args;
}

KeyArgs keyArgs(const PropertySet& in) {
  KeyArgs args;
  readCommon(in, args);
  args.keySymbol = in.propGetInt(kOfxPropKeySym, 0, false);
  args.keyString = in.propGetString(kOfxPropKeyString, 0, false);
  return args;
}

FocusArgs focusArgs(const PropertySet& in) {
  FocusArgs args;
  readCommon(in, args);
  args.pixelScale = pixelScale(in);
  args.backGroundColour = background(in);
  return args;
}

// The default reply tells the host that the overlay did not take the event, which leaves the host
// free to act on it.
OfxStatus reply(bool handled) { return handled ? kOfxStatOK : kOfxStatReplyDefault; }

}  // namespace

Interact::Interact(OfxInteractHandle handle) : handle_(handle), props_(interactProperties(handle)) {}

void Interact::requestRedraw() const { Private::interactSuite().interactRedraw(handle_); }
void Interact::swapBuffers() const { Private::interactSuite().interactSwapBuffers(handle_); }
// These base handlers decline, so an event that a subclass does not override goes back to the host
// as kOfxStatReplyDefault.
bool Interact::draw(const DrawArgs&) { return false; }
bool Interact::penMotion(const PenArgs&) { return false; }
bool Interact::penDown(const PenArgs&) { return false; }
bool Interact::penUp(const PenArgs&) { return false; }
bool Interact::keyDown(const KeyArgs&) { return false; }
bool Interact::keyUp(const KeyArgs&) { return false; }
bool Interact::keyRepeat(const KeyArgs&) { return false; }
void Interact::gainFocus(const FocusArgs&) {}
void Interact::loseFocus(const FocusArgs&) {}

// The base constructor runs first and may throw; the effect then never learns of an overlay that
// was not fully built.
OverlayInteract::OverlayInteract(OfxInteractHandle handle, ImageEffect* effect) : Interact(handle), _effect(effect) {
  if (_effect) _effect->addOverlayInteract(this);
}

OverlayInteract::~OverlayInteract() {
  // After detachFromEffect the pointer is null and the effect is not touched again, since it may
  // already be gone.
  if (_effect) _effect->removeOverlayInteract(this);
}

namespace Private {

// Called from the host's C interface, so every exception is turned into a status here. The unnamed
// parameter is outArgs, to which these actions write nothing.
OfxStatus overlayMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle, EffectOverlayDescriptor& desc) noexcept {
  try {
    if (!action || !handle) return kOfxStatErrBadHandle;
    auto interact = static_cast<OfxInteractHandle>(const_cast<void*>(handle));
    const PropertySet props(interactProperties(interact));
    const PropertySet in(inArgs);

    if (std::strcmp(action, kOfxActionDescribe) == 0) {
      // Describe is the one action that gives desc its properties. DefaultEffectOverlayDescriptor
      // builds a new descriptor for each call, so createInstance must not count on anything
      // describe() left in one.
      desc.setPropertySet(props.propSetHandle());
      desc.describe();
      return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxActionCreateInstance) == 0) {
      auto effectHandle = static_cast<OfxImageEffectHandle>(props.propGetPointer(kOfxPropEffectInstance));
      ImageEffect* effect = retrieveImageEffect(effectHandle);
      // Without an effect the creation ends before anything is allocated or stored.
      if (!effect) return kOfxStatErrBadHandle;
      Interact* instance = desc.createInstance(interact, effect);
      // From here the instance data property keeps the object reachable until destroy. The stored
      // pointer is an Interact*, the same type that the lookup below casts back to.
      props.propSetPointer(kOfxPropInstanceData, instance);
      return kOfxStatOK;
    }

    auto* instance = static_cast<Interact*>(props.propGetPointer(kOfxPropInstanceData, 0, false));
    if (!instance) return kOfxStatErrBadHandle;

    // Destroy is tested before usable(), so an overlay whose effect has gone is still deleted.
    if (std::strcmp(action, kOfxActionDestroyInstance) == 0) {
      // The property is cleared before the delete, so it does not name a freed object while the
      // destructor runs.
      props.propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
      delete instance;
      return kOfxStatOK;
    }
    if (!instance->usable()) return kOfxStatReplyDefault;
    if (std::strcmp(action, kOfxInteractActionDraw) == 0) {
      DrawArgs args;
      readCommon(in, args);
      args.pixelScale = pixelScale(in);
      args.backGroundColour = background(in);
      // A null draw context does not stop draw() from being called; the drawing calls made through
      // args.context then do nothing.
      args.context = DrawContext(static_cast<OfxDrawContextHandle>(in.propGetPointer(kOfxInteractPropDrawContext, 0, false)));
      return reply(instance->draw(args));
    }
    if (std::strcmp(action, kOfxInteractActionPenMotion) == 0) return reply(instance->penMotion(penArgs(in)));
    if (std::strcmp(action, kOfxInteractActionPenDown) == 0) return reply(instance->penDown(penArgs(in)));
    if (std::strcmp(action, kOfxInteractActionPenUp) == 0) return reply(instance->penUp(penArgs(in)));
    if (std::strcmp(action, kOfxInteractActionKeyDown) == 0) return reply(instance->keyDown(keyArgs(in)));
    if (std::strcmp(action, kOfxInteractActionKeyUp) == 0) return reply(instance->keyUp(keyArgs(in)));
    if (std::strcmp(action, kOfxInteractActionKeyRepeat) == 0) return reply(instance->keyRepeat(keyArgs(in)));
    if (std::strcmp(action, kOfxInteractActionGainFocus) == 0) {
      instance->gainFocus(focusArgs(in));
      return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxInteractActionLoseFocus) == 0) {
      instance->loseFocus(focusArgs(in));
      return kOfxStatOK;
    }
    return kOfxStatReplyDefault;
  } catch (...) {
    return statusOfCurrentException();
  }
}

}  // namespace Private
}  // namespace OFX
