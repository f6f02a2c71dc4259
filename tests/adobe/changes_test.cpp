// The action controls through the user-changed-parameter command: a glass
// preset, Randomize and Reset Controls rewrite the host's parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "adobe_fixture.h"
#include "motion.h"
#include "param_actions.h"
#include "param_changes.h"
#include "param_table.h"
#include "param_values.h"
#include "randomize.h"

namespace aetest {
namespace {

// Runs the action commands in a 1920 x 1080 frame. The base SetUp has to come first because it
// creates the host, and the size is set before the effect's setup so that the commands already see
// it. The position checks below rest on this size.
class Changes : public AdobeTest {
 protected:
  void SetUp() override {
    AdobeTest::SetUp();
    host->in.width = 1920;
    host->in.height = 1080;
    setUpEffect();
  }

  // Row i of the table is host parameter i + 1, because After Effects keeps index 0 for the input
  // layer.
  int indexOf(const char* key) { return kelva::paramIndex(key) + 1; }

  // Keys whose parameters the last command marked changed, in table order.
  std::vector<std::string> changedKeys() {
    std::vector<std::string> keys;
    // The flags must equal CHANGED_VALUE exactly; a parameter with further flags set would not be
    // listed.
    for (int i = 0; i < kelva::kParamCount; ++i)
      if (host->paramAt(i + 1).uu.change_flags == PF_ChangeFlag_CHANGED_VALUE) keys.push_back(kelva::kParams[i].key);
    return keys;
  }

  // A set makes the comparison independent of the order of the writes and of keys written twice.
  std::set<std::string> keySet(const std::vector<vgx::ParamWrite>& writes) {
    std::set<std::string> keys;
    for (const vgx::ParamWrite& w : writes) keys.insert(w.key);
    return keys;
  }

