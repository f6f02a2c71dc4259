// Renders on several host threads at once, on one instance and on two, while
// the interface thread draws the overlay: the shared state (back-off, flag
// cache, log, statistics, render count) must hold. Meant for ThreadSanitizer
// too (KELVA_SANITIZE_THREAD).
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <cstring>
#include <thread>

#include "plugin_host.h"

namespace kelvatest {
namespace {

class Concurrency : public PluginTest {};

TEST_F(Concurrency, RendersOnManyThreadsWhileTheOverlayDraws) {
  writeUserFile("perf");
  params().setValue("filter", {33});  // with the highlight pyramid
  attach(64, 48);
  ofxtest::HostEffect* other = host->createInstance(kOfxImageEffectContextFilter);
  ASSERT_NE(other, nullptr);
  ofxtest::FloatImage otherOut(0, 0, 64, 48);
  other->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
  other->setClipImage(kOfxImageEffectOutputClipName, otherOut.image());
  ofxtest::HostInteract* overlay = host->openOverlay(*fx);
  ASSERT_NE(overlay, nullptr);

  // Each thread renders its own band of rows, so the frames never overlap.
  constexpr int kThreads = 6;
  constexpr int kFrames = 4;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ofxtest::RenderRequest r;
      r.window = {0, t * 8, 64, t * 8 + 8};
      for (int f = 0; f < kFrames; ++f)
        if (host->render(t % 2 ? *other : *fx, r) != kOfxStatOK) ++failures;
    });
  }
  for (int i = 0; i < 10; ++i) {
    ofxtest::DrawRecorder recorder;
    EXPECT_EQ(host->drawOverlay(*overlay, 0, 1, &recorder), kOfxStatOK);
    advance(1);
  }
  for (std::thread& t : threads) t.join();
  advance(5);
  ASSERT_EQ(renderWindow({0, 0, 64, 8}), kOfxStatOK);  // a summary of everything recorded

  EXPECT_EQ(failures.load(), 0);
  const std::vector<float> expected = reference(0, 25, {0, 0, 64, 48});
  for (int t = 0; t < kThreads; t += 2)
    for (int y = t * 8; y < t * 8 + 8; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(std::memcmp(out->pixel(x, y), &expected[(y * 64 + x) * 4], 16), 0) << x << "," << y;
  EXPECT_GE(logLinesStartingWith("host-memory GPU path unavailable").size(), 1u);
  EXPECT_GE(logLinesStartingWith("perf backend=CPU ").size(), 1u);
  // Whole lines only: each starts with its own time stamp.
  std::istringstream log(readUserFile("Kelva.log"));
  const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S.*)");
  for (std::string line; std::getline(log, line);) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
  EXPECT_EQ(fx->outstandingImages() + other->outstandingImages(), 0);
}

}  // namespace
}  // namespace kelvatest
