#include "test_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vgx {

namespace {

struct Light {
    float x, y;    // centre, fractions of the frame width and height
    float r, g, b; // colour, above display white
};

// Few and small, as real practicals are: light filters turn each into streaks or stars.
const Light kLights[] = {
    {0.22f, 0.72f, 6.0f, 5.6f, 4.8f},
    {0.71f, 0.64f, 4.0f, 4.0f, 4.0f},
    {0.48f, 0.30f, 5.0f, 3.2f, 1.6f},
    {0.84f, 0.22f, 1.8f, 3.0f, 6.0f},
};

} // namespace

std::vector<float> syntheticImage(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    std::vector<float> img(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const float cell = std::max(2.0f, static_cast<float>(h) / 8.0f);
    const float lightRadius = std::max(1.5f, static_cast<float>(h) / 90.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            // Gradient: red across, green up, blue falling across.
            float r = 0.12f + 0.70f * u;
            float g = 0.12f + 0.70f * v;
            float b = 0.65f - 0.45f * u;
            // Checker: sharp edges make refraction, seams and ghosts easy to see.
            const int cx = static_cast<int>(std::floor(static_cast<float>(x) / cell));
            const int cy = static_cast<int>(std::floor(static_cast<float>(y) / cell));
            if (((cx + cy) & 1) != 0) {
                r *= 0.35f;
                g *= 0.35f;
                b *= 0.35f;
            }
            for (const Light& l : kLights) {
                const float dx = static_cast<float>(x) + 0.5f - l.x * static_cast<float>(w);
                const float dy = static_cast<float>(y) + 0.5f - l.y * static_cast<float>(h);
                const float d = std::sqrt(dx * dx + dy * dy) / lightRadius;
                const float k = std::clamp(1.5f - d, 0.0f, 1.0f);
                r += (l.r - r) * k;
                g += (l.g - g) * k;
                b += (l.b - b) * k;
            }
            float* px = img.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            px[0] = r;
            px[1] = g;
            px[2] = b;
            px[3] = 1.0f;
        }
    }
    return img;
}

} // namespace vgx