  // Reads the host's current parameters back into engine settings. The frame size is needed
  // because the host holds the position in pixels and the settings hold it as a fraction. Call it
  // before the command under test, so that the expectation starts from the same values as the
  // command.
  vgx::Settings hostSettings() {
    std::vector<kelva_adobe::ParamValue> values;
    for (int i = 0; i < kelva::kParamCount; ++i)
      values.push_back(kelva_adobe::paramValue(kelva::kParams[i].kind, host->paramAt(i + 1), 1920, 1080));
    return kelva_adobe::settingsFromParams(values);
  }
};

TEST_F(Changes, AGlassPresetWritesTheMoveAndReturnsThePopupToItsPrompt) {
  // A value the preset must leave alone; it is checked again after the command.
  host->param("pathStart").u.fs_d.value = 4;
  host->param("glassPreset").u.pd.value = 2;  // "Quick Glass Pass"
  ASSERT_EQ(host->userChangedParam(indexOf("glassPreset")), PF_Err_NONE);
  // Popup values count from 1 and entry 1 is the prompt, so value 2 selects preset 0.
  const vgx::GlassPreset& p = vgx::kPresets[0];
  EXPECT_EQ(host->param("glassPreset").u.pd.value, 1);
  // The preset stores a motion counted from 0, the popup counts from 1.
  EXPECT_EQ(host->param("glassMotion").u.pd.value, p.glassMotion + 1);
  EXPECT_EQ(host->param("pathDuration").u.fs_d.value, p.duration);
  EXPECT_EQ(host->param("pathDirection").u.fs_d.value, p.direction);
  EXPECT_EQ(host->param("pathLoop").u.bd.value, p.loop ? 1 : 0);
  EXPECT_EQ(host->param("pathStart").u.fs_d.value, 4) << "start, speed and seed keep their values";
  std::set<std::string> expected = keySet(vgx::glassPresetWrites(0));
  // Putting the popup back on its prompt is a change as well, so its key belongs to the expected
  // set.
  expected.insert("glassPreset");
  const std::vector<std::string> changed = changedKeys();
  EXPECT_EQ(std::set<std::string>(changed.begin(), changed.end()), expected);
}

TEST_F(Changes, ThePromptEntryAndOtherRowsChangeNothing) {
  host->param("glassPreset").u.pd.value = 1;
  ASSERT_EQ(host->userChangedParam(indexOf("glassPreset")), PF_Err_NONE);
  EXPECT_TRUE(changedKeys().empty());
  // 0 and -3 lie below the first table row, while filter and scale are real rows without an
  // action. The command has to succeed for all of these and mark nothing.
  for (int index : {0, -3, indexOf("filter"), indexOf("scale"), 101, 5000}) {
    ASSERT_EQ(host->userChangedParam(index), PF_Err_NONE) << index;
    EXPECT_TRUE(changedKeys().empty()) << index;
  }
}

TEST_F(Changes, ResetRestoresLookAndGeometryAndKeepsTheRest) {
  // Angles and positions are 16.16 fixed-point numbers, so 45 degrees is 45 * 65536 and 100 pixels
  // is 100 << 16.
  host->param("rotation").u.ad.value = 45 * 65536;
  host->param("scale").u.fs_d.value = 200;
  host->param("filter").u.pd.value = 8;
  host->param("look").u.pd.value = 3;
  host->param("glassMotion").u.pd.value = 4;
  host->param("position").u.td.x_value = 100 << 16;
  ASSERT_EQ(host->userChangedParam(indexOf("reset")), PF_Err_NONE);
  EXPECT_EQ(host->param("rotation").u.ad.value, 0);
  EXPECT_EQ(host->param("scale").u.fs_d.value, 100);
  EXPECT_EQ(host->param("ior").u.fs_d.value, 1.52);
  // The reset position is the centre of the frame: 960 of 1920 and 540 of 1080.
  EXPECT_EQ(host->param("position").u.td.x_value, 960 << 16);
  EXPECT_EQ(host->param("position").u.td.y_value, 540 << 16);
  EXPECT_EQ(host->param("filter").u.pd.value, 8);
  EXPECT_EQ(host->param("look").u.pd.value, 3);
  EXPECT_EQ(host->param("glassMotion").u.pd.value, 4);
  std::set<std::string> expected = keySet(vgx::resetWrites());
  // position is added by hand to the keys that resetWrites gives.
  expected.insert("position");
  const std::vector<std::string> changed = changedKeys();
  EXPECT_EQ(changed.size(), 20u);
  EXPECT_EQ(std::set<std::string>(changed.begin(), changed.end()), expected);
}

TEST_F(Changes, RandomizeSeedsByPressFilterAndTime) {
  host->param("filter").u.pd.value = 4;  // filter 3
  host->in.current_time = 0;
  // Taken before the press, since randomize works on existing settings and what it leaves alone
  // must match. The fixture has reset the press counter, so this press counts as the first.
  vgx::Settings expected = hostSettings();
  vgx::randomize(expected, 7922);  // first press: 7919 + 3 + 0
  ASSERT_EQ(host->userChangedParam(indexOf("randomize")), PF_Err_NONE);
  EXPECT_EQ(host->param("rotation").u.ad.value, kelva_adobe::roundToInt(expected.rotation * 65536));
  EXPECT_EQ(host->param("proximity").u.fs_d.value, expected.proximity);
  EXPECT_EQ(host->param("tiltY").u.fs_d.value, expected.tiltY);
  EXPECT_EQ(host->param("seed").u.sd.value, expected.seed);
  EXPECT_EQ(host->param("position").u.td.x_value, kelva_adobe::roundToInt(1920 * expected.posX * 65536));
  // The settings measure height from the bottom and the host from the top: a posY of 0.25 gives
  // 1080 * 0.75 = 810 pixels.
  EXPECT_EQ(host->param("position").u.td.y_value, kelva_adobe::roundToInt(1080 * (1 - expected.posY) * 65536));
  EXPECT_EQ(host->param("filter").u.pd.value, 4) << "the filter stays";
  EXPECT_EQ(changedKeys().size(), 11u) << "nine numbers, the seed and the position";

  // The second press on the same frame gives another look: seed 2 x 7919 + 3 + time.
  host->in.current_time = 48;
  // Read again after the first press, because the second one starts from the values the first one
  // wrote. Its seed is 15838 + 3 + 48 = 15889.
  vgx::Settings second = hostSettings();
  vgx::randomize(second, 2 * 7919 + 3 + 48);
  ASSERT_EQ(host->userChangedParam(indexOf("randomize")), PF_Err_NONE);
  EXPECT_EQ(host->param("clarity").u.fs_d.value, second.clarity);
}

TEST(WriteParam, EachKindStoresItsHostUnits) {
  // One slot more than the table has rows, for the input layer at index 0. The pointers refer into
  // defs, which must not be resized after this.
  std::vector<PF_ParamDef> defs(kelva::kParamCount + 1);
  std::vector<PF_ParamDef*> params;
  for (PF_ParamDef& d : defs) params.push_back(&d);
  // Halves round away from zero: -0.5 / 65536 degrees is -0.5 in host units and is stored as -1,
  // and a seed of 2.5 becomes 3. Popup value 2 is stored as 3, and any non-zero toggle value as 1.
  // The last three keys must not mark a change.
  const struct {
    const char* key;
    double value;
    A_long stored;
    bool changed;
  } cases[] = {{"rotation", 37.5, A_long(37.5 * 65536), true}, {"rotation", -0.5 / 65536, -1, true},
               {"seed", 2.5, 3, true},   {"seed", -2.5, -3, true},  {"quality", 2, 3, true},
               {"clearOn", 0.2, 1, true}, {"clearOn", 0, 0, true},  {"randomize", 1, 0, false},
               {"grpCamera", 1, 0, false}, {"showControls", 1, 0, false}};
  for (const auto& c : cases) {
    // Cleared for each case, so a mark or value from the case before cannot satisfy the checks.
    for (PF_ParamDef& d : defs) d = PF_ParamDef{};
    kelva_adobe::writeParam(params.data(), c.key, c.value);
    const int row = kelva::paramIndex(c.key);
    // A key without a table row has no slot of its own to look at, so all slots are checked for a
    // stray mark.
    if (row < 0) {
      for (const PF_ParamDef& d : defs) EXPECT_EQ(d.uu.change_flags, 0) << c.key;
      continue;
    }
    const PF_ParamDef& d = defs[std::size_t(row + 1)];
    EXPECT_EQ(d.uu.change_flags == PF_ChangeFlag_CHANGED_VALUE, c.changed) << c.key;
    A_long stored = 0;
    switch (kelva::kParams[row].kind) {
      case kelva::ParamKind::Angle: stored = d.u.ad.value; break;
      case kelva::ParamKind::Int: stored = d.u.sd.value; break;
      case kelva::ParamKind::Popup: stored = d.u.pd.value; break;
      case kelva::ParamKind::Toggle: stored = d.u.bd.value; break;
      // Other kinds leave stored at 0, which is what their cases expect.
      default: break;
    }
    EXPECT_EQ(stored, c.stored) << c.key << " " << c.value;
  }
  // A slider holds a double and takes the huge value as it is, while an angle has to fit a 32-bit
  // fixed-point number.
  kelva_adobe::writeParam(params.data(), "scale", 1e300);
  EXPECT_EQ(defs[std::size_t(kelva::paramIndex("scale") + 1)].u.fs_d.value, 1e300);
  kelva_adobe::writeParam(params.data(), "rotation", 1e300);
  EXPECT_EQ(defs[std::size_t(kelva::paramIndex("rotation") + 1)].u.ad.value, INT32_MAX) << "clamped, not undefined";
  kelva_adobe::writeParam(nullptr, "scale", 1);  // no array: nothing to write
}

}  // namespace
}  // namespace aetest
