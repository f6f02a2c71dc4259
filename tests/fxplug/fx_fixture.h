// The FxPlug core in the test host: parameters declared and at their
// defaults, a CPU bridge, a fresh log and fresh process state.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "fx_test_host.h"
#include "glass_osc.h"
#include "kelva_fxplug.h"

namespace fxtest {

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unlink(logPath().c_str());
    kelva_fxplug::resetProcessStateForTests();
    kelva_fxplug::resetOverlayLogForTests();
    fx = std::make_unique<kelva_fxplug::KelvaFxPlug>(&host, &bridge);
    ASSERT_TRUE(fx->addParametersWithError(nullptr));
    host.takeDefaults();
  }

  Host host;
  CpuBridge bridge;
  std::unique_ptr<kelva_fxplug::KelvaFxPlug> fx;
};

}  // namespace fxtest
