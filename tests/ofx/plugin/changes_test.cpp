// Glass-motion presets, Randomize and Reset Controls as an editor triggers
// them in the host: what each writes, keyframed controls written at the
// current time (or left alone where they must be), and one undo step each.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>

#include "motion.h"
#include "plugin_host.h"
#include "randomize.h"

namespace kelvatest {
namespace {

// The tests set parameters in the fake host, press a button or pick a menu entry, and then compare
// the recorded writes with what the engine computes for the same input.
class Changes : public PluginTest {
 protected:
  // The plug-in's writes since the last call, by parameter.
  std::map<std::string, ofxtest::ParamWrite> takeWrites(std::size_t* count = nullptr) {
    // Keyed by name, so a second write to the same parameter replaces the first. That hides
    // duplicates; a test that must rule them out compares the raw count.
    std::map<std::string, ofxtest::ParamWrite> byName;
    const std::vector<ofxtest::ParamWrite> writes = params().writes();
    for (const ofxtest::ParamWrite& w : writes) byName[w.name] = w;
    // Counts every write, repeated ones included, so it can exceed the map's size.
    if (count) *count = writes.size();
    // Runs after the writes are copied, so the returned map stays valid and the next press starts
    // with an empty record.
    params().clearRecords();
    return byName;
  }

