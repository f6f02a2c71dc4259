/*
 * Converts frames between the host's pixel layouts and the engine's buffers of four floats a pixel
 * in R, G, B, A order. imageProblem is the gate: the conversions check neither pointer nor sizes,
 * so an image has to pass it first. convertIn and convertOut then pick a channel order and a
 * sample type, and work on a range of rows that they clamp to the image. Both find their rows
 * through hostRow and bufferRow, which is where the vertical flip happens. The last two functions
 * supply the geometry and the sampling step for a render.
 */
#include "host_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "frame_limits.h"

namespace kelva_adobe {

namespace {

// Positions of R, G, B, A inside a host pixel.
struct Order {
  int r, g, b, a;
};
// Indices into one host pixel: with A, R, G, B in memory, red is read from position 1 and alpha
// from position 0.
constexpr Order kArgb{1, 2, 3, 0};
constexpr Order kBgra{2, 1, 0, 3};

unsigned char* hostRow(const HostImage& image, int y) {
  // Signed 64-bit: rows of a large frame lie beyond what int can address.
  return static_cast<unsigned char*>(image.pixels) + static_cast<std::int64_t>(y) * image.rowBytes;
}

// Rows are packed with no padding, width x 4 floats each. With a height of 1080, host row 0 maps
// to buffer row 1079 and host row 1079 to buffer row 0.
float* bufferRow(float* buffer, const HostImage& image, int y) {
  return buffer + static_cast<std::int64_t>(image.height - 1 - y) * image.width * 4;
}

// Clamped to 0..1 (NaN to 0), times the channel's full value, rounded.
template <typename T>
T toInteger(float v, float full) {
  // Written as a negation so that NaN, which fails every comparison, takes this exit too.
  if (!(v > 0.0f)) return 0;
  if (v > 1.0f) v = 1.0f;
  // The cast truncates, so adding a half rounds: 0.5 at 8 bits gives 127.5 + 0.5, stored as 128.
  return static_cast<T>(v * full + 0.5f);
}

// Channel values as floats, value / full: a table for 8 bits (the same
// quotients, without a division per channel).
struct ByteValues {
  float value[256];
  ByteValues() {
    for (int i = 0; i < 256; ++i) value[i] = float(i) / 255.0f;
  }
  // The second argument is ignored: the table is built for 255, so it only fits 8-bit samples. It
  // is there to match the call readRows makes.
  float operator()(std::uint8_t v, float) const { return value[v]; }
};

struct Quotient {
  // 32768 gives exactly 1. A larger sample is not clamped: 49152 gives 1.5.
  float operator()(std::uint16_t v, float full) const { return float(v) / full; }
};

template <typename T, typename Value>
void readRows(const HostImage& image, float* buffer, int y0, int y1, Order o, float full, const Value& value) {
  for (int y = y0; y < y1; ++y) {
    const T* in = reinterpret_cast<const T*>(hostRow(image, y));
    float* out = bufferRow(buffer, image, y);
    for (int x = 0; x < image.width; ++x, in += 4, out += 4) {
      out[0] = value(in[o.r], full);
      out[1] = value(in[o.g], full);
      out[2] = value(in[o.b], full);
      out[3] = value(in[o.a], full);
    }
  }
}

template <typename T>
void writeRows(const float* buffer, const HostImage& image, int y0, int y1, Order o, float full) {
  for (int y = y0; y < y1; ++y) {
    T* out = reinterpret_cast<T*>(hostRow(image, y));
    // The cast only lets bufferRow serve both directions; the buffer is not written here.
    const float* in = bufferRow(const_cast<float*>(buffer), image, y);
    for (int x = 0; x < image.width; ++x, in += 4, out += 4) {
      out[o.r] = toInteger<T>(in[0], full);
      out[o.g] = toInteger<T>(in[1], full);
      out[o.b] = toInteger<T>(in[2], full);
      out[o.a] = toInteger<T>(in[3], full);
    }
  }
}

// An empty or inverted range stays one, and the row loops then do nothing. For a height of 1080,
// -5 to 2000 becomes 0 to 1080.
void clampRows(int& y0, int& y1, int height) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height);
}

}  // namespace

int pixelBytes(int depth) {
  switch (depth) {
    case kDepth8: return 4;
    case kDepth16: return 8;
    case kDepthFloat: return 16;
    default: return 0;
  }
}

