#pragma once
// The engine's picture of a whole frame, for tests that hold a host layer's
// output against it.
#include <vector>

#include "params.h"
#include "settings.h"

namespace kelva_test {

// A w x h frame held whole in one buffer (rows of w x 4 floats, row 0 at the bottom).
vgx::FrameGeom wholeFrame(int w, int h, bool straightAlpha = false);

// vgx::renderCPU of the whole frame at `seconds`, with its highlight pyramid
// and `step` samples per pixel side.
std::vector<float> renderWholeFrame(const vgx::Settings& settings, const std::vector<float>& source, int w, int h,
                                    double seconds, bool straightAlpha = false, int step = 1);

}  // namespace kelva_test
