/*
 * Builds a whole-frame geometry and renders it on the CPU in one call, from settings through
 * parameters and highlight levels to the output pixels.
 */
#include "test_engine_frame.h"

#include "render_cpu.h"

namespace kelva_test {

vgx::FrameGeom wholeFrame(int w, int h, bool straightAlpha) {
  vgx::FrameGeom g;
  g.frameW = w;
  g.frameH = h;
  g.srcW = w;
  g.srcH = h;
  g.srcRow = w * 4;
  g.dstRow = w * 4;
  g.winX2 = w;
  g.winY2 = h;
  g.straightAlpha = straightAlpha;
  return g;
}

std::vector<float> renderWholeFrame(const vgx::Settings& settings, const std::vector<float>& source, int w, int h,
                                    double seconds, bool straightAlpha, int step) {
  VgxParams p = vgx::buildParams(settings, wholeFrame(w, h, straightAlpha), seconds);
  p.ss = step;
  std::vector<float> hi, dst(source.size());
  if (p.hiLevels > 0) vgx::buildHighlightsCPU(p, source.data(), hi);
  // Without highlight levels hi stays empty and the renderer gets a null pointer; rows 0 to h
  // cover the frame.
  vgx::renderCPU(p, source.data(), hi.empty() ? nullptr : hi.data(), dst.data(), 0, h);
  return dst;
}

}  // namespace kelva_test
