// Loading and describing the example bundle, as a host does.
#include <gtest/gtest.h>

#include <cstring>

#include "example_host.h"

namespace ofxtest {
namespace {

TEST(OfxLoading, BundleExportsOneImageEffectPlugin) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.loadBundle(KELVA_EXAMPLE_BUNDLE, &error)) << error;
  ASSERT_EQ(host.pluginCount(), 1);
  const OfxPlugin* p = host.plugin(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pluginApi, "OfxImageEffectPluginAPI");
  EXPECT_EQ(p->apiVersion, 1);
  EXPECT_STREQ(p->pluginIdentifier, "org.kelva.example");
  EXPECT_EQ(p->pluginVersionMajor, 1u);
  EXPECT_EQ(p->pluginVersionMinor, 2u);
  EXPECT_NE(p->setHost, nullptr);
  EXPECT_NE(p->mainEntry, nullptr);
  // With a count of one, index 1 is already past the end and gives null.
  EXPECT_EQ(host.plugin(1), nullptr);
}

TEST(OfxLoading, OutOfRangePluginIndexGivesNull) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.loadBundle(KELVA_EXAMPLE_BUNDLE, &error)) << error;
  EXPECT_EQ(host.binaryPlugin(-1), nullptr);
  EXPECT_EQ(host.binaryPlugin(1), nullptr);
  // Both lookups must lead to the same plug-in struct for index 0, so the two ways of reaching it
  // can be mixed.
  EXPECT_EQ(host.binaryPlugin(0), host.plugin(0));
  EXPECT_EQ(host.findPlugin("org.kelva.missing"), -1);
}

TEST(OfxLoading, PathThatIsNotABundleIsRefused) {
  TestHost host;
  std::string error;
  EXPECT_FALSE(host.loadBundle("/tmp/nothing-here", &error));
  // A refusal has to come with a reason, which the other tests print when loading fails.
  EXPECT_FALSE(error.empty());
}

TEST(OfxLoading, MissingMandatorySuiteFailsLoadWithMissingHostFeature) {
  HostOptions options;
  options.missingSuites = {kOfxParameterSuite};
  TestHost host(options);
  std::string error;
  // Opening the bundle still succeeds without the suite. The lack shows only when the load action
  // runs, as a status the host can act on.
  ASSERT_TRUE(host.loadBundle(KELVA_EXAMPLE_BUNDLE, &error)) << error;
  EXPECT_EQ(host.loadPlugin(0), kOfxStatErrMissingHostFeature);
}

TEST(OfxLoading, UnknownActionIsLeftToTheHost) {
  ExampleHost fx;
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  HostEffect* inst = fx.newInstance();
  ASSERT_NE(inst, nullptr);
  // The instance handle is valid here, so the default reply is due to the unknown action name
  // alone.
  EXPECT_EQ(fx.host().action("OfxImageEffectActionNoSuchThing", inst->handle(), nullptr, nullptr), kOfxStatReplyDefault);
  // A known action without a handle must come back as a status, with no exception crossing the C
  // interface.
  EXPECT_EQ(fx.host().action(kOfxImageEffectActionRender, nullptr, nullptr, nullptr), kOfxStatErrBadHandle);
}

TEST(OfxDescribe, EffectPropertiesReachTheHost) {
  ExampleHost fx;
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  const PropertySet& p = fx.host().descriptor()->props;
  EXPECT_EQ(p.getString(kOfxPropLabel), "Example");
  EXPECT_EQ(p.getString(kOfxPropLongLabel), "Kelva Example");
  EXPECT_EQ(p.getString(kOfxImageEffectPluginPropGrouping), "Kelva Tests");
  // The plug-in puts what it learned about the host into its description, so this one string
  // checks the name, the version and each capability flag as the plug-in saw them.
  EXPECT_EQ(p.getString(kOfxPropPluginDescription),
            "Gain and tint, for testing the OFX layer. Host: org.kelva.testhost 1.4.0 overlays=1 opencl=1 "
            "customParamInteract=0 draw=1");
  EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedContexts),
            (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
  EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedPixelDepths), std::vector<std::string>{kOfxBitDepthFloat});
  EXPECT_EQ(p.getString(kOfxImageEffectPluginRenderThreadSafety), kOfxImageEffectRenderFullySafe);
  EXPECT_EQ(p.getInt(kOfxImageEffectPluginPropHostFrameThreading), 0);
  EXPECT_EQ(p.getInt(kOfxImageEffectPropSupportsTiles), 0);
  EXPECT_EQ(p.getInt(kOfxImageEffectPropSupportsMultiResolution), 0);
  EXPECT_EQ(p.getInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways), 0);
  EXPECT_EQ(p.getString(kOfxImageEffectPropOpenCLRenderSupported), "true");
  EXPECT_EQ(p.getString(kOfxImageEffectPropCudaRenderSupported), "true");
  // CUDA rendering is offered, but without taking a command stream from the host, so the two
  // properties differ on purpose.
  EXPECT_EQ(p.getString(kOfxImageEffectPropCudaStreamSupported), "false");
  EXPECT_EQ(p.getString(kOfxImageEffectPropMetalRenderSupported), "true");
  EXPECT_NE(p.getPointer(kOfxImageEffectPluginPropOverlayInteractV1), nullptr);
}

