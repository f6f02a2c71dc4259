// GPU pictures against the CPU reference: the GPU paths compile the kernel
// text with their own rounding, so they are held to a tolerance, not bit for
// bit, inside what they rendered, and must leave every other pixel untouched.
#pragma once

#include <vector>

#include "test_host.h"

namespace kelvatest {

struct Closeness {
  double mean = 0;         // mean channel difference inside the windows
  double p999 = 0;         // the 99.9th percentile of it
  int outsideChanged = 0;  // pixels outside the windows that differ at all
};

// `expected` holds the image's pixels, rows from the bottom, as the CPU reference draws them.
Closeness closeness(ofxtest::FloatImage& image, const std::vector<float>& expected,
                    const std::vector<OfxRectI>& windows);
void expectClose(ofxtest::FloatImage& image, const std::vector<float>& expected, const std::vector<OfxRectI>& windows);

}  // namespace kelvatest
