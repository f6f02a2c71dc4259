// The per-frame parameter block: settings, frame geometry and time become the
// 520-byte VgxParams that every renderer reads.
#pragma once

#include "settings.h"
#include "vgx_kernel.h"

namespace vgx {

// Frame and render-window geometry, pixels at the current render scale.
struct FrameGeom {
    double frameX1 = 0, frameY1 = 0; // origin of the full frame
    double frameW = 0, frameH = 0;   // size of the full frame (a height below 1 counts as 1 for the aspect)
    int srcX1 = 0, srcY1 = 0;        // source pixel bounds
    int srcW = 0, srcH = 0;
    int srcRow = 0;                  // source row length, floats
    int dstX1 = 0, dstY1 = 0;        // destination bounds
    int dstRow = 0;                  // destination row length, floats
    int winX1 = 0, winY1 = 0;        // render window; x2 and y2 exclusive
    int winX2 = 0, winY2 = 0;
    bool straightAlpha = false;      // the source holds unpremultiplied colour
};

// Multipliers of one look (Subtle, Standard, Strong).
struct LookScale {
    double strength;
    double ghost;
    double chroma;
};
extern const LookScale kLookScale[3];

// How far each filter's visible footprint reaches beyond its radius (travel envelope).
extern const float kCover[kFilterCount];

// Largest frame side the highlight pyramid covers: its texel indices stay within int
// (times four floats) for frames up to this size on both sides.
constexpr int kMaxPyramidFrameSide = 32768;

// Whether a mode needs the highlight pyramid: 29..37, 41 and above 46 (not clamped).
bool usesHighlights(int mode);

// Sizes the highlight pyramid for a frame: level 0 is half the frame, each level halves the
// one before (rounding up) while both sides stay at least 5, at most VGX_HI_LEVELS levels.
void fillPyramid(VgxParams& P, double frameW, double frameH);

// Builds the block for time t in seconds. Pure: no state, no side effects.
VgxParams buildParams(const Settings& s, const FrameGeom& geom, double t);

} // namespace vgx
