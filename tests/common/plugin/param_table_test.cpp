// The parameter table the After Effects and FxPlug layers declare from: what
// host projects store must not move.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "param_table.h"

namespace {

TEST(ParamTable, RowsKeepTheIdsKindsAndMenusHostsStore) {
  EXPECT_EQ(kelva::kParamCount, 100);
  // Ids follow the row order from 1 to 99, then the last row jumps to 101. Adding one to an index
  // is therefore wrong for index 99, and id 100 must stay unknown (-1).
  for (int i = 0; i < 99; ++i) EXPECT_EQ(kelva::kParams[i].id, std::uint32_t(i + 1));
  EXPECT_EQ(kelva::kParams[99].id, 101u);
  EXPECT_EQ(kelva::paramIndexOfId(101), 99);
  EXPECT_EQ(kelva::paramIndexOfId(100), -1);
  EXPECT_EQ(kelva::paramIndex("showControls"), -1);
  EXPECT_EQ(kelva::findParam(nullptr), nullptr);
  for (const kelva::ParamSpec& row : kelva::kParams) {
    // A negative field index means the row has no field of that type. A row may fill one field or
    // none, but not two.
    const int set = (row.doubleField >= 0) + (row.intField >= 0) + (row.boolField >= 0);
    EXPECT_LE(set, 1) << row.key;
    EXPECT_EQ(row.menu != nullptr, row.kind == kelva::ParamKind::Popup) << row.key;
    // The pointer difference is the row's own index, so a second row with the same key would get
    // the first row's index and fail here.
    EXPECT_EQ(kelva::paramIndex(row.key), &row - kelva::kParams) << "keys are unique: " << row.key;
    if (row.kind == kelva::ParamKind::Popup) {
      EXPECT_GT(kelva::menuEntryCount(row), int(row.defaultValue)) << row.key;
    }
  }
  const kelva::ParamSpec& filter = *kelva::findParam("filter");
  ASSERT_EQ(kelva::menuEntryCount(filter), vgx::kFilterCount);
  const struct {
    const char* key;
    int entries;
    const char* defaultEntry;
  } menus[] = {{"look", 3, "Standard"}, {"quality", 3, "Standard"}, {"motionStyle", 6, "Organic Handheld"},
               {"glassPreset", 8, "Choose a preset..."}, {"glassMotion", 11, "Static"}, {"edgeMode", 5, "Auto"}};
  for (const auto& m : menus) {
    const kelva::ParamSpec& row = *kelva::findParam(m.key);
    EXPECT_EQ(kelva::menuEntryCount(row), m.entries) << m.key;
    std::string entry = row.menu;
    // Each step drops one entry and its '|', so a default of 2 leaves the text starting at the
    // third entry.
    for (int k = 0; k < int(row.defaultValue); ++k) entry = entry.substr(entry.find('|') + 1);
    EXPECT_EQ(entry.substr(0, entry.find('|')), m.defaultEntry) << m.key;
  }
}

}  // namespace
