#pragma once
// The kernel text addresses images with 32-bit int float indices (on the GPU and in the CPU build
// alike), so a frame whose source, destination window or highlight pyramid reaches past 2^31
// floats would wrap to indices outside the image. Every render path refuses such a frame before
// it touches any memory.

#include "vgx_kernel.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vgx {

constexpr const char* kFrameTooLargeText = "frame too large: an image needs more than 2^31 floats";

namespace detail {

inline bool fitsInt(std::int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// Whether (r * row) + (c * 4) + 3, each term and each sum, stays an int for every row offset r
// of firstRow .. firstRow + rows - 1 and column offset c of firstCol .. firstCol + cols - 1.
inline bool rectIndicesFit(std::int64_t firstRow, std::int64_t rows, std::int64_t firstCol, std::int64_t cols,
                           std::int64_t row)
{
    if (rows < 1 || cols < 1)
        return true;  // nothing is addressed
    const std::int64_t lastRow = firstRow + rows - 1;
    const std::int64_t lastCol = firstCol + cols - 1;
    // Every factor is an int, so nothing here leaves the 64-bit range.
    const std::int64_t rowLo = std::min(firstRow * row, lastRow * row);
    const std::int64_t rowHi = std::max(firstRow * row, lastRow * row);
    return fitsInt(firstRow) && fitsInt(lastRow) && fitsInt(firstCol * 4) && fitsInt(lastCol * 4 + 3) &&
           fitsInt(rowLo) && fitsInt(rowHi) && fitsInt(rowLo + firstCol * 4) && fitsInt(rowHi + lastCol * 4 + 3);
}

} // namespace detail

// Whether every index the kernels compute for P fits an int: the source rectangle, the window's
// pixels in the destination, the window's own coordinates and the pyramid's texels.
inline bool indicesFitInt(const VgxParams& P)
{
    using detail::fitsInt;
    const std::int64_t srcW = P.srcW, srcH = P.srcH;
    if (!fitsInt(std::int64_t(P.srcX1) + srcW) || !fitsInt(std::int64_t(P.srcY1) + srcH))
        return false;
    if (!detail::rectIndicesFit(0, srcH, 0, srcW, P.srcRow))
        return false;
    if (P.winW >= 1 && P.winH >= 1) {
        if (!fitsInt(std::int64_t(P.winX1) + P.winW) || !fitsInt(std::int64_t(P.winY1) + P.winH))
            return false;
        if (!detail::rectIndicesFit(std::int64_t(P.winY1) - P.dstY1, P.winH, std::int64_t(P.winX1) - P.dstX1, P.winW,
                                    P.dstRow))
            return false;
    }
    return P.hiLevels < 1 || std::int64_t(P.hiTotal) * 4 <= std::int64_t(INT_MAX) + 1;
}

} // namespace vgx
