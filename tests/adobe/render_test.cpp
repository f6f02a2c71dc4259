// Frames through the smart render and the plain render of the test host: the
// CPU picture for every depth and channel order, the GPU fall-back and its
// back-off, frame failures, the pre-render request and Premiere's lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "adobe_fixture.h"
#include "param_table.h"
#include "param_values.h"

namespace aetest {
namespace {

constexpr int kWidth = 48, kHeight = 27;
// The reason follows this prefix in the log line, so the tests compare only the start.
const std::string kFallback = "host-memory GPU path unavailable, rendering on the CPU: ";

class Render : public AdobeTest {
 protected:
  // The size has to be in place before the parameters are set up: Host::paramsSetup turns point
  // defaults from per cent into pixels of this size, so 50 per cent of 48 becomes x = 24.
  void SetUp() override {
    AdobeTest::SetUp();
    host->in.width = kWidth;
    host->in.height = kHeight;
    setUpEffect();
  }

  // The settings the effect reads from the host's parameters.
  vgx::Settings settings() {
    // Builds the expected settings from the same host values with the library's own conversions,
    // so an expected frame follows whatever a test has changed in the host, including its
    // downsample factors.
    double xs = 0, ys = 0;
    kelva_adobe::renderPointScales(host->in, kWidth, kHeight, xs, ys);
    std::vector<kelva_adobe::ParamValue> values;
    // Row i of the table is host parameter i + 1, because index 0 is the input layer.
    for (int i = 0; i < kelva::kParamCount; ++i)
      values.push_back(kelva_adobe::paramValue(kelva::kParams[i].kind, host->paramAt(i + 1), xs, ys));
    vgx::Settings s = kelva_adobe::settingsFromParams(values);
    // The frame rate comes from the host's time scale and step, not from a parameter, so
    // settingsFromParams leaves it at its default.
    s.frameRate = kelva_adobe::frameRate(host->in);
    return s;
  }

  // Host popups count from 1 and the engine's filters from 0: filter 22 is stored as 23.
  void setFilter(int filter) { host->param("filter").u.pd.value = filter + 1; }
};

// The output's pixels as floats against the expected frame; padding bytes must
// keep the host's fill.
void expectFrame(const World& out, const std::vector<float>& expected, bool argb, const char* what) {
  // Exact equality without a tolerance: the render must give the very floats the engine gives.
  EXPECT_EQ(bufferOf(out, argb), expected) << what;
  // Four channels of 4, 2 or 1 bytes each.
  const int pixel = out.depth == 2 ? 16 : out.depth == 1 ? 8 : 4;
  // World fills its memory with 0xA5, so any other value past the last pixel was written by the
  // render. With 48 pixels of 8 bits and 20 padding bytes, bytes 192 to 211 of each row are
  // checked; without padding the inner loop does not run.
  for (int y = 0; y < out.world.height; ++y)
    for (int b = out.world.width * pixel; b < out.world.rowbytes; ++b)
      ASSERT_EQ(out.bytes[std::size_t(y) * out.world.rowbytes + b], 0xA5) << what << " padding of row " << y;
}

TEST_F(Render, SmartRenderEqualsTheEngineOnTheFlippedFrameAtEveryDepth) {
  // Times are in ticks of the host's 24 per second, so 12 is 0.5 s. The later times and filters
  // also show that both values reach the engine.
  const struct {
    int depth;
    int filter;
    A_long time;
  } cases[] = {{0, 0, 0}, {1, 14, 12}, {2, 33, 30}, {2, 47, 5}};
  for (const auto& c : cases) {
    setFilter(c.filter);
    host->in.current_time = c.time;
    // Input and output are padded differently, so using the row bytes of one for the other would
    // shift the rows.
    World input(kWidth, kHeight, c.depth, 12), output(kWidth, kHeight, c.depth, 20);
    fillWorld(input, true);
    ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE) << host->out.return_msg;
    expectFrame(output, expectedFrame(settings(), input, true, c.time / 24.0), true, "smart render");
    // Each check-out needs its check-in, and each acquired suite its release, after every frame.
    EXPECT_EQ(host->inputCheckouts, host->inputCheckins);
    EXPECT_EQ(host->paramCheckouts, host->paramCheckins);
    EXPECT_EQ(host->acquiredSuites, host->releasedSuites);
  }
}

TEST_F(Render, PremiereRendersFloatBgraWithStraightAlpha) {
  // SetUp has already prepared the effect for After Effects; this prepares it again with the host
  // playing Premiere.
  setUpEffect(true);
  setFilter(22);
  // 36 ticks at 24 per second are the 1.5 seconds handed to expectedFrame.
  host->in.current_time = 36;
  World input(kWidth, kHeight, 2, 16), output(kWidth, kHeight, 2);
  fillWorld(input, false);
  ASSERT_EQ(host->premiereRender(input, output), PF_Err_NONE) << host->out.return_msg;
  expectFrame(output, expectedFrame(settings(), input, false, 1.5), false, "premiere render");
}

TEST_F(Render, ReducedResolutionRendersAveragedSamples) {
  // The axes are reduced by different factors. settings() reads them too, so the expected position
  // is measured against 48 / 3 = 16 by 27 / 2 = 13.5 pixels.
  host->in.downsample_x = PF_RationalScale{1, 3};
  host->in.downsample_y = PF_RationalScale{1, 2};
  World input(kWidth, kHeight, 2), output(kWidth, kHeight, 2);
  fillWorld(input, true);
  ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE);
  expectFrame(output, expectedFrame(settings(), input, true, 0, 2), true, "a third of the resolution");
}

