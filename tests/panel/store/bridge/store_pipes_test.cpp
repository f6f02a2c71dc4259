// The real Store through the real bridge process and pipes, the fake bridge script on Debian's
// python3, on a loop of the test's own (no display).
#include <gtest/gtest.h>

#include <filesystem>

#include "bridge_run.h"
#include "pipe_platform.h"

namespace kelvatest {
namespace {

class StoreThroughPipes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(resources.empty()); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(resources, ignored);
    }
    std::string resources = fakeBridgeResources(0, true);
};

TEST_F(StoreThroughPipes, AWholeConversation) {
    PipePlatform platform(resources);
    kelva::Store store(&platform);
    bridgeRun(store,
              [&](const std::function<bool()>& done, double seconds) {
                  platform.runFor(seconds, done);
                  return done();
              },
              resources);
}

TEST_F(StoreThroughPipes, WithoutTheScriptThePanelSaysSo) {
    std::filesystem::remove(resources + "/kelva_bridge.py");
    PipePlatform platform(resources);
    kelva::Store store(&platform);
    store.start();
    EXPECT_FALSE(store.running);
    EXPECT_EQ(store.linkMessage, "The Kelva bridge script is missing: reinstall Kelva.");
    EXPECT_EQ(store.toastText, "The Kelva bridge script is missing: reinstall Kelva.");
    EXPECT_EQ(store.linkState, kelva::LinkState::unavailable);
}

}  // namespace
}  // namespace kelvatest
