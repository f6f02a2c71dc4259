// The frame geometry of one render, from the rectangles and row strides the
// host hands over. Sizes are taken in 64 bits: hosts may send regions up to
// the int limits (an infinite region is INT_MIN..INT_MAX).
#pragma once

#include "ofx_core.h"
#include "params.h"

struct RenderRects {
  OfxRectI sourceRegion{0, 0, 0, 0};  // the source image's region of definition
  OfxRectI sourceBounds{0, 0, 0, 0};
  long long sourceRowBytes = 0;
  OfxRectI outputBounds{0, 0, 0, 0};
  long long outputRowBytes = 0;
  OfxRectI window{0, 0, 0, 0};  // the host's render window
};

// Fills `g` (all but straightAlpha) and answers true when there is something
// to render. False, with the output left alone, for an empty or infinite
// source region, empty source bounds, an empty window inside the output, or
// sizes the renderer's int geometry cannot hold.
bool renderGeometry(const RenderRects& r, vgx::FrameGeom& g);
