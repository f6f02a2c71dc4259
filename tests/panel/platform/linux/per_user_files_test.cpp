/*
 * Covers the two files kept for each user: settings saved whole as JSON, and a log that grows at
 * its end. A settings file that is missing or malformed loads as an empty object, so callers get
 * an object either way. A save has to leave either the new content or the old, and no .tmp file
 * beside it. Files that these calls create are open to their owner alone.
 */
#include "platform/linux/per_user_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "test_files.h"
#include "test_images.h"

namespace {

using kelva_test::fileExists;
using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::writeFile;

TEST(SettingsFile, LoadsOnlyAWholeObject) {
  struct Case {
    const char* name;
    const char* content;  // null: no file at all
    const char* expected;
  } cases[] = {
      {"missing", nullptr, "{}"},
      {"empty", "", "{}"},
      {"object", "{\"a\":1}", "{\"a\":1}"},
      {"object and line feed", "{\"a\":1}\n", "{\"a\":1}"},
      {"object and white space", " \t{\"a\":true}\r\n ", "{\"a\":true}"},
      {"object and more", "{\"a\":1}x", "{}"},
      {"two objects", "{\"a\":1}{}", "{}"},
      {"array", "[1,2]", "{}"},
      {"number", "5", "{}"},
      {"truncated", "{\"a\":[1,", "{}"},
      {"broken bytes", "\xff\xfe{", "{}"},
  };
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  for (const Case& c : cases) {
    const std::string path = folder + "/Kelva Panel.json";
    ::unlink(path.c_str());
    // A null content leaves the path empty, which works only because the file of the case before
    // has just been removed.
    if (c.content) {
      ASSERT_TRUE(writeFile(path, c.content));
    }
    std::string text;
    // The loaded value is written out again for the comparison, so white space around the object
    // is gone. Anything else after it spoils the whole file: {"a":1}x gives {} and not {"a":1}.
    kelva::loadSettingsFile(path).write(text);
    EXPECT_EQ(text, c.expected) << c.name;
    EXPECT_EQ(fileExists(path), c.content != nullptr) << c.name << ": loading creates nothing";
  }
  EXPECT_EQ(kelva::loadSettingsFile("").kind, Json::Object);
}

TEST(SettingsFile, SaveReplacesTheFileWholeAndPrivately) {
  const TempFolder scratch;
  const std::string path = scratch / "Kelva Panel.json";
  ASSERT_TRUE(writeFile(path, "{\"old\":true}"));
  ASSERT_TRUE(writeFile(path + ".tmp", "left behind by a crash, with other rights"));
  ::chmod((path + ".tmp").c_str(), 0644);

  Json settings(Json::Object);
  settings.set("windowPos", Json(Json::Array));
  settings.set("keepAbove", Json(false));
  EXPECT_TRUE(kelva::saveSettingsFile(path, settings));
  // Members come out sorted by name, not in the order they were set: windowPos was set first and
  // is written last.
  EXPECT_EQ(readFile(path), "{\"keepAbove\":false,\"windowPos\":[]}");
  EXPECT_FALSE(fileExists(path + ".tmp"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The leftover .tmp file had mode 0644. Reusing it with its rights would show up here as 0644.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string loaded;
  kelva::loadSettingsFile(path).write(loaded);
  EXPECT_EQ(loaded, "{\"keepAbove\":false,\"windowPos\":[]}");
}

TEST(SettingsFile, AFailedSaveKeepsTheOldFile) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  const std::string path = folder + "/Kelva Panel.json";
  ASSERT_TRUE(writeFile(path, "{\"old\":true}"));
  Json big(Json::Object);
  big.set("text", Json(std::string(64 * 1024, 'x')));

  // A file-size limit makes the write fail part-way, as a full disk would. The limit binds
  // root too, so it runs in a child of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process at the limit; ignored, it lets the write fail with an
    // error that the save can report. The text of 65,536 bytes is far over the limit of 4,096. The
    // child exits with 0 when the save returned false, and _exit keeps it from running the
    // parent's clean-up, which would delete the scratch folder.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(kelva::saveSettingsFile(path, big) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report failure";
  EXPECT_EQ(readFile(path), "{\"old\":true}");
  EXPECT_FALSE(fileExists(path + ".tmp"));

  EXPECT_FALSE(kelva::saveSettingsFile(folder + "/no such folder/Kelva Panel.json", big));
  EXPECT_FALSE(kelva::saveSettingsFile("", big));
}

// The first time is one day (86,400 seconds), one hour (3,600) and 61 seconds after the start of
// 1970, hence 1970-01-02 01:01:01. A line feed inside the message is kept as it is.
TEST(PanelLog, LinesAreExactBytesEndedByALineFeed) {
  // The test runs with TZ=UTC.
  EXPECT_EQ(kelva::panelLogLine("Kelva panel closed", 86400 + 3600 + 61), "1970-01-02 01:01:01 [panel] Kelva panel closed\n");
  EXPECT_EQ(kelva::panelLogLine("a\nb", 0), "1970-01-01 00:00:00 [panel] a\nb\n");

  const TempFolder scratch;
  const std::string path = scratch / "Kelva Panel.log";
  // The log already holds another writer's line, so appending must leave earlier bytes alone.
  ASSERT_TRUE(writeFile(path, "a line of the glass service\n"));
  EXPECT_TRUE(kelva::appendToLog(path, kelva::panelLogLine("one", 0)));
  EXPECT_TRUE(kelva::appendToLog(path, kelva::panelLogLine("two \xc3\xa9", 1)));
  EXPECT_EQ(readFile(path),
            "a line of the glass service\n"
            "1970-01-01 00:00:00 [panel] one\n"
            "1970-01-01 00:00:01 [panel] two \xc3\xa9\n");

  const std::string fresh = scratch / "new.log";
  EXPECT_TRUE(kelva::appendToLog(fresh, "x\n"));
  struct stat st;
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(kelva::appendToLog("", "x\n"));
}

}  // namespace
