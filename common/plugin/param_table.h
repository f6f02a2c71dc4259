// The effect's parameter table shared by the After Effects family and FxPlug
// layers: from it each host layer declares its parameters, reads them into
// vgx::Settings and writes single rows by key. Row ids, order, kinds, ranges
// and popup entries are what host projects store: append rows, never change
// an existing one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings.h"

namespace kelva {

enum class ParamKind : std::uint32_t {
  Float = 0,     // double slider
  Angle = 1,     // degrees
  Int = 2,       // integer slider
  Popup = 3,     // 0-based entry index
  Toggle = 4,    // check box
  Point = 5,     // 2D point in frame fractions
  Colour = 6,    // RGB, channels 0 to 1
  Button = 7,    // push button
  Group = 8,     // opens a collapsible group
  GroupEnd = 9,  // closes the group opened last
};

struct ParamSpec {
  std::uint32_t id;  // host parameter id, unique
  ParamKind kind;
  const char* key;    // how code addresses the row
  const char* label;  // shown in the host; empty for group ends
  double defaultValue;
  double minValue, maxValue;
  double sliderMin, sliderMax;
  std::uint32_t decimals;
  const char* menu;  // popup entries joined by "|"; null for other kinds
  // Offsets of the vgx::Settings member the row fills, by its type; -1 when none.
  std::int64_t doubleField;
  std::int64_t intField;
  std::int64_t boolField;
  std::uint8_t animatable;  // 1 when the host may keyframe the row
};

constexpr std::int64_t kNoField = -1;
constexpr int kParamCount = 100;

extern const ParamSpec kParams[kParamCount];

// Position of the first row with this key, or -1.
int paramIndex(const char* key);

// The first row with this key, or null.
const ParamSpec* findParam(const char* key);

// Position of the row with this host id, or -1.
int paramIndexOfId(std::uint32_t id);

// The vgx::Settings member at one of a row's field offsets.
template <typename T>
T& settingsField(vgx::Settings& s, std::int64_t offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(&s) + offset);
}

// Number of entries of a popup row's menu (1 + the number of "|"); 0 for a row without a menu.
int menuEntryCount(const ParamSpec& row);

}  // namespace kelva
