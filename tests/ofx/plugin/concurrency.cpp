/*
 * Drives two instances from several host threads at once, then compares both outputs with one CPU
 * reference. SetUp gives the second instance the same source and filter as the first but an output
 * of its own, prefilled with the sentinel. renderOnManyThreads sends even threads to the first
 * instance and odd ones to the second, and expectBandsMatch assumes that same split, so the two
 * must change together. The checks on pixels, log and summary read what the renders left behind,
 * so they come after them.
 */
#include "concurrency.h"

#include <atomic>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "gpu_closeness.h"

namespace kelvatest {
namespace {

constexpr int kWidth = 64;
constexpr int kBandRows = 8;
constexpr double kClipRate = 25;

// Rows are half-open: band(2) covers rows 16 to 23. The six bands tile the 48 rows without
// overlap, so threads sharing an instance ask for separate pixels.
OfxRectI band(int thread) { return {0, thread * kBandRows, kWidth, thread * kBandRows + kBandRows}; }

}  // namespace

void Concurrency::SetUp() {
  PluginTest::SetUp();
  writeUserFile("perf");
  params().setValue("filter", {33});  // with the highlight pyramid
  attach(kWidth, kThreads * kBandRows);
  other = host->createInstance(kOfxImageEffectContextFilter);
  ASSERT_NE(other, nullptr);
  other->params->setValue("filter", {33});
  otherOut = std::make_unique<ofxtest::FloatImage>(0, 0, width, height);
  for (float& channel : otherOut->pixels) channel = kSentinel;
  other->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
  other->setClipImage(kOfxImageEffectOutputClipName, otherOut->image());
  overlay = host->openOverlay(*fx);
  ASSERT_NE(overlay, nullptr);
}

int Concurrency::renderOnManyThreads() {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ofxtest::RenderRequest r;
      r.window = band(t);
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
  if (renderWindow(band(0)) != kOfxStatOK) ++failures;
  return failures.load();
}

void Concurrency::expectBandsMatch(Match match) {
  const std::vector<float> whole = reference(0, kClipRate, {0, 0, width, height});
  for (int instance = 0; instance < 2; ++instance) {
    SCOPED_TRACE(instance ? "second instance" : "first instance");
    ofxtest::FloatImage& image = instance ? *otherOut : *out;
    std::vector<OfxRectI> bands;
    for (int t = instance; t < kThreads; t += 2) bands.push_back(band(t));
    // The reference inside the instance's bands, the sentinel elsewhere.
    std::vector<float> expected(whole.size(), kSentinel);
    // Both buffers hold whole frames of four floats a pixel, so a band is one contiguous run:
    // band(1) starts at 8 * 64 * 4 = 2048.
    for (const OfxRectI& b : bands)
      std::copy(whole.begin() + std::ptrdiff_t(b.y1) * width * 4, whole.begin() + std::ptrdiff_t(b.y2) * width * 4,
                expected.begin() + std::ptrdiff_t(b.y1) * width * 4);
    if (match == Match::kGpuTolerance) {
      expectClose(image, expected, bands);
      continue;
    }
    EXPECT_EQ(std::memcmp(image.pixels.data(), expected.data(), expected.size() * sizeof(float)), 0) << "bit for bit";
  }
}

void Concurrency::expectWholeLogLinesAndNoImagesOutstanding() {
  // Each line starts with its own time stamp.
  std::istringstream log(readUserFile("Kelva.log"));
  const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S.*)");
  for (std::string line; std::getline(log, line);) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
  EXPECT_EQ(fx->outstandingImages() + other->outstandingImages(), 0);
}

std::string Concurrency::lastSummaryBackend() {
  const std::vector<std::string> lines = logLinesStartingWith("perf backend=");
  if (lines.empty()) return "(no summary)";
  // "perf backend=<name>[ device=<device>] frames=..."
  const std::string& line = lines.back();
  // The name can contain spaces, so it ends at the next field and not at the first space: "perf
  // backend=CUDA(private GPU context) device=CUDA frames=" gives "CUDA(private GPU context)".
  const std::size_t start = std::string("perf backend=").size();
  const std::size_t device = line.find(" device=", start);
  return line.substr(start, (device != std::string::npos ? device : line.find(" frames=", start)) - start);
}

}  // namespace kelvatest
