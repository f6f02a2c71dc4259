// The filter catalogue: names, categories and per-filter optical constants.
#include "settings.h"

namespace vgx {

// name, category, radius, offsetX, offsetY, edgeSoftScale, featherScale, focalExponent,
// defaultPower, diffusionBase, bloomBase, rotationDeg, defaultEdgeMode
const FilterInfo kFilters[kFilterCount] = {
    {"Kaleidoscope", "Physical / Replication", 0.85f, 0.0f, 0.0f, 0.1f, 0.03f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 0
    {"Split Kaleidoscope", "Physical / Replication", 0.95f, 0.0f, 0.06f, 0.1f, 0.03f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 1
    {"Linear Prism Circular", "Physical / Replication", 0.85f, 0.0f, 0.0f, 0.1f, 0.045f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 2
    {"Linear Prism Rect", "Physical / Replication", 0.95f, 0.0f, 0.0f, 0.08f, 0.045f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 3
    {"Ghost Subtle", "Physical / Ghosting", 0.8f, 0.0f, 0.0f, 0.14f, 0.03f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 4
    {"Ghost Full", "Physical / Ghosting", 0.8f, 0.0f, 0.0f, 0.14f, 0.03f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 5
    {"Phantom Half", "Physical / Ghosting", 0.95f, 0.0f, 0.0f, 0.12f, 0.04f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 6
    {"Phantom Full", "Physical / Ghosting", 0.95f, 0.0f, 0.0f, 0.12f, 0.04f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 7
    {"Spectre", "Physical / Ghosting", 0.95f, 0.0f, 0.0f, 0.12f, 0.04f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 8
    {"Split Phantom", "Physical / Ghosting", 0.95f, 0.0f, 0.06f, 0.1f, 0.04f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 9
    {"Ripple Core", "Physical / Ripple", 0.95f, 0.0f, 0.0f, 0.1f, 0.05f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 10
    {"Ripple Full", "Physical / Ripple", 1.3f, 0.0f, 0.0f, 0.1f, 0.05f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 11
    {"Split Ripple Arc", "Physical / Ripple", 0.9f, 0.0f, -0.02f, 0.1f, 0.05f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 12
    {"Split Ripple Wave", "Physical / Ripple", 0.9f, 0.0f, 0.0f, 0.1f, 0.05f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 13
    {"Halo", "Physical / Ripple", 0.95f, 0.0f, 0.0f, 0.12f, 0.06f, 0.35f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 14
    {"Split Halo", "Physical / Ripple", 0.95f, 0.1f, 0.0f, 0.1f, 0.06f, 0.35f, 0.0f, 0.0f, 0.0f, 90.0f, 1},  // 15
    {"Split Diopter", "Physical / Diopter", 0.95f, -0.1f, 0.0f, 0.06f, 0.03f, 0.35f, 2.0f, 0.0f, 0.0f, -90.0f, 1},  // 16
    {"Double Split", "Physical / Diopter", 1.1f, 0.0f, 0.0f, 0.08f, 0.04f, 0.35f, 1.0f, 0.0f, 0.0f, 0.0f, 1},  // 17
    {"Split Prism", "Creative", 1.6f, 0.0f, 0.0f, 0.05f, 0.01f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 18
    {"Distorted Lens", "Creative", 1.0f, 0.0f, 0.0f, 0.25f, 0.03f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 19
    {"Crystal", "Creative", 1.4f, 0.0f, 0.0f, 0.1f, 0.02f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 20
    {"Mirror Kaleidoscope", "Creative", 1.6f, 0.0f, 0.0f, 0.08f, 0.02f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 21
    {"Rainbow Prism", "Creative", 1.6f, 0.0f, 0.0f, 0.15f, 0.02f, 0.25f, 0.0f, 0.0f, 0.1f, 0.0f, 1},  // 22
    {"Anamorphic Stretch", "Creative", 1.4f, 0.0f, 0.0f, 0.2f, 0.03f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 23
    {"Double Vision", "Creative", 2.0f, 0.0f, 0.0f, 0.1f, 0.02f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 24
    {"Fractured Glass", "Creative", 1.6f, 0.0f, 0.0f, 0.1f, 0.015f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 25
    {"Liquid Glass", "Creative", 1.6f, 0.0f, 0.0f, 0.2f, 0.03f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 26
    {"Radial Prism", "Creative", 1.3f, 0.0f, 0.0f, 0.1f, 0.02f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 27
    {"Dream Glass", "Creative", 1.7f, 0.0f, 0.0f, 0.3f, 0.05f, 0.25f, 0.0f, 0.3f, 0.35f, 0.0f, 1},  // 28
    {"Spectral Streak Neutral", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.004f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 29
    {"Spectral Streak Amber", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.004f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 30
    {"Spectral Streak Blue", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.004f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 31
    {"Spectral Streak Spectrum", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.004f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 32
    {"Starburst 4 Point", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.003f, 0.0f, 0.0f, 0.0f, 0.0f, 45.0f, 1},  // 33
    {"Starburst 6 Point", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.003f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f, 1},  // 34
    {"Starburst 8 Point", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.003f, 0.0f, 0.0f, 0.0f, 0.0f, 22.5f, 1},  // 35
    {"Solar Ribbon Clear", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.005f, 0.0f, 0.0f, 0.0f, 0.0f, 15.0f, 1},  // 36
    {"Solar Ribbon Amber", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.005f, 0.0f, 0.0f, 0.0f, 0.0f, 15.0f, 1},  // 37
    {"Magnifying Glass", "Diopter & Focus", 0.55f, 0.0f, 0.0f, 0.04f, 0.02f, 0.3f, 2.0f, 0.0f, 0.0f, 0.0f, 1},  // 38
    {"Tilted Glass", "Refraction", 0.75f, 0.0f, 0.0f, 0.05f, 0.02f, 0.25f, 0.0f, 0.0f, 0.0f, 12.0f, 1},  // 39
    {"Asymmetric Prism", "Prisms", 1.2f, 0.0f, 0.0f, 0.1f, 0.02f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 40
    {"Diffraction Glass", "Light & Spectrum", 3.0f, 0.0f, 0.0f, 0.3f, 0.004f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 41
    {"Faceted Lens", "Prisms", 0.7f, 0.0f, 0.0f, 0.06f, 0.02f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 42
    {"Organic Surround", "Refraction", 1.2f, 0.0f, 0.0f, 0.12f, 0.04f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 43
    {"Stretch Glass", "Refraction", 0.9f, 0.0f, 0.0f, 0.15f, 0.03f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 44
    {"Mirror Glass", "Refraction", 0.9f, 0.0f, 0.0f, 0.08f, 0.01f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 45
    {"Swirl", "Refraction", 1.3f, 0.0f, 0.0f, 0.2f, 0.04f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 46
    {"Optical Diffusion Clear", "Diffusion", 3.0f, 0.0f, 0.0f, 0.3f, 0.03f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 47
    {"Optical Diffusion Soft", "Diffusion", 3.0f, 0.0f, 0.0f, 0.3f, 0.03f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 48
    {"Optical Diffusion Black", "Diffusion", 3.0f, 0.0f, 0.0f, 0.3f, 0.03f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1},  // 49
};

// Looks a filter up by its row number in kFilters, forcing any int into the table's range first,
// so the result is never null. The position of a row is its number: a row inserted in the middle
// shifts every later one, so that 16 would no longer give "Split Diopter" after an insertion above
// it. The numbers at the ends of the rows are only comments and do not take part in the lookup.
const FilterInfo* filterInfo(int filter)
{
    // Any negative number becomes row 0, "Kaleidoscope"; without this, -1 would address memory in
    // front of the table.
    if (filter < 0) filter = 0;
    // The count itself is already one past the last row, hence the - 1. With a count of 50, both
    // 50 and 1000 become 49, while 49 passes unchanged. The two limits cannot undo each other as
    // long as the table has at least one row.
    if (filter > kFilterCount - 1) filter = kFilterCount - 1;
    // Gives the address of the table's own entry, not a copy. The table is constant and lives as
    // long as the program, so callers may keep the pointer and must not free it, and equal filters
    // give equal pointers. A number that was out of range cannot be told from a valid one by the
    // result; a caller that needs to know must compare it with filterCount() beforehand.
    return &kFilters[filter];
}

// The bound for walking the catalogue: valid numbers run from 0 to one less than this. A loop has
// to stop by this count and not by waiting for a null from filterInfo, which keeps returning the
// last row for every number past the end.
int filterCount()
{
    // The same constant sizes kFilters, so the two must change together. More rows than the count
    // do not compile, but fewer do: the language fills the remaining entries with defaults, and
    // they would be counted here and returned by filterInfo like real filters.
    return kFilterCount;
}

} // namespace vgx
