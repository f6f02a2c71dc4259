/*
 * Decides from geometry and buffer sizes alone whether a host-memory frame may be rendered.
 * hostFrameRefusal returns the text of the first check that fails, and start and end are written
 * only when the last one, windowRows, succeeds. Coordinates are widened to 64 bits before they are
 * subtracted or multiplied.
 */
#include "backends/host_frame.h"

#include "frame_limits.h"

#include <cstdint>

namespace vgx {

bool windowRows(const VgxParams& p, std::size_t dstBytes, std::size_t& start, std::size_t& end) {
  const std::int64_t rowBytes = std::int64_t(p.dstRow) * 4;
  const std::int64_t first = rowBytes * (std::int64_t(p.winY1) - p.dstY1);
  const std::int64_t last = rowBytes * (std::int64_t(p.winH) + p.winY1 - p.dstY1);
  // The kernel writes the window's columns of these rows; columns outside a
  // row would land in a neighbouring row or past the buffer.
  const std::int64_t column = std::int64_t(p.winX1) - p.dstX1;
  // Four floats per pixel: with dstRow 7680, column 1900 and winW 20 end exactly at 7680 and pass;
  // winW 21 fails.
  const bool columnsInside = column >= 0 && (column + p.winW) * 4 <= std::int64_t(p.dstRow);
  if (first < 0 || last < first || last > std::int64_t(dstBytes) || !columnsInside) return false;
  start = std::size_t(first);
  end = std::size_t(last);
  return true;
}

bool sourceFits(const VgxParams& p, std::size_t srcBytes) {
  if (p.srcW < 1 || p.srcH < 1 || std::int64_t(p.srcRow) < std::int64_t(p.srcW) * 4) return false;
  // The last row needs only its pixels, not its padding: srcW 100, srcRow 512, srcH 3 need 2 * 512
  // + 400 = 1424 floats.
  const std::int64_t floats = (std::int64_t(p.srcH) - 1) * p.srcRow + std::int64_t(p.srcW) * 4;
  return std::uint64_t(floats) * 4 <= std::uint64_t(srcBytes);
}

const char* hostFrameRefusal(const VgxParams& p, const float* src, std::size_t srcBytes, const float* dst,
                             std::size_t dstBytes, std::size_t& start, std::size_t& end) {
  if (!src || !dst) return "missing source or destination image";
  if (!indicesFitInt(p)) return kFrameTooLargeText;
  if (!sourceFits(p, srcBytes)) return "source image smaller than its geometry";
  if (!windowRows(p, dstBytes, start, end)) return "render window outside the destination image";
  return nullptr;
}

}  // namespace vgx
