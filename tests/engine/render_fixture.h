#pragma once
// Shared set-up for the renderer tests: a frame, its parameter block and images with padding
// around the window, so a test sees any write that lands where it must not.

#include "params.h"
#include "render_cpu.h"
#include "settings.h"
#include "test_image.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vgx_test {

// A float whose bits no render produces, to mark destination floats that must stay unwritten.
inline float sentinel()
{
    const std::uint32_t bits = 0x7fa5a5a5u; // a quiet NaN with a payload
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// FNV-1a over the bits of a picture: equal hashes for bit-identical pictures.
inline std::uint64_t pictureHash(const float* data, std::size_t count)
{
    std::uint64_t h = 14695981039346656037ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < count * sizeof(float); ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// A frame of w x h pixels whose origin is not at 0, a source covering it, and a destination
// with extra columns on both sides of the window and extra floats at the end of each row.
struct Frame {
    int w, h;
    int x1 = 7, y1 = -5;    // frame origin
    int padFloats = 12;     // row-stride padding of the destination
    std::vector<float> src; // rows of w pixels
    std::vector<float> dst;
    vgx::FrameGeom geom{};

    Frame(int width, int height) : w(width), h(height)
    {
        src = vgx::syntheticImage(w, h);
        geom.frameX1 = x1;
        geom.frameY1 = y1;
        geom.frameW = w;
        geom.frameH = h;
        geom.srcX1 = x1;
        geom.srcY1 = y1;
        geom.srcW = w;
        geom.srcH = h;
        geom.srcRow = w * 4;
        geom.dstX1 = x1;
        geom.dstY1 = y1;
        geom.dstRow = w * 4 + padFloats;
        geom.winX1 = x1;
        geom.winY1 = y1;
        geom.winX2 = x1 + w;
        geom.winY2 = y1 + h;
        geom.straightAlpha = false;
        clearDst();
    }

    void clearDst() { dst.assign(static_cast<std::size_t>(geom.dstRow) * h, sentinel()); }

    // Destination floats of pixel (x, y) in absolute coordinates.
    const float* dstPx(int x, int y) const
    {
        return dst.data() + static_cast<std::size_t>(y - geom.dstY1) * geom.dstRow + static_cast<std::size_t>(x - geom.dstX1) * 4;
    }
    const float* srcPx(int x, int y) const
    {
        return src.data() + static_cast<std::size_t>(y - geom.srcY1) * geom.srcRow + static_cast<std::size_t>(x - geom.srcX1) * 4;
    }
};

inline vgx::Settings settingsFor(int filter, int quality = 1)
{
    vgx::Settings s;
    s.filter = filter;
    s.quality = quality;
    return s;
}

// The block of a frame at 1 second, with its pyramid built when the filter needs one.
struct Block {
    vgx::VgxParams P;
    std::vector<float> hi;
    const float* hiPtr() const { return P.hiLevels > 0 ? hi.data() : nullptr; }
};

inline Block blockFor(const vgx::Settings& s, const Frame& f)
{
    Block b{vgx::buildParams(s, f.geom, 1.0), {}};
    if (b.P.hiLevels > 0)
        vgx::buildHighlightsCPU(b.P, f.src.data(), b.hi);
    return b;
}

inline void renderWhole(const Block& b, Frame& f)
{
    vgx::renderCPU(b.P, f.src.data(), b.hiPtr(), f.dst.data(), b.P.winY1, b.P.winY1 + b.P.winH);
}

} // namespace vgx_test
