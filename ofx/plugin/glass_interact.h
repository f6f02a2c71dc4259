// The on-screen glass overlay: draws the glass, its handles, the motion path,
// a value label and a filter browser over the host's viewer, and turns pen
// drags on the handles into parameter writes (one host undo step per drag).
#pragma once

#include <vector>

#include "ofxs_interact.h"
#include "settings.h"

class KelvaPlugin;

class GlassInteract : public OFX::OverlayInteract {
 public:
  // The glass pose at one time, in the host's canonical coordinates.
  struct G {
    double width = 0, height = 0;  // of the "Source" region of definition
    double centreX = 0, centreY = 0;
    double radius = 0;    // along y; along x it is radius × aspect
    double aspect = 1;    // the source's pixel aspect ratio: canonical x per pixel
    double rotation = 0;  // radians (the parameter block's)
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double anchorX = 0, anchorY = 0;  // where the handles sit: the centre, kept inside the frame
    double pivotX = 0, pivotY = 0;    // glass radii
    double clearX = 0, clearY = 0;    // glass radii
    double clearRadius = 0;           // along y, as the radius
    double clearAspect = 1;
    double posX = 0.5, posY = 0.5, rotationDeg = 0, tiltX = 0, tiltY = 0, scale = 100, proximity = 50;
    int filter = 0;
    bool clearOn = false;
    std::vector<OfxPointD> path;  // 49 points of the motion path, empty without one
  };

  // Handle kinds, the values of the drag and hover kinds (the shared handle parts).
  enum Kind { kNone = 0, kCentre, kScale, kRotation, kTilt, kProximity, kPivot, kClear, kPrevious, kNext };

  GlassInteract(OfxInteractHandle handle, OFX::ImageEffect* effect);
  ~GlassInteract() override;

  bool draw(const OFX::DrawArgs& args) override;
  bool penMotion(const OFX::PenArgs& args) override;
  bool penDown(const OFX::PenArgs& args) override;
  bool penUp(const OFX::PenArgs& args) override;
  void loseFocus(const OFX::FocusArgs& args) override;

  // The glass at a host time; false when the frame is empty.
  bool glass(double time, G& g);
  static OfxPointD handle(const G& g, int kind, double pixelScale);
  // The clear zone's centre (the zone is drawn there; its handle may sit aside).
  static OfxPointD clearZoneCentre(const G& g);
  // Hit test; keeps the pixel scale and places the anchor with it.
  int pick(G& g, OfxPointD pen, double pixelScale);
  // "Show Glass Controls"; true when it cannot be read.
  bool visible();
  void set1(const char* key, double time, double value);
  void set2(const char* key, double time, double x, double y);

 private:
  KelvaPlugin* effect() const;
  void endDrag();

  int dragKind_ = kNone;
  bool dragBlockOpen_ = false;  // the host opened the drag's edit block
  int hoverKind_ = kNone;
  double pixelScale_ = 1.0;
  G dragGlass_;
  OfxPointD dragPen_{0, 0};
  vgx::Settings dragSettings_;
};

class GlassInteractDescriptor
    : public OFX::DefaultEffectOverlayDescriptor<GlassInteractDescriptor, GlassInteract> {};
