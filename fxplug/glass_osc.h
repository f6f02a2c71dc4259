// The on-screen glass controls of the FxPlug effect: the glass outline, its
// motion path, handles for position, scale, rotation, tilt, proximity, pivot
// and the clear centre, and a filter bar, drawn over the viewer; mouse drags
// become parameter writes through the host. The pose is the render's with all
// motion off, so the handles sit where the parameters put the glass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx_sdk.h"
#include "glass_handles.h"
#include "overlay_canvas.h"
#include "settings.h"

namespace osc {

// The glass geometry at one time, in canvas pixels.
struct G {
  double W = 0, H = 0;  // object size in pixels
  double k = 0;         // canvas pixels per object pixel, across x
  double px = 1;        // pixel scale, at least 1
  double aspect = 1;    // how much wider than tall an object pixel shows on the canvas
  double cx = 0, cy = 0;
  double r = 0;  // glass radius along y; along x it is r × aspect
  double rot = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the object's rectangle on the canvas
  double gx = 0, gy = 0;                  // centre of the handle cluster
  double pivX = 0, pivY = 0, clearX = 0, clearY = 0;
  double clearR = 0;  // along y, as r
  double clearAspect = 1;
  double posX = 0.5, posY = 0.5, rotation = 0, tiltX = 0, tiltY = 0, scale = 100, proximity = 50;
  int filter = 0;
  bool clearOn = false;
  std::vector<FxPoint2D> path;
};

// The filter row's menu entry for a filter number, clamped to the menu.
std::string filterName(int filter);
// The caption above it.
std::string categoryOf(int filter, const std::string& name);

kelva::HandleGlass handleGlass(const G& g);
FxPoint2D handle(const G& g, int part);
// The filter bar of a geometry with its text widths.
kelva::FilterBar nav(const G& g, kelva_fxplug::TextMeasure& measure);
int pick(const G& g, kelva_fxplug::TextMeasure& measure, double x, double y);

}  // namespace osc

namespace kelva_fxplug {

class KelvaGlassOSC {
 public:
  // `measure` sizes the filter bar's texts for hit tests outside a draw.
  KelvaGlassOSC(PROAPIAccessing* apiManager, TextMeasure* measure);

  int drawingCoordinates() const { return kFxDrawingCoordinates_CANVAS; }
  FxOnScreenControlAPI_v4* oscAPI() const;
  FxPoint2D toCanvas(FxPoint2D object, FxOnScreenControlAPI_v4& api) const;
  FxPoint2D toObject(double x, double y) const;

  // False when the controls are not to be drawn (hidden, no host interface, no object size).
  bool glass(osc::G& g, FxTime time);

  // Null canvas: the host's overlay format is not one the controls can draw into.
  void drawOSCWithWidth(int width, int height, int activePart, OverlayCanvas* canvas, FxTime time);
  int hitTestOSCAtMousePosition(double x, double y, FxTime time);
  void mouseDownAtPosition(double x, double y, int activePart, bool* forceUpdate, FxTime time);
  void mouseDraggedAtPosition(double x, double y, int activePart, bool* forceUpdate, FxTime time);
  void mouseUpAtPosition(double x, double y, int activePart, bool* forceUpdate, FxTime time);
  // Keys are not handled.
  void keyDownAtPosition(bool* didHandle) const {
    if (didHandle) *didHandle = false;
  }
  void keyUpAtPosition(bool* didHandle) const {
    if (didHandle) *didHandle = false;
  }

  int draggedPart() const { return drag_; }

 private:
  void drawControls(const osc::G& g, int active, OverlayCanvas& canvas);

  PROAPIAccessing* api_;
  TextMeasure* measure_;
  int drag_ = 0;
  osc::G g0_;
  FxPoint2D p0_, o0_;
  vgx::Settings s0_;
};

// Tests only: the diagnostic lines may be written again.
void resetOverlayLogForTests();

}  // namespace kelva_fxplug
