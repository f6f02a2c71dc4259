// Several frames at once, as After Effects renders with threaded rendering:
// every render starts and joins its own row workers and shares only the
// process-wide back-off, backend marker and log.
#include <gtest/gtest.h>

#include <thread>

#include "adobe_fixture.h"
#include "param_table.h"

namespace aetest {
namespace {

using Concurrency = AdobeTest;

TEST_F(Concurrency, FourSmartRendersAtOnceOnTwoInstancesMatchTheirSingleRenders) {
  // Two effect instances with different settings, each rendering two frames at once.
  std::vector<std::unique_ptr<Host>> hosts;
  for (int i = 0; i < 4; ++i) {
    hosts.push_back(std::make_unique<Host>(KELVA_AEX_UNDER_TEST));
    Host& h = *hosts.back();
    ASSERT_EQ(h.globalSetup(), PF_Err_NONE);
    ASSERT_EQ(h.paramsSetup(), PF_Err_NONE);
    h.in.width = 40;
    h.in.height = 24;
    h.param("filter").u.pd.value = i % 2 ? 34 : 11;
    h.in.current_time = i;
  }
  std::vector<std::unique_ptr<World>> inputs, outputs, alone;
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(std::make_unique<World>(40, 24, i % 2 ? 2 : 0));
    fillWorld(*inputs.back(), true);
    outputs.push_back(std::make_unique<World>(40, 24, i % 2 ? 2 : 0));
    alone.push_back(std::make_unique<World>(40, 24, i % 2 ? 2 : 0));
    ASSERT_EQ(hosts[i]->smartRender(*inputs[i], *alone[i]), PF_Err_NONE);
  }
  std::vector<PF_Err> results(4, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { results[i] = hosts[i]->smartRender(*inputs[i], *outputs[i]); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i], PF_Err_NONE) << i;
    EXPECT_EQ(outputs[i]->bytes, alone[i]->bytes) << i;
    EXPECT_EQ(hosts[i]->inputCheckouts, hosts[i]->inputCheckins);
  }
  EXPECT_EQ(logLinesStartingWith("render backend: ").size(), 1u);
}

}  // namespace
}  // namespace aetest
