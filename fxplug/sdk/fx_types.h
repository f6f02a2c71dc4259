// Stand-in for the FxPlug host's value types that Kelva uses: a media time
// with the flags of the host's time record, pixel rectangles, points and the
// error record of the FxPlug error domain.
#pragma once

#include <cstdint>
#include <string>

// A rational time: value / timescale seconds, numeric when valid and neither
// infinite nor indefinite.
struct FxTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;
  std::uint32_t flags = 0;
};

enum : std::uint32_t {
  kFxTimeFlags_Valid = 1u << 0,
  kFxTimeFlags_HasBeenRounded = 1u << 1,
  kFxTimeFlags_PositiveInfinity = 1u << 2,
  kFxTimeFlags_NegativeInfinity = 1u << 3,
  kFxTimeFlags_Indefinite = 1u << 4,
};

inline bool FxTimeIsNumeric(const FxTime& t) {
  return (t.flags & (kFxTimeFlags_Valid | kFxTimeFlags_PositiveInfinity | kFxTimeFlags_NegativeInfinity |
                     kFxTimeFlags_Indefinite)) == kFxTimeFlags_Valid &&
         t.timescale != 0;
}

// Seconds of a numeric time; 0 for any other.
inline double FxTimeGetSeconds(const FxTime& t) {
  return FxTimeIsNumeric(t) ? double(t.value) / double(t.timescale) : 0.0;
}

inline FxTime FxTimeMake(std::int64_t value, std::int32_t timescale) {
  return FxTime{value, timescale, kFxTimeFlags_Valid};
}

// Pixel bounds, y up: left and bottom inclusive, right and top exclusive.
struct FxRect {
  std::int32_t left = 0, bottom = 0, right = 0, top = 0;
};

struct FxPoint2D {
  double x = 0, y = 0;
};

// An error of the host's FxPlug error domain.
#define FxPlugErrorDomain "FxPlugErrorDomain"
struct FxError {
  std::string domain;
  long code = 0;
  std::string localizedDescription;
};

// Parameter flags.
enum : std::uint32_t {
  kFxParameterFlag_DEFAULT = 0,
  kFxParameterFlag_NOT_ANIMATABLE = 1u << 0,
  kFxParameterFlag_DISABLED = 1u << 2,
  kFxParameterFlag_COLLAPSED = 1u << 3,
};

// Image origins a tile reports.
enum { kFxImageOrigin_BottomLeft = 0, kFxImageOrigin_TopLeft = 2 };

// Coordinate spaces of the on-screen-control interface.
enum FxDrawingCoordinates { kFxDrawingCoordinates_CANVAS = 0, kFxDrawingCoordinates_OBJECT = 2 };
