// Interacts: the overlay a plug-in draws over the host's viewer, its
// descriptor, the arguments of its actions and the draw suite context.
#pragma once

#include <string>

#include "ofx_api.h"
#include "ofxs_property_set.h"

namespace OFX {

class ImageEffect;

// Draws through the host's draw suite. Invalid (and every call a no-op)
// when the host has no draw suite or gave no draw context.
class DrawContext {
 public:
  explicit DrawContext(OfxDrawContextHandle handle = nullptr);
  bool valid() const { return suite_ != nullptr && handle_ != nullptr; }
  OfxDrawContextHandle handle() const { return handle_; }

  void setColour(float r, float g, float b, float a) const;
  void setLineWidth(float width) const;
  void setLineStipple(OfxDrawLineStipplePattern pattern) const;
  void draw(OfxDrawPrimitive primitive, const OfxPointD* points, int count) const;
  void drawText(const std::string& text, const OfxPointD& position, int alignment) const;
  OfxRGBAColourF getColour(OfxStandardColour colour) const;

 private:
  const OfxDrawSuiteV1* suite_;
  OfxDrawContextHandle handle_;
};

struct InteractArgs {
  double time = 0;
  OfxPointD renderScale{1, 1};
};

struct DrawArgs : InteractArgs {
  OfxPointD pixelScale{1, 1};  // canonical units per screen pixel
  OfxRGBColourD backGroundColour{0, 0, 0};
  DrawContext context;
};

struct PenArgs : InteractArgs {
  OfxPointD pixelScale{1, 1};
  OfxRGBColourD backGroundColour{0, 0, 0};
  OfxPointD penPosition{0, 0};  // canonical coordinates
  OfxPointI penViewportPosition{0, 0};
  double penPressure = 0;
};

struct KeyArgs : InteractArgs {
  int keySymbol = 0;
  std::string keyString;
};

struct FocusArgs : InteractArgs {
  OfxPointD pixelScale{1, 1};
  OfxRGBColourD backGroundColour{0, 0, 0};
};

class Interact {
 public:
  explicit Interact(OfxInteractHandle handle);
  virtual ~Interact() = default;
  Interact(const Interact&) = delete;
  Interact& operator=(const Interact&) = delete;

  OfxInteractHandle getHandle() const { return handle_; }
  const PropertySet& getPropertySet() const { return props_; }
  // False once the interact can no longer serve events (see OverlayInteract).
  virtual bool usable() const { return true; }
  void requestRedraw() const;
  void swapBuffers() const;

  // Each returns true when it took the event.
  virtual bool draw(const DrawArgs& args);
  virtual bool penMotion(const PenArgs& args);
  virtual bool penDown(const PenArgs& args);
  virtual bool penUp(const PenArgs& args);
  virtual bool keyDown(const KeyArgs& args);
  virtual bool keyUp(const KeyArgs& args);
  virtual bool keyRepeat(const KeyArgs& args);
  virtual void gainFocus(const FocusArgs& args);
  virtual void loseFocus(const FocusArgs& args);

 protected:
  OfxInteractHandle handle_;
  PropertySet props_;
};

// An interact over an effect instance's viewer; registers itself with the
// effect so that ImageEffect::redrawOverlays reaches it.
class OverlayInteract : public Interact {
 public:
  OverlayInteract(OfxInteractHandle handle, ImageEffect* effect);
  ~OverlayInteract() override;
  // Called by an effect destroyed before its overlays; from then on the
  // dispatcher answers this overlay's events with the host's default.
  void detachFromEffect() { _effect = nullptr; }
  bool usable() const override { return _effect != nullptr; }

 protected:
  ImageEffect* _effect;
};

class InteractDescriptor {
 public:
  virtual ~InteractDescriptor() = default;
  void setPropertySet(OfxPropertySetHandle props) { props_ = PropertySet(props); }
  const PropertySet& getPropertySet() const { return props_; }
  virtual OfxPluginEntryPoint* getMainEntry() = 0;
  virtual void describe() {}

 private:
  PropertySet props_;
};

class EffectOverlayDescriptor : public InteractDescriptor {
 public:
  virtual Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) = 0;
};

namespace Private {
// Serves one interact action for an overlay described by desc.
OfxStatus overlayMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs, EffectOverlayDescriptor& desc) noexcept;
}  // namespace Private

// Gives an overlay descriptor its own host entry point: DESCRIPTOR describes
// the overlay, INSTANCE (an OverlayInteract) serves each opened viewer.
template <class DESCRIPTOR, class INSTANCE>
class DefaultEffectOverlayDescriptor : public EffectOverlayDescriptor {
 public:
  Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) override {
    return new INSTANCE(handle, effect);
  }
  OfxPluginEntryPoint* getMainEntry() override { return &overlayMain; }

  static OfxStatus overlayMain(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                               OfxPropertySetHandle outArgs) {
    try {
      DESCRIPTOR desc;
      return Private::overlayMainEntry(action, handle, inArgs, outArgs, desc);
    } catch (...) {
      return kOfxStatErrMemory;  // only the descriptor's construction can get here
    }
  }
};

}  // namespace OFX
