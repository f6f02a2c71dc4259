#include "platform/linux/update_download.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "http_test_server.h"
#include "test_files.h"
#include "test_signer.h"
#include "test_window.h"
#include "user_folders.h"

namespace {

using kelva::UpdateDownloader;
using kelva::WebOptions;
using kelva_test::fileExists;
using kelva_test::HttpTestServer;
using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::TestResponse;
using kelva_test::TestWindow;
using namespace std::chrono_literals;

struct Result {
  bool arrived = false;
  std::string path;
  std::string sha256;
  long long bytes = -1;
};

// Another process that holds a lock on a part file, as a panel on another machine sharing the
// home does on its running download's, until release().
class LockHoldingProcess {
public:
  explicit LockHoldingProcess(const std::string& path) {
    int ready[2], go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(go, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const char held = fd >= 0 && ::write(fd, "run", 3) == 3 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &held, 1);
      char none;
      while (::read(go[0], &none, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char held = 'n';
    holding_ = child_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
  }
  ~LockHoldingProcess() { release(); }
  LockHoldingProcess(const LockHoldingProcess&) = delete;
  LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

  bool holding() const { return holding_; }
  // Ends the process, which lets the lock go.
  void release() {
    if (go_ >= 0) ::close(go_);
    go_ = -1;
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
    child_ = -1;
    holding_ = false;
  }

private:
  pid_t child_ = -1;
  int go_ = -1;
  bool holding_ = false;
};

class Download : public ::testing::Test {
protected:
  Download() { options.streamIdleTimeout = 300ms; }

  UpdateDownloader& downloader() {
    if (!downloader_) downloader_ = std::make_unique<UpdateDownloader>(window.poster(), localData_, options);
    return *downloader_;
  }
  void start(const std::string& url, const std::string& name, Result& result) {
    downloader().download(url, name, [&result](const std::string& path, const std::string& digest, long long bytes) {
      result = {true, path, digest, bytes};
    });
  }
  Result fetch(const std::string& url, const std::string& name) {
    Result result;
    start(url, name, result);
    EXPECT_TRUE(window.runUntil([&] { return result.arrived; })) << name;
    return result;
  }
  std::string updates() const { return local.path() + "/Updates"; }
  std::vector<std::string> listing() const { return kelva_test::folderNames(updates()); }

  TempFolder local;
  std::string localData_ = local.path();
  TestWindow window;
  HttpTestServer server;
  WebOptions options;
  std::unique_ptr<UpdateDownloader> downloader_;
};

TEST_F(Download, DeliversTheFileItsDigestAndSize) {
  options.streamIdleTimeout = 60s;  // the second answer is held below, however long the test waits
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  EXPECT_EQ(downloader().progress(), 0);
  const Result result = fetch(server.url("/ten"), "KelvaSetup.run");
  EXPECT_EQ(result.path, updates() + "/KelvaSetup.run");
  EXPECT_EQ(result.sha256, sha256Hex("0123456789"));
  EXPECT_EQ(result.bytes, 10);
  EXPECT_EQ(downloader().progress(), 10);
  EXPECT_EQ(readFile(result.path), "0123456789");
  EXPECT_EQ(listing(), std::vector<std::string>{"KelvaSetup.run"});
  struct stat info {};
  ASSERT_EQ(::stat(result.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // its owner may run it
  ASSERT_EQ(::stat(updates().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The same name again replaces the file; a new download starts its count at 0. Its body is
  // held back until the count is read, so no byte of it can have arrived by then.
  TestResponse other = TestResponse::text(200, "a different installer");
  other.stallAfter = 0;
  other.finishAfterStall = true;
  server.serve("/other", other);
  Result second;
  start(server.url("/other"), "KelvaSetup.run", second);
  EXPECT_EQ(downloader().progress(), 0);
  server.releaseStalls();
  ASSERT_TRUE(window.runUntil([&] { return second.arrived; }));
  EXPECT_EQ(second.path, result.path);
  EXPECT_EQ(second.sha256, sha256Hex("a different installer"));
  EXPECT_EQ(second.bytes, 21);
  EXPECT_EQ(downloader().progress(), 21);
  EXPECT_EQ(readFile(result.path), "a different installer");
  EXPECT_EQ(listing(), std::vector<std::string>{"KelvaSetup.run"});
}

TEST_F(Download, UsesOnlyTheLastPartOfTheName) {
  server.serve("/file", TestResponse::text(200, "payload"));
  struct Case {
    const char* name;
    std::string stored;  // "" when the name is refused before any request
  };
  const std::vector<Case> cases = {
      {"x/../y", "y"}, {"../../b", "b"}, {"a\\b", "b"}, {"", ""}, {".", ""}, {"..", ""}, {"dir/", ""}, {"x/..", ""},
  };
  for (const Case& c : cases) {
    const std::size_t before = server.requests().size();
    const Result result = fetch(server.url("/file"), c.name);
    if (c.stored.empty()) {
      EXPECT_EQ(result.path, "") << c.name;
      EXPECT_EQ(result.sha256, "") << c.name;
      EXPECT_EQ(result.bytes, 0) << c.name;
      EXPECT_EQ(server.requests().size(), before) << c.name;
    } else {
      EXPECT_EQ(result.path, updates() + "/" + c.stored) << c.name;
      EXPECT_EQ(readFile(result.path), "payload") << c.name;
    }
  }
  EXPECT_FALSE(fileExists(local.path() + "/y"));
}

TEST_F(Download, EveryFailureLeavesNoFileBehind) {
  server.serve("/missing", TestResponse::text(404, "<html>not here</html>"));
  TestResponse cut = TestResponse::text(200, std::string(5000, 'c'));
  cut.stallAfter = 2000;
  server.serve("/cut", cut);

  Result result = fetch(server.url("/missing"), "KelvaSetup.run");
  EXPECT_EQ(result.path, "");
  EXPECT_EQ(result.sha256, "");
  EXPECT_EQ(result.bytes, 21);
  EXPECT_TRUE(listing().empty());

  result = fetch(server.url("/cut"), "KelvaSetup.run");  // silent past the time-out
  EXPECT_EQ(result.path, "");
  EXPECT_EQ(result.sha256, "");
  EXPECT_EQ(result.bytes, 2000);
  EXPECT_TRUE(listing().empty());

  result = fetch("ftp://127.0.0.1/KelvaSetup.run", "KelvaSetup.run");
  EXPECT_EQ(result.path, "");
  EXPECT_EQ(result.bytes, 0);
  EXPECT_TRUE(listing().empty());
}

TEST_F(Download, CancelStopsTheTransferAndRemovesThePart) {
  TestResponse slow = TestResponse::text(200, std::string(1 << 20, 's'));
  slow.dripSize = 4096;
  slow.dripDelay = 5ms;
  server.serve("/slow", slow);
  Result result;
  start(server.url("/slow"), "KelvaSetup.run", result);
  ASSERT_TRUE(window.runUntil([&] { return downloader().progress() > 0; }));
  downloader().cancel();
  ASSERT_TRUE(window.runUntil([&] { return result.arrived; }));
  EXPECT_EQ(result.path, "");
  EXPECT_EQ(result.sha256, "");
  EXPECT_GT(result.bytes, 0);
  EXPECT_LT(result.bytes, 1 << 20);
  EXPECT_EQ(downloader().progress(), result.bytes);
  EXPECT_TRUE(listing().empty());

  // Cancelling after a download finished changes nothing.
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  result = fetch(server.url("/ten"), "KelvaSetup.run");
  downloader().cancel();
  EXPECT_EQ(result.bytes, 10);
  EXPECT_TRUE(fileExists(result.path));
  EXPECT_EQ(downloader().progress(), 10);
}

TEST_F(Download, WithoutALocalFolderFailsAfterTheCallReturns) {
  localData_.clear();
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  Result result;
  start(server.url("/ten"), "KelvaSetup.run", result);
  EXPECT_FALSE(result.arrived);
  ASSERT_TRUE(window.runUntil([&] { return result.arrived; }));
  EXPECT_EQ(result.path, "");
  EXPECT_EQ(result.sha256, "");
  EXPECT_EQ(result.bytes, 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Download, NeverWritesThroughALinkPlantedInTheFolder) {
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  ASSERT_TRUE(kelva::makeFolders(updates()));
  const std::string victim = local.path() + "/victim";
  kelva_test::writeFile(victim, "keep me");
  for (const char* name : {"KelvaSetup.run.part", "KelvaSetup.run"})
    ASSERT_EQ(::symlink(victim.c_str(), (updates() + "/" + name).c_str()), 0);
  const Result result = fetch(server.url("/ten"), "KelvaSetup.run");
  EXPECT_EQ(result.path, updates() + "/KelvaSetup.run");
  EXPECT_EQ(readFile(result.path), "0123456789");
  EXPECT_EQ(readFile(victim), "keep me");
}

// Two downloads of one name, the first stalled and then cancelled or left to its idle time-out
// while the second runs: each has a part file of its own, so the first's end removes nothing of
// the second's.
TEST_F(Download, TwoDownloadsOfOneNameKeepTheirOwnFiles) {
  TestResponse stalled = TestResponse::text(200, std::string(5000, 'o'));
  stalled.stallAfter = 1000;
  server.serve("/old", stalled);
  TestResponse slow = TestResponse::text(200, std::string(64 << 10, 'n'));
  slow.dripSize = 4096;
  slow.dripDelay = 40ms;  // outlasts the first download's idle time-out (300 ms)
  server.serve("/new", slow);
  for (const bool cancelFirst : {true, false}) {
    SCOPED_TRACE(cancelFirst ? "first cancelled" : "first timed out");
    Result first, second;
    start(server.url("/old"), "KelvaSetup.run", first);
    ASSERT_TRUE(window.runUntil([&] { return downloader().progress() >= 1000; }));
    if (cancelFirst) downloader().cancel();
    start(server.url("/new"), "KelvaSetup.run", second);
    ASSERT_TRUE(window.runUntil([&] { return first.arrived && second.arrived; }));
    EXPECT_EQ(first.path, "");
    EXPECT_EQ(second.path, updates() + "/KelvaSetup.run");
    EXPECT_EQ(second.sha256, sha256Hex(std::string(64 << 10, 'n')));
    EXPECT_TRUE(readFile(second.path) == std::string(64 << 10, 'n'));
    EXPECT_EQ(listing(), std::vector<std::string>{"KelvaSetup.run"});
  }
}

// Cancel ends a transfer whose connection has fallen silent at once, long before its idle
// time-out: before the first byte of the body and in the middle of it.
TEST_F(Download, CancelEndsAStalledTransferWithinASecond) {
  options.streamIdleTimeout = 60s;
  for (const long long stallAfter : {0LL, 1000LL}) {
    SCOPED_TRACE(stallAfter);
    TestResponse stalled = TestResponse::text(200, std::string(5000, 's'));
    stalled.stallAfter = stallAfter;
    server.serve("/stalled", stalled);
    const std::size_t asked = server.requests().size();
    Result result;
    start(server.url("/stalled"), "KelvaSetup.run", result);
    ASSERT_TRUE(
        window.runUntil([&] { return server.requests().size() > asked && downloader().progress() >= stallAfter; }));
    const auto cancelled = std::chrono::steady_clock::now();
    downloader().cancel();
    ASSERT_TRUE(window.runUntil([&] { return result.arrived; }));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
    EXPECT_EQ(result.path, "");
    EXPECT_EQ(result.bytes, stallAfter);
    EXPECT_TRUE(listing().empty());
  }
}

// A part file left by a download cut short (the program killed, the display lost) goes when the
// next downloader is made and when the next download starts; nothing else in the folder does,
// and no link is followed.
TEST_F(Download, LeftoverPartFilesGoAtStartAndAtTheNextDownload) {
  const std::vector<std::string> leftovers = {
      "KelvaSetup.run.a1B2c3.part",
      "Kelva-2.0.0.run.ZZ9zz9.part",  // another release's
      "x.000000.part",
  };
  const std::vector<std::string> kept = {
      "KelvaSetup.run",              // a finished installer
      "KelvaSetup.run.part",         // no tag
      "KelvaSetup.run.a1B2c.part",   // five letters
      "KelvaSetup.run.a1B-c3.part",  // not a letter or digit
      ".a1B2c3.part",                // no stored name before the tag
      "..a1B2c3.part",               // a name no download is stored under
      "KelvaSetup.run.a1B2c3.part.old",
      "KelvaSetup.run.a1B2c3.tmp",
      "notes.txt",
  };
  const std::string folderLikeAPart = "dir.a1B2c3.part";
  const std::string linkLikeAPart = "link.q1W2e3.part";
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "downloader made" : "download started");
    TempFolder other;
    localData_ = other.path();
    downloader_.reset();
    if (!atStart) downloader();
    const std::string folder = localData_ + "/Updates";
    ASSERT_TRUE(kelva::makeFolders(folder + "/" + folderLikeAPart));
    ASSERT_TRUE(kelva_test::writeFile(folder + "/" + folderLikeAPart + "/KelvaSetup.run.a1B2c3.part", "inside"));
    const std::string victim = localData_ + "/victim.a1B2c3.part";
    ASSERT_TRUE(kelva_test::writeFile(victim, "keep me"));
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/" + linkLikeAPart).c_str()), 0);
    for (const std::vector<std::string>* names : {&leftovers, &kept})
      for (const std::string& name : *names) ASSERT_TRUE(kelva_test::writeFile(folder + "/" + name, "old"));

    std::vector<std::string> expected = kept;
    expected.push_back(folderLikeAPart);
    expected.push_back(linkLikeAPart);
    if (atStart) {
      downloader();
    } else {
      Result result;
      start(server.url("/ten"), "Fresh.run", result);
      ASSERT_TRUE(window.runUntil([&] { return result.arrived; }));
      EXPECT_EQ(result.path, folder + "/Fresh.run");
      expected.push_back("Fresh.run");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kelva_test::folderNames(folder), expected);
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_TRUE(fileExists(folder + "/" + folderLikeAPart + "/KelvaSetup.run.a1B2c3.part"));
  }

  // An Updates that is a link is not swept: what it points to is not ours.
  TempFolder elsewhere;
  const std::string stray = elsewhere.path() + "/KelvaSetup.run.a1B2c3.part";
  ASSERT_TRUE(kelva_test::writeFile(stray, "not ours"));
  TempFolder linked;
  localData_ = linked.path();
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (localData_ + "/Updates").c_str()), 0);
  downloader_.reset();
  downloader();
  EXPECT_TRUE(fileExists(stray));
}

// A download still running owns its part file: another download starting meanwhile leaves it,
// and it goes only when its own download ends.
TEST_F(Download, ARunningDownloadKeepsItsPartFileWhenAnotherStarts) {
  options.streamIdleTimeout = 60s;
  TestResponse stalled = TestResponse::text(200, std::string(5000, 'o'));
  stalled.stallAfter = 1000;
  server.serve("/stalled", stalled);
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  Result first, second;
  start(server.url("/stalled"), "KelvaSetup.run", first);
  ASSERT_TRUE(window.runUntil([&] { return downloader().progress() >= 1000; }));
  const std::vector<std::string> running = listing();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].rfind("KelvaSetup.run.", 0), 0u) << running[0];

  start(server.url("/ten"), "Other.run", second);
  ASSERT_TRUE(window.runUntil([&] { return second.arrived; }));
  EXPECT_EQ(second.path, updates() + "/Other.run");
  EXPECT_EQ(listing(), (std::vector<std::string>{running[0], "Other.run"}));
  EXPECT_FALSE(first.arrived);

  downloader().shutdown();  // ends the stalled download, which removes its own part file
  EXPECT_EQ(listing(), std::vector<std::string>{"Other.run"});
}

// A part file another process holds is a running download's (a panel on another machine that
// shares the home): neither a downloader made nor a download started removes it, while a
// leftover nobody holds goes. Once its holder lets go it is a leftover too.
TEST_F(Download, APartFileAnotherProcessHoldsOutlivesEverySweep) {
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  ASSERT_TRUE(kelva::makeFolders(updates()));
  const std::string held = updates() + "/KelvaSetup.run.h0Ld3r.part";
  const std::string leftover = updates() + "/KelvaSetup.run.l3ft0v.part";
  LockHoldingProcess holder(held);
  ASSERT_TRUE(holder.holding());
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "downloader made" : "download started");
    ASSERT_TRUE(kelva_test::writeFile(leftover, "old"));
    if (atStart) {
      downloader_.reset();
      downloader();
    } else {
      const Result result = fetch(server.url("/ten"), "Fresh.run");
      EXPECT_EQ(result.path, updates() + "/Fresh.run");
    }
    EXPECT_EQ(readFile(held), "run");
    EXPECT_FALSE(fileExists(leftover));
  }

