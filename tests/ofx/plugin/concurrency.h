// Renders on several host threads at once, on one instance and on two, while
// the interface thread draws the overlay and the clock moves on: the shared
// state (back-off, flag cache, log, statistics, render count, the GPU paths'
// programs and pools) must hold on whichever path the frames take. Meant for
// ThreadSanitizer too (KELVA_SANITIZE_THREAD).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace kelvatest {

class Concurrency : public PluginTest {
 protected:
  static constexpr int kThreads = 6;
  static constexpr int kFrames = 4;
  static constexpr int kRenders = kThreads * kFrames + 1;  // the summary render included

  // The highlight pyramid's filter on a 64 x 48 frame in both instances, the
  // overlay open, statistics on.
  void SetUp() override;
  // Each thread renders kFrames frames of its own band of rows, alternately on
  // the two instances, while the overlay draws ten times a second apart; then,
  // five seconds on, one render of the first band for the statistics' summary.
  // The number of renders that failed.
  int renderOnManyThreads();
  // Every band against the CPU reference, bit for bit or, for the GPU paths,
  // within their tolerance; nothing outside the bands touched.
  enum class Match { kBitForBit, kGpuTolerance };
  void expectBandsMatch(Match match);
  // The log holds whole lines only, and the host has every image back.
  void expectWholeLogLinesAndNoImagesOutstanding();
  // The backend the latest statistics summary names.
  std::string lastSummaryBackend();

  ofxtest::HostEffect* other = nullptr;
  std::unique_ptr<ofxtest::FloatImage> otherOut;
  ofxtest::HostInteract* overlay = nullptr;
};

}  // namespace kelvatest
