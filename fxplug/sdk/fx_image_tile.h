// Stand-in for the host's image tile: a part of an image the host renders,
// with its place in the image and the surface that holds its pixels.
#pragma once

#include <cstdint>

#include "fx_types.h"

class FxImageTile {
 public:
  virtual ~FxImageTile() = default;
  // The whole image's pixel bounds, and this tile's.
  virtual FxRect imagePixelBounds() const = 0;
  virtual FxRect tilePixelBounds() const = 0;
  // kFxImageOrigin_BottomLeft or kFxImageOrigin_TopLeft.
  virtual int origin() const = 0;
  // The surface behind the tile's pixels; null when the tile has none.
  virtual void* ioSurface() const = 0;
  // The GPU the tile's surface lives on.
  virtual std::uint64_t deviceRegistryID() const = 0;
};