  holder.release();
  downloader_.reset();
  downloader();
  EXPECT_EQ(listing(), std::vector<std::string>{"Fresh.run"});
}

// A panel that starts in a process of its own with the same home, and then downloads, leaves the
// part file of a download running here alone, and that download finishes.
TEST_F(Download, AnotherPanelsStartAndDownloadLeaveARunningDownloadToFinish) {
  options.streamIdleTimeout = 60s;
  const std::string body(5000, 'r');
  TestResponse held = TestResponse::text(200, body);
  held.stallAfter = 1000;
  held.finishAfterStall = true;
  server.serve("/running", held);
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  Result running;
  start(server.url("/running"), "KelvaSetup.run", running);
  ASSERT_TRUE(window.runUntil([&] { return downloader().progress() >= 1000; }));
  ASSERT_EQ(listing().size(), 1u);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const UpdateDownloader starting(kelva::PostToWindow(), localData_);
    ::_exit(0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);

  UpdateDownloader other(window.poster(), localData_, options);
  Result second;
  other.download(server.url("/ten"), "Other.run", [&second](const std::string& path, const std::string& digest,
                                                            long long bytes) { second = {true, path, digest, bytes}; });
  ASSERT_TRUE(window.runUntil([&] { return second.arrived; }));
  EXPECT_EQ(second.path, updates() + "/Other.run");
  EXPECT_FALSE(running.arrived);

  server.releaseStalls();
  ASSERT_TRUE(window.runUntil([&] { return running.arrived; }));
  EXPECT_EQ(running.path, updates() + "/KelvaSetup.run");
  EXPECT_EQ(running.sha256, sha256Hex(body));
  EXPECT_EQ(running.bytes, 5000);
  EXPECT_EQ(listing(), (std::vector<std::string>{"KelvaSetup.run", "Other.run"}));
}

