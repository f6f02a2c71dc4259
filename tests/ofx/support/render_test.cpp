// Rendering through the host: threads, image layouts, keyframes, GPU
// hand-over, identity, regions of interest and failures as status codes.
#include <gtest/gtest.h>

#include <thread>

#include "example_host.h"
#include "host_opencl.h"

namespace ofxtest {
namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// Every test gets a fresh host, instance and image pair. src and out own the pixels that the
// clips' images point into, so they have to stay alive for as long as the instance may be
// rendered.
class OfxRender : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A fatal failure here makes gtest skip the test body, so the tests can use inst without
    // checking it.
    ASSERT_TRUE(fx.ready(&why)) << why;
    inst = fx.newInstance();
    ASSERT_NE(inst, nullptr);
    attach(true, true);
  }

  // Fresh source (a ramp) and output (a sentinel) images.
  void attach(bool sourceUp, bool outputUp) {
    // Replacing an image frees the pixels that the clips may still point at, so both clips are
    // bound again at the end of this method, before any render can run.
    src = std::make_unique<FloatImage>(0, 0, kW, kH, sourceUp);
    out = std::make_unique<FloatImage>(0, 0, kW, kH, outputUp);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        float* p = src->pixel(x, y);
        // The ramp gives neighbouring pixels different values, so swapped or shifted rows show up.
        // Pixel (3, 2) holds 0.03, 0.02, 0.25, 1.
        p[0] = x / 100.0f;
        p[1] = y / 100.0f;
        p[2] = 0.25f;
        p[3] = 1.0f;
        float* q = out->pixel(x, y);
        // The source has no negative values and the gains used here are positive, so -1 can only
        // mean that nothing was written.
        q[0] = q[1] = q[2] = q[3] = -1.0f;
      }
    inst->setClipImage("Source", src->image());
    inst->setClipImage("Output", out->image());
  }

  OfxStatus renderAll(double time = 0) {
    RenderRequest r;
    r.time = time;
    r.window = {0, 0, kW, kH};
    return fx.host().render(*inst, r);
  }

  // Every pixel of the window is gain * source; outside it untouched.
  void expectGain(double gain, OfxRectI window = {0, 0, kW, kH}) {
    // The window is half open: x2 and y2 lie outside it. Alpha is expected to stay 1 whatever the
    // gain, blue is not compared, and outside the window red alone stands for the whole pixel.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
        const float* s = src->pixel(x, y);
        const float* d = out->pixel(x, y);
        if (inside) {
          ASSERT_FLOAT_EQ(d[0], float(s[0] * gain)) << x << "," << y;
          ASSERT_FLOAT_EQ(d[1], float(s[1] * gain)) << x << "," << y;
          ASSERT_FLOAT_EQ(d[3], 1.0f);
        } else {
          ASSERT_EQ(d[0], -1.0f) << x << "," << y;
        }
      }
  }

  ExampleHost fx;
  HostEffect* inst = nullptr;
  std::unique_ptr<FloatImage> src, out;
};

TEST_F(OfxRender, RowsAreSpreadOverTheHostsThreads) {
  inst->params->setValue("gain", {2.0});
  // The counter keeps running over earlier renders, so only the difference belongs to this one.
  const int before = suiteSettings().threadsSpawned;
  ASSERT_EQ(renderAll(), kOfxStatOK);
  EXPECT_EQ(suiteSettings().threadsSpawned - before, 4);
  expectGain(2.0);
  EXPECT_EQ(inst->outstandingImages(), 0);
}

TEST_F(OfxRender, ImagesWithRowsRunningDownwardInMemory) {
  attach(false, false);
  inst->params->setValue("gain", {0.5});
  ASSERT_EQ(renderAll(), kOfxStatOK);
  expectGain(0.5);
}

TEST_F(OfxRender, OnlyTheRenderWindowIsWritten) {
  RenderRequest r;
  // The window covers columns 5 to 39 of rows 7 and 8, since the upper edges are excluded.
  r.window = {5, 7, 40, 9};  // two rows for four CPUs
  ASSERT_EQ(fx.host().render(*inst, r), kOfxStatOK);
  expectGain(1.0, r.window);
}

