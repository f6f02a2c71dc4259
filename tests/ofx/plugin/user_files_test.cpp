// The plug-in's per-user log, flag cache and statistics records, driven
// directly on a clock of the test's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "perf_stats.h"
#include "plugin_clock.h"
#include "user_files.h"

namespace {

// Steady time in seconds that the plug-in reads once SetUp has installed testClock. Tests move it
// by hand, so cache ages and summary periods pass without sleeping.
double gNow = 1000.0;
double testClock() { return gNow; }

// LOCALAPPDATA has to be set before the first call, because a std::string can't be built from a
// null getenv result.
std::string folder() { return std::string(std::getenv("LOCALAPPDATA")) + "/Kelva"; }

std::vector<std::string> logLines() {
  std::ifstream in(folder() + "/Kelva.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Texts of the log lines, without their time stamps.
std::vector<std::string> logTexts() {
  std::vector<std::string> texts;
  // The stamp "YYYY-MM-DD HH:MM:SS" takes 19 characters and the space after it makes 20, so the
  // text starts at index 20. Shorter lines are kept whole.
  for (const std::string& line : logLines()) texts.push_back(line.size() > 20 ? line.substr(20) : line);
  return texts;
}

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unlink((folder() + "/Kelva.log").c_str());
    for (const char* flag : {"perf", "cpu", "nocuda"}) ::unlink((folder() + "/" + flag).c_str());
    gNow = 1000.0;
    setSteadyClock(&testClock);
    // Deleting the flag files isn't enough: an answer cached by an earlier test would still be
    // served, as gNow has just gone back to 1000.
    resetFlagCacheForTests();
  }
  void TearDown() override { setSteadyClock(nullptr); }

  // An empty file is enough, since a flag is on when its file exists.
  static void touch(const char* flag) { std::ofstream(folder() + "/" + flag) << ""; }
};

TEST_F(UserFiles, LogLinesStartWithTheLocalTimeAndCreateTheFolder) {
  ::rmdir(folder().c_str());  // gone when empty
  // The % sequences have to come out unchanged, so the text can't be used as a format string.
  logLine("first line 100% %s %n");
  logLine("second");
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d first line 100% %s %n)")))
      << lines[0];
  EXPECT_EQ(lines[1].substr(20), "second");
  struct stat st{};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a private folder";
}

TEST_F(UserFiles, FlagAnswersAreCachedForTwoSecondsOfTheSteadyClock) {
  EXPECT_FALSE(userFlag("perf"));
  touch("perf");
  // The answer from 1000 still holds at 1002, an age of exactly 2, and is looked up again at 1003.
  gNow += 2;
  EXPECT_FALSE(userFlag("perf")) << "still the cached answer";
  EXPECT_FALSE(userFlag("cpu"));
  gNow += 1;
  EXPECT_TRUE(userFlag("perf")) << "seen within three seconds";
  ::unlink((folder() + "/perf").c_str());
  // Looked up at 1003, the answer survives the deletion at 1005.9 (age 2.9) and is renewed at
  // 1006.1 (age 3.1).
  gNow += 2.9;
  EXPECT_TRUE(userFlag("perf"));
  gNow += 0.2;
  EXPECT_FALSE(userFlag("perf"));
  // Each flag keeps its own age.
  EXPECT_FALSE(userFlag("cpu"));
  touch("cpu");
  EXPECT_FALSE(userFlag("cpu"));
  gNow += 3;
  EXPECT_TRUE(userFlag("cpu"));
}

TEST_F(UserFiles, FlagFileWriteReplacesItsContent) {
  ASSERT_TRUE(writeUserFlag("nocuda", "a long first reason"));
  // Shorter than the first text, so any tail left from the old content would show.
  ASSERT_TRUE(writeUserFlag("nocuda", "second"));
  std::ifstream in(folder() + "/nocuda");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "second");
}

PerfFrame frame(double total) {
  PerfFrame f;
  f.totalMs = total;
  f.backend = "CPU";
  f.windowW = 64;
  f.windowH = 36;
  return f;
}

