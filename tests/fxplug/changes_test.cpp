// KelvaFxPlug's parameter changes and push buttons in the test host.
#include <gtest/gtest.h>

#include <cmath>

#include "fx_fixture.h"
#include "fx_params.h"
#include "motion.h"
#include "param_actions.h"
#include "param_table.h"
#include "randomize.h"

namespace fxtest {
namespace {

using Changes = FxTest;
// The host holds angles in radians while vgx::Settings holds degrees; the tests convert with this.
constexpr double kPi = 3.14159265358979323846;

// The lookup result is dereferenced unchecked, so the key must be in the parameter table.
std::uint32_t id(const char* key) { return kelva::findParam(key)->id; }

bool disabled(Host& h, const char* key) { return (h.flags[id(key)] & kFxParameterFlag_DISABLED) != 0; }

// The expected state comes from vgx::filterUsesControl, so this checks that the flags follow that
// function, not which filter uses which control.
TEST_F(Changes, AFilterGreysOutTheControlsItDoesNotUseAndKeepsTheirValues) {
  const char* filterKeys[] = {"facets", "splitPos", "gap", "power", "distortion",
                              "ghost",  "separation", "threshold", "twist", "surfaceSpeed"};
  // A value other than zero on a control that may be greyed out; it must still be there after both
  // filter changes.
  host.value("splitPos").number = 0.3;
  host.value("filter").number = 16;
  ASSERT_TRUE(fx->parameterChanged(id("filter"), FxTimeMake(2, 1), nullptr));
  for (const char* key : filterKeys) EXPECT_EQ(disabled(host, key), !vgx::filterUsesControl(16, key)) << key;
  EXPECT_EQ(logLinesStartingWith("parameter changed: filter t="), std::vector<std::string>{"parameter changed: filter t=2.000000"});

  // Forgets the writes of the first change, so the loop below sees those of the second alone.
  host.writes.clear();
  host.value("filter").number = 0;
  ASSERT_TRUE(fx->parameterChanged(id("filter"), FxTimeMake(3, 1), nullptr));
  for (const char* key : filterKeys) EXPECT_EQ(disabled(host, key), !vgx::filterUsesControl(0, key)) << key;
  for (const std::string& w : host.writes) EXPECT_NE(w.find(" flags="), std::string::npos) << "only flags change: " << w;
  EXPECT_EQ(host.value("splitPos").number, 0.3);

  // The filter is still 0, so the same notification finds the flags already right.
  host.writes.clear();
  ASSERT_TRUE(fx->parameterChanged(id("filter"), FxTimeMake(3, 1), nullptr));
  EXPECT_TRUE(host.writes.empty()) << "flags are written only when they change";
}

TEST_F(Changes, GlassSizeAndTheClearZoneGreyOutTheirControls) {
  const char* clear[] = {"clearSize", "clearSoft", "clearAspect", "clearOffsetX", "clearOffsetY"};
  // The greying must be right as soon as the instance joins a document, before any parameter
  // change is reported.
  fx->pluginInstanceAddedToDocument();
  EXPECT_TRUE(disabled(host, "customSize"));
  for (const char* key : clear) EXPECT_TRUE(disabled(host, key)) << key;
  host.value("glassSize").number = 2;
  host.value("clearOn").number = 1;
  // Both values were changed but one change is reported: the call must bring the clear-zone
  // controls up to date as well.
  ASSERT_TRUE(fx->parameterChanged(id("glassSize"), FxTime{}, nullptr));
  EXPECT_FALSE(disabled(host, "customSize"));
  for (const char* key : clear) EXPECT_FALSE(disabled(host, key)) << key;
  host.value("clearOn").number = 0;
  ASSERT_TRUE(fx->parameterChanged(id("clearOn"), FxTime{}, nullptr));
  for (const char* key : clear) EXPECT_TRUE(disabled(host, key)) << key;
  EXPECT_TRUE(fx->parameterChanged(kelva_fxplug::kShowControlsId, FxTime{}, nullptr)) << "no row: nothing to do";
}

TEST_F(Changes, PresetsWriteTheMoveAndReturnThePopupToItsPrompt) {
  // Entry 0 is the prompt, and choosing it writes nothing.
  host.value("glassPreset").number = 0;
  ASSERT_TRUE(fx->parameterChanged(id("glassPreset"), FxTimeMake(1, 1), nullptr));
  EXPECT_TRUE(host.writes.empty());

  host.value("glassPreset").number = 5;  // "Spinning Glass"
  ASSERT_TRUE(fx->parameterChanged(id("glassPreset"), FxTimeMake(1, 1), nullptr));
  std::vector<std::string> expected;
  // Presets count from 0 and the popup's entry 0 is the prompt, so entry 5 is preset 4.
  for (const vgx::ParamWrite& w : vgx::glassPresetWrites(4)) {
    const kelva::ParamSpec& row = *kelva::findParam(w.key);
    char value[32];
    // Rebuilds the host's text for a write, which depends on the row's kind: true or false, a
    // whole number, or six significant digits.
    if (row.kind == kelva::ParamKind::Toggle)
      std::snprintf(value, sizeof value, "%s", w.value != 0 ? "true" : "false");
    else if (row.kind == kelva::ParamKind::Popup)
      std::snprintf(value, sizeof value, "%d", int(w.value));
    else
      std::snprintf(value, sizeof value, "%.6g", w.value);
    expected.push_back(std::to_string(row.id) + "=" + value + "@1");
  }
  // The popup's own return to 0 must be the last write, after the preset's values.
  expected.push_back(std::to_string(id("glassPreset")) + "=0@1");
  EXPECT_EQ(host.writes, expected);
  EXPECT_EQ(host.value("glassMotion").number, vgx::kPresets[4].glassMotion);
}

TEST_F(Changes, RandomizeSeedsByPressFilterAndMillisecondsInOneAction) {
  host.value("filter").number = 2;
  host.now = FxTimeMake(5, 4);  // 1.25 s
  // Read before the press, because randomize starts from the current settings and the action
  // overwrites them.
  vgx::Settings expected = fx->settingsAt(host.now, host);
  // The factor of 7919 is 1 here, so no press may have been counted before this test begins.
  vgx::randomize(expected, 9171);  // 7919 + 2 + 1250
  fx->randomizeAction();
  EXPECT_EQ(host.actionsStarted, 1);
  EXPECT_EQ(host.actionsEnded, 1);
  ASSERT_EQ(host.writes.size(), 11u);
  for (const std::string& w : host.writes) EXPECT_EQ(w.rfind("[action] ", 0), 0u) << w;
  EXPECT_NEAR(host.value("rotation").number, expected.rotation * kPi / 180, 1e-12) << "radians";
  EXPECT_EQ(host.value("seed").number, expected.seed);
  EXPECT_EQ(host.value("position").x, expected.posX);
  EXPECT_EQ(host.value("position").y, expected.posY);
  EXPECT_EQ(host.value("filter").number, 2);

  kelva_fxplug::setParam(host, "rotation", 90, FxTime{});
  EXPECT_NEAR(host.value("rotation").number, kPi / 2, 1e-15);
  // -2.5 must become -3; truncation, or rounding halves to even, would give -2.
  kelva_fxplug::setParam(host, "seed", -2.5, FxTime{});
  EXPECT_EQ(host.value("seed").number, -3);
  // Neither the controls toggle nor a group takes a value through setParam, which says so by
  // returning false.
  EXPECT_FALSE(kelva_fxplug::setParam(host, "showControls", 1, FxTime{}));
  EXPECT_FALSE(kelva_fxplug::setParam(host, "grpCamera", 1, FxTime{}));
}

// The press count is one for the process: a second press of the same
// instance, then a press of another instance, take the next seeds.
TEST_F(Changes, LaterRandomizePressesOfAnyInstanceTakeTheNextSeed) {
  host.value("filter").number = 2;
  host.now = FxTimeMake(5, 4);  // 1.25 s
  // Shares the host with the fixture's instance, so its press starts from the values the earlier
  // presses left.
  kelva_fxplug::KelvaFxPlug other(&host, &bridge);
  const struct {
    kelva_fxplug::KelvaFxPlug* instance;
    unsigned seed;
  } presses[] = {{fx.get(), 9171}, {fx.get(), 17090}, {&other, 25009}};  // press x 7919 + 2 + 1250
  double previousRotation = host.value("rotation").number;
  for (const auto& p : presses) {
    // Read anew in each round, since the press before has changed the settings that randomize
    // starts from.
    vgx::Settings expected = fx->settingsAt(host.now, host);
    vgx::randomize(expected, p.seed);
    p.instance->randomizeAction();
    EXPECT_NEAR(host.value("rotation").number, expected.rotation * kPi / 180, 1e-12) << p.seed;
    EXPECT_EQ(host.value("seed").number, expected.seed) << p.seed;
    EXPECT_EQ(host.value("position").x, expected.posX) << p.seed;
    EXPECT_EQ(host.value("position").y, expected.posY) << p.seed;
    EXPECT_NE(host.value("rotation").number, previousRotation) << "each press gives another look";
    previousRotation = host.value("rotation").number;
  }
}

TEST_F(Changes, ResetRestoresLookAndGeometryAndKeepsTheRest) {
  // Five values are moved off their defaults: rotation, scale and position must come back, filter
  // and shakeSpeed must stay.
  host.value("rotation").number = kPi / 4;
  host.value("scale").number = 200;
  host.value("filter").number = 9;
  host.value("shakeSpeed").number = 250;
  host.value("position").x = 0.1;
  fx->resetAction();
  EXPECT_EQ(host.value("rotation").number, 0);
  EXPECT_EQ(host.value("scale").number, 100);
  EXPECT_EQ(host.value("position").x, 0.5);
  EXPECT_EQ(host.value("position").y, 0.5);
  EXPECT_EQ(host.value("filter").number, 9);
  EXPECT_EQ(host.value("shakeSpeed").number, 250);
  // All twenty writes are made although just three of the controls concerned were moved: reset
  // does not skip values already at their default.
  EXPECT_EQ(host.writes.size(), 20u);
  EXPECT_EQ(host.actionsEnded, host.actionsStarted);
}

TEST_F(Changes, WithoutTheActionInterfaceAButtonOnlyLogs) {
  // Each interface is withheld on its own, so lacking a single one is enough to stop both buttons
  // before an action starts.
  for (FxProtocol missing :
       {FxProtocol::CustomParameterAction_v4, FxProtocol::ParameterRetrieval_v6, FxProtocol::ParameterSetting_v5}) {
    ::unlink(logPath().c_str());
    host.withheld = {missing};
    fx->randomizeAction();
    fx->resetAction();
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(host.actionsStarted, 0);
    // One line from each button.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"button: parameter API unavailable",
                                                    "button: parameter API unavailable"}));
  }
}

TEST_F(Changes, AnActionEndsEvenWhenItsBlockThrows) {
  // The exception must reach the caller, and the action must be closed on the way out; one left
  // open would show as a start without an end.
  EXPECT_THROW(fx->withAction([](FxTime, FxParameterRetrievalAPI_v6&, FxParameterSettingAPI_v5&) {
    throw std::runtime_error("host went away");
  }), std::runtime_error);
  EXPECT_EQ(host.actionsStarted, 1);
  EXPECT_EQ(host.actionsEnded, 1);
}

}  // namespace
}  // namespace fxtest