TEST_F(OfxRender, KeyframedValuesAreReadAtTheRenderTime) {
  // Time 5 lies halfway between the keys, so the gain is 1 + (3 - 1) * 0.5 = 2.
  inst->params->setKey("gain", 0, {1.0});
  inst->params->setKey("gain", 10, {3.0});
  ASSERT_EQ(renderAll(5), kOfxStatOK);
  expectGain(2.0);
}

TEST_F(OfxRender, HostGpuQueueGoesToTheGpuPathOnly) {
  struct Case {
    bool openCL, cuda, metal;
    std::string note;
  };
  // Only the address of this int matters: it goes in as the queue pointer and must come back in
  // the logged text.
  int queue = 0;
  char expected[96];
  std::snprintf(expected, sizeof expected, "opencl queue %p dst %p", static_cast<void*>(&queue),
                static_cast<void*>(out->pixels.data()));
  const Case cases[] = {
      {true, true, true, expected},  // OpenCL first
      {false, true, true, "cuda"},   // then CUDA; no stream, as the plug-in declared none
      {false, false, true, "metal"},
  };
  for (const Case& c : cases) {
    RenderRequest r;
    r.window = {0, 0, kW, kH};
    r.openCL = c.openCL;
    r.openCLQueue = &queue;
    r.cuda = c.cuda;
    r.cudaStream = &queue;
    r.metal = c.metal;
    ASSERT_EQ(fx.host().render(*inst, r), kOfxStatOK);
    // Taking the messages also empties the list, so each case sees only what its own render
    // logged.
    const auto messages = inst->takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, kOfxMessageLog);
    EXPECT_EQ(messages[0].text, c.note);
    EXPECT_EQ(out->pixel(0, 0)[0], -1.0f);  // the CPU path did not run
  }
}

TEST_F(OfxRender, OpenCLQueueAndBuffersOnTheMachinesDevice) {
  std::string why;
  std::unique_ptr<HostOpenCL> cl = HostOpenCL::open(&why);
  if (!cl) GTEST_SKIP() << why;
  // The buffers belong to cl and are released with it, so deviceSource and deviceOutput may only
  // be used while cl exists.
  const HostImage deviceSource = cl->upload(*src);
  const HostImage deviceOutput = cl->upload(*out);
  ASSERT_NE(deviceSource.data, nullptr);
  ASSERT_NE(deviceOutput.data, nullptr);
  inst->setClipImage("Source", deviceSource);
  inst->setClipImage("Output", deviceOutput);
  RenderRequest r;
  r.window = {0, 0, kW, kH};
  r.openCL = true;
  r.openCLQueue = cl->queue();
  ASSERT_EQ(fx.host().render(*inst, r), kOfxStatOK);
  char expected[96];
  std::snprintf(expected, sizeof expected, "opencl queue %p dst %p", cl->queue(), deviceOutput.data);
  const auto messages = inst->takeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, expected);
  // Reading the source buffer back into out overwrites the -1 fill, so the match at (3, 2) shows
  // that the pixels survived the trip to the device.
  ASSERT_TRUE(cl->download(deviceSource, *out));
  EXPECT_EQ(out->pixel(3, 2)[0], src->pixel(3, 2)[0]);
}

TEST_F(OfxRender, IdentityAndRegionsOfInterest) {
  std::string clip;
  // The start value differs from the expected 3, so the check below passes only if the call really
  // writes the time.
  double time = -1;
  EXPECT_EQ(fx.host().isIdentity(*inst, 3, {0, 0, kW, kH}, &clip, &time), kOfxStatOK);
  EXPECT_EQ(clip, "Source");
  EXPECT_EQ(time, 3.0);
  inst->params->setValue("gain", {2.0});
  EXPECT_EQ(fx.host().isIdentity(*inst, 3, {0, 0, kW, kH}, &clip, &time), kOfxStatReplyDefault);

  std::map<std::string, OfxRectD> rois;
  ASSERT_EQ(fx.host().regionsOfInterest(*inst, 0, {10, 10, 12, 12}, &rois), kOfxStatOK);
  ASSERT_EQ(rois.count("Source"), 1u);
  const OfxRectD r = rois["Source"];
  // An output region of 2 by 2 pixels still asks for the whole 64 by 48 source.
  EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), (std::vector<double>{0, 0, kW, kH}));
}

