#include "platform/linux/desktop_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_files.h"
#include "test_images.h"

namespace {

using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::writeFile;

TEST(DesktopServices, OnlyWebAndMailLinksAreOpened) {
  const struct {
    const char* link;
    bool opened;
  } cases[] = {
      {"https://example.com/notes", true}, {"mailto:support@example.com", true}, {"http://example.com", false},
      {"HTTPS://example.com", false},      {"file:///etc/passwd", false},        {"", false},
      {" https://example.com", false},     {"https:/", false},                   {"javascript:alert(1)", false},
  };
  // The prefix has to match from the first byte and in lower case: a leading space, HTTPS or a
  // single slash after the colon each gives false.
  for (const auto& c : cases) EXPECT_EQ(kelva::isOpenableLink(c.link), c.opened) << c.link;
}

TEST(DesktopServices, TheOpenerGetsTheTargetAsOneArgument) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  const std::string record = folder + "/arguments";
  // A stand-in xdg-open that writes down each argument it was given.
  ASSERT_TRUE(writeFile(folder + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record + "'\n"));
  ::chmod((folder + "/xdg-open").c_str(), 0700);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder + ":" + oldPath).c_str(), 1);

  // A target that starts with a dash could be read as an option, so -n has to arrive as ./-n.
  // Spaces and quotes stay inside one pair of brackets, which shows that nothing split them.
  const struct {
    const char* target;
    const char* seen;
  } cases[] = {
      {"https://example.com/a b?c=1&d='2'", "[https://example.com/a b?c=1&d='2']"},
      {"-n", "[./-n]"},
      {"/tmp/Kelva Setup.run", "[/tmp/Kelva Setup.run]"},
  };
  // The old record is removed first, so a script that never ran cannot pass on the text of the
  // case before.
  for (const auto& c : cases) {
    ::unlink(record.c_str());
    const pid_t pid = kelva::startOpener(c.target);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(readFile(record), c.seen);
  }
  EXPECT_EQ(kelva::startOpener(""), -1);

  std::vector<pid_t> children{kelva::startOpener("https://example.com")};
  while (!children.empty()) kelva::reapEnded(children);  // ends once the child is reaped
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(DesktopServices, ReleaseNumbers) {
  const struct {
    const char* release;
    const char* numbers;
  } cases[] = {{"6.1.0-18-amd64", "6.1.0"}, {"5.15.153.1-microsoft-standard-WSL2", "5.15.153.1"},
               {"6.8.0", "6.8.0"},          {"4.19.", "4.19"},
               {"generic", ""},             {"", ""}};
  // Leading digits and dots are kept up to the first other character, and a dot left at the end is
  // dropped: 4.19. gives 4.19, and 6.1.0-18-amd64 stops at its first dash.
  for (const auto& c : cases) EXPECT_EQ(kelva::releaseNumbers(c.release), c.numbers) << c.release;
}

TEST(DesktopServices, ResolveIsFoundByProgramNameInAnyCase) {
  const TempFolder scratch;
  const std::string& proc = scratch.path();
  auto process = [&](int pid, const char* comm) {
    const std::string dir = proc + "/" + std::to_string(pid);
    ::mkdir(dir.c_str(), 0700);
    writeFile(dir + "/comm", comm);
  };
  process(10, "bash\n");
  process(11, "Resolve\n");
  process(12, "resolve-helper\n");
  ::mkdir((proc + "/self").c_str(), 0700);
  EXPECT_FALSE(kelva::isResolveProcess(10, proc));
  EXPECT_TRUE(kelva::isResolveProcess(11, proc));
  EXPECT_FALSE(kelva::isResolveProcess(12, proc));
  EXPECT_FALSE(kelva::isResolveProcess(99, proc));
  EXPECT_FALSE(kelva::isResolveProcess(0, proc));
  EXPECT_TRUE(kelva::anyResolveProcess(proc));
  ::unlink((proc + "/11/comm").c_str());
  // Folder 11 still exists but has no comm to read, as can happen when a process ends during the
  // scan; that counts as no match.
  EXPECT_FALSE(kelva::anyResolveProcess(proc));
  EXPECT_FALSE(kelva::anyResolveProcess(proc + "/missing"));
}

}  // namespace
