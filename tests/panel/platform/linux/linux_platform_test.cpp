#include "platform/linux/linux_platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "test_files.h"
#include "test_images.h"

namespace {

using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::writeFile;

// Members are built in the order they are declared, so scratch has to stay before folder, and both
// before platform. They are destroyed in reverse, so the platform is gone before its folder is.
// The clock reads t through this, so a test moves time by changing t, and the object must stay
// where it was built.
struct PlatformInFolder {
  const TempFolder scratch;
  const std::string folder = scratch.path();
  double t = 5;
  kelva::LinuxPlatform platform{kelva::PlatformPaths{folder + "/Resources", folder + "/Kelva Panel.json", folder + "/Kelva Panel.log"},
                                [this] { return t; }};
  PlatformInFolder() { ::mkdir((folder + "/Resources").c_str(), 0700); }
};

TEST(LinuxPlatform, ImagesAreDecodedOnceAndFailuresAreRemembered) {
  PlatformInFolder p;
  ::mkdir((p.folder + "/Resources/previews").c_str(), 0700);
  ::mkdir((p.folder + "/Resources/previews/Prism").c_str(), 0700);
  ASSERT_TRUE(kelva_test::writeTestPng(p.folder + "/Resources/kelva_wordmark.png", kelva_test::PngKind::Rgba8));
  ASSERT_TRUE(kelva_test::writeTestJpeg(p.folder + "/Resources/previews/Prism/01.jpg", false, 10, 20, 30));
  // A valid picture, so the null results for the names that lead to it come from the refused name
  // and not from a failed decode.
  ASSERT_TRUE(kelva_test::writeTestPng(p.folder + "/outside.png", kelva_test::PngKind::Rgba8));

  const kelva::Image* wordmark = p.platform.image("kelva_wordmark.png");
  ASSERT_NE(wordmark, nullptr);
  EXPECT_EQ(wordmark->rgba, kelva_test::expectedPng(kelva_test::PngKind::Rgba8));
  // Comparing pointers rather than pixels shows that the second call did not decode again, and
  // that a caller may keep the pointer.
  EXPECT_EQ(p.platform.image("kelva_wordmark.png"), wordmark) << "the same pointer for the run";
  const kelva::Image* preview = p.platform.image("previews/Prism/01.jpg");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->rgba[3], 255);

  for (const char* name : {"../outside.png", "previews/../../outside.png", "/etc/hostname", ""})
    EXPECT_EQ(p.platform.image(name), nullptr) << name;

  // This lookup has to come before the file is written: it is what records the name as missing.
  // The other way round, the picture would be found.
  EXPECT_EQ(p.platform.image("kelva_lockup.png"), nullptr);
  ASSERT_TRUE(kelva_test::writeTestPng(p.folder + "/Resources/kelva_lockup.png", kelva_test::PngKind::Grey8));
  EXPECT_EQ(p.platform.image("kelva_lockup.png"), nullptr) << "a missing name stays missing for the run";
  EXPECT_EQ(p.platform.previewFolders(), std::vector<std::string>{"Prism"});
}

TEST(LinuxPlatform, SettingsAndLogGoToTheirFiles) {
  PlatformInFolder p;
  // No settings file exists yet, and loading still gives an object that can be read and added to.
  EXPECT_EQ(p.platform.loadSettings().kind, Json::Object);
  Json settings(Json::Object);
  settings.set("follow", Json(true));
  p.platform.saveSettings(settings);
  EXPECT_EQ(readFile(p.folder + "/Kelva Panel.json"), "{\"follow\":true}");
  EXPECT_TRUE(p.platform.loadSettings()["follow"].boolean);
  p.platform.log("bridge exited");
  const std::string log = readFile(p.folder + "/Kelva Panel.log");
  // The first 19 characters are the time, as in 1970-01-01 00:00:00, and change from run to run,
  // so the comparison starts after them.
  EXPECT_EQ(log.substr(19), " [panel] bridge exited\n");

  // Empty paths mean no settings file and no log: saving and logging must return quietly, and
  // loading gives an object without members.
  kelva::LinuxPlatform withoutFiles(kelva::PlatformPaths{p.folder + "/Resources", "", ""});
  withoutFiles.saveSettings(settings);
  withoutFiles.log("nothing");
  EXPECT_EQ(withoutFiles.loadSettings().members.size(), 0u);
}

