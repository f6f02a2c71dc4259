// Frames of the After Effects family in host memory, and their conversion to
// and from the engine's float RGBA buffers (row 0 at the bottom).
#pragma once

#include <cstdint>
#include <string>

#include "params.h"

namespace kelva_adobe {

enum ImageDepth { kDepth8 = 0, kDepth16 = 1, kDepthFloat = 2 };

struct HostImage {
  void* pixels = nullptr;  // first byte of the top row
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  int argbOrder = 1;      // 1: A, R, G, B; 0: B, G, R, A
  int depth = kDepth8;    // ImageDepth; 16 bits run 0 to 32768
  int straightAlpha = 0;  // 1: colour not premultiplied
};

// Bytes of one pixel at a depth (4, 8 or 16); 0 for an unknown depth.
int pixelBytes(int depth);

// Why an image cannot be read or written (no pixels, unknown depth, empty,
// more than 2^31 floats in the engine's buffer, row bytes shorter than a row),
// or empty when it can.
std::string imageProblem(const HostImage& image);

// Host rows y0 .. y1 - 1 into the float buffer (width x height x 4), host row y
// becoming buffer row height - 1 - y.
void convertIn(const HostImage& image, float* buffer, int y0, int y1);

// The float buffer back into host rows y0 .. y1 - 1, flipped the same way:
// 8 and 16 bits clamped to 0..1 and rounded (NaN becomes 0), floats unchanged.
void convertOut(const float* buffer, const HostImage& image, int y0, int y1);

// Geometry of a whole frame held in one width x height buffer.
vgx::FrameGeom fullFrameGeom(int width, int height, bool straightAlpha);

// Samples per pixel side for a preview at a downsample factor: 1 at 0.75 and
// above (or a factor not above 0), else 0.5 / factor rounded, within 1..3.
int renderStep(double downsample);

}  // namespace kelva_adobe
