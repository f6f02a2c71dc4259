// Randomise, control use and identity: small services around the settings record.
#pragma once

#include "settings.h"

namespace vgx {

// Writes a balanced, reproducible variation of the current filter into twelve fields
// of s (rotation, proximity, clarity, feather, chroma, posX, posY, irregularity,
// strength, tiltX, tiltY, seed); nothing else changes. The same seed and filter
// always give the same values.
void randomize(Settings& s, unsigned seed);

// Whether the filter reads the control with this key (case-sensitive). Only ten keys
// depend on the filter; every other key answers true. Filter numbers outside 0..49
// answer as the filter that renders for them (clamped).
bool filterUsesControl(int filter, const char* key);

// True when the settings leave the image unchanged: mix at or below 0 (not NaN).
bool isIdentity(const Settings& s);

} // namespace vgx