  // Takes the path of an edit by the user, not of a write by the plug-in. The time is the current
  // frame, at which keyframed controls may receive a key.
  OfxStatus press(const char* button, double time) { return host->userChangedParam(*fx, button, time); }
};

const char* const kPresetDoubles[] = {"pathDuration",  "pathTravel", "pathAmplitude",    "pathCurvature",
                                      "pathEase",      "pathRotation", "pathTilt",        "pathProximity",
                                      "pathIrregularity", "pathDirection", "motionBlur"};

// Translates a parameter name into the engine's member, so that expectations come from the
// engine's presets and not from copied numbers. Switches and the motion choice become doubles, as
// the host stores them.
double presetValue(const vgx::Settings& s, const std::string& key) {
  const std::map<std::string, double> v = {
      {"glassMotion", s.path},          {"pathDuration", s.pathDuration},   {"pathTravel", s.pathTravel},
      {"pathAmplitude", s.pathAmplitude}, {"pathCurvature", s.pathCurvature}, {"pathEase", s.pathEase},
      {"pathRotation", s.pathRotation}, {"pathTilt", s.pathTilt},           {"pathProximity", s.pathProximity},
      {"pathIrregularity", s.pathIrregularity}, {"pathDirection", s.pathDirection}, {"motionBlur", s.motionBlur},
      {"pathReverse", s.pathReverse},   {"pathLoop", s.pathLoop},           {"pathPingPong", s.pathPingPong}};
  // A name missing from the table throws and fails the test; operator[] would not compile on this
  // const map, and a default of 0 could pass by chance.
  return v.at(key);
}

// Entry 0 is the menu's resting position. It must not even open an edit block, or an empty undo
// step would appear.
TEST_F(Changes, ChooseAPresetChangesNothing) {
  params().setValue("glassPreset", {0});
  ASSERT_EQ(press("glassPreset", 0), kOfxStatOK);
  EXPECT_TRUE(params().writes().empty());
  EXPECT_TRUE(params().editBlocks().empty());
}

// Covers the seven menu entries in one loop. The parameters carry over from one round to the next,
// so each preset is applied on top of the one before.
TEST_F(Changes, EveryPresetRewritesTheUnkeyedGlassMotionControlsAndSnapsBack) {
  for (int preset = 1; preset <= 7; ++preset) {
    // Values of an earlier preset must not leak into this one: presets start from the defaults.
    params().setValue("pathStart", {4});
    params().setValue("pathSpeed", {150});
    params().setValue("pathSeed", {99});
    params().setValue("glassPreset", {double(preset)});
    ASSERT_EQ(press("glassPreset", 2), kOfxStatOK);

    vgx::Settings expected;
    // The menu counts from 1 because 0 is its resting entry, while the engine counts from 0: entry
    // 1 is engine preset 0, and entry 7 is preset 6.
    vgx::applyGlassPreset(expected, preset - 1);
    std::size_t count = 0;
    const auto writes = takeWrites(&count);
    // Sixteen writes: the motion choice, eleven doubles, three switches and the menu's return to
    // 0. Since this is the raw count, it also proves that no control is written twice.
    EXPECT_EQ(count, 1u + 11u + 3u + 1u) << "preset " << preset;
    for (const char* key : {"glassMotion", "pathReverse", "pathLoop", "pathPingPong"}) {
      ASSERT_TRUE(writes.count(key)) << key;
      EXPECT_EQ(writes.at(key).values, std::vector<double>{presetValue(expected, key)}) << preset << " " << key;
      EXPECT_FALSE(writes.at(key).atTime);
    }
    for (const char* key : kPresetDoubles) {
      ASSERT_TRUE(writes.count(key)) << key;
      EXPECT_DOUBLE_EQ(writes.at(key).values.at(0), presetValue(expected, key)) << preset << " " << key;
    }
    EXPECT_EQ(writes.at("glassPreset").values, std::vector<double>{0});
    EXPECT_EQ(params().valueAt("glassPreset", 0), std::vector<double>{0});
    // Position in time, speed and seed belong to the user and not to a preset, so the values set
    // above must survive.
    for (const char* untouched : {"pathStart", "pathSpeed", "pathSeed"}) EXPECT_FALSE(writes.count(untouched));
  }
}

// A keyframed control is skipped altogether, not given a key at frame 3, because an extra key
// would bend the user's animation. Controls without keys still follow the preset.
TEST_F(Changes, PresetKeepsKeyframedControls) {
  params().setKey("pathTravel", 0, {40});
  params().setKey("pathTravel", 10, {80});
  params().setKey("pathLoop", 0, {0});
  params().setKey("glassMotion", 0, {2});
  params().setValue("glassPreset", {5});
  ASSERT_EQ(press("glassPreset", 3), kOfxStatOK);
  EXPECT_EQ(params().editBlocks(), (std::vector<std::string>{"begin:Kelva glass preset", "end"}));
  const auto writes = takeWrites();
  EXPECT_FALSE(writes.count("pathTravel"));
  EXPECT_FALSE(writes.count("pathLoop"));
  EXPECT_FALSE(writes.count("glassMotion"));
  EXPECT_TRUE(writes.count("pathDuration"));
  // Frame 5 is halfway between 40 at frame 0 and 80 at frame 10, so 60 shows that the curve is as
  // it was.
  EXPECT_DOUBLE_EQ(params().valueAt("pathTravel", 5)[0], 60);
  // The snap-back comes back as a change and stops there.
  const std::vector<std::string> notified = host->changeNotifications();
  EXPECT_EQ(std::count(notified.begin(), notified.end(), "glassPreset:plugin"), 1);
}

// Takes the record by value, so the caller's copy stays unchanged for later comparisons.
vgx::Settings randomized(vgx::Settings s, unsigned seed) {
  vgx::randomize(s, seed);
  return s;
}

// A record with the member defaults after engine preset `index`.
vgx::Settings presetSettings(int index) {
  vgx::Settings s;
  vgx::applyGlassPreset(s, index);
  return s;
}

TEST_F(Changes, RandomizeSeedsFromTheFilterAndThePressCount) {
  params().setValue("filter", {12});
  // Read before the press, because the engine randomizes from the current settings and the press
  // overwrites them.
  const vgx::Settings before = settings(0);

  ASSERT_EQ(press("randomize", 0), kOfxStatOK);
  EXPECT_EQ(params().editBlocks(), (std::vector<std::string>{"begin:Kelva randomize", "end"}));
  EXPECT_EQ(params().valueAt("randomCount", 0), std::vector<double>{1});
  // The seed is the filter plus 7919 times the press count, with the count already raised: 12 +
  // 7919 = 7931. The same filter and count thus give the same result again.
  const vgx::Settings first = randomized(before, 12 + 7919);
  auto writes = takeWrites();
  const std::pair<const char*, double> doubles[] = {
      {"rotation", first.rotation}, {"proximity", first.proximity}, {"clarity", first.clarity},
      {"feather", first.feather},   {"chroma", first.chroma},       {"irregularity", first.irregularity},
      {"strength", first.strength}, {"tiltX", first.tiltX},         {"tiltY", first.tiltY}};
  for (const auto& [key, value] : doubles) {
    ASSERT_TRUE(writes.count(key)) << key;
    EXPECT_DOUBLE_EQ(writes.at(key).values.at(0), value) << key;
    EXPECT_FALSE(writes.at(key).atTime) << key;
  }
  EXPECT_EQ(writes.at("position").values, (std::vector<double>{first.posX, first.posY}));
  EXPECT_EQ(writes.at("seed").values, std::vector<double>{double(first.seed)});
  EXPECT_EQ(writes.size(), 9u + 2u + 1u) << "nine doubles, position, seed and the counter";

  // The second press reads the new values and uses the next seed.
  const vgx::Settings afterFirst = settings(0);
  ASSERT_EQ(press("randomize", 0), kOfxStatOK);
  // Here the count is 2, so the seed is 12 + 15838 = 15850. Starting from the original settings
  // instead of afterFirst would not model a second press.
  const vgx::Settings second = randomized(afterFirst, 12 + 2 * 7919);
  writes = takeWrites();
  EXPECT_DOUBLE_EQ(writes.at("rotation").values.at(0), second.rotation);
  EXPECT_EQ(params().valueAt("randomCount", 0), std::vector<double>{2});
}

TEST_F(Changes, RandomizeCounterComesBackWithTheProject) {
  // A reopened project restores the hidden counter; the next press continues from it.
  params().setValue("randomCount", {4});
  params().setValue("filter", {3});
  const vgx::Settings before = settings(0);
  ASSERT_EQ(press("randomize", 0), kOfxStatOK);
  // The stored 4 becomes 5 before it is used: 3 + 5 * 7919 = 39598.
  EXPECT_DOUBLE_EQ(takeWrites().at("rotation").values.at(0), randomized(before, 3 + 5 * 7919).rotation);
  EXPECT_EQ(params().valueAt("randomCount", 0), std::vector<double>{5});
}

// The stored count can't go beyond INT_MAX, so it returns to 0, while the seed of this press still
// uses the next number.
TEST_F(Changes, RandomizeCounterAtTheIntLimitStartsOver) {
  params().setValue("randomCount", {double(INT_MAX)});
  params().setValue("filter", {7});
  const vgx::Settings before = settings(0);
  ASSERT_EQ(press("randomize", 0), kOfxStatOK);
  // The press count INT_MAX + 1 in unsigned arithmetic: 7 + 7919 x 2^31, wrapped.
  const unsigned seed = 7u + 7919u * 2147483648u;
  EXPECT_DOUBLE_EQ(takeWrites().at("rotation").values.at(0), randomized(before, seed).rotation);
  EXPECT_EQ(params().valueAt("randomCount", 0), std::vector<double>{0});
}

// Some hosts answer the edit-block calls with an error. The values are what
// the editor asked for, so they are written all the same.
TEST_F(Changes, HostsThatRefuseEditBlocksStillGetEveryWrite) {
  const struct {
    const char* button;
    std::function<void(ofxtest::HostParamSet&)> setUp;
    std::map<std::string, std::vector<double>> expected;  // values after the press
  } cases[] = {
      {"reset", [](ofxtest::HostParamSet& p) { p.setValue("scale", {150}); },
       {{"scale", {100}}, {"proximity", {50}}, {"position", {0.5, 0.5}}}},
      {"glassPreset", [](ofxtest::HostParamSet& p) { p.setValue("glassPreset", {2}); },
       {{"glassPreset", {0}}, {"glassMotion", {double(presetSettings(1).path)}},
        {"pathDuration", {presetSettings(1).pathDuration}}}},
      {"randomize", [](ofxtest::HostParamSet&) {}, {{"randomCount", {1}}}},
  };
  for (OfxStatus answer : {kOfxStatFailed, kOfxStatErrUnsupported}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.button) + " " + std::to_string(answer));
      params().editBlockAnswer = answer;
      c.setUp(params());
      // The parameters outlive each case, so the counter is put back to 0; otherwise the second
      // status would randomize with another seed.
      params().setValue("randomCount", {0});
      const vgx::Settings before = settings(0);
      params().clearRecords();
      ASSERT_EQ(press(c.button, 0), kOfxStatOK);
      for (const auto& [key, value] : c.expected) EXPECT_EQ(params().valueAt(key, 0), value) << key;
      if (std::string(c.button) == "randomize") {
        // The filter isn't set in this test and adds 0, so the first press uses seed 7919.
        EXPECT_DOUBLE_EQ(params().valueAt("rotation", 0)[0], randomized(before, 0 + 7919).rotation);
      }
      EXPECT_TRUE(params().editBlocks().empty());
      // A refused begin must not be followed by an end, which would leave the host's count
      // unbalanced.
      EXPECT_EQ(params().openEditBlocks(), 0);
    }
  }
}

