// The bundle in a host process that carries its own C++ runtime and has
// loaded an older libstdc++.so.6 before any plug-in, as large commercial
// hosts do. The test program links its runtime statically, so the only
// libstdc++.so.6 in the process is the old stand-in test_main loads first.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "plugin_host.h"

namespace kelvatest {
namespace {

constexpr OfxRectI kWindow{5, 4, 50, 30};
constexpr double kClipRate = 25;

// Whether the process's libstdc++.so.6 is the old stand-in. A sanitizer
// runtime brings the system's own, and then there is nothing to test.
bool oldRuntimeInProcess() {
  void* runtime = ::dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD);
  return runtime && ::dlsym(runtime, "kelva_old_cxx_runtime");
}

class ForeignRuntime : public PluginTest {
 protected:
  void SetUp() override {
    if (!oldRuntimeInProcess()) GTEST_SKIP() << "the system's libstdc++ is already in this process";
    PluginTest::SetUp();
  }
};

TEST_F(ForeignRuntime, AModuleNeedingTheSystemRuntimeCannotOpen) {
  void* probe = ::dlopen(KELVA_CXX_RUNTIME_PROBE, RTLD_NOW | RTLD_LOCAL);
  const char* why = probe ? "" : ::dlerror();
  EXPECT_EQ(probe, nullptr) << "the old runtime does not stand in the way";
  EXPECT_NE(std::string(why).find("version `GLIBCXX_3.4."), std::string::npos) << why;
}

TEST_F(ForeignRuntime, TheBundleDescribesRendersAndFailsCleanly) {
  // Rendered: rows spread over the host's threads inside the plug-in.
  params().setValue("filter", {33});
  ASSERT_EQ(renderWindow(kWindow, 3), kOfxStatOK);
  EXPECT_EQ(differingPixels(reference(3, kClipRate, kWindow)), 0);
  EXPECT_EQ(lastBackend(), "CPU");

  // Refused: the plug-in throws and catches its own exceptions inside.
  ofxtest::HostImage image = src->image();
  image.depth = kOfxBitDepthByte;
  fx->setClipImage(kOfxImageEffectSimpleSourceClipName, image);
  EXPECT_EQ(renderWindow(kWindow), kOfxStatErrUnsupported);
  EXPECT_EQ(fx->persistentMessage.text, "Kelva requires 32-bit float RGBA images.");

  // The shipped bundle opens and describes too.
  ofxtest::TestHost shipped;
  std::string why;
  ASSERT_TRUE(shipped.loadBundle(KELVA_BUNDLE, &why)) << why;
  ASSERT_EQ(shipped.loadPlugin(0), kOfxStatOK);
  ASSERT_EQ(shipped.describe(), kOfxStatOK);
  ASSERT_EQ(shipped.describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  EXPECT_NE(shipped.createInstance(kOfxImageEffectContextFilter), nullptr);
}

}  // namespace
}  // namespace kelvatest
