#pragma once
// The frame geometry backend tests start from.
#include "vgx_kernel.h"

namespace kelva_test {

// A parameter block for a w x h frame at the origin with unpadded rows, window = the whole
// frame; every other field zero.
inline VgxParams wholeFrameParams(int w, int h) {
  VgxParams p{};
  p.srcW = w;
  p.srcH = h;
  p.srcRow = 4 * w;
  p.dstRow = 4 * w;
  p.winW = w;
  p.winH = h;
  p.frameW = float(w);
  p.frameH = float(h);
  return p;
}

}  // namespace kelva_test