// Randomize keys animated controls at the current frame, position included, and writes the others
// plainly. Only the seed is left alone when it has keys.
TEST_F(Changes, RandomizeKeysAnimatedControlsAndLeavesAKeyframedSeed) {
  params().setKey("rotation", 0, {10});
  params().setKey("rotation", 20, {50});
  params().setKey("position", 0, {0.4, 0.4});
  params().setKey("seed", 0, {7});
  ASSERT_EQ(press("randomize", 8), kOfxStatOK);
  const auto writes = takeWrites();
  ASSERT_TRUE(writes.count("rotation"));
  EXPECT_TRUE(writes.at("rotation").atTime);
  EXPECT_EQ(writes.at("rotation").time, 8);
  EXPECT_TRUE(writes.at("position").atTime);
  EXPECT_EQ(writes.at("position").time, 8);
  EXPECT_FALSE(writes.count("seed"));
  EXPECT_FALSE(writes.at("clarity").atTime);
  EXPECT_DOUBLE_EQ(params().valueAt("rotation", 0)[0], 10) << "other keys stay";
}

TEST_F(Changes, ResetRestoresMainAndGeometryControlsOnly) {
  const std::pair<const char*, double> resets[] = {
      {"proximity", 50}, {"shake", 0},       {"rotation", 0},       {"clarity", 50},    {"feather", 50},
      {"chroma", 30},    {"mix", 100},       {"scale", 100},        {"tiltX", 0},       {"tiltY", 0},
      {"strength", 100}, {"ior", 1.52},      {"magnification", 100}, {"distortion", 100}, {"irregularity", 30},
      {"separation", 100}, {"opening", 100}, {"splitPos", 0},       {"gap", 0}};
  // Half a unit off the default, so that a control the reset forgets can't pass by already having
  // the right value.
  for (const auto& [key, value] : resets) params().setValue(key, {value + 0.5});
  params().setValue("position", {0.1, 0.9});
  params().setValue("blur", {40});
  params().setValue("power", {3});
  params().setValue("filter", {20});
  // Set after the loop, which turns proximity into the one animated control in this test.
  params().setKey("proximity", 0, {10});
  params().setKey("proximity", 30, {90});

  ASSERT_EQ(press("reset", 12), kOfxStatOK);
  EXPECT_EQ(params().editBlocks(), (std::vector<std::string>{"begin:Kelva reset", "end"}));
  const auto writes = takeWrites();
  for (const auto& [key, value] : resets) {
    ASSERT_TRUE(writes.count(key)) << key;
    EXPECT_EQ(writes.at(key).values, std::vector<double>{value}) << key;
  }
  EXPECT_TRUE(writes.at("proximity").atTime);
  EXPECT_EQ(writes.at("proximity").time, 12);
  EXPECT_DOUBLE_EQ(params().valueAt("proximity", 12)[0], 50);
  EXPECT_DOUBLE_EQ(params().valueAt("proximity", 30)[0], 90) << "animated controls keep their keys";
  EXPECT_FALSE(writes.at("mix").atTime);
  EXPECT_EQ(writes.at("position").values, (std::vector<double>{0.5, 0.5}));
  // Nineteen listed controls plus position make 20, so blur, power and filter were not written.
  EXPECT_EQ(writes.size(), std::size(resets) + 1);
  EXPECT_EQ(params().valueAt("blur", 0), std::vector<double>{40});
}

// Position is the exception to the reset of animated controls: proximity gets a key at the current
// frame above, but a keyframed position is not written at all.
TEST_F(Changes, ResetLeavesAKeyframedPosition) {
  params().setKey("position", 0, {0.2, 0.3});
  ASSERT_EQ(press("reset", 5), kOfxStatOK);
  EXPECT_FALSE(takeWrites().count("position"));
  EXPECT_EQ(params().valueAt("position", 0), (std::vector<double>{0.2, 0.3}));
}

}  // namespace
}  // namespace kelvatest
