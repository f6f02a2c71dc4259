// The effect's parameters in the FxPlug host, from kelva::kParams: their
// declaration, the settings read from them, and single writes by key.
#pragma once

#include <cstdint>

#include "fx_sdk.h"
#include "settings.h"

namespace kelva_fxplug {

// The "Show Glass Controls" toggle, which has no table row.
constexpr std::uint32_t kShowControlsId = 120;

// Declares every row but bypass (and the toggle after the geometry group
// opens); false at the first host call that fails, which ends the walk.
bool declareParameters(FxParameterCreationAPI_v5& creation);

// The settings at a time; a value that cannot be read keeps its default, and
// angles arrive in radians. The diagnostic view is always off.
vgx::Settings settingsAt(FxTime time, FxParameterRetrievalAPI_v6& retrieval);

// Writes one row by key, by its kind (angles in degrees, written as radians;
// ints and popups rounded half away from zero); a key no row has, or a kind
// without a value, writes nothing. False when nothing was written.
bool setParam(FxParameterSettingAPI_v5& setting, const char* key, double value, FxTime time);

// Position of the row with this id, or -1.
int indexOf(std::uint32_t id);

}  // namespace kelva_fxplug
