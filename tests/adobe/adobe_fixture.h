// The fixture of the tests that drive the test build of Kelva.aex through the
// test host: a fresh module per test, the module's clock on a fake steady
// clock, its process state reset, and the log read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adobe_test_hooks.h"
#include "ae_test_host.h"
#include "settings.h"

namespace aetest {

const KelvaAdobeTestHooks& hooks();
void setNow(double seconds);
void advance(double seconds);

std::string logPath();
std::vector<std::string> logLines();  // texts without the date and time
std::vector<std::string> logLinesStartingWith(const std::string& prefix);

// The synthetic test frame written into a world (8, 16 bits or float), in
// After Effects' A, R, G, B order or Premiere's B, G, R, A.
void fillWorld(World& world, bool argb);
// The float RGBA buffer (row 0 at the bottom) of a world's pixels.
std::vector<float> bufferOf(const World& world, bool argb);

// What the engine renders for these settings from a world's pixels at
// `seconds`, as a world of the same depth and order (row padding zero).
std::vector<float> expectedFrame(const vgx::Settings& settings, const World& input, bool argb, double seconds,
                                 int step = 1);

class AdobeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Global and parameter setup in After Effects or Premiere Pro.
  void setUpEffect(bool premiere = false);

  std::unique_ptr<Host> host;
};

}  // namespace aetest
