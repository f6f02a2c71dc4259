// The host's parameter values turned into the engine's settings: each host
// parameter becomes a neutral ParamValue by its row kind, and the values, one
// per row of kelva::kParams, fill a vgx::Settings through the rows' fields.
#pragma once

#include <vector>

#include "ae_sdk.h"
#include "param_table.h"
#include "settings.h"

namespace kelva_adobe {

struct ParamValue {
  double value = 0;
  double x = 0, y = 0;
  double r = 1, g = 1, b = 1;
};

// A host parameter as its row kind reads it. Points become fractions of the
// layer (origin top left) through the point scales, the layer's size in the
// pixels the host counts in.
ParamValue paramValue(kelva::ParamKind kind, const PF_ParamDef& param, double xScale, double yScale);

// Settings from one value per row, in table order (fewer values leave the
// remaining fields at their defaults). Bypass sets mix to 0; the diagnostic
// view is always off in this host.
vgx::Settings settingsFromParams(const std::vector<ParamValue>& values);

// A double rounded half away from zero into int, clamped to the int range
// first (NaN gives 0).
int roundToInt(double v);

// Frame rate of the host's time step and scale; 24 when either is not usable.
double frameRate(const PF_InData& in);

// The current time in seconds; 0 when the time scale is 0.
double timeSeconds(const PF_InData& in);

// Point scales of a render: the layer's width and height (the image's when the
// in-data has none) times the downsample factors.
void renderPointScales(const PF_InData& in, int imageWidth, int imageHeight, double& xScale, double& yScale);

// Downsample factor as a double; 1 when its denominator is 0.
double downsampleFactor(const PF_RationalScale& scale);

}  // namespace kelva_adobe
