// Where the on-screen controls draw: the host's overlay surface behind an
// interface (on macOS a CoreGraphics context over the surface, with CoreText
// for the labels). Coordinates are canvas pixels.
#pragma once

#include <string>
#include <vector>

#include "fx_sdk.h"
#include "handle_palette.h"

namespace kelva_fxplug {

using OverlayColour = kelva::HandleColour;

// The typographic width of a label in the controls' font (11 points times the
// pixel scale).
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual double textWidth(const std::string& text, double pixelScale) = 0;
};

class OverlayCanvas : public TextMeasure {
 public:
  // The surface's size, pixel format and the image's origin value.
  virtual int surfaceWidth() const = 0;
  virtual int surfaceHeight() const = 0;
  virtual unsigned pixelFormat() const = 0;
  virtual int origin() const = 0;

  // The whole surface to transparent.
  virtual void clear() = 0;
  // Turns the canvas upside down (y from the surface's top).
  virtual void flipVertically() = 0;
  // A polyline (closed or open) or an axis-aligned ellipse, stroked with round
  // joins and caps; `dash` holds dash and gap lengths, empty for a solid line.
  virtual void strokePath(const std::vector<FxPoint2D>& points, bool closed, OverlayColour colour, double width,
                          const std::vector<double>& dash) = 0;
  virtual void strokeEllipse(FxPoint2D centre, double radiusX, double radiusY, OverlayColour colour, double width,
                             const std::vector<double>& dash) = 0;
  // A label with its baseline's left end at `at`.
  virtual void drawText(const std::string& text, FxPoint2D at, OverlayColour colour, double pixelScale) = 0;
  virtual void flush() = 0;
};

}  // namespace kelva_fxplug