TEST(LinuxPlatform, RepaintsCoalesceAndNeedAWindow) {
  PlatformInFolder p;
  p.platform.repaint();
  EXPECT_FALSE(p.platform.takeRepaint()) << "no window yet";
  p.platform.attachWindow(nullptr, 1.5f);
  EXPECT_EQ(p.platform.dpiScale(), 1.5f);
  EXPECT_TRUE(p.platform.takeRepaint()) << "a new window is painted";
  // Three requests merge into one, and the first take clears it, so the second has nothing to
  // report.
  p.platform.repaint();
  p.platform.repaint();
  p.platform.repaint();
  EXPECT_TRUE(p.platform.takeRepaint());
  EXPECT_FALSE(p.platform.takeRepaint());
}

TEST(LinuxPlatform, TimersWaitForTheWindowAndRunOnItsClock) {
  PlatformInFolder p;
  std::string ran;
  p.platform.after(0, [&] { ran += "a"; });
  // A negative delay counts as no delay and does not jump the queue. If it were due five units
  // earlier, b would run first and the result would be ba.
  p.platform.after(-5, [&] { ran += "b"; });
  EXPECT_EQ(p.platform.now(), 5);
  EXPECT_FALSE(p.platform.timers().armed());
  p.platform.attachWindow(nullptr, 1);
  // One small step of the clock is enough for both timers, and a single fireIfDue call runs the
  // two of them.
  p.t += 0.001;
  EXPECT_TRUE(p.platform.timers().fireIfDue());
  EXPECT_EQ(ran, "ab");
}

TEST(LinuxPlatform, BridgeRequestsAndDownloadsGoToTheirServices) {
  PlatformInFolder p;
  std::string error = "unchanged", python = "unchanged";
  // The Resources folder is empty, so the start fails on the missing script. The error text is
  // filled in, while the python string keeps the value it came with.
  EXPECT_FALSE(p.platform.startBridge([](const std::string&) {}, [](const std::string&) {}, &error, &python));
  EXPECT_EQ(error, "The Kelva bridge script is missing: reinstall Kelva.");
  EXPECT_EQ(python, "unchanged");
  // With no bridge running, writing and stopping have nothing to reach and must simply return.
  p.platform.bridgeWrite("{}\n");
  p.platform.stopBridge();

  // No window here: the post gate is shut, so results are dropped on their way back, never run
  // inside the call; the workers are joined when the platform goes.
  std::vector<std::string> results;
  p.platform.httpGet("ftp://127.0.0.1/a", [&](int, const std::string&) { results.push_back("get"); });
  p.platform.httpPost("file:///etc/hostname", "{}", [&](int, const std::string&) { results.push_back("post"); });
  p.platform.download("ftp://127.0.0.1/a", "..", [&](const std::string&, const std::string&, long long) {
    results.push_back("download");
  });
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(p.platform.downloadProgress(), 0);
  p.platform.cancelDownload();
  // Text that does not verify gives a null value, and so does an empty token, so callers can test
  // the kind alone.
  EXPECT_EQ(p.platform.verifyRelease("token").kind, Json::Null);
  EXPECT_EQ(p.platform.verifyRelease("").kind, Json::Null);
}

