// An instance turns its parameters into the engine's settings record, enables
// the controls its filter uses, and takes the diagnostic view from the
// per-user "diagnostic" file.
#include <gtest/gtest.h>

#include <functional>

#include "plugin_host.h"
#include "randomize.h"

namespace kelvatest {
namespace {

using Get = std::function<double(const vgx::Settings&)>;

// value and fields run in parallel: fields[i] reads back what value[i] set. The test indexes value
// by the size of fields, so both must have the same length.
struct Field {
  const char* key;
  std::vector<double> value;  // what the host holds (one entry per dimension)
  std::vector<Get> fields;    // the settings fields it lands in, one per dimension
};

// The cast to double lets integer, on/off and floating-point members share one getter type; a
// switch that is on reads as 1.
#define F(member) [](const vgx::Settings& s) { return static_cast<double>(s.member); }

// Every parameter that reaches the settings, each at a value of its own (none
// of them a default), so that a key read into the wrong field shows.
const std::vector<Field>& everyParameter() {
  // A new parameter that reaches the settings needs a row here, and the two totals in the test
  // below must then grow with it.
  static const std::vector<Field> fields = {
      {"filter", {37}, {F(filter)}},
      {"look", {2}, {F(look)}},
      {"proximity", {61.5}, {F(proximity)}},
      {"shake", {12.25}, {F(shake)}},
      {"rotation", {-33.5}, {F(rotation)}},
      {"clarity", {71}, {F(clarity)}},
      {"feather", {22}, {F(feather)}},
      {"chroma", {9.5}, {F(chroma)}},
      {"mix", {87}, {F(mix)}},
      {"position", {0.21, 0.77}, {F(posX), F(posY)}},
      {"scale", {143}, {F(scale)}},
      {"tiltX", {-12.5}, {F(tiltX)}},
      {"tiltY", {17.25}, {F(tiltY)}},
      {"strength", {211}, {F(strength)}},
      {"ior", {1.71}, {F(ior)}},
      {"magnification", {133}, {F(magnification)}},
      {"distortion", {277}, {F(distortion)}},
      {"facets", {17}, {F(facets)}},
      {"irregularity", {43}, {F(irregularity)}},
      {"separation", {155}, {F(separation)}},
      {"opening", {66}, {F(opening)}},
      {"splitPos", {-0.35}, {F(splitPos)}},
      {"gap", {41}, {F(gap)}},
      {"power", {3.3}, {F(power)}},
      {"twist", {-44}, {F(twist)}},
      {"glassSize", {2}, {F(glassSize)}},
      {"customSize", {212}, {F(customSize)}},
      {"reflection", {14}, {F(reflection)}},
      {"reflectionOffset", {-27}, {F(reflectionOffset)}},
      {"clearOn", {1}, {F(clearOn)}},
      {"clearSize", {38}, {F(clearSize)}},
      {"clearSoft", {6.5}, {F(clearSoft)}},
      {"clearAspect", {1.9}, {F(clearAspect)}},
      {"clearOffset", {0.3, -0.45}, {F(clearX), F(clearY)}},
      {"focal", {85}, {F(focal)}},
      {"aperture", {5.6}, {F(aperture)}},
      {"blur", {11}, {F(blur)}},
      {"dirBlur", {13}, {F(dirBlur)}},
      {"diffusion", {15}, {F(diffusion)}},
      {"bloom", {19}, {F(bloom)}},
      {"ghost", {123}, {F(ghost)}},
      {"threshold", {72}, {F(threshold)}},
      {"tint", {0.9, 0.6, 0.3}, {F(tintR), F(tintG), F(tintB)}},
      {"saturation", {144}, {F(saturation)}},
      {"exposure", {-1.25}, {F(exposure)}},
      {"preserveCenter", {23}, {F(preserveCenter)}},
      {"glassMotion", {7}, {F(path)}},
      {"pathDirection", {-65}, {F(pathDirection)}},
      {"pathReverse", {1}, {F(pathReverse)}},
      {"pathDuration", {7.5}, {F(pathDuration)}},
      {"pathStart", {2.25}, {F(pathStart)}},
      {"pathSpeed", {175}, {F(pathSpeed)}},
      {"pathTravel", {135}, {F(pathTravel)}},
      {"pathAmplitude", {55}, {F(pathAmplitude)}},
      {"pathCurvature", {-35}, {F(pathCurvature)}},
      {"pathEase", {65}, {F(pathEase)}},
      {"pathRotation", {220}, {F(pathRotation)}},
      {"pathTilt", {-18}, {F(pathTilt)}},
      {"pathProximity", {27}, {F(pathProximity)}},
      {"pathIrregularity", {31}, {F(pathIrregularity)}},
      {"pathLoop", {1}, {F(pathLoop)}},
      {"pathPingPong", {1}, {F(pathPingPong)}},
      {"motionBlur", {44}, {F(motionBlur)}},
      {"pathSeed", {4321}, {F(pathSeed)}},
      {"motionStyle", {4}, {F(motionStyle)}},
      {"shakeSpeed", {230}, {F(shakeSpeed)}},
      {"shakeFrequency", {58}, {F(shakeFrequency)}},
      {"complexity", {4.5}, {F(complexity)}},
      {"smoothness", {81}, {F(smoothness)}},
      {"rotationSpeed", {-45}, {F(rotationSpeed)}},
      {"driftX", {7.5}, {F(driftX)}},
      {"driftY", {-3.5}, {F(driftY)}},
      {"tiltAnimation", {29}, {F(tiltAnimation)}},
      {"surfaceSpeed", {260}, {F(surfaceSpeed)}},
      {"motionSeed", {777}, {F(motionSeed)}},
      {"loop", {1}, {F(loop)}},
      {"loopDuration", {9.5}, {F(loopDuration)}},
      {"freeze", {1}, {F(freeze)}},
      {"quality", {2}, {F(quality)}},
      {"edgeMode", {3}, {F(edgeMode)}},
      {"seed", {2024}, {F(seed)}},
      {"pivot", {-0.8, 1.2}, {F(pivotX), F(pivotY)}},
  };
  return fields;
}

class Settings : public PluginTest {};

// Sets everything first and reads the record once. Setting and checking one parameter at a time
// would miss a later key that overwrites an earlier one's field.
TEST_F(Settings, EveryParameterLandsInItsOwnField) {
  std::size_t fieldCount = 0;
  for (const Field& f : everyParameter()) {
    params().setValue(f.key, f.value);
    fieldCount += f.fields.size();
  }
  // 89 parameters less the seven that never reach the record (brand, overlay
  // switch, preset menu, two buttons, Randomize counter, hidden diagnostic
  // view), with their extra dimensions; the diagnostic view and the frame
  // rate are the record's last two fields.
  ASSERT_EQ(everyParameter().size(), 82u);
  // 82 parameters plus 5 extra dimensions: one each for position, clearOffset and pivot, and two
  // for tint.
  ASSERT_EQ(fieldCount, 87u);

  // The comparison below is exact, so values such as 1.71 must come through without being rounded
  // to a narrower type on the way.
  const vgx::Settings s = settings(0);
  for (const Field& f : everyParameter())
    for (std::size_t i = 0; i < f.fields.size(); ++i) EXPECT_EQ(f.fields[i](s), f.value[i]) << f.key << "[" << i << "]";
  EXPECT_EQ(s.frameRate, 24.0) << "the render sets the rate";
  EXPECT_EQ(s.diagnostic, 0);
}

// Time 5 is halfway between the keys: proximity goes from 10 to 30 and gives 20, position gives
// 0.2 and 0.4. The switch holds its last key instead of blending, so it is off at 3 and on at 5;
// its keys are set out of order on purpose.
TEST_F(Settings, AnimatedParametersAreReadAtTheGivenTime) {
  params().setKey("proximity", 0, {10});
  params().setKey("proximity", 10, {30});
  params().setKey("position", 0, {0.1, 0.2});
  params().setKey("position", 10, {0.3, 0.6});
  params().setKey("freeze", 4, {1});
  params().setKey("freeze", 0, {0});
  EXPECT_DOUBLE_EQ(settings(5).proximity, 20);
  EXPECT_DOUBLE_EQ(settings(5).posX, 0.2);
  EXPECT_DOUBLE_EQ(settings(5).posY, 0.4);
  EXPECT_FALSE(settings(3).freeze);
  EXPECT_TRUE(settings(5).freeze);
}

TEST_F(Settings, DiagnosticViewComesFromThePerUserFileOnly) {
  params().setValue("diagnostic", {5});  // the hidden parameter never selects a view
  EXPECT_EQ(settings().diagnostic, 0);

  // Leading blanks and text after the number are accepted. Anything outside the range of views,
  // including 8, gives 0, and so do numbers too large for an int: 2147483648 is one past the
  // largest and must not wrap round into a valid or negative view.
  const std::pair<std::string, int> files[] = {
      {"3", 3},   {"7\n", 7}, {" 5 trailing", 5}, {"0", 0},  {"8", 0}, {"-1", 0},
      {"abc", 0}, {"", 0},    {"99999999999999999999", 0},   {"2147483648", 0},
  };
  // The clock does not move between files, yet each new text counts at once. Unlike the "cpu" and
  // "perf" flags, this file's answer may not be held for 2 seconds.
  for (const auto& [text, view] : files) {
    writeUserFile("diagnostic", text);
    EXPECT_EQ(settings().diagnostic, view) << "\"" << text << "\"";
  }
  removeUserFile("diagnostic");
  EXPECT_EQ(settings().diagnostic, 0);
}

// The result of find() is used unchecked, so key must name a parameter the plug-in has defined.
bool enabled(ofxtest::HostParamSet& set, const char* key) {
  return set.find(key)->props.getInt(kOfxParamPropEnabled) != 0;
}

// First checks the state that creating the instance leaves behind, before any change is reported.
// An instance that waited for the first user change to update its controls would fail here.
TEST_F(Settings, ControlsFollowTheFilterGlassSizeAndClearZone) {
  const char* const filterControls[] = {"facets", "splitPos",   "gap",       "power", "distortion",
                                        "ghost",  "separation", "threshold", "twist", "surfaceSpeed"};
  // As created: filter 0, glass size "100 mm", clear zone off.
  for (const char* key : filterControls) EXPECT_EQ(enabled(params(), key), vgx::filterUsesControl(0, key)) << key;
  EXPECT_FALSE(enabled(params(), "customSize"));
  for (const char* key : {"clearSize", "clearSoft", "clearAspect", "clearOffset"}) EXPECT_FALSE(enabled(params(), key));

  for (int filter = 0; filter < 50; ++filter) {
    params().setValue("filter", {double(filter)});
    // Setting the value alone is not enough: the host has to report the user's change, and it is
    // that action which updates the controls.
    ASSERT_EQ(host->userChangedParam(*fx, "filter", 0), kOfxStatOK);
    for (const char* key : filterControls)
      EXPECT_EQ(enabled(params(), key), vgx::filterUsesControl(filter, key)) << "filter " << filter << " " << key;
  }
  // The loop above takes its expectation from the same engine table the plug-in may use, so a
  // wrong entry could agree with itself. This checks one entry against a fixed answer.
  params().setValue("filter", {46});
  ASSERT_EQ(host->userChangedParam(*fx, "filter", 0), kOfxStatOK);
  EXPECT_TRUE(enabled(params(), "twist")) << "Swirl";

  // Comes back to 2 at the end, so the control must be enabled again after having been disabled,
  // not just switched off once.
  for (int size : {2, 1, 0, 2}) {
    params().setValue("glassSize", {double(size)});
    ASSERT_EQ(host->userChangedParam(*fx, "glassSize", 0), kOfxStatOK);
    EXPECT_EQ(enabled(params(), "customSize"), size == 2) << size;
  }
  // Turning the zone off again must disable all four controls; testing "on" alone would pass with
  // controls that stay enabled for good.
  for (bool on : {true, false}) {
    params().setValue("clearOn", {on ? 1.0 : 0.0});
    ASSERT_EQ(host->userChangedParam(*fx, "clearOn", 0), kOfxStatOK);
    for (const char* key : {"clearSize", "clearSoft", "clearAspect", "clearOffset"})
      EXPECT_EQ(enabled(params(), key), on) << key;
  }
  // Enabling may touch a control's properties but not its value. A recorded write would mean that
  // choosing a filter changes the user's settings, so each one is reported by name.
  for (const ofxtest::ParamWrite& w : params().writes()) ADD_FAILURE() << "enabling wrote " << w.name;
}

}  // namespace
}  // namespace kelvatest
