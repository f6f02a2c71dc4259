/*
 * Runs BridgeProcess against real Python scripts and checks its pipes, its callbacks and the life
 * of its child process. Each test writes a script into a temporary Resources folder, starts it
 * through the fixture and pumps the test window, which delivers output lines and the stop message
 * to the fixture's vectors. Two ways of ending are kept apart throughout: a script that ends by
 * itself is reported once, while one ended by stop() is not reported. Later tests cover backed-up
 * input, what the child inherits, relative paths and failed starts.
 */
#include "platform/linux/bridge_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_files.h"
#include "test_window.h"

namespace {

using kelva::BridgeOptions;
using kelva::BridgeProcess;
using kelva::EnvironmentSnapshot;
using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::TestWindow;
using kelva_test::writeFile;
using namespace std::chrono_literals;

// Debian's own interpreter, named the way a user would pin one.
const char kPython[] = "/usr/bin/python3";

bool processGone(pid_t pid) {
  // A reaped child is no longer ours to wait for; an orphan that init has not reaped yet
  // shows as a zombie.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // For a process that is not our child, waitpid cannot tell, so a missing /proc entry is the sign
  // that it is gone.
  if (!stat) return true;
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the command name in parentheses, and that name may itself contain a
  // parenthesis, hence the search from the end. In "42 (sleep) S 1" the last one is at index 9 and
  // the state at 11.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// ECHILD means the child was already waited for. A running child gives 0 and so false; for one
// that has exited but is unreaped, this call reaps it and still returns false, so a second call
// would give another answer.
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

class Bridge : public ::testing::Test {
protected:
  Bridge() { options.graceTime = 300ms; }

  // The imports come first in the file, so the scripts in the tests use os, sys and time without
  // importing them.
  void script(const std::string& python) { writeFile(resources / "kelva_bridge.py", "import os, sys, time\n" + python); }

  BridgeProcess& bridge() {
    // The options are handed over when the object is made, so a test that changes them afterwards
    // has to reset bridge_ first.
    if (!bridge_)
      bridge_ = std::make_unique<BridgeProcess>(
          window.poster(), [this](const std::string& line) { logs.push_back(line); }, options);
    return *bridge_;
  }

  bool start(EnvironmentSnapshot environment) {
    // The marker text shows whether start() wrote to an output at all. The lines and stops of an
    // earlier run are not cleared here.
    error = "untouched";
    python = "untouched";
    return bridge().start(
        resources.path(), environment, [this](const std::string& line) { lines.push_back(line); },
        [this](const std::string& text) { stops.push_back(text); }, &error, &python);
  }
  // Pins the interpreter but keeps the rest of the real environment, so the result does not depend
  // on which Python the PATH would give.
  bool start() { return start(EnvironmentSnapshot::capture().with("KELVA_PYTHON", kPython)); }

  bool waitForLines(std::size_t count) {
    return window.runUntil([&] { return lines.size() >= count; });
  }
  bool waitForStop() {
    // True at once if an earlier stop is still in the list, so a test clears stops before it waits
    // for another run.
    return window.runUntil([&] { return !stops.empty(); });
  }
  int count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }

  TempFolder resources;
  TestWindow window;
  BridgeOptions options;
  std::unique_ptr<BridgeProcess> bridge_;
  std::vector<std::string> logs, lines, stops;
  std::string error, python;
};

TEST_F(Bridge, HandsEveryOutputLineToTheWindowThread) {
  struct Case {
    const char* what;
    std::string python;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF split over two writes",
       "sys.stdout.buffer.write(b'a\\r'); time.sleep(0.05); sys.stdout.buffer.write(b'\\nb\\n')\n",
       {"a", "b"}},
      {"two line feeds", "sys.stdout.write('\\n\\n')\n", {"", ""}},
      {"a tail without a line feed", "sys.stdout.write('x\\ntail')\n", {"x"}},
      {"standard error arrives as lines",
       "print('out')\nprint('Traceback (most recent call last):', file=sys.stderr)\nraise SystemExit(3)\n",
       {"out", "Traceback (most recent call last):"}},
      {"text is UTF-8 whatever the locale", "print('gl\\u00e4s \\u2192 \\u00f8')\n", {"gl\xc3\xa4s \xe2\x86\x92 \xc3\xb8"}},
  };
  for (const Case& c : cases) {
    script(c.python);
    lines.clear();
    stops.clear();
    ASSERT_TRUE(start()) << c.what << ": " << error;
    ASSERT_TRUE(waitForStop()) << c.what;
    // Delivers whatever is still queued after the stop, so that a surplus line would show in the
    // comparison.
    window.runPending();
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(Bridge, ReportsAnEndByItselfOnceAndAStopNever) {
  script("print('bye')\n");
  ASSERT_TRUE(start()) << error;
  EXPECT_EQ(python, kPython);
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(count(logs, std::string("bridge started with ") + kPython), 1);
  ASSERT_TRUE(waitForStop());
  // Stopping a bridge that has already ended must not produce a second report, which the exact
  // list and the count below check.
  bridge().stop();
  window.runPending();
  EXPECT_EQ(stops, std::vector<std::string>{"The Resolve bridge stopped. Close and reopen Kelva."});
  EXPECT_EQ(count(logs, "bridge exited"), 1);

  // Stopped while running: the script sees the end of its input and ends; nobody is told.
  logs.clear();
  stops.clear();
  script("for line in sys.stdin:\n    print('echo ' + line.strip())\nopen('saw-end', 'w').close()\n");
  ASSERT_TRUE(start()) << error;
  bridge().write("hello\n");
  // Two, because "bye" from the first run is still in lines; the echo is the second entry.
  ASSERT_TRUE(waitForLines(2));
  EXPECT_EQ(lines.back(), "echo hello");
  // Kept now, since pid() gives -1 once stop() has returned.
  const pid_t child = bridge().pid();
  bridge().stop();
  window.runPending();
  EXPECT_TRUE(reaped(child));
  // The script opens the file by a bare name, so it lands in Resources, its working folder. It is
  // written only after the input loop, which proves that the script saw the end of its input and
  // was not killed.
  EXPECT_TRUE(kelva_test::fileExists(resources / "saw-end"));
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(count(logs, "bridge exited"), 0);
  EXPECT_EQ(bridge().pid(), -1);
}

TEST_F(Bridge, KillsAScriptThatIgnoresTheEndOfItsInputAfterTheGraceTime) {
  script("import signal\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nprint('ready')\nwhile True: time.sleep(1)\n");
  ASSERT_TRUE(start()) << error;
  // "ready" is printed after SIGTERM is set to be ignored, so from here on only a signal that
  // cannot be ignored ends the script.
  ASSERT_TRUE(waitForLines(1));
  const pid_t child = bridge().pid();
  const auto before = std::chrono::steady_clock::now();
  bridge().stop();
  const auto took = std::chrono::steady_clock::now() - before;
  // The lower bound shows that the script got its whole grace time before it was killed.
  EXPECT_GE(took, options.graceTime);
  EXPECT_LT(took, options.graceTime + 5s);  // a hang guard, not a speed target
  EXPECT_TRUE(reaped(child));
  window.runPending();
  EXPECT_TRUE(stops.empty());
}

TEST_F(Bridge, AChildOfTheScriptHoldingTheOutputDoesNotHoldUpStopOrTheEnd) {
  // The grandchild inherits the output pipe and would keep it open for a thousand seconds.
  const std::string spawnSleeper =
      "import subprocess\np = subprocess.Popen(['/bin/sleep', '1000'])\nprint(p.pid)\n";
  script(spawnSleeper + "sys.stdin.read()\n");
  ASSERT_TRUE(start()) << error;
  ASSERT_TRUE(waitForLines(1));
  // The script prints the process id of its sleeper as its first line.
  const pid_t sleeper = std::stoi(lines[0]);
  const auto before = std::chrono::steady_clock::now();
  bridge().stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, options.graceTime + 5s);
  // Left alone the sleeper would run for 1000 seconds, so its end within 5 shows that stopping the
  // bridge takes the script's own children along.
  EXPECT_TRUE(window.runUntil([&] { return processGone(sleeper); }, 5s));

  // The same script ending by itself is reported although the pipe stays open.
  bridge_.reset();
  // The next script prints its sleeper's id first again, and lines[0] has to be that one, not the
  // old one.
  lines.clear();
  script(spawnSleeper + "print('done')\n");
  ASSERT_TRUE(start()) << error;
  ASSERT_TRUE(waitForStop());
  window.runPending();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "done");
  const pid_t secondSleeper = std::stoi(lines[0]);
  EXPECT_TRUE(window.runUntil([&] { return processGone(secondSleeper); }, 5s));
}

