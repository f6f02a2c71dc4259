// The effect's parameter set: keys, labels, defaults, ranges, option lists and
// hints. Hosts store keys and option indices in their projects and the panel
// addresses the parameters by key, so everything here is an external
// interface: option lists are append-only and nothing is renamed.
#pragma once

#include <cstddef>

#include "ofxs_image_effect.h"

// Every option label, in slices: the 50 filters (0-49), the looks (50-52), the
// glass sizes (53-55), the glass-motion presets (56-63), the glass motions
// (64-74), the motion styles (75-80), the qualities (81-83) and the edge
// modes (84-88).
constexpr std::size_t kFilterLabelCount = 89;
extern const char* const kFilterLabels[kFilterLabelCount];

// Declares the "Controls" page and every parameter on the descriptor.
void describeParams(OFX::ImageEffectDescriptor& desc);