std::string imageProblem(const HostImage& image) {
  if (!image.pixels) return "no pixels";
  const int bytes = pixelBytes(image.depth);
  if (bytes == 0) return "unknown pixel depth";
  if (image.width < 1 || image.height < 1) return "empty frame";
  // The kernels index the frame's float buffer with ints (and its row length
  // is an int): such a frame is refused before any buffer or GPU path sees it.
  const std::int64_t floats = std::int64_t(image.width) * image.height * 4;
  // Exactly 2^31 floats still pass, as the last index is then INT_MAX. A 23170 x 23170 frame fits,
  // 23171 x 23171 does not. The width test keeps width x 4 within an int.
  if (floats > std::int64_t(INT_MAX) + 1 || image.width > INT_MAX / 4) return vgx::kFrameTooLargeText;
  // Negative row bytes fail here as well, so bottom-up host images are refused. The product is
  // 64-bit because a wide float row can exceed an int.
  if (static_cast<std::int64_t>(image.rowBytes) < static_cast<std::int64_t>(image.width) * bytes)
    return "row bytes shorter than a row";
  return std::string();
}

// Each call touches only the buffer rows of its own host rows, so separate ranges can be converted
// at the same time. An unknown depth leaves the buffer as it was.
void convertIn(const HostImage& image, float* buffer, int y0, int y1) {
  clampRows(y0, y1, image.height);
  const Order o = image.argbOrder ? kArgb : kBgra;
  switch (image.depth) {
    case kDepth8: {
      // Built once, on the first 8-bit frame; C++ makes that initialisation safe between threads.
      static const ByteValues bytes;
      readRows<std::uint8_t>(image, buffer, y0, y1, o, 255.0f, bytes);
      break;
    }
    case kDepth16: readRows<std::uint16_t>(image, buffer, y0, y1, o, 32768.0f, Quotient{}); break;
    case kDepthFloat:
      // Floats are only reordered: values outside 0..1 and NaN go through.
      for (int y = y0; y < y1; ++y) {
        const float* in = reinterpret_cast<const float*>(hostRow(image, y));
        float* out = bufferRow(buffer, image, y);
        for (int x = 0; x < image.width; ++x, in += 4, out += 4) {
          out[0] = in[o.r];
          out[1] = in[o.g];
          out[2] = in[o.b];
          out[3] = in[o.a];
        }
      }
      break;
    default: break;
  }
}

void convertOut(const float* buffer, const HostImage& image, int y0, int y1) {
  clampRows(y0, y1, image.height);
  const Order o = image.argbOrder ? kArgb : kBgra;
  switch (image.depth) {
    case kDepth8: writeRows<std::uint8_t>(buffer, image, y0, y1, o, 255.0f); break;
    case kDepth16: writeRows<std::uint16_t>(buffer, image, y0, y1, o, 32768.0f); break;
    case kDepthFloat:
      for (int y = y0; y < y1; ++y) {
        float* out = reinterpret_cast<float*>(hostRow(image, y));
        const float* in = bufferRow(const_cast<float*>(buffer), image, y);
        for (int x = 0; x < image.width; ++x, in += 4, out += 4) {
          out[o.r] = in[0];
          out[o.g] = in[1];
          out[o.b] = in[2];
          out[o.a] = in[3];
        }
      }
      break;
    default: break;
  }
}

vgx::FrameGeom fullFrameGeom(int width, int height, bool straightAlpha) {
  vgx::FrameGeom g;
  g.frameX1 = 0;
  g.frameY1 = 0;
  g.frameW = std::max(1, width);
  g.frameH = std::max(1, height);
  g.srcX1 = 0;
  g.srcY1 = 0;
  g.srcW = width;
  g.srcH = height;
  // Row lengths count floats, not bytes or pixels.
  g.srcRow = width * 4;
  g.dstX1 = 0;
  g.dstY1 = 0;
  g.dstRow = width * 4;
  g.winX1 = 0;
  g.winY1 = 0;
  g.winX2 = width;
  g.winY2 = height;
  g.straightAlpha = straightAlpha;
  return g;
}

int renderStep(double downsample) {
  // The negated test sends NaN to 1 as well.
  if (!(downsample > 0) || downsample >= 0.75) return 1;
  const double steps = std::round(0.5 / downsample);  // half away from zero
  // A factor of 0.5 gives 1, 0.25 gives 2, and 0.125 gives 4, which is cut to 3.
  return static_cast<int>(std::clamp(steps, 1.0, 3.0));
}

}  // namespace kelva_adobe
