#pragma once
// The self-test's synthetic frame and the statistics that decide whether a GPU
// picture matches the CPU picture. Images are float RGBA, four floats a pixel,
// rows one after the other with row 0 first.

#include <vector>

namespace kelva_selftest {

// A checker, a soft round spot and a small highlight far above 1 (so light and
// diffusion filters have something to work on).
std::vector<float> testImage(int width, int height);

struct DiffStats {
    double mean = 0;        // mean absolute difference
    double p999 = 0;        // 99.9th-percentile absolute difference
    bool nonFinite = false; // some value of either image is infinite or not a number
};

// Expects two images of the same non-zero length; any other pair compares as
// infinitely different.
DiffStats compareImages(const std::vector<float>& a, const std::vector<float>& b);

// The bounds a GPU picture must keep against the CPU picture.
constexpr double kMaxMeanDifference = 0.001;
constexpr double kMaxP999Difference = 0.02;

// No non-finite value, mean and p99.9 within their bounds.
bool passesRule(const DiffStats& d);
// The same without the mean bound.
bool passesP999Rule(const DiffStats& d);

// Same length and every value equal as a float (a not-a-number value never is).
bool sameValues(const std::vector<float>& a, const std::vector<float>& b);

} // namespace kelva_selftest