TEST_F(Bridge, StartsAgainAfterEndingByItselfAndReapsTheOldProcess) {
  script("print(os.getpid())\n");
  ASSERT_TRUE(start()) << error;
  ASSERT_TRUE(waitForStop());
  window.runPending();
  // After an end by itself pid() still names the old process, unlike after stop(); the id printed
  // by the script confirms it.
  const pid_t first = bridge().pid();
  ASSERT_EQ(lines, std::vector<std::string>{std::to_string(first)});

  script("print('second'); sys.stdin.read()\n");
  stops.clear();
  ASSERT_TRUE(start()) << error;
  EXPECT_TRUE(reaped(first));
  // The first run's line was not cleared, so "second" is entry 1.
  ASSERT_TRUE(waitForLines(2));
  EXPECT_EQ(lines[1], "second");
  bridge().stop();
  window.runPending();
  EXPECT_TRUE(stops.empty());
}

TEST_F(Bridge, WritesWaitInOrderForASlowReaderWithoutBlocking) {
  // 400 KiB is several pipe buffers: most of it waits for the I/O thread.
  script(
      "time.sleep(0.3)\ncount = 0\ntotal = 0\n"
      "for line in sys.stdin:\n"
      "    if line.startswith('end'): break\n"
      "    number = int(line.split(' ')[0])\n"
      "    if number != count: print('out of order', number, count); break\n"
      "    count += 1\n    total += len(line)\n"
      "print(count, total)\nsys.stdin.read()\n");
  ASSERT_TRUE(start()) << error;
  std::size_t total = 0;
  for (int number = 0; number < 400; ++number) {
    // The leading number lets the script detect a lost or swapped line. The lengths add up to 400
    // times 1002 bytes for the filler, space and line feed, plus 1090 digits: 401890, which the
    // script must report as well.
    const std::string line = std::to_string(number) + " " + std::string(1000, 'x') + "\n";
    total += line.size();
    bridge().write(line);
  }
  bridge().write("end\n");
  ASSERT_TRUE(waitForLines(1));
  EXPECT_EQ(lines[0], "400 " + std::to_string(total));
  bridge().stop();
}

