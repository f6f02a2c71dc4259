/*
 * Converts the host's rectangles and byte strides into the renderer's frame geometry. Every size
 * is first computed and checked in 64 bits, and narrowed to int after it has passed. The render
 * window is then cut to the output bounds, and what is left decides the answer. Fields are already
 * written when that window proves empty, so the geometry is meant for use after a true answer.
 */
#include "render_geometry.h"

#include <algorithm>
#include <climits>

namespace {

// Widening comes before the subtraction: INT_MIN to INT_MAX gives 4294967295 here, where int
// arithmetic would overflow.
long long span(int from, int to) { return static_cast<long long>(to) - from; }

// One side at the limit is enough to make the region infinite.
bool infinite(const OfxRectI& r) {
  return r.x1 == kOfxFlagInfiniteMin || r.y1 == kOfxFlagInfiniteMin || r.x2 == kOfxFlagInfiniteMax ||
         r.y2 == kOfxFlagInfiniteMax;
}

// A row of `width` pixels, in floats: the stride when the host gives a
// positive one, else the packed row of four floats per pixel.
long long rowFloats(long long rowBytes, long long width) { return rowBytes > 0 ? rowBytes / 4 : width * 4; }

// Zero passes; renderGeometry rejects empty bounds before it gets here.
bool fitsInt(long long v) { return v >= 0 && v <= INT_MAX; }

}  // namespace

bool renderGeometry(const RenderRects& r, vgx::FrameGeom& g) {
  const long long frameW = span(r.sourceRegion.x1, r.sourceRegion.x2);
  const long long frameH = span(r.sourceRegion.y1, r.sourceRegion.y2);
  // An infinite region has a positive 64-bit width, so the size test alone would let it through.
  if (frameW <= 0 || frameH <= 0 || infinite(r.sourceRegion)) return false;

  const long long srcW = span(r.sourceBounds.x1, r.sourceBounds.x2);
  const long long srcH = span(r.sourceBounds.y1, r.sourceBounds.y2);
  const long long dstW = span(r.outputBounds.x1, r.outputBounds.x2);
  const long long dstH = span(r.outputBounds.y1, r.outputBounds.y2);
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return false;
  const long long srcRow = rowFloats(r.sourceRowBytes, srcW);
  const long long dstRow = rowFloats(r.outputRowBytes, dstW);
  if (!fitsInt(srcW) || !fitsInt(srcH) || !fitsInt(dstW) || !fitsInt(dstH) || !fitsInt(srcRow) || !fitsInt(dstRow))
    return false;

  g.frameX1 = r.sourceRegion.x1;
  g.frameY1 = r.sourceRegion.y1;
  // The frame size is kept as a double, which is why it is not among the fitsInt checks.
  g.frameW = static_cast<double>(frameW);
  g.frameH = static_cast<double>(frameH);
  g.srcX1 = r.sourceBounds.x1;
  g.srcY1 = r.sourceBounds.y1;
  g.srcW = static_cast<int>(srcW);
  g.srcH = static_cast<int>(srcH);
  g.srcRow = static_cast<int>(srcRow);
  g.dstX1 = r.outputBounds.x1;
  g.dstY1 = r.outputBounds.y1;
  g.dstRow = static_cast<int>(dstRow);
  // Intersects the half-open window with the output: a window of 0 to 100 over bounds of 20 to 80
  // becomes 20 to 80. Without overlap the start ends up at or past the end, and the last line
  // answers false.
  g.winX1 = std::max(r.window.x1, r.outputBounds.x1);
  g.winY1 = std::max(r.window.y1, r.outputBounds.y1);
  g.winX2 = std::min(r.window.x2, r.outputBounds.x2);
  g.winY2 = std::min(r.window.y2, r.outputBounds.y2);
  return g.winX1 < g.winX2 && g.winY1 < g.winY2;
}
