// Host parameter values into the engine's settings, the frame rate and time of
// a render, and the point scales, on the effect's library directly.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "param_table.h"
#include "param_values.h"

namespace kelva_adobe {
namespace {

// Reads a field by its byte offset from the parameter table. T must be the field's real type,
// since the offset alone does not tell it; memcpy avoids reading through a pointer of another
// type.
template <typename T>
T fieldOf(const vgx::Settings& s, std::int64_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&s) + offset, sizeof v);
  return v;
}

// A host parameter holding a value of its own for row i.
PF_ParamDef distinctParam(int i) {
  // Values depend on the row, so a field filled from a neighbouring row shows up; toggles can only
  // alternate.
  PF_ParamDef p{};
  switch (kelva::kParams[i].kind) {
    case kelva::ParamKind::Float: p.u.fs_d.value = i + 0.25; break;
    // Angles are 16.16 fixed point: row 3 holds 3.5 * 65536 = 229376. The half checks that the
    // fraction survives.
    case kelva::ParamKind::Angle: p.u.ad.value = PF_Fixed((i + 0.5) * 65536); break;
    case kelva::ParamKind::Int: p.u.sd.value = i; break;
    // Popups count from 1 in the host, so the engine should see i.
    case kelva::ParamKind::Popup: p.u.pd.value = i + 1; break;
    case kelva::ParamKind::Toggle: p.u.bd.value = i % 2; break;
    case kelva::ParamKind::Point:
      p.u.td.x_value = 30 << 16;
      p.u.td.y_value = 10 << 16;
      break;
    // Alpha comes first in PF_Pixel, so the 7 must not turn up as red.
    case kelva::ParamKind::Colour: p.u.cd.value = PF_Pixel{7, 255, 128, 0}; break;
    default: break;
  }
  return p;
}

std::vector<ParamValue> valuesOf(const std::vector<PF_ParamDef>& params, double xScale, double yScale) {
  std::vector<ParamValue> values;
  for (int i = 0; i < kelva::kParamCount; ++i) values.push_back(paramValue(kelva::kParams[i].kind, params[i], xScale, yScale));
  return values;
}

TEST(SettingsFromParams, EveryRowFillsItsOwnField) {
  std::vector<PF_ParamDef> params;
  for (int i = 0; i < kelva::kParamCount; ++i) params.push_back(distinctParam(i));
  // On an odd row bypass would be on and force mix to 0, hiding the value of mix's own row.
  params[kelva::paramIndex("bypass")].u.bd.value = 0;
  const vgx::Settings s = settingsFromParams(valuesOf(params, 120, 40));
  for (int i = 0; i < kelva::kParamCount; ++i) {
    const kelva::ParamSpec& row = kelva::kParams[i];
    // A negative offset means the row has no field of that type. Rows without any of the three,
    // such as the point and the colour, are checked by name after the loop.
    if (row.doubleField >= 0) {
      const double expected = row.kind == kelva::ParamKind::Angle ? i + 0.5 : i + 0.25;
      EXPECT_EQ(fieldOf<double>(s, row.doubleField), expected) << row.key;
    } else if (row.intField >= 0) {
      EXPECT_EQ(fieldOf<int>(s, row.intField), i) << row.key;
    } else if (row.boolField >= 0) {
      EXPECT_EQ(fieldOf<bool>(s, row.boolField), i % 2 == 1) << row.key;
    }
  }
  // 30 pixels of 120 give 0.25. 10 of 40 give 0.25 from the top, which is 0.75 from the bottom.
  EXPECT_EQ(s.posX, 0.25);
  EXPECT_EQ(s.posY, 0.75) << "y grows upwards in the engine";
  EXPECT_EQ(s.tintR, 1.0);
  // 128 / 255 = 0.50196.
  EXPECT_NEAR(s.tintG, 0.50196, 1e-5);
  EXPECT_EQ(s.tintB, 0.0);
  EXPECT_EQ(s.diagnostic, 0);
  // No parameter carries the frame rate, so the engine's default must be left alone.
  EXPECT_EQ(s.frameRate, vgx::Settings{}.frameRate);
}

TEST(SettingsFromParams, BypassForcesMixToZero) {
  // This list has one entry per table row and no input layer, so paramIndex is used without the +
  // 1 of the host's array.
  std::vector<ParamValue> values(kelva::kParamCount);
  values[kelva::paramIndex("mix")].value = 100;
  values[kelva::paramIndex("bypass")].value = 1;
  EXPECT_EQ(settingsFromParams(values).mix, 0);
  values[kelva::paramIndex("bypass")].value = 0;
  EXPECT_EQ(settingsFromParams(values).mix, 100);
}