TEST_F(Bridge, AStopWritesWhatWasHandedOverBeforeItClosesTheInput) {
  // The script reads only after a pause, so most of the 200 KiB still waits at the stop.
  script("time.sleep(0.15)\ndata = sys.stdin.read()\n"
         "open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'got'), 'w').write(str(len(data)))\n");
  ASSERT_TRUE(start()) << error;
  // With its line feed each piece is 1024 bytes, so 200 of them make 204800, the length the script
  // records.
  const std::string piece(1023, 'w');
  for (int i = 0; i < 200; ++i) bridge().write(piece + "\n");
  // The script's pause of 0.15 seconds lies within the grace time of 0.3, so it can still read
  // everything and write its file before it would be killed.
  bridge().stop();
  EXPECT_EQ(readFile(resources / "got"), std::to_string(200 * 1024));
}

TEST_F(Bridge, ABridgeThatStopsReadingCountsAsEndedPastOneMebibyteWaiting) {
  script("print('deaf')\nwhile True: time.sleep(1)\n");
  ASSERT_TRUE(start()) << error;
  ASSERT_TRUE(waitForLines(1));
  // Each write is 64 KiB with the line feed, so 16 of them make one mebibyte. The script never
  // reads, so apart from what the pipe itself takes, all of it waits in the panel.
  const std::string piece(64 * 1024 - 1, 'r');
  for (int i = 0; i < 40; ++i) bridge().write(piece + "\n");  // 2.5 MiB; none of it may block
  // The script loops forever, so this stop can only come from the limit on waiting input, not from
  // an exit of its own.
  ASSERT_TRUE(waitForStop());
  bridge().write("more\n");  // ignored now
  bridge().stop();
  window.runPending();
  EXPECT_EQ(stops.size(), 1u);
  EXPECT_EQ(count(logs, "bridge exited"), 1);
  EXPECT_EQ(count(logs, "bridge stopped reading its input"), 1);
}

