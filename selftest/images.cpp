/*
 * Produces a deterministic RGBA test frame and measures how far two float images lie apart, as the
 * mean and a high percentile of their absolute differences. compareImages fills a DiffStats, and
 * the two pass rules judge nothing but that record, so the comparison has to run first. A
 * non-finite value in either image fails both rules through its own flag, however small the other
 * figures are. sameValues stands apart and asks for plain equality.
 */
#include "images.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kelva_selftest {

std::vector<float> testImage(int width, int height)
{
    const int W = std::max(width, 0);
    const int H = std::max(height, 0);
    std::vector<float> img(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) * 4);
    if (W == 0 || H == 0)
        return img;
    // Vertical distances are scaled by height over width so that the spot is round in pixels:
    // 0.5625 for 1920 x 1080.
    const float aspect = static_cast<float>(H) / static_cast<float>(W);
    for (int j = 0; j < H; ++j) {
        const float v = static_cast<float>(j) / static_cast<float>(H);
        float* row = img.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(W) * 4;
        for (int i = 0; i < W; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(W);
            const float c = ((i / 12 + j / 12) % 2 == 1) ? 0.08f : 0.0f;
            const float du = u - 0.5f;
            const float dv = (v - 0.55f) * aspect;
            const float r = std::sqrt(du * du + dv * dv);
            const float spot = std::max(0.0f, 1.0f - r / 0.18f);
            const float hu = u - 0.78f;
            const float hv = v - 0.75f;
            const float hl = std::exp(-900.0f * (hu * hu + hv * hv));
            float* px = row + static_cast<std::size_t>(i) * 4;
            px[0] = 0.15f + 0.5f * u + c + 0.6f * spot + 6.0f * hl;
            px[1] = 0.12f + 0.35f * v + c + 0.42f * spot + 6.0f * hl;
            px[2] = 0.3f - 0.2f * u + c + 0.3f * spot + 0.8f * (6.0f * hl);
            px[3] = 1.0f;
        }
    }
    return img;
}

namespace {

bool finite(float x)
{
    return std::fabs(x) <= FLT_MAX; // false for infinities and not-a-number
}

} // namespace

DiffStats compareImages(const std::vector<float>& a, const std::vector<float>& b)
{
    DiffStats d;
    if (a.empty() || a.size() != b.size()) {
        // nonFinite stays false here; the infinite p999 is what makes both rules fail.
        d.mean = d.p999 = std::numeric_limits<double>::infinity();
        return d;
    }
    const std::size_t count = a.size();
    std::vector<float> diffs(count);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!finite(a[i]) || !finite(b[i]))
            d.nonFinite = true;
        float diff = std::fabs(a[i] - b[i]);
        // A not-a-number would break the ordering the selection relies on; it counts
        // as the largest difference there is.
        if (std::isnan(diff))
            diff = std::numeric_limits<float>::infinity();
        diffs[i] = diff;
        sum += static_cast<double>(diff);
    }
    d.mean = sum / static_cast<double>(count);
    // Truncation keeps the index below the count: 8 values give 7.992, so index 7, the largest
    // difference.
    const std::size_t k = static_cast<std::size_t>(static_cast<double>(count) * 0.999);
    // Only the value at k has to be in its sorted place, so a full sort is not needed.
    std::nth_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(k), diffs.end());
    d.p999 = static_cast<double>(diffs[k]);
    return d;
}

bool passesRule(const DiffStats& d)
{
    return !d.nonFinite && d.mean < kMaxMeanDifference && d.p999 < kMaxP999Difference;
}

bool passesP999Rule(const DiffStats& d)
{
    return !d.nonFinite && d.p999 < kMaxP999Difference;
}

bool sameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace kelva_selftest