// Each case refuses a single property on a host of its own, so the describe status can be traced
// to that property. Loading must succeed first, which places the failure in describe and not
// earlier.
TEST(OfxDescribe, PropertyTheHostRefusesFailsDescribeWithAStatus) {
  struct Case {
    const char* refused;
    OfxStatus expected;
  };
  const Case cases[] = {
      {kOfxImageEffectPluginPropGrouping, kOfxStatErrMissingHostFeature},  // required: describe fails
      {kOfxPropPluginDescription, kOfxStatOK},                            // optional: skipped
      {kOfxImageEffectPropCudaStreamSupported, kOfxStatOK},                // GPU extension: skipped
  };
  for (const Case& c : cases) {
    HostOptions options;
    options.refusedProperties = {c.refused};
    TestHost host(options);
    std::string error;
    ASSERT_TRUE(host.loadBundle(KELVA_EXAMPLE_BUNDLE, &error)) << error;
    ASSERT_EQ(host.loadPlugin(0), kOfxStatOK);
    EXPECT_EQ(host.describe(), c.expected) << c.refused;
  }
}

TEST(OfxDescribe, HostWithoutGpuExtensionsStillDescribes) {
  HostOptions options;
  options.knowsGpuRender = false;
  ExampleHost fx(options);
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  // Checks that the property is absent, not that it is "false": the plug-in has to carry on when
  // the host doesn't know the name.
  EXPECT_FALSE(fx.host().descriptor()->props.has(kOfxImageEffectPropOpenCLRenderSupported));
}

TEST(OfxDescribe, HostDescriptionIsReadAtLoad) {
  // Every value here differs from what EffectPropertiesReachTheHost sees with default options:
  // name, version and all four flags. A description with fixed text, or one that mixed up two
  // flags that differ, couldn't satisfy both tests.
  HostOptions options;
  options.name = "com.example.host";
  options.versionLabel = "19.1";
  options.supportsOverlays = false;
  options.openCLRender = false;
  options.supportsCustomInteract = true;
  options.drawSuite = false;
  ExampleHost fx(options);
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  EXPECT_EQ(fx.host().descriptor()->props.getString(kOfxPropPluginDescription),
            "Gain and tint, for testing the OFX layer. Host: com.example.host 19.1 overlays=0 opencl=0 "
            "customParamInteract=1 draw=0");
}

TEST(OfxDescribe, ClipsAreDeclaredPerContext) {
  ExampleHost fx;
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  // ready() has described the filter context, so its clips can be read straight away. The general
  // context is described further down by an explicit call.
  HostEffect* desc = fx.host().contextDescriptor(kOfxImageEffectContextFilter);
  ASSERT_NE(desc, nullptr);
  HostClip* src = desc->clip("Source");
  HostClip* out = desc->clip("Output");
  ASSERT_NE(src, nullptr);
  ASSERT_NE(out, nullptr);
  // Comparing the whole list also proves that no component type besides RGBA is declared.
  EXPECT_EQ(src->props.strings(kOfxImageEffectPropSupportedComponents), std::vector<std::string>{kOfxImageComponentRGBA});
  EXPECT_EQ(src->props.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
  EXPECT_EQ(src->props.getInt(kOfxImageEffectPropSupportsTiles), 0);
  EXPECT_EQ(src->props.getInt(kOfxImageClipPropIsMask), 0);
  EXPECT_EQ(out->props.getInt(kOfxImageEffectPropSupportsTiles), 0);
  EXPECT_EQ(fx.host().describeInContext(kOfxImageEffectContextGeneral), kOfxStatOK);
  // An unknown context gets a status of its own, even though other contexts of the same plug-in
  // have been described.
  EXPECT_EQ(fx.host().describeInContext("OfxImageEffectContextNoSuch"), kOfxStatErrUnsupported);
}

TEST(OfxDescribe, InstancesComeAndGoRepeatedly) {
  ExampleHost fx;
  std::string why;
  ASSERT_TRUE(fx.ready(&why)) << why;
  for (int round = 0; round < 3; ++round) {
    // Two instances are alive at once and go in the order they came, so neither may depend on the
    // other. Repeating the round shows that destroying them leaves the plug-in able to create
    // more.
    HostEffect* a = fx.newInstance();
    HostEffect* b = fx.newInstance();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The plug-in has to leave its own pointer in the instance during creation; that's how later
    // actions find its object from the handle.
    EXPECT_NE(a->props.getPointer(kOfxPropInstanceData), nullptr);
    EXPECT_EQ(fx.host().destroyInstance(a), kOfxStatOK);
    EXPECT_EQ(fx.host().destroyInstance(b), kOfxStatOK);
  }
  // Unloading comes after the last instance is gone, as the plug-in's code must outlive its
  // instances.
  EXPECT_EQ(fx.host().unloadPlugin(), kOfxStatOK);
  // A host may load the binary's plug-in again after unloading it.
  EXPECT_EQ(fx.host().loadPlugin(0), kOfxStatOK);
  // Describe runs again after the second load, which shows that unloading left no state that
  // blocks a fresh start.
  EXPECT_EQ(fx.host().describe(), kOfxStatOK);
}

}  // namespace
}  // namespace ofxtest
