/*
 * Turns a host image rectangle, two tile rectangles and the texture sizes into the renderer's
 * frame geometry. The sums run in 64 bits, pass one range check, and are narrowed to int after
 * that. Positions come from the tiles' lower left corners, extents from the textures, so a tile's
 * right and top edges appear in error text alone.
 */
#include "frame_geometry.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace kelva_fxplug {

namespace {

bool fitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

std::string bounds(const FxRect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "[%d,%d %d,%d]", r.left, r.bottom, r.right, r.top);
  return text;
}

}  // namespace

bool frameGeometry(const FxRect& image, const FxRect& sourceTile, const FxRect& destinationTile,
                   const BridgeTextures& t, vgx::FrameGeom& g, std::string& why) {
  // An empty or inverted image counts as one pixel, so a frame size is never zero or negative.
  const long long frameW = std::max(1LL, static_cast<long long>(image.right) - image.left);
  const long long frameH = std::max(1LL, static_cast<long long>(image.top) - image.bottom);
  if (frameW > INT_MAX || frameH > INT_MAX) {
    why = "image " + bounds(image) + " is too large: " + std::to_string(frameW) + "x" + std::to_string(frameH) +
          " pixels";
    return false;
  }
  // Subtracting the image origin moves it to (0, 0): a tile at -100 in an image starting at -960
  // lands at 860.
  const long long srcX1 = static_cast<long long>(sourceTile.left) - image.left;
  const long long srcY1 = static_cast<long long>(sourceTile.bottom) - image.bottom;
  const long long dstX1 = static_cast<long long>(destinationTile.left) - image.left;
  const long long dstY1 = static_cast<long long>(destinationTile.bottom) - image.bottom;
  const long long srcX2 = srcX1 + t.sourceWidth;
  const long long srcY2 = srcY1 + t.sourceHeight;
  const long long winX2 = dstX1 + t.destinationWidth;
  const long long winY2 = dstY1 + t.destinationHeight;
  const long long srcRow = 4LL * t.sourceWidth;
  const long long dstRow = 4LL * t.destinationWidth;
  // The row lengths are checked too, as four times a width above 536870911 no longer fits an int.
  for (long long v : {srcX1, srcY1, srcX2, srcY2, dstX1, dstY1, winX2, winY2, srcRow, dstRow}) {
    if (fitsInt(v)) continue;
    why =
        "tiles " + bounds(sourceTile) + " and " + bounds(destinationTile) + " lie too far from image " + bounds(image);
    return false;
  }
  // Nothing can fail from here on, and the reset clears what an earlier frame left in g.
  g = vgx::FrameGeom();
  g.frameW = static_cast<double>(frameW);
  g.frameH = static_cast<double>(frameH);
  g.srcX1 = static_cast<int>(srcX1);
  g.srcY1 = static_cast<int>(srcY1);
  g.srcW = t.sourceWidth;
  g.srcH = t.sourceHeight;
  g.srcRow = static_cast<int>(srcRow);
  g.dstX1 = static_cast<int>(dstX1);
  g.dstY1 = static_cast<int>(dstY1);
  g.dstRow = static_cast<int>(dstRow);
  g.winX1 = g.dstX1;
  g.winY1 = g.dstY1;
  g.winX2 = static_cast<int>(winX2);
  g.winY2 = static_cast<int>(winY2);
  g.straightAlpha = false;
  return true;
}

}  // namespace kelva_fxplug
