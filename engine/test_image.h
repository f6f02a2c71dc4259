#pragma once
// A synthetic frame to render filters on where no footage exists (tests, benchmarks, the
// contact sheet): a coloured checker over a gradient with a few small lights above display
// white, so that refraction, ghosts and highlight effects all show.

#include <vector>

namespace vgx {

// w x h float RGBA pixels, rows from the bottom, row length w * 4 floats, opaque.
std::vector<float> syntheticImage(int w, int h);

} // namespace vgx