TEST_F(Render, BypassLeavesTheFrameAsItWas) {
  host->param("bypass").u.bd.value = 1;
  // A filter other than the first is chosen as well, so the bypass has something to override.
  setFilter(5);
  World input(kWidth, kHeight, 2), output(kWidth, kHeight, 2);
  fillWorld(input, true);
  ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE);
  EXPECT_EQ(bufferOf(output, true), bufferOf(input, true));
}

TEST_F(Render, WithoutAnyGpuTheFirstFrameFallsBackAndTheNext60SecondsTryNoGpu) {
  World input(kWidth, kHeight, 0), output(kWidth, kHeight, 0);
  fillWorld(input, true);
  ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE);
  const std::vector<std::string> first = logLines();
  ASSERT_EQ(first.size(), 3u);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(first[1].rfind(kFallback, 0), 0u) << first[1];
  EXPECT_GT(first[1].size(), kFallback.size()) << "the fall-back always names its reason";
  EXPECT_EQ(first[2], "render backend: CPU");

  // The steps add up to 59.9 seconds since the failure, just short of the 60 that end the
  // back-off.
  for (double step : {1.0, 30.0, 28.9}) {
    advance(step);
    ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE);
    EXPECT_EQ(logLines().size(), 3u) << "within the back-off: no GPU tried, nothing logged";
  }
  advance(0.1);  // 60 seconds after the failure
  ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE);
  EXPECT_EQ(logLinesStartingWith(kFallback).size(), 2u) << "tried again, failed again";
  EXPECT_EQ(logLinesStartingWith("render backend: ").size(), 1u) << "still the CPU: no new backend line";
}