TEST_F(Bridge, RunsTheInterpreterWithExactlyItsArgumentsFolderAndEnvironment) {
  TempFolder record;
  const std::string recorder = record / "python-recorder.sh";
  // The shell hands over to a Python recorder at once, so nothing of the shell's own is seen.
  writeFile(recorder, "#!/bin/sh\nexec /usr/bin/python3 '" + record.path() + "/record.py' \"$0\" \"$@\"\n", 0755);
  writeFile(record / "record.py",
            "import os, sys\n"
            "folder = os.path.dirname(os.path.abspath(__file__))\n"
            "def keep(name, text):\n"
            "    with open(os.path.join(folder, name), 'w') as f: f.write(text)\n"
            "fds = []\n"
            "for fd in sorted(os.listdir('/proc/self/fd'), key=int):\n"
            "    try: fds.append(fd + ' -> ' + os.readlink('/proc/self/fd/' + fd))\n"
            "    except OSError: pass\n"
            "keep('fd', '\\n'.join(fds) + '\\n')\n"
            "keep('argv', ''.join(a + '\\n' for a in sys.argv[1:]))\n"
            "keep('pwd', os.getcwd() + '\\n')\n"
            "keep('env', ''.join(k + '=' + v + '\\n' for k, v in os.environ.items()))\n");
  // start() refuses to run without a bridge script, but the recorder stands in for the interpreter
  // and never executes it.
  script("");
  // A descriptor of the panel without close-on-exec must still stay with the panel.
  const int marker = ::open((record / "panel-marker").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(marker, 0);

  // PYTHONIOENCODING is set to a wrong value on purpose, to show that the bridge replaces it while
  // KEEP_ME passes through unchanged.
  const EnvironmentSnapshot environment({"PATH=/usr/bin:/bin", "KELVA_PYTHON=" + recorder,
                                         "PYTHONIOENCODING=latin-1", "KEEP_ME=kept value"});
  ASSERT_TRUE(start(environment)) << error;
  EXPECT_EQ(python, recorder);
  // The recorder writes its files and exits, so they are complete once the end is reported.
  ASSERT_TRUE(waitForStop());
  ::close(marker);

  // The shell passes on its own path as the first argument, so the record begins with the
  // interpreter, then -u for unbuffered output, then the full path of the script.
  EXPECT_EQ(readFile(record / "argv"), recorder + "\n-u\n" + resources / "kelva_bridge.py" + "\n");
  EXPECT_EQ(readFile(record / "pwd"), resources.path() + "\n");
  const std::string env = readFile(record / "env");
  EXPECT_NE(env.find("PYTHONIOENCODING=utf-8\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("latin-1"), std::string::npos) << env;
  EXPECT_NE(env.find("KEEP_ME=kept value\n"), std::string::npos) << env;

  // Only the three standard descriptors come from the panel: its pipes, nothing else of ours.
  // (The recorder's own listing of the folder shows as a dangling number and is skipped.)
  std::istringstream fds(readFile(record / "fd"));
  std::string entry;
  int standard = 0;
  while (std::getline(fds, entry)) {
    const std::string number = entry.substr(0, entry.find(' '));
    const std::string target = entry.substr(entry.find(" -> ") + 4);
    EXPECT_EQ(target.find("panel-marker"), std::string::npos) << entry;
    // Event and epoll descriptors appear under this name in /proc, so one in the list would have
    // leaked from the panel.
    EXPECT_EQ(target.find("anon_inode"), std::string::npos) << entry;
    if (number == "0" || number == "1" || number == "2") {
      EXPECT_EQ(target.rfind("pipe:", 0), 0u) << entry;
      ++standard;
    } else {
      // A stray copy of a pipe end matters: as long as any process holds the writing end, the
      // reader does not see the end of its input.
      EXPECT_EQ(target.find("pipe:"), std::string::npos) << entry;
    }
  }
  EXPECT_EQ(standard, 3);
}

TEST_F(Bridge, RelativeFoldersAndInterpretersStillMeanWhereThePanelStands) {
  // The panel may be started as ./kelva: its Resources folder is then a relative path, while
  // the script runs with Resources as its working folder.
  script("print(os.getcwd())\n");
  TempFolder bins;
  ::symlink(kPython, (bins / "python3").c_str());
  char here[4096];
  ASSERT_TRUE(::getcwd(here, sizeof here));
  // Both temporary folders lie directly in this parent, so cutting off its length plus one for the
  // slash gives names relative to it.
  const std::string parent = resources.path().substr(0, resources.path().rfind('/'));
  ASSERT_EQ(::chdir(parent.c_str()), 0);
  const std::string relativeResources = resources.path().substr(parent.size() + 1);
  const std::string relativePython = bins.path().substr(parent.size() + 1) + "/python3";
  const bool started = bridge().start(
      relativeResources, EnvironmentSnapshot({"KELVA_PYTHON=" + relativePython}),
      [this](const std::string& line) { lines.push_back(line); }, [this](const std::string& text) { stops.push_back(text); },
      &error, &python);
  // The working folder belongs to the whole process, so it is put back before the result is
  // asserted; a failed assertion leaves the test at once and later tests would run in the wrong
  // place.
  ASSERT_EQ(::chdir(here), 0);
  ASSERT_TRUE(started) << error;
  // The path is made absolute but the link is not followed: the answer names python3 in bins, not
  // the interpreter it points to.
  EXPECT_EQ(python, parent + "/" + relativePython);
  ASSERT_TRUE(waitForStop());
  window.runPending();
  EXPECT_EQ(lines, std::vector<std::string>{resources.path()});
}

TEST_F(Bridge, StartFailuresSayWhatIsWrong) {
  TempFolder bins;
  const std::string junk = bins / "junk-python";
  // Marked executable, so the file is accepted as an interpreter and fails only when the system
  // tries to run it.
  writeFile(junk, std::string("\x01\x02\x03 not a program\n"), 0755);
  const std::string lostShebang = bins / "lost-interpreter";
  // The file exists, yet running it fails because the program named in its first line does not.
  // The message must still name this file, which is the one the user configured.
  writeFile(lostShebang, "#!/nonexistent/interpreter\n", 0755);

  struct Case {
    const char* what;
    bool scriptFile;
    bool scriptFolder;
    std::vector<std::string> environment;
    std::vector<std::string> systemPythons;
    std::string error;
    // The last two rows expect a path although the start fails: Python had been chosen by then. In
    // the others nothing was chosen and the marker stays.
    std::string python;
  };
  const std::string noPython = "Python 3 (64-bit) was not found. Install it from " + std::string(kelva::kPythonDownload) +
                               " (see the Kelva manual), then reopen Kelva.";
  const std::vector<Case> cases = {
      {"script missing", false, false, {"KELVA_PYTHON=/usr/bin/python3"}, {}, "The Kelva bridge script is missing: reinstall Kelva.", "untouched"},
      {"script is a folder", false, true, {"KELVA_PYTHON=/usr/bin/python3"}, {}, "The Kelva bridge script is missing: reinstall Kelva.", "untouched"},
      {"no Python", true, false, {"PATH=" + bins.path()}, {bins / "none"}, noPython, "untouched"},
      {"not a program", true, false, {"KELVA_PYTHON=" + junk}, {}, "Could not start Python (" + junk + ").", junk},
      {"interpreter of the file missing", true, false, {"KELVA_PYTHON=" + lostShebang}, {}, "Could not start Python (" + lostShebang + ").", lostShebang},
  };
  for (const Case& c : cases) {
    TempFolder place;
    ::rmdir((resources / "kelva_bridge.py").c_str());
    ::unlink((resources / "kelva_bridge.py").c_str());
    // Either kind of leftover from the row before has been removed above; the call that does not
    // fit the kind simply fails and its result is ignored.
    if (c.scriptFile) script("print('never')\n");
    if (c.scriptFolder) ::mkdir((resources / "kelva_bridge.py").c_str(), 0755);
    options.systemPythons = c.systemPythons;
    // The new systemPythons reach the bridge only through a newly made object.
    bridge_.reset();
    logs.clear();
    EXPECT_FALSE(start(EnvironmentSnapshot(c.environment))) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(python, c.python) << c.what;
    EXPECT_EQ(bridge().pid(), -1) << c.what;
    EXPECT_EQ(count(logs, "no Python found"), c.error == noPython ? 1 : 0) << c.what;
    // Writing to and stopping a bridge that did not start must do nothing; the empty lists after
    // the loop would show a late callback from any row.
    bridge().write("ignored\n");
    bridge().stop();
  }
  window.runPending();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(stops.empty());
}

}  // namespace
