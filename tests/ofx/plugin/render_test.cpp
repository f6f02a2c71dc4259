// The render action through the host on a machine without a GPU: the CPU
// result against the CPU reference, which path a frame takes and what the log
// says, the 60-second back-off, unsupported images, identity and regions of
// interest.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "plugin_host.h"
#include "settings.h"

namespace kelvatest {
namespace {

// 45 by 26 pixels, strictly inside the 64 by 36 frame, so stray writes on any side hit the
// sentinel. It contains pixel (20, 20), which the failure tests probe.
constexpr OfxRectI kWindow{5, 4, 50, 30};
constexpr double kClipRate = 25;  // the test host's clips

// The tests count log lines with this prefix to learn whether the plug-in tried its own GPU paths:
// a try without a device logs one line, a skipped try logs none.
const char* const kCpuFallback = "host-memory GPU path unavailable, rendering on the CPU: ";

// Hosts hand over only the GPU APIs the effect declared. These stand for a
// host that declared one anyway: a CUDA declaration made at load while a
// driver was there, or a host that ignores the declarations.
void declare(ofxtest::HostEffect& fx, const char* property) { fx.props.setString(property, "true"); }

// Runs the same test with hosts that report different CPU counts, since the count decides how the
// rows are split over threads.
class CpuThreads : public PluginTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  ofxtest::HostOptions hostOptions() override {
    ofxtest::HostOptions o;
    o.cpuCount = GetParam();
    return o;
  }
};

TEST_P(CpuThreads, WindowEqualsTheCpuReferenceAndNothingOutsideIsWritten) {
  // A sweeping glass (so the frame time counts), one filter with and one
  // without the highlight pyramid, and a creative one.
  params().setValue("glassMotion", {1});
  params().setValue("rotation", {25});
  for (int filter : {11, 33, 21, 49}) {
    params().setValue("filter", {double(filter)});
    // New images for each filter: otherwise pixels left by the previous filter would stand where
    // the sentinel is expected.
    attach(64, 36);
    // The counter belongs to the host suites and keeps running, so the test compares the
    // difference across one render.
    const int threadsBefore = ofxtest::suiteSettings().threadsSpawned;
    ASSERT_EQ(renderWindow(kWindow, 12), kOfxStatOK) << filter;
    // The comparison covers the whole frame. Since the reference holds the sentinel outside the
    // window, one check proves both the rendered pixels and that nothing else was touched.
    EXPECT_EQ(differingPixels(reference(12, kClipRate, kWindow)), 0) << "filter " << filter;
    // One band runs on the calling thread; more are spread over host threads.
    const int spread = GetParam() > 1 ? static_cast<int>(GetParam()) : 0;
    EXPECT_EQ(ofxtest::suiteSettings().threadsSpawned - threadsBefore, spread) << filter;
    EXPECT_EQ(lastBackend(), "CPU");
    EXPECT_EQ(fx->outstandingImages(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(HostThreads, CpuThreads, ::testing::Values(1u, 3u, 8u));

class Render : public PluginTest {};

// Covers the three combinations with at least one image stored top row first; the case with both
// upward is what the other tests use. The expected picture is the same each time because pixel()
// addresses by coordinates.
TEST_F(Render, RowsRunningDownwardInMemoryRenderLikeUpwardOnes) {
  params().setValue("filter", {35});
  for (const auto& [sourceUp, outputUp] : {std::pair{false, true}, {true, false}, {false, false}}) {
    attach(64, 36, sourceUp, outputUp);
    ASSERT_EQ(renderWindow(kWindow, 3), kOfxStatOK);
    EXPECT_EQ(differingPixels(reference(3, kClipRate, kWindow)), 0) << sourceUp << outputUp;
    EXPECT_EQ(lastBackend(), "CPU");
  }
  EXPECT_TRUE(logLinesStartingWith(kCpuFallback).empty()) << "negative strides never go to the own GPU paths";
}

TEST_F(Render, StraightAlphaSourcesRenderAsStraight) {
  params().setValue("filter", {5});
  ofxtest::HostImage image = src->image();
  // Only the label on the image changes, not its pixels. The reference therefore uses the same
  // source data with straightAlpha set, and a plug-in that ignored the label would be compared
  // against a different interpretation.
  image.premultiplication = kOfxImageUnPreMultiplied;
  fx->setClipImage(kOfxImageEffectSimpleSourceClipName, image);
  ASSERT_EQ(renderAll(), kOfxStatOK);
  EXPECT_EQ(differingPixels(reference(0, kClipRate, {0, 0, width, height}, true)), 0);
}

TEST_F(Render, FrameRateFromTheClipElseTheEffectElse24) {
  params().setValue("glassMotion", {1});
  params().setValue("pathDuration", {2});
  // A rate of 1 or less is passed over: {0, 30} falls through to the effect's 30, while {1, 1} and
  // {0, 0.5} end at 24. With the glass moving, frame 30 means 0.6 seconds at 50, 1 second at 30
  // and 1.25 seconds at 24, so a wrong rate gives a different picture.
  const struct {
    double clip, effect, rate;
  } cases[] = {{50, 25, 50}, {0, 30, 30}, {1, 1, 24}, {0, 0.5, 24}};
  for (const auto& c : cases) {
    fx->clip(kOfxImageEffectSimpleSourceClipName)->props.setDouble(kOfxImageEffectPropFrameRate, c.clip);
    fx->props.setDouble(kOfxImageEffectPropFrameRate, c.effect);
    attach(64, 36);
    ASSERT_EQ(renderAll(30), kOfxStatOK);
    EXPECT_EQ(differingPixels(reference(30, c.rate, {0, 0, width, height})), 0) << c.clip << " " << c.effect;
  }
}

// The host hands over its queue, or the plug-in uses its own GPU paths, or the
// CPU: which one a frame takes, and what the log and the host are told.
TEST_F(Render, DispatchTable) {
  // One frame and everything expected of it. setUp runs after the loop has restored the defaults,
  // so a row states just what differs; failure must be set when status is not kOfxStatOK, because
  // the loop then reads it.
  struct Row {
    const char* name;
    std::function<void(Render&)> setUp;
    ofxtest::RenderRequest request;
    OfxStatus status;
    const char* backend;
    bool ownGpuTried;
    const char* failure;  // start of the persistent error, or null
  };
  const auto request = [](bool cl, bool cuda, bool metal) {
    ofxtest::RenderRequest r;
    r.window = kWindow;
    r.openCL = cl;
    r.cuda = cuda;
    r.metal = metal;
    return r;
  };
  const Row rows[] = {
      {"no own GPU device", [](Render&) {}, request(false, false, false), kOfxStatOK, "CPU", true, nullptr},
      {"cpu flag", [](Render&) { writeUserFile("cpu"); }, request(false, false, false), kOfxStatOK, "CPU", false,
       nullptr},
      {"source rows downward", [](Render& t) { t.attach(64, 36, false, true); }, request(false, false, false),
       kOfxStatOK, "CPU", false, nullptr},
      {"output rows downward", [](Render& t) { t.attach(64, 36, true, false); }, request(false, false, false),
       kOfxStatOK, "CPU", false, nullptr},
      {"host OpenCL without a queue", [](Render&) {}, request(true, false, false), kOfxStatFailed,
       "OpenCL(host buffers)", false, "Kelva GPU render failed: "},
      {"host CUDA declared, driver gone",
       [](Render& t) {
         declare(*t.fx, kOfxImageEffectPropCudaRenderSupported);
         declare(*t.fx, kOfxImageEffectPropCudaStreamSupported);
       },
       request(false, true, false), kOfxStatFailed,
       "CUDA(host buffers)", false, "Kelva GPU render failed: "},
      {"host CUDA not declared: never handed over", [](Render&) { writeUserFile("cpu"); }, request(false, true, false),
       kOfxStatOK, "CPU", false, nullptr},
      {"host Metal in a build without Metal",
       [](Render& t) { declare(*t.fx, kOfxImageEffectPropMetalRenderSupported); }, request(false, false, true),
       kOfxStatFailed,
       "Metal(GPU)", false, "Kelva GPU render failed: Metal rendering is not available in this build"},
      {"host Metal and OpenCL: OpenCL renders, Metal names it",
       [](Render& t) { declare(*t.fx, kOfxImageEffectPropMetalRenderSupported); }, request(true, false, true),
       kOfxStatFailed, "Metal(GPU)", false, "Kelva GPU render failed: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The log is in this folder too, so clearing it lets the loop expect exact line counts for
    // each row.
    clearUserFolder();
    // The clock stands still between rows. Without this reset, the back-off started by the first
    // row or a cached answer about the "cpu" file would decide the path of later rows.
    hooks().resetProcessState();
    attach(64, 36);
    fx->hasPersistentMessage = false;
    // Takes back the declarations made by earlier rows, so that a GPU API counts as declared only
    // where the row's own setUp declares it.
    for (const char* p : {kOfxImageEffectPropCudaRenderSupported, kOfxImageEffectPropCudaStreamSupported,
                          kOfxImageEffectPropMetalRenderSupported})
      fx->props.setString(p, "false");
    row.setUp(*this);
    EXPECT_EQ(render(row.request), row.status);
    EXPECT_EQ(lastBackend(), row.backend);
    // Host GPU rows expect no such line either: a failed host GPU frame is reported as failed and
    // is not retried on the plug-in's own paths.
    EXPECT_EQ(logLinesStartingWith(kCpuFallback).size(), row.ownGpuTried ? 1u : 0u);
    if (row.status == kOfxStatOK) {
      EXPECT_EQ(differingPixels(reference(0, kClipRate, kWindow)), 0);
      EXPECT_FALSE(fx->hasPersistentMessage);
    } else {
      EXPECT_EQ(logLinesStartingWith("render failed: ").size(), 1u);
      EXPECT_EQ(logLinesStartingWith("render: suite status kOfxStatFailed").size(), 1u);
      ASSERT_TRUE(fx->hasPersistentMessage);
      EXPECT_EQ(fx->persistentMessage.type, kOfxMessageError);
      // rfind with position 0 is a prefix test. Most rows leave out the reason after the colon,
      // which depends on the machine's drivers.
      EXPECT_EQ(fx->persistentMessage.text.rfind(row.failure, 0), 0u) << fx->persistentMessage.text;
      EXPECT_EQ(*out->pixel(20, 20), kSentinel) << "a failed frame writes nothing";
    }
    EXPECT_EQ(fx->outstandingImages(), 0);
  }
}

// The file has two jobs: its presence turns CUDA off at the next load, and its text keeps the
// reason. The test requires that text to equal the tail of the log line, so both must come from
// the same message.
TEST_F(Render, FailedHostCudaStreamTurnsCudaOffForTheNextLoad) {
  declare(*fx, kOfxImageEffectPropCudaRenderSupported);
  declare(*fx, kOfxImageEffectPropCudaStreamSupported);
  ofxtest::RenderRequest r;
  r.window = kWindow;
  r.cuda = true;
  ASSERT_EQ(render(r), kOfxStatFailed);
  const std::vector<std::string> lines =
      logLinesStartingWith("CUDA render failed, CUDA will be disabled for the next launch: ");
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(userFileExists("nocuda"));
  const std::string reason = readUserFile("nocuda");
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(lines[0], "CUDA render failed, CUDA will be disabled for the next launch: " + reason);
}

// Timeline: the own paths fail at 1000, both instances skip them at 1059, the first instance tries
// again at 1060, and the second still skips at 1090 because the new failure restarted the wait.
// The back-off thus belongs to the process, not to an instance.
TEST_F(Render, OwnGpuFailureBacksOffForSixtySecondsOnTheSteadyClock) {
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  ASSERT_EQ(logLinesStartingWith(kCpuFallback).size(), 1u);
  EXPECT_NE(logLinesStartingWith(kCpuFallback)[0].find("no OpenCL GPU device"), std::string::npos)
      << logLinesStartingWith(kCpuFallback)[0];

  // Every instance of the process waits, whatever the wall clock does.
  ofxtest::HostEffect* other = host->createInstance(kOfxImageEffectContextFilter);
  ASSERT_NE(other, nullptr);
  // The second instance shares the fixture's images, so both write to the same output. That is
  // harmless here, as this test looks at log lines and statuses and not at pixels.
  other->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
  other->setClipImage(kOfxImageEffectOutputClipName, out->image());
  ofxtest::RenderRequest r;
  r.window = kWindow;
  advance(59);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  ASSERT_EQ(host->render(*other, r), kOfxStatOK);
  EXPECT_EQ(logLinesStartingWith(kCpuFallback).size(), 1u);
  EXPECT_EQ(lastBackend(), "CPU");

  // Exactly 60 seconds after the failure, which pins the boundary: the wait is over at 60, not
  // just after it.
  advance(1);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(logLinesStartingWith(kCpuFallback).size(), 2u) << "tried again at the end of the back-off";
  advance(30);
  ASSERT_EQ(host->render(*other, r), kOfxStatOK);
  EXPECT_EQ(logLinesStartingWith(kCpuFallback).size(), 2u) << "and backed off again";
}

// The failing OpenCL frame comes first on purpose. If it started the back-off, the next frame, at
// the same clock time, would skip the own GPU paths and log no fallback line.
TEST_F(Render, HostGpuFramesNeverTouchTheBackOff) {
  ofxtest::RenderRequest r;
  r.window = kWindow;
  r.openCL = true;
  ASSERT_EQ(render(r), kOfxStatFailed);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(logLinesStartingWith(kCpuFallback).size(), 1u) << "the own paths were still tried";
}

// The flag is read at 1000 and the answer still holds at 1002, although the file is gone. At 1003
// the file is looked up again, and the fallback line shows that the own GPU paths are back in
// play.
TEST_F(Render, RemovedCpuFlagIsSeenWithinThreeSeconds) {
  writeUserFile("cpu");
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  removeUserFile("cpu");
  advance(2);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_TRUE(logLinesStartingWith(kCpuFallback).empty()) << "answer cached for 2 seconds";
  advance(1);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(logLinesStartingWith(kCpuFallback).size(), 1u);
}

// Statistics begin with the frame at 1003 that first sees the file. Two frames at 1003 and one at
// 1008 make three frames in 5 seconds, hence fps=0.6, and the frame that completes the 5 seconds
// writes the summary.
TEST_F(Render, PerfFlagFileTurnsRenderStatisticsOn) {
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  writeUserFile("perf");
  advance(2);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);  // the cached answer: no statistics yet
  advance(1);
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);  // seen: the first frame starts the summary clock
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_TRUE(logLinesStartingWith("perf ").empty());
  advance(5);
  // Changed just before the last frame: the summary must name the quality of the frame that writes
  // it, not that of the two earlier ones.
  params().setValue("quality", {2});
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  const std::vector<std::string> lines = logLines();
  const std::vector<std::string> perf = logLinesStartingWith("perf ");
  ASSERT_EQ(perf.size(), 1u);
  // The GPU shares (upload, kernel, download) must be exactly zero for a CPU frame; the other
  // times vary from run to run and are matched by shape alone.
  const std::regex format(
      "perf backend=CPU frames=3 fps=0\\.6 45x26 filter=0 quality=2 total ms: median [0-9.]+ p95 [0-9.]+ max [0-9.]+ "
      "\\| avg ms: params [0-9.]+ fetch [0-9.]+ process [0-9.]+ \\(upload 0\\.00 kernel 0\\.00 download 0\\.00\\)");
  EXPECT_TRUE(std::regex_match(perf[0], format)) << perf[0];
  // The OpenCL runtime line must follow the summary directly, so its position in the full log is
  // checked and not just its presence.
  const auto at = std::find(lines.begin(), lines.end(), perf[0]);
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ((at + 1)->rfind("OpenCL runtime: ", 0), 0u) << *(at + 1);
}

TEST_F(Render, UnsupportedImagesGetTheMessageAndStatus) {
  // Each row departs from float RGBA in one property, depth or components, and on one image, so a
  // check left out for either side shows up by itself.
  const struct {
    const char* depth;
    const char* components;
    bool onSource;
  } cases[] = {{kOfxBitDepthByte, kOfxImageComponentRGBA, true},  {kOfxBitDepthShort, kOfxImageComponentRGBA, true},
               {kOfxBitDepthHalf, kOfxImageComponentRGBA, true},  {kOfxBitDepthFloat, kOfxImageComponentRGB, true},
               {kOfxBitDepthFloat, kOfxImageComponentAlpha, true}, {kOfxBitDepthByte, kOfxImageComponentRGBA, false},
               {kOfxBitDepthFloat, kOfxImageComponentRGB, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + " " + c.components + (c.onSource ? " source" : " output"));
    clearUserFolder();
    attach(64, 36);
    fx->hasPersistentMessage = false;
    // The copy changes just the description handed to the host; the memory behind it stays float
    // RGBA, so the sentinel can still be read afterwards.
    ofxtest::HostImage image = (c.onSource ? src : out)->image();
    image.depth = c.depth;
    image.components = c.components;
    fx->setClipImage(c.onSource ? kOfxImageEffectSimpleSourceClipName : kOfxImageEffectOutputClipName, image);
    EXPECT_EQ(renderWindow(kWindow), kOfxStatErrUnsupported);
    ASSERT_TRUE(fx->hasPersistentMessage);
    EXPECT_EQ(fx->persistentMessage.type, kOfxMessageError);
    EXPECT_EQ(fx->persistentMessage.text, "Kelva requires 32-bit float RGBA images.");
    EXPECT_EQ(logLinesStartingWith("render: suite status kOfxStatErrUnsupported").size(), 1u);
    EXPECT_EQ(*out->pixel(20, 20), kSentinel);
    EXPECT_EQ(fx->outstandingImages(), 0);
  }
}

TEST_F(Render, MissingSourceFailsAndAnEmptyWindowRendersNothing) {
  fx->setClipConnected(kOfxImageEffectSimpleSourceClipName, false);
  EXPECT_EQ(renderWindow(kWindow), kOfxStatFailed);
  EXPECT_EQ(logLinesStartingWith("render: suite status kOfxStatFailed").size(), 1u);
  fx->setClipConnected(kOfxImageEffectSimpleSourceClipName, true);

  // The first window begins at x = 70, right of the 64-pixel frame, and is empty once clipped; the
  // second has no width to begin with. Both succeed, unlike the missing source above.
  EXPECT_EQ(renderWindow({70, 0, 90, 10}), kOfxStatOK);
  EXPECT_EQ(renderWindow({10, 10, 10, 20}), kOfxStatOK);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ASSERT_EQ(*out->pixel(x, y), kSentinel);
  // Covers the failed frame as well as both empty ones: none of them may leave a render line or
  // use up one of the first logged frames.
  EXPECT_TRUE(logLinesStartingWith("render instance=").empty());
  EXPECT_EQ(fx->outstandingImages(), 0);
}

TEST_F(Render, RenderLineForTheFirstSixFramesThenOnFilterChanges) {
  params().setValue("filter", {11});
  // Eight equal frames leave six lines: once the first six are logged, repeats with the same
  // filter stay silent.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  std::vector<std::string> lines = logLinesStartingWith("render instance=");
  ASSERT_EQ(lines.size(), 6u);
  // The filter's name becomes part of the pattern, so a name with regex metacharacters would need
  // escaping here.
  const std::regex format(
      "render instance=0x[0-9a-f]+ backend=CPU filter=11\\(" + std::string(vgx::filterInfo(11)->name) +
      "\\) window=45x26 frame=64x36 scale=1\\.00 quality=1 submit=[0-9]+\\.[0-9]{2}ms");
  EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];

  params().setValue("filter", {12});
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  // The second frame with filter 12 adds no line, as the total of 7 shows: the change is logged,
  // not each frame after it.
  ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  lines = logLinesStartingWith("render instance=");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[6].find("filter=12("), std::string::npos);

  // A new instance logs its first frame.
  ofxtest::HostEffect* other = host->createInstance(kOfxImageEffectContextFilter);
  other->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
  other->setClipImage(kOfxImageEffectOutputClipName, out->image());
  ofxtest::RenderRequest r;
  r.window = kWindow;
  // The scale appears in the line as "scale=0.50". The instance has parameters of its own, so it
  // reports filter 0 although the first instance is at 12.
  r.renderScale = {0.5, 0.5};
  ASSERT_EQ(host->render(*other, r), kOfxStatOK);
  lines = logLinesStartingWith("render instance=");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_NE(lines[7].find("filter=0("), std::string::npos);
  EXPECT_NE(lines[7].find(" scale=0.50 "), std::string::npos);
}

// A banner left by a failed frame goes once frames render again; the host is
// told once, not on every frame.
TEST_F(Render, PersistentErrorClearsOnTheNextGoodFrame) {
  // Two unrelated failures, so that clearing is shown not to depend on what set the message. Each
  // fail function must leave the effect able to render an ordinary frame.
  const struct {
    const char* cause;
    std::function<OfxStatus(Render&)> fail;
    const char* banner;
  } causes[] = {
      {"host GPU failure",
       [](Render& t) {
         declare(*t.fx, kOfxImageEffectPropMetalRenderSupported);
         ofxtest::RenderRequest r;
         r.window = kWindow;
         r.metal = true;
         return t.render(r);
       },
       "Kelva GPU render failed: Metal rendering is not available in this build"},
      {"8-bit source",
       [](Render& t) {
         ofxtest::HostImage image = t.src->image();
         image.depth = kOfxBitDepthByte;
         t.fx->setClipImage(kOfxImageEffectSimpleSourceClipName, image);
         const OfxStatus s = t.renderWindow(kWindow);
         // Restores the float source. With the 8-bit image still attached, the following frames
         // would fail too and the message could not clear.
         t.fx->setClipImage(kOfxImageEffectSimpleSourceClipName, t.src->image());
         return s;
       },
       "Kelva requires 32-bit float RGBA images."},
  };
  for (const auto& c : causes) {
    SCOPED_TRACE(c.cause);
    // Counts from zero for each cause, so the 1 expected at the end belongs to this failure alone.
    fx->persistentClears = 0;
    ASSERT_NE(c.fail(*this), kOfxStatOK);
    ASSERT_TRUE(fx->hasPersistentMessage);
    EXPECT_EQ(fx->persistentMessage.text, c.banner);
    // An empty window renders nothing: no proof that frames render again.
    ASSERT_EQ(renderWindow({70, 0, 90, 10}), kOfxStatOK);
    EXPECT_TRUE(fx->hasPersistentMessage);
    ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
    EXPECT_FALSE(fx->hasPersistentMessage);
    ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
    ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
    EXPECT_EQ(fx->persistentClears, 1) << "only the frame after the failure clears";
  }
}

// Both counters must still be zero: an instance that never failed has nothing to clear, so even a
// clear without a message counts as an unwanted call.
TEST_F(Render, GoodFramesNeverCallTheHostsMessageSuite) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(renderWindow(kWindow), kOfxStatOK);
  EXPECT_EQ(fx->persistentSets, 0);
  EXPECT_EQ(fx->persistentClears, 0);
}

TEST_F(Render, IdentityWhenGlobalMixIsAtMostZero) {
  const OfxRectI window{0, 0, 10, 10};
  std::string clip;
  // Starts at a value the call must overwrite; the identity reply has to name the source at the
  // requested time, 4.
  double time = -1;
  EXPECT_EQ(host->isIdentity(*fx, 4, window, &clip, &time), kOfxStatReplyDefault);
  params().setValue("mix", {0});
  ASSERT_EQ(host->isIdentity(*fx, 4, window, &clip, &time), kOfxStatOK);
  EXPECT_EQ(clip, kOfxImageEffectSimpleSourceClipName);
  EXPECT_EQ(time, 4);
  // The keys run from -10 at 0 to 10 at 10. At time 3 the mix is -4, which is identity like 0; at
  // time 7 it is 4, so the frame must be rendered.
  params().setKey("mix", 0, {-10});
  params().setKey("mix", 10, {10});
  EXPECT_EQ(host->isIdentity(*fx, 3, window, &clip, &time), kOfxStatOK);
  EXPECT_EQ(host->isIdentity(*fx, 7, window, &clip, &time), kOfxStatReplyDefault);
}

TEST_F(Render, RegionOfInterestIsTheWholeSourceWhateverTheWindow) {
  std::map<std::string, OfxRectD> rois;
  // A window of 2 by 2 pixels still asks for the full source. An answer that merely grew the
  // window by a margin would fail here.
  ASSERT_EQ(host->regionsOfInterest(*fx, 0, {10, 10, 12, 12}, &rois), kOfxStatOK);
  ASSERT_TRUE(rois.count(kOfxImageEffectSimpleSourceClipName));
  const OfxRectD r = rois[kOfxImageEffectSimpleSourceClipName];
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.y1, 0);
  EXPECT_EQ(r.x2, width);
  EXPECT_EQ(r.y2, height);
}

}  // namespace
}  // namespace kelvatest
