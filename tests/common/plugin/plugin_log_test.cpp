/*
 * Appends lines to log files in the per-user data folder and reads them back to check format, size
 * limit, threading and the case without a folder. A log file outlives its test run, so a test that
 * counts lines first unlinks or overwrites its file, and each test has a file name of its own. The
 * last test changes the environment of the whole process and must put it back before it looks for
 * the file.
 */
#include "plugin_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/user_folders.h"

namespace {

std::string logPath(const char* name) { return kelva::localDataFolder() + "/" + name; }

std::vector<std::string> textsOf(const char* name) {
  std::ifstream in(logPath(name), std::ios::binary);
  std::vector<std::string> texts;
  // The time stamp and its space take 20 characters. A shorter line is kept whole instead of
  // making substr throw.
  for (std::string line; std::getline(in, line);) texts.push_back(line.size() >= 20 ? line.substr(20) : line);
  return texts;
}

void fillTo(const char* name, std::size_t bytes) {
  kelva::makeFolders(kelva::localDataFolder());
  std::ofstream out(logPath(name), std::ios::binary);
  // The newline is part of the requested size, so the filler counts as exactly one line in
  // textsOf.
  if (bytes > 0) out << std::string(bytes - 1, 'x') << '\n';
}

TEST(PluginLog, LinesCarryTheLocalTimeAndTheTextVerbatim) {
  static kelva::PluginLog log{"plain.log", -1, {}};
  ::unlink(logPath("plain.log").c_str());
  // The percent sequences would come out changed if the text were ever used as a format string.
  kelva::appendLogLine(log, "first 100% %s %n");
  kelva::appendLogLine(log, "second");
  std::ifstream in(logPath("plain.log"));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  // "YYYY-MM-DD HH:MM:SS " then the text.
  ASSERT_GE(line.size(), 20u);
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line[19], ' ');
  EXPECT_EQ(textsOf("plain.log"), (std::vector<std::string>{"first 100% %s %n", "second"}));
}

TEST(PluginLog, ARestartingLogIsEmptiedOnlyOnceItPassesItsSize) {
  static kelva::PluginLog log{"restart.log", 1048576, {}};
  const struct {
    std::size_t before;
    std::size_t linesAfter;
  } cases[] = {{1048577, 1}, {1048576, 2}, {0, 1}};
  for (const auto& c : cases) {
    fillTo("restart.log", c.before);
    kelva::appendLogLine(log, "next");
    EXPECT_EQ(textsOf("restart.log").size(), c.linesAfter) << c.before;
    EXPECT_TRUE(textsOf("restart.log").back() == "next") << c.before;
  }
}

TEST(PluginLog, AGrowingLogKeepsEverything) {
  static kelva::PluginLog log{"grow.log", -1, {}};
  fillTo("grow.log", 1048577);
  kelva::appendLogLine(log, "kept");
  std::ifstream in(logPath("grow.log"), std::ios::binary | std::ios::ate);
  // The file already began at 1048577 bytes, so only an append that kept the old content can
  // exceed that.
  EXPECT_GT(static_cast<long long>(in.tellg()), 1048577);
}

TEST(PluginLog, LinesFromManyThreadsStayWhole) {
  // Static storage lets the thread lambdas use the log without capturing it.
  static kelva::PluginLog log{"threads.log", -1, {}};
  ::unlink(logPath("threads.log").c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) kelva::appendLogLine(log, "thread " + std::to_string(t) + " line");
    });
  for (std::thread& t : threads) t.join();
  const std::vector<std::string> texts = textsOf("threads.log");
  // 4 threads times 50 lines. Lines that ran into each other would change this count or the prefix
  // checked below.
  ASSERT_EQ(texts.size(), 200u);
  for (const std::string& text : texts) EXPECT_EQ(text.rfind("thread ", 0), 0u) << text;
}

TEST(PluginLog, WithoutAPerUserFolderNothingIsWrittenAndNothingFails) {
  static kelva::PluginLog log{"nowhere.log", 10, {}};
  const char* vars[] = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
  std::vector<std::string> saved;
  // A variable that was unset is saved as empty and comes back empty, which the folder lookup
  // treats like unset.
  for (const char* v : vars) saved.push_back(std::getenv(v) ? std::getenv(v) : "");
  for (const char* v : vars) ::unsetenv(v);
  kelva::appendLogLine(log, "lost");
  // This has to come before textsOf, which builds its path from the same variables.
  for (int i = 0; i < 3; ++i) ::setenv(vars[i], saved[i].c_str(), 1);
  EXPECT_TRUE(textsOf("nowhere.log").empty());
}

}  // namespace