TEST_F(UserFiles, RenderSummaryEveryFiveWholeSecondsWithAveragesAndTotals) {
  PerfStats stats;
  // Periods count in whole seconds: 1000.9 counts as 1000, so 1004.99 is four seconds on and
  // 1005.0 is five, although only 4.1 have passed. The rate uses the same five: 3 frames / 5 =
  // 0.6.
  gNow = 1000.9;
  PerfFrame a;
  a.totalMs = 10;
  a.fetchMs = 1;
  a.paramsMs = 2;
  a.processMs = 7;
  a.backend = "OpenCL(private GPU context)";
  a.device = "PoCL dev";
  a.ownGpu = true;
  a.uploadMs = 1;
  a.kernelMs = 4;
  a.downloadMs = 2;
  a.windowW = 320;
  a.windowH = 180;
  stats.record(a);  // starts the summary clock
  gNow = 1004.99;   // four whole seconds later: not yet
  PerfFrame b = a;
  b.totalMs = 20;
  b.ownGpu = false;  // a CPU frame adds no GPU times
  b.uploadMs = 100;
  stats.record(b);
  EXPECT_TRUE(logTexts().empty());
  gNow = 1005.0;
  PerfFrame c = a;
  c.totalMs = 30;
  c.windowW = 640;
  c.windowH = 360;
  c.filter = 33;
  c.quality = 2;
  stats.record(c);
  const std::vector<std::string> texts = logTexts();
  ASSERT_EQ(texts.size(), 2u);
  // GPU sums come from a and c only but are divided by all three frames: upload (1 + 1) / 3 =
  // 0.67. Size, filter and quality are those of the latest frame, c.
  EXPECT_EQ(texts[0],
            "perf backend=OpenCL(private GPU context) device=PoCL dev frames=3 fps=0.6 640x360 filter=33 quality=2 "
            "total ms: median 20.00 p95 30.00 max 30.00 | avg ms: params 2.000 fetch 1.000 process 7.00 "
            "(upload 0.67 kernel 2.67 download 1.33)");
  EXPECT_EQ(texts[1].rfind("OpenCL runtime: ", 0), 0u) << texts[1];

  // Sums start over; without a device the backend stands alone.
  PerfFrame d = frame(5);
  // No summary here, as the period restarted at 1005. The ring now holds 10, 20, 30, 5 and later
  // another 5, hence the median of 10.
  stats.record(d);
  gNow = 1010.0;
  stats.record(d);
  const std::vector<std::string> later = logTexts();
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[2].rfind("perf backend=CPU frames=2 fps=0.4 64x36 ", 0), 0u) << later[2];
  EXPECT_NE(later[2].find("median 10.00 p95 30.00 max 30.00"), std::string::npos) << "totals span summaries";
}

TEST_F(UserFiles, TotalsRingKeepsTheLatest240Frames) {
  PerfStats stats;
  stats.record(frame(1000));
  for (int i = 0; i < 239; ++i) stats.record(frame(1));
  gNow += 5;
  stats.record(frame(1));  // the 241st overwrites the first
  const std::vector<std::string> texts = logTexts();
  ASSERT_FALSE(texts.empty());
  // The frame count covers the whole period, 241, while the median and maximum see only the 240
  // totals kept, so the 1000 is gone.
  EXPECT_NE(texts[0].find("frames=241 "), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("median 1.00 p95 1.00 max 1.00"), std::string::npos) << texts[0];
}

TEST_F(UserFiles, OverlaySummaryWithMotionsButNoDraws) {
  OverlayPerf overlay;
  // The second argument marks a pen motion; false counts a draw.
  overlay.add(1, true);  // starts the clock
  gNow += 5;
  overlay.add(2, true);
  const std::vector<std::string> texts = logTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "perf overlay draws=0 (median 0.00 max 0.00 ms) pen-motions=2 (avg 1.50 max 2.00 ms)");

  overlay.add(4, false);
  overlay.add(3, false);
  overlay.add(9, false);
  gNow += 5;
  overlay.add(1, false);
  // Sorted draws are 1, 3, 4, 9. With an even count the upper middle value, 4, is the median, not
  // the mean 3.5.
  EXPECT_EQ(logTexts().back(), "perf overlay draws=4 (median 4.00 max 9.00 ms) pen-motions=0 (avg 0.00 max 0.00 ms)");
}

}  // namespace