// A sweep (another panel starting, or its download) may catch a part file after its making and
// before its lock: the download gives that file up for a new one and still delivers. Either the
// sweep has removed the file and let go of it, so only its name no longer standing for the open
// file tells; or the sweep holds it, not yet removed, and the download must leave it alone.
TEST_F(Download, APartFileASweepCatchesBeforeItsLockIsGivenUpForANewOne) {
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  for (const bool sweepLetGo : {true, false}) {
    SCOPED_TRACE(sweepLetGo ? "removed and let go" : "still held");
    std::vector<std::string> parts;  // each part file the download made, in order
    bool removedBySweep = false;
    int held = -1;  // the sweep's descriptor, locked
    downloader().setPartMadeHookForTests([&](const std::string& part) {
      parts.push_back(part);
      if (parts.size() > 1) return;
      if (sweepLetGo) {
        const UpdateDownloader starting(kelva::PostToWindow(), localData_);  // sweeps the folder
        removedBySweep = !fileExists(part);
        return;
      }
      held = ::open(part.c_str(), O_WRONLY | O_CLOEXEC);
      if (held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) != 0) {
        ::close(held);
        held = -1;
      }
    });
    const Result result = fetch(server.url("/ten"), "KelvaSetup.run");
    EXPECT_EQ(result.path, updates() + "/KelvaSetup.run");
    EXPECT_EQ(result.sha256, sha256Hex("0123456789"));
    EXPECT_EQ(readFile(updates() + "/KelvaSetup.run"), "0123456789");
    EXPECT_EQ(parts.size(), 2u);
    if (sweepLetGo) {
      EXPECT_TRUE(removedBySweep);
      EXPECT_EQ(listing(), std::vector<std::string>{"KelvaSetup.run"});
    } else if (!parts.empty()) {
      EXPECT_GE(held, 0);
      // Nothing was written into the held file, which the sweep then goes on to remove.
      EXPECT_TRUE(fileExists(parts[0]) && readFile(parts[0]).empty());
      std::vector<std::string> expected = {"KelvaSetup.run", parts[0].substr(updates().size() + 1)};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(listing(), expected);
      ::unlink(parts[0].c_str());
      ::close(held);
    }
  }
}