TEST(SettingsFromParams, FewerValuesKeepTheRemainingDefaults) {
  // Three values cover rows 0 to 2, and row 0 is the filter. Scale lies beyond them and keeps the
  // engine's default, and an empty list is accepted too.
  std::vector<ParamValue> values(3);
  values[0].value = 7;
  const vgx::Settings s = settingsFromParams(values);
  EXPECT_EQ(s.filter, 7);
  EXPECT_EQ(s.scale, vgx::Settings{}.scale);
  EXPECT_EQ(settingsFromParams({}).filter, 0);
}

TEST(ParamValues, KindsReadTheirHostUnits) {
  PF_ParamDef p{};
  p.u.td.x_value = 480 << 16;
  p.u.td.y_value = 270 << 16;
  // At half resolution the layer measures 960 by 540, so 480 and 270 are its centre.
  const ParamValue half = paramValue(kelva::ParamKind::Point, p, 1920 * 0.5, 1080 * 0.5);
  EXPECT_EQ(half.x, 0.5);
  EXPECT_EQ(half.y, 0.5);
  p.u.td.x_value = p.u.td.y_value = 0;
  std::vector<ParamValue> values(kelva::kParamCount);
  values[kelva::paramIndex("position")] = paramValue(kelva::ParamKind::Point, p, 100, 100);
  EXPECT_EQ(settingsFromParams(values).posX, 0);
  EXPECT_EQ(settingsFromParams(values).posY, 1) << "top left";
  // A scale of zero and one that is not a number both give the centre.
  const ParamValue unusable = paramValue(kelva::ParamKind::Point, p, 0, std::nan(""));
  EXPECT_EQ(unusable.x, 0.5) << "no layer size: the centre, not a division by zero";
  EXPECT_EQ(unusable.y, 0.5);

  PF_ParamDef angle{};
  angle.u.ad.value = 90 * 65536;
  EXPECT_EQ(paramValue(kelva::ParamKind::Angle, angle, 1, 1).value, 90);
  PF_ParamDef popup{};
  popup.u.pd.value = 1;
  EXPECT_EQ(paramValue(kelva::ParamKind::Popup, popup, 1, 1).value, 0);
  // A button has no value to read, so the popup's 1 must not leak into the result.
  const ParamValue button = paramValue(kelva::ParamKind::Button, popup, 1, 1);
  EXPECT_EQ(button.value, 0);
  EXPECT_EQ(button.r, 1);
}

TEST(ParamValues, IntFieldsRoundHalfAwayFromZeroWithinTheIntRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. Converting 1e300 or NaN straight
  // to int is undefined in C++, so those end at the int limits and at 0.
  const struct {
    double value;
    int expected;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {1e300, INT_MAX}, {-1e300, INT_MIN}, {nan, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(roundToInt(c.value), c.expected) << c.value;
    std::vector<ParamValue> values(kelva::kParamCount);
    // The same values once more through a real int field, so settingsFromParams is held to the
    // same rounding.
    values[kelva::paramIndex("seed")].value = c.value;
    EXPECT_EQ(settingsFromParams(values).seed, c.expected) << c.value;
  }
}

TEST(FrameTiming, RateAndSecondsFallBackWhenTheHostGivesNone) {
  // The rate is scale / step and the time is time / scale: 30000 / 1001 is about 29.97 and 3003 /
  // 30000 is 0.1001 s. A step of 0 gives 24 but keeps the time; a scale of 0 gives 24 and time 0.
  // Negative times stay negative: -12 / 24 = -0.5.
  const struct {
    A_long time, step;
    A_u_long scale;
    double fps, seconds;
  } cases[] = {{48, 1, 24, 24, 2}, {3003, 1001, 30000, 30000.0 / 1001, 3003.0 / 30000},
               {10, 0, 24, 24, 10.0 / 24}, {10, 1, 0, 24, 0}, {-12, 2, 24, 12, -0.5}};
  for (const auto& c : cases) {
    PF_InData in{};
    in.current_time = c.time;
    in.time_step = c.step;
    in.time_scale = c.scale;
    EXPECT_DOUBLE_EQ(frameRate(in), c.fps) << c.step << "/" << c.scale;
    EXPECT_DOUBLE_EQ(timeSeconds(in), c.seconds) << c.time << "/" << c.scale;
  }
}

TEST(FrameTiming, PointScalesUseTheLayerOrTheImageTimesTheDownsampleFactor) {
  PF_InData in{};
  in.width = 1920;
  in.height = 1080;
  in.downsample_x = PF_RationalScale{1, 2};
  // A zero denominator counts as a factor of 1, so y stays 1080 while x becomes 1920 / 2 = 960.
  in.downsample_y = PF_RationalScale{1, 0};  // no factor
  double x = 0, y = 0;
  renderPointScales(in, 960, 540, x, y);
  EXPECT_EQ(x, 960);
  EXPECT_EQ(y, 1080);
  // Without a layer size the image's own size takes its place, with the same factors: 640 / 2 =
  // 320, and 360 unchanged.
  in.width = in.height = 0;
  renderPointScales(in, 640, 360, x, y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 360);
}

}  // namespace
}  // namespace kelva_adobe
