// The render through OpenCL on PoCL: on the queue and buffers a host hands
// over, and on the plug-in's own device (its search widened to PoCL's
// processor device, as KELVA_OPENCL_DEVICE_TYPE=cpu does), each against the
// CPU reference.
#include <gtest/gtest.h>

#include "gpu_closeness.h"
#include "host_opencl.h"
#include "plugin_host.h"

namespace kelvatest {
namespace {

constexpr OfxRectI kWindow{5, 4, 50, 30};
constexpr double kClipRate = 25;

class OpenCL : public PluginTest {
 protected:
  void expectClose(const std::vector<float>& expected, OfxRectI window) {
    kelvatest::expectClose(*out, expected, {window});
  }
};

TEST_F(OpenCL, HostQueueRendersIntoTheHostsBuffers) {
  std::string why;
  std::unique_ptr<ofxtest::HostOpenCL> cl = ofxtest::HostOpenCL::open(&why);
  ASSERT_TRUE(cl) << why;
  for (int filter : {11, 33}) {  // without and with the highlight pyramid
    SCOPED_TRACE(filter);
    params().setValue("filter", {double(filter)});
    attach(64, 36);
    const ofxtest::HostImage deviceSource = cl->upload(*src);
    const ofxtest::HostImage deviceOutput = cl->upload(*out);
    fx->setClipImage(kOfxImageEffectSimpleSourceClipName, deviceSource);
    fx->setClipImage(kOfxImageEffectOutputClipName, deviceOutput);
    ofxtest::RenderRequest r;
    r.window = kWindow;
    r.openCL = true;
    r.openCLQueue = cl->queue();
    ASSERT_EQ(render(r), kOfxStatOK);
    EXPECT_EQ(lastBackend(), "OpenCL(host buffers)");
    ASSERT_TRUE(cl->download(deviceOutput, *out));
    expectClose(reference(0, kClipRate, kWindow), kWindow);
  }
  EXPECT_TRUE(logLinesStartingWith("host-memory").empty()) << "no own path on a host queue";
  EXPECT_FALSE(fx->hasPersistentMessage);
}

TEST_F(OpenCL, OwnDeviceRendersWhenTheHostHandsNothingOver) {
  writeUserFile("perf");
  params().setValue("filter", {35});
  params().setValue("glassMotion", {1});
  ASSERT_EQ(renderWindow(kWindow, 6), kOfxStatOK);
  EXPECT_EQ(lastBackend(), "OpenCL(private GPU context)");
  expectClose(reference(6, kClipRate, kWindow), kWindow);
  EXPECT_TRUE(logLinesStartingWith("host-memory").empty());

  // The whole width: the rows are not uploaded first.
  attach(64, 36);
  const OfxRectI rows{0, 7, 64, 20};
  ASSERT_EQ(renderWindow(rows, 6), kOfxStatOK);
  expectClose(reference(6, kClipRate, rows), rows);

  // The statistics name the device.
  advance(5);
  ASSERT_EQ(renderWindow(kWindow, 6), kOfxStatOK);
  const std::vector<std::string> perf = logLinesStartingWith("perf backend=OpenCL(private GPU context) device=");
  ASSERT_EQ(perf.size(), 1u) << (logLines().empty() ? "" : logLines().back());
}

TEST_F(OpenCL, CpuFlagAndDownwardRowsKeepFramesOnTheCpu) {
  writeUserFile("cpu");
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(lastBackend(), "CPU");
  removeUserFile("cpu");
  advance(3);
  attach(64, 36, false, true);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(lastBackend(), "CPU");
  EXPECT_EQ(differingPixels(reference(0, kClipRate, kWindow)), 0);
  attach(64, 36);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(lastBackend(), "OpenCL(private GPU context)");
}

}  // namespace
}  // namespace kelvatest
