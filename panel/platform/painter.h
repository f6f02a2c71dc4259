#pragma once
// The drawing interface of one paint of the panel, in logical units. The user interface draws
// every frame through it and never learns which graphics library sits behind it.
#include <string>
#include <vector>

#include "platform/types.h"

namespace kelva {

class Painter {
public:
  virtual ~Painter() = default;

  virtual void fillRect(Rect r, Color color) = 0;
  // The radius is limited to half the width and half the height, each axis on its own.
  virtual void fillRoundRect(Rect r, float radius, Color color) = 0;
  // The line of the given width is centred on the edge.
  virtual void strokeRoundRect(Rect r, float radius, Color color, float width) = 0;
  virtual void fillEllipse(Pt centre, float rx, float ry, Color color) = 0;
  virtual void strokeEllipse(Pt centre, float rx, float ry, Color color, float width) = 0;
  // Angles in radians, 0 along +x, growing clockwise on screen. Nothing when to - from is not
  // above 0; the whole circle from a sweep of 6.2831 on. Partial arcs get round ends.
  virtual void strokeArc(Pt centre, float radius, float from, float to, Color color, float width) = 0;
  // Fills the circle (centre, radius) with a radial gradient: inner at gradientCentre, outer at
  // gradientRadius from it and beyond.
  virtual void radialGlow(Pt centre, float radius, Pt gradientCentre, float gradientRadius, Color inner,
                          Color outer) = 0;
  // Round caps and joins; fewer than two points draw nothing.
  virtual void strokePolyline(const std::vector<Pt>& points, Color color, float width, bool closed) = 0;
  // Fewer than three points draw nothing.
  virtual void fillPolygon(const std::vector<Pt>& points, Color color) = 0;
  // One line of text; y is the middle of the capital letters. With maxWidth above 0 a text wider
  // than maxWidth + 0.5 is cut with an ellipsis to maxWidth.
  virtual void drawText(const std::string& utf8, float x, float y, const Font& font, Color color, Align align,
                        float maxWidth) = 0;
  // The width drawText takes without a limit: trailing spaces count, the tracking after the last
  // character does not. 0 for an empty text.
  virtual float measureText(const std::string& utf8, const Font& font) = 0;
  // Scaled into r with linear filtering; with cover the image fills r keeping its aspect and the
  // overflow is cropped equally on both sides. Uploaded again only when its revision changes.
  virtual void drawImage(const Image* image, Rect r, float opacity, bool cover) = 0;
  // Axis-aligned clips with hard edges; every push is popped within the same paint.
  virtual void pushClip(Rect r) = 0;
  virtual void popClip() = 0;
};

}  // namespace kelva
