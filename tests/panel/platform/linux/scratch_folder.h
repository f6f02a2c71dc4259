#pragma once
// A fresh, empty folder per test inside the test program's own build-tree folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kelva_test {

inline std::string scratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string path = std::string(KELVA_TEST_DATA_DIR) + "/scratch/" + info->test_suite_name() + "." + info->name();
  std::string command = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot make " << path;
  return path;
}

}  // namespace kelva_test