TEST_F(Render, FramesThatCannotRenderFailWithTheirReason) {
  struct Case {
    const char* what;
    int inW, inH, outW, outH;
    int outPad;
    bool nullPixels;
    const char* reason;
  };
  // The empty frame has equal sizes and a null pixel pointer, yet reports the size: that check
  // comes before the one for pixels. For the short rows, 8 pixels need 32 bytes and a padding of
  // -4 leaves 28.
  const Case cases[] = {
      {"sizes differ", 8, 8, 8, 9, 0, false, "frame size mismatch"},
      {"empty frame", 0, 0, 0, 0, 0, false, "frame size mismatch"},
      {"no pixels", 8, 8, 8, 8, 0, true, "no pixels"},
      {"short rows", 8, 8, 8, 8, -4, false, "row bytes shorter than a row"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the message and flag of the case before cannot satisfy this one.
    host->out = PF_OutData{};
    World input(c.inW, c.inH, 0), output(c.outW, c.outH, 0, c.outPad);
    // Only the output loses its pixels; the input still has its own.
    if (c.nullPixels) output.world.data = nullptr;
    const int checkedOut = host->inputCheckouts;
    EXPECT_EQ(host->smartRender(input, output), 512) << c.what;
    EXPECT_EQ(std::string(host->out.return_msg), std::string("Kelva render failed: ") + c.reason) << c.what;
    EXPECT_TRUE(host->out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) << c.what;
    EXPECT_EQ(host->inputCheckins, host->inputCheckouts) << c.what;
    // The input was checked out exactly once, so the balance above is not the trivial one of no
    // check-out at all.
    EXPECT_EQ(host->inputCheckouts, checkedOut + 1) << c.what;
  }
  World one(1, 1, 0), oneOut(1, 1, 0);
  fillWorld(one, true);
  EXPECT_EQ(host->smartRender(one, oneOut), PF_Err_NONE) << "a 1 x 1 frame renders";
}

// A 30000 x 30000 composition: 3.6e9 floats, past the kernels' int indices.
// The worlds only claim that size: the frame is refused before a pixel is read.
void claimSize(World& world, int width, int height) {
  // Only the header changes: the memory behind it stays that of one pixel, so a single read past
  // it would leave the buffer.
  world.world.width = width;
  world.world.height = height;
  // Row bytes grow with the claimed width, 30000 * 16 = 480000 for floats, so the frame is not
  // refused for short rows instead.
  world.world.rowbytes = width * (world.depth == 2 ? 16 : world.depth == 1 ? 8 : 4);
}

TEST_F(Render, FramesPastTheIntIndicesFailWithTheReasonAndLeaveTheGpuUntried) {
  const std::string reason = "frame too large: an image needs more than 2^31 floats";
  // Both render paths must refuse the frame, each after a set-up of its own.
  for (const bool premiere : {false, true}) {
    setUpEffect(premiere);
    World input(1, 1, 2), output(1, 1, 2);
    claimSize(input, 30000, 30000);
    claimSize(output, 30000, 30000);
    host->out = PF_OutData{};
    EXPECT_EQ(premiere ? host->premiereRender(input, output) : host->smartRender(input, output), 512) << premiere;
    EXPECT_EQ(std::string(host->out.return_msg), "Kelva render failed: " + reason) << premiere;
    EXPECT_TRUE(host->out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) << premiere;
    EXPECT_EQ(host->inputCheckins, host->inputCheckouts);
  }
  // Two frames failed but one line is expected: the smart render only shows its failure, while the
  // Premiere render also logs it.
  EXPECT_EQ(logLinesStartingWith("render failed: " + reason).size(), 1u) << "Premiere logs its failures";
  EXPECT_TRUE(logLinesStartingWith(kFallback).empty()) << "no GPU path saw the frame";

  // No back-off was started: the next frame tries the GPU paths at once.
  World input(kWidth, kHeight, 2), output(kWidth, kHeight, 2);
  fillWorld(input, true);
  ASSERT_EQ(host->smartRender(input, output), PF_Err_NONE);
  // The clock has not moved since the refusals, so a back-off begun by them would have kept this
  // line out.
  EXPECT_EQ(logLinesStartingWith(kFallback).size(), 1u);
}

TEST_F(Render, TheLastFramesBuffersAreKeptForTheSameSizeUntilSetDownAChangeOrIdleness) {
  // A pair is an input and an output buffer of four floats per pixel: 2 * 48 * 27 * 16 = 41472
  // bytes. Starting with 2ull keeps the whole product in 64 bits.
  const auto pairBytes = [](int width, int height) { return 2ull * width * height * 4 * sizeof(float); };
  const auto retained = [] { return hooks().retainedFrameBytes(); };
  World input(kWidth, kHeight, 0), output(kWidth, kHeight, 0);
  fillWorld(input, true);
  World small(kWidth / 2, kHeight, 0), smallOut(kWidth / 2, kHeight, 0);
  fillWorld(small, true);
  EXPECT_EQ(retained(), 0u);
  // A failed ASSERT returns from this lambda only; the test itself goes on.
  const auto render = [&](World& in, World& out) { ASSERT_EQ(host->smartRender(in, out), PF_Err_NONE); };

  // Either set-down has to free the pair by itself, so a new pair is made for each of them.
  for (const PF_Cmd setDown : {PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_GLOBAL_SETDOWN}) {
    render(input, output);
    EXPECT_EQ(retained(), pairBytes(kWidth, kHeight));
    render(input, output);
    EXPECT_EQ(retained(), pairBytes(kWidth, kHeight)) << "the same pair again, no second one";
    EXPECT_EQ(host->command(setDown), PF_Err_NONE);
    EXPECT_EQ(retained(), 0u) << setDown;
  }

  render(input, output);
  render(small, smallOut);
  // Half the width gives 20736 bytes; a total of 62208 would mean both pairs were kept.
  EXPECT_EQ(retained(), pairBytes(kWidth / 2, kHeight)) << "the other size's pair went";

  // Freed once unused for 5 seconds of the steady clock, whatever else happens.
  advance(4.5);
  // Waking the reaper makes it look at the clock now. 4.5 seconds are under the limit, so the pair
  // has to stay.
  hooks().wakeFrameBufferReaper();
  EXPECT_EQ(retained(), pairBytes(kWidth / 2, kHeight));
  render(small, smallOut);  // used again: the five seconds start afresh
  // Nine seconds since the small pair was first used, but only 4.5 since its last use, which is
  // what counts.
  advance(4.5);
  hooks().wakeFrameBufferReaper();
  EXPECT_EQ(retained(), pairBytes(kWidth / 2, kHeight));
  // Brings the idle time to exactly 5.0 seconds, so the limit itself already frees the pair.
  advance(0.5);
  hooks().wakeFrameBufferReaper();
  // The buffers are freed on another thread, so the result is polled, for 5000 waits of a
  // millisecond at the most.
  for (int i = 0; i < 5000 && retained() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(retained(), 0u) << "the reaper frees the idle pair without another command";
}

TEST_F(Render, TheInputGoesBackInOnEveryWayOut) {
  World input(8, 8, 0), output(8, 8, 0);
  // The output is asked for after the input is out, so this failure has to check the input in and
  // pass on the host's code 7 unchanged.
  host->failOutputCheckout = 7;
  EXPECT_EQ(host->smartRender(input, output), 7);
  EXPECT_EQ(host->inputCheckouts, 1);
  EXPECT_EQ(host->inputCheckins, 1);

  host->failOutputCheckout = PF_Err_NONE;
  // The host counts only check-outs that succeed, so the equal counts below mean that the
  // parameters taken before number 20 all went back.
  host->failParamCheckoutAt = 20;
  EXPECT_EQ(host->smartRender(input, output), PF_Err_OUT_OF_MEMORY) << "a parameter's check-out error";
  EXPECT_EQ(host->inputCheckins, 2);
  EXPECT_EQ(host->paramCheckouts, host->paramCheckins);

  host->failParamCheckoutAt = -1;
  host->refusedSuites = {kPFWorldSuite};
  // Cleared so that the message compared below can only come from this render.
  host->out = PF_OutData{};
  EXPECT_EQ(host->smartRender(input, output), 512) << "a refused world suite";
  EXPECT_STREQ(host->out.return_msg, "Not able to acquire AEFX Suite.");
  EXPECT_EQ(host->inputCheckins, 3);

  // The world suite is still refused here, yet the result is 9 and not 512: the input's check-out
  // fails before the suite is needed.
  host->failInputCheckout = 9;
  EXPECT_EQ(host->smartRender(input, output), 9);
  EXPECT_EQ(host->inputCheckouts, 3) << "nothing to check in";
  EXPECT_EQ(host->inputCheckins, 3);
}

TEST_F(Render, PreRenderAsksForTheWholeLayerAndAnswersItsExtent) {
  PF_PreRenderOutput result{};
  PF_RenderRequest seen{};
  const PF_LRect layer{0, 0, 1920, 1080};
  ASSERT_EQ(host->smartPreRender(PF_LRect{100, 200, 300, 400}, layer, result, &seen), PF_Err_NONE);
  // The rectangle the host asked for is replaced by one far larger than the layer, so the
  // check-out covers the whole layer.
  EXPECT_EQ(seen.rect.left, -100000);
  EXPECT_EQ(seen.rect.top, -100000);
  EXPECT_EQ(seen.rect.right, 100000);
  EXPECT_EQ(seen.rect.bottom, 100000);
  EXPECT_EQ(seen.channel_mask, 0xF) << "the rest of the request is the host's";
  // The answer is the extent the host returned from the check-out, neither the part it asked for
  // nor the huge request.
  EXPECT_EQ(std::memcmp(&result.result_rect, &layer, sizeof layer), 0);
  EXPECT_EQ(std::memcmp(&result.max_result_rect, &layer, sizeof layer), 0);
}

TEST_F(Render, PremiereLogsFourRenderLinesAndOneTimingLinePerChange) {
  setUpEffect(true);
  World input(kWidth, kHeight, 2), output(kWidth, kHeight, 2);
  fillWorld(input, false);
  // Five equal frames reach the cap of four render lines, while the timing and frame lines are
  // written once because they do not change.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(host->premiereRender(input, output), PF_Err_NONE);
  EXPECT_EQ(logLinesStartingWith("cpu render ").size(), 4u);
  const std::vector<std::string> timing = logLinesStartingWith("cpu time ");
  ASSERT_EQ(timing.size(), 1u);
  // The clip values are the defaults of Host, read through the utility suite.
  EXPECT_EQ(timing[0], "cpu time t=0.0000 clipStart=0 trackItemStart=0 unscaledClipStart=0 clipDuration=100");
  EXPECT_EQ(logLinesStartingWith("cpu frame ").size(), 1u) << "the same frame line once";
  EXPECT_EQ(logLinesStartingWith("cpu render ")[0],
            "cpu render 48x27 t=0.000s fps=24.000 filter=0 pos=0.500,0.500 layer=48x27");

  // One changed clip value makes the timing line a new one, so it is written again.
  host->clipStart = 12;
  ASSERT_EQ(host->premiereRender(input, output), PF_Err_NONE);
  EXPECT_EQ(logLinesStartingWith("cpu time ").size(), 2u) << "a changed value";
}

TEST_F(Render, PremiereWithoutTheUtilitySuiteStillRendersSilently) {
  setUpEffect(true);
  // The clip times come from this suite, so without it the timing line is left out and the frame
  // still renders.
  host->refusedSuites = {kPFUtilitySuite};
  World input(kWidth, kHeight, 2), output(kWidth, kHeight, 2);
  fillWorld(input, false);
  // Emptied first, so any text or flag found afterwards would be the render's own complaint about
  // the suite.
  host->out = PF_OutData{};
  EXPECT_EQ(host->premiereRender(input, output), PF_Err_NONE);
  EXPECT_EQ(host->out.return_msg[0], '\0');
  EXPECT_FALSE(host->out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
  EXPECT_TRUE(logLinesStartingWith("cpu time ").empty());
  EXPECT_EQ(logLinesStartingWith("cpu render ").size(), 1u);
}

TEST_F(Render, PremiereFailuresAreLoggedAndShown) {
  setUpEffect(true);
  World input(8, 8, 2), output(9, 8, 2);
  EXPECT_EQ(host->premiereRender(input, output), 512);
  EXPECT_STREQ(host->out.return_msg, "Kelva render failed: frame size mismatch");
  EXPECT_EQ(logLinesStartingWith("render failed: frame size mismatch").size(), 1u);
  // Without an output world the command has to return an error instead of reading through the null
  // pointer.
  EXPECT_EQ(host->command(PF_Cmd_RENDER, nullptr, nullptr), 512) << "no output world";
}

}  // namespace
}  // namespace aetest
