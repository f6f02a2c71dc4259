#pragma once
// What the render benchmarks share: the UHD frame they render, the filters
// they time and the parameter block of a filter at a quality.
#include "params.h"

#include <vector>

namespace vgx_bench {

constexpr int kW = 3840;
constexpr int kH = 2160;

// One filter per kind of work: facets, ghost streaks, the ripple footprint, halo arcs,
// diopters, cells, a light filter and a diffusion filter.
constexpr int kFilters[] = {0, 5, 11, 14, 16, 20, 29, 48};
constexpr const char* kQualityNames[] = {"Draft", "Standard", "High"};

// The synthetic UHD frame in float RGBA, a destination of its size and the
// geometry of the whole frame (source, destination and window alike).
struct Frame {
    std::vector<float> src;
    std::vector<float> dst;
    vgx::FrameGeom geom;
    Frame();
};

// Made on first use, shared by every benchmark of the process.
Frame& frame();

// The frame's parameter block for `filter` at `quality`, default settings otherwise.
VgxParams blockFor(int filter, int quality);

} // namespace vgx_bench
