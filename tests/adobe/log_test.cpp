// "Kelva Adobe.log": where it lives, when it starts over, and the frame lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "adobe_fixture.h"
#include "adobe_log.h"

namespace aetest {
namespace {

using Log = AdobeTest;

// Leaves a log of exactly `bytes` bytes in a folder that may exist already, so the result of mkdir
// is not looked at. `bytes` must be at least 1, because `bytes - 1` is unsigned and would wrap at
// 0.
void fillLog(std::size_t bytes) {
  const std::string folder = logPath().substr(0, logPath().rfind('/'));
  ::mkdir(folder.c_str(), 0700);
  std::ofstream out(logPath(), std::ios::binary);
  // The filler is a single line whose newline counts towards the size, so a log that is kept adds
  // exactly one to the line count.
  out << std::string(bytes - 1, 'x') << '\n';
}

TEST_F(Log, TheLogStartsOverOnceItPassesOneMebibyte) {
  // 1048576 is 1024 * 1024. A log of exactly that size is appended to, giving filler plus set-up
  // line = 2; one byte more and only the set-up line is left.
  const struct {
    std::size_t before;
    std::size_t linesAfter;
  } cases[] = {{1048577, 1}, {1048576, 2}, {4000000, 1}};
  for (const auto& c : cases) {
    fillLog(c.before);
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), c.linesAfter) << c.before;
    EXPECT_EQ(lines.back(), "global setup: host After Effects");
  }
}

TEST_F(Log, TheFolderIsCreatedWhenMissing) {
  // rmdir removes only an empty folder, so the log has to go before it.
  const std::string folder = logPath().substr(0, logPath().rfind('/'));
  ::unlink(logPath().c_str());
  ::rmdir(folder.c_str());
  ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
  EXPECT_EQ(logLines().size(), 1u);
}

TEST(FrameLog, RepeatedLinesAreWrittenOnceAndEachKindAtMost40Times) {
  ::unlink(logPath().c_str());
  // The lines already written and the counts per kind outlive a single test, so they are reset
  // here and again at the end.
  kelva_adobe::resetFrameLogForTests();
  kelva_adobe::logFrame("cpu", 1920, 1080, 0.5, 24);
  kelva_adobe::logFrame("cpu", 1920, 1080, 0.5, 24);
  EXPECT_EQ(logLines(), std::vector<std::string>{"cpu frame 1920x1080 t=0.5000s fps=24.000"});
  // Times 1.5 to 44.5 are 44 new lines; with the one at 0.5 that makes 45 different lines, of
  // which 40 may be written.
  for (int i = 1; i < 45; ++i) kelva_adobe::logFrame("cpu", 1920, 1080, 0.5 + i, 24);
  EXPECT_EQ(logLinesStartingWith("cpu frame ").size(), 40u) << "the 41st line of a kind is not written";
  kelva_adobe::logFrame("gpu", 8, 8, 0, 24);
  kelva_adobe::logFrame("cpu", 8, 8, 0, 24);
  EXPECT_EQ(logLinesStartingWith("gpu frame ").size(), 1u) << "g kinds count on their own";
  EXPECT_EQ(logLinesStartingWith("cpu frame ").size(), 40u);
  // A null kind has to return without a crash; nothing else is asked of it.
  kelva_adobe::logFrame(nullptr, 8, 8, 0, 24);
  kelva_adobe::resetFrameLogForTests();
}

TEST(FrameLog, WithoutAPerUserFolderNothingIsWrittenAndNothingFails) {
  const char* vars[] = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
  std::vector<std::string> saved;
  // The values are copied into strings because the pointers getenv returns need not survive the
  // unsetenv calls below.
  for (const char* v : vars) saved.push_back(std::getenv(v) ? std::getenv(v) : "");
  const std::string path = logPath();
  ::unlink(path.c_str());
  for (const char* v : vars) ::unsetenv(v);
  kelva_adobe::logLine("lost");
  // Restored before the check, since later tests in the same process need the per-user folder
  // again.
  for (int i = 0; i < 3; ++i) ::setenv(vars[i], saved[i].c_str(), 1);
  std::ifstream in(path);
  EXPECT_FALSE(in.good());
}

}  // namespace
}  // namespace aetest