TEST_F(OfxRender, FailuresReachTheHostAsStatusCodes) {
  const std::pair<int, OfxStatus> cases[] = {
      {1, kOfxStatErrFormat},  // a suite status thrown by the plug-in
      {2, kOfxStatFailed},     // any other exception
      {3, kOfxStatErrMemory},  // out of memory
      {4, kOfxStatFailed},     // thrown on one of the host's worker threads
  };
  // All modes run on the same instance, and the image count is checked after each one, so a
  // fetched image that is not given back on an error path is noticed.
  for (const auto& c : cases) {
    inst->params->setValue("fail", {double(c.first)});
    EXPECT_EQ(renderAll(), c.second) << "fail mode " << c.first;
    EXPECT_EQ(inst->outstandingImages(), 0) << "fail mode " << c.first;
  }
  // With the mode back at 0 the same instance must render again, so a failure may not leave
  // lasting damage.
  inst->params->setValue("fail", {0});
  EXPECT_EQ(renderAll(), kOfxStatOK);
}

TEST_F(OfxRender, DisconnectedSourceFailsTheFrame) {
  // The image stays attached. Only the connected flag drops, and clipGetImage then answers
  // kOfxStatFailed.
  inst->setClipConnected("Source", false);
  EXPECT_EQ(renderAll(), kOfxStatFailed);
  EXPECT_EQ(inst->outstandingImages(), 0);
}

TEST_F(OfxRender, WrongPixelDepthIsRefusedWithAPersistentError) {
  HostImage bytes = src->image();
  // Only the label changes; the pixels are still floats. setClipImage copies the label to the
  // clip's properties and clipGetImage copies it to the fetched image.
  bytes.depth = kOfxBitDepthByte;
  inst->setClipImage("Source", bytes);
  EXPECT_EQ(renderAll(), kOfxStatErrUnsupported);
  ASSERT_TRUE(inst->hasPersistentMessage);
  EXPECT_EQ(inst->persistentMessage.type, kOfxMessageError);
  EXPECT_EQ(inst->persistentMessage.text, "Example needs 100% float RGBA images.");
  EXPECT_EQ(inst->outstandingImages(), 0);
}

TEST_F(OfxRender, ManyInstancesRenderOnManyThreadsAtOnce) {
  struct Job {
    HostEffect* instance;
    std::unique_ptr<FloatImage> src, out;
  };
  std::vector<Job> jobs;
  for (int i = 0; i < 3; ++i) {
    Job j{fx.newInstance(), std::make_unique<FloatImage>(0, 0, 32, 16), std::make_unique<FloatImage>(0, 0, 32, 16)};
    ASSERT_NE(j.instance, nullptr);
    for (float& v : j.src->pixels) v = 0.5f;
    j.instance->setClipImage("Source", j.src->image());
    j.instance->setClipImage("Output", j.out->image());
    j.instance->params->setValue("gain", {double(i + 1)});
    // Moving a job moves only the owning pointers. The pixels stay where they are, so the
    // addresses already given to the clips hold even when the vector grows.
    jobs.push_back(std::move(j));
  }
  // Two threads per instance, each on its own rows of the same output (a
  // real host never hands two renders the same output pixels).
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // t / 2 picks the instance and t % 2 the half: threads 2 and 3 share instance 1, on rows 0
      // to 7 and 8 to 15. The vector no longer changes, so the reference holds.
      Job& j = jobs[static_cast<std::size_t>(t / 2)];
      RenderRequest r;
      r.window = {0, (t % 2) * 8, 32, (t % 2) * 8 + 8};
      for (int round = 0; round < 5; ++round)
        if (fx.host().render(*j.instance, r) != kOfxStatOK) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Pixel (31, 15) is in the second thread's rows and (0, 0) in the first's, so both halves are
    // checked. The expected values are 0.5, 1 and 1.5.
    EXPECT_FLOAT_EQ(jobs[i].out->pixel(31, 15)[0], 0.5f * float(i + 1));
    EXPECT_FLOAT_EQ(jobs[i].out->pixel(0, 0)[0], 0.5f * float(i + 1));
    EXPECT_EQ(fx.host().destroyInstance(jobs[i].instance), kOfxStatOK);
  }
}

}  // namespace
}  // namespace ofxtest