TEST(LinuxPlatform, DesktopServices) {
  PlatformInFolder p;
  // A stand-in xdg-open on PATH writes down what reached it.
  const std::string record = p.folder + "/opened";
  // The script appends, because several openers share this record and each adds one line;
  // overwriting would keep only the last.
  ASSERT_TRUE(writeFile(p.folder + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n"));
  ::chmod((p.folder + "/xdg-open").c_str(), 0700);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (p.folder + ":" + oldPath).c_str(), 1);

  // openUrl applies the link rule itself: of these five only the first and the last reach the
  // script.
  for (const char* link : {"https://example.com/notes", "http://example.com", "HTTPS://EXAMPLE.COM", "", "mailto:a@example.com"})
    p.platform.openUrl(link);
  EXPECT_FALSE(p.platform.openManual()) << "no manual in Resources";
  ASSERT_TRUE(writeFile(p.folder + "/Resources/KELVA - User Manual.pdf", "%PDF"));
  EXPECT_TRUE(p.platform.openManual());
  EXPECT_TRUE(p.platform.openFile(p.folder + "/Kelva Setup.run"));
  // Each opener is reaped by its pid; wait for all of them.
  int status;
  while (::waitpid(-1, &status, 0) > 0) {
  }
  // The loop above has already collected every child, so this call has to cope with process ids
  // that can no longer be waited for.
  p.platform.reapChildren();
  // The openers run side by side, so their lines come in any order.
  std::vector<std::string> opened;
  std::istringstream lines(readFile(record));
  for (std::string line; std::getline(lines, line);) opened.push_back(line);
  std::sort(opened.begin(), opened.end());
  std::vector<std::string> expected{"https://example.com/notes", "mailto:a@example.com",
                                    p.folder + "/Resources/KELVA - User Manual.pdf", p.folder + "/Kelva Setup.run"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  ::setenv("PATH", oldPath.c_str(), 1);

  ASSERT_TRUE(writeFile(p.folder + "/gone.txt", "x"));
  p.platform.deleteFile(p.folder + "/gone.txt");
  EXPECT_EQ(::access((p.folder + "/gone.txt").c_str(), F_OK), -1);
  p.platform.deleteFile(p.folder + "/never-there.txt");

  const std::string os = p.platform.osVersion();
  EXPECT_FALSE(os.empty());
  // The release is cut down to digits and dots, so a suffix such as -amd64 must not show up here.
  EXPECT_EQ(os.find_first_not_of("0123456789."), std::string::npos) << os;
  EXPECT_EQ(p.platform.version(), "2.1.1");
}

TEST(LinuxPlatform, PanelPathsFollowTheProgramAndTheUserFolders) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  ::mkdir((folder + "/bin").c_str(), 0700);
  // The folders are looked up at the time of each call, so the order of the mkdir calls is the
  // test: first neither place exists, then only the shared one, then both.
  kelva::PlatformPaths paths = kelva::panelPaths(folder + "/bin/kelva");
  EXPECT_EQ(paths.resources, folder + "/bin/Resources") << "beside the program when nothing is installed";
  ::mkdir((folder + "/share").c_str(), 0700);
  ::mkdir((folder + "/share/kelva").c_str(), 0700);
  ::mkdir((folder + "/share/kelva/Resources").c_str(), 0700);
  EXPECT_EQ(kelva::panelPaths(folder + "/bin/kelva").resources, folder + "/bin/../share/kelva/Resources");
  ::mkdir((folder + "/bin/Resources").c_str(), 0700);
  // With both in place the folder beside the program wins over the shared one.
  EXPECT_EQ(kelva::panelPaths(folder + "/bin/kelva").resources, folder + "/bin/Resources");
  // Both variables have to be set for the test run: getenv gives null for an unset one, and a
  // string cannot be built from null.
  EXPECT_EQ(paths.settings, std::string(std::getenv("APPDATA")) + "/Kelva/Kelva Panel.json");
  EXPECT_EQ(paths.log, std::string(std::getenv("LOCALAPPDATA")) + "/Kelva/Kelva Panel.log");
}

}  // namespace
