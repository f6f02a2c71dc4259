/*
 * Measures how far a rendered picture lies from the expected one and turns the result into test
 * expectations. Channel differences inside the windows feed the mean and percentile, while pixels
 * outside are compared bit for bit.
 */
#include "gpu_closeness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvatest {

Closeness closeness(ofxtest::FloatImage& image, const std::vector<float>& expected,
                    const std::vector<OfxRectI>& windows) {
  Closeness c;
  std::vector<double> diffs;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const float* got = image.pixel(x, y);
      const float* want = &expected[(static_cast<std::size_t>(y) * image.width + x) * 4];
      const bool inside = std::any_of(windows.begin(), windows.end(), [&](const OfxRectI& w) {
        return x >= w.x1 && x < w.x2 && y >= w.y1 && y < w.y2;
      });
      if (!inside) {
        if (std::memcmp(got, want, 4 * sizeof(float)) != 0) ++c.outsideChanged;
        continue;
      }
      // A NaN or infinite channel counts as 1e9, which fails the mean and keeps NaN out of the
      // sort.
      for (int k = 0; k < 4; ++k) diffs.push_back(std::isfinite(got[k]) ? std::abs(got[k] - want[k]) : 1e9);
    }
  if (diffs.empty()) return c;
  for (double d : diffs) c.mean += d / diffs.size();
  std::sort(diffs.begin(), diffs.end());
  // For 4680 values this picks index 4675, so the four largest are not judged here.
  c.p999 = diffs[std::min(diffs.size() - 1, static_cast<std::size_t>(diffs.size() * 0.999))];
  return c;
}

void expectClose(ofxtest::FloatImage& image, const std::vector<float>& expected, const std::vector<OfxRectI>& windows) {
  const Closeness c = closeness(image, expected, windows);
  EXPECT_LT(c.mean, 1e-3);
  EXPECT_LT(c.p999, 2e-2);
  EXPECT_EQ(c.outsideChanged, 0);
}

}  // namespace kelvatest