TEST_F(Download, HashFileReadsTheFileOnAWorker) {
  ASSERT_TRUE(kelva::makeFolders(updates()));
  const std::string path = updates() + "/KelvaSetup.run";
  kelva_test::writeFile(path, "0123456789");
  struct Hashed {
    bool arrived = false;
    bool ok = false;
    std::string sha256;
    long long bytes = -1;
  };
  for (const std::string& file : {path, updates() + "/missing"}) {
    Hashed hashed;
    downloader().hashFile(file, [&hashed](bool ok, const std::string& sha256, long long bytes) {
      hashed = {true, ok, sha256, bytes};
    });
    EXPECT_FALSE(hashed.arrived);  // the answer comes back through the window thread
    ASSERT_TRUE(window.runUntil([&] { return hashed.arrived; }));
    EXPECT_EQ(hashed.ok, file == path) << file;
    if (file == path) {
      EXPECT_EQ(hashed.sha256, sha256Hex("0123456789"));
      EXPECT_EQ(hashed.bytes, 10);
    }
  }
}

TEST_F(Download, AResultForAWindowThatIsGoneIsDropped) {
  server.serve("/ten", TestResponse::text(200, "0123456789"));
  bool called = false;
  auto sentinel = std::make_shared<int>(0);
  window.close();
  downloader().download(server.url("/ten"), "KelvaSetup.run",
                        [&called, sentinel](const std::string&, const std::string&, long long) { called = true; });
  downloader().shutdown();
  EXPECT_FALSE(called);
  EXPECT_EQ(sentinel.use_count(), 1);
}

}  // namespace
