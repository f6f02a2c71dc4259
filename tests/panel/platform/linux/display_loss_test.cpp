// The panel program under an X server that then goes away: it shuts down as at a close (the log
// line, the window position saved, the bridge's process group stopped) and ends with 1, whichever
// of its display connections finds the server gone first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "running_panel.h"
#include "test_files.h"

extern char** environ;

namespace {

using kelva_test::readFile;
using kelva_test::writeFile;

// A bridge that ignores SIGTERM and has a child that ignores it too; it writes their process ids
// and then talks without pause, so its reader thread hands lines to the window thread all along.
const char kStubbornBridge[] = R"py(import os, signal, subprocess, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
child = subprocess.Popen([sys.executable, "-c",
    "import signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nwhile True: time.sleep(1)"])
with open("pids.part", "w") as f:
    f.write("%d %d\n" % (os.getpid(), child.pid))
os.rename("pids.part", "pids")
while True:
    try:
        sys.stdout.write("{}\n")
        sys.stdout.flush()
    except BrokenPipeError:
        pass
    time.sleep(0.002)
)py";

template <class Condition>
bool waitFor(Condition done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gone, or ended and waiting to be reaped by whoever inherited it.
bool notRunning(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0 || stat.compare(close, 3, ") X") == 0;
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& env, posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (std::string& e : envCopy) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The panel's window on the display: the top-level window called "Kelva".
Window panelWindow(Display* x) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(x, children[i], &name) && name && std::string(name) == "Kelva") found = children[i];
      if (name) XFree(name);
    }
  if (children) XFree(children);
  return found;
}

// Moves the panel's window (no window manager: the window itself) and returns once the panel
// has heard of it. False when it did not.
bool movePanel(const std::string& display, int left, int top) {
  Display* x = XOpenDisplay((":" + display).c_str());
  if (!x) return false;
  const Window window = panelWindow(x);
  bool heard = false;
  if (window) {
    XMoveWindow(x, window, left, top);
    heard = kelva_test::pingedBack(x, window, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  }
  XCloseDisplay(x);
  return heard;
}

// A virtual X server of its own; its display number once it accepts connections.
struct XServer {
  pid_t pid = -1;
  std::string display;

  XServer() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(ready[0]);
  }
  void end(int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~XServer() { end(SIGKILL); }
};

TEST(PanelProgram, LosingTheDisplayShutsDownAsAtACloseAndEndsWithOne) {
  // Which connection finds the server gone first, and when, differs from run to run.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const kelva_test::TempFolder folder;
    // The program beside a Resources folder of its own, which holds the stubborn bridge.
    const std::string program = folder / "kelva";
    if (::link(KELVA_PROGRAM, program.c_str()) != 0)
      std::filesystem::copy_file(KELVA_PROGRAM, program);
    ::mkdir((folder / "Resources").c_str(), 0700);
    ASSERT_TRUE(writeFile(folder / "Resources/kelva_bridge.py", kStubbornBridge));
    for (const char* sub : {"app", "app/Kelva", "local", "run", "home"}) ::mkdir((folder / sub).c_str(), 0700);
    const std::string settings = folder / "app/Kelva/Kelva Panel.json";
    const std::string log = folder / "local/Kelva/Kelva Panel.log";
    ASSERT_TRUE(writeFile(settings, R"({"keepAbove":false,"windowPos":[120,140]})", 0600));

    XServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb started";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "APPDATA=", "LOCALAPPDATA=", "XDG_RUNTIME_DIR=",
                               "HOME=", "KELVA_SCALE=", "SDL_VIDEODRIVER="})
        replaced = replaced || entry.rfind(name, 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), {"DISPLAY=:" + server.display, "APPDATA=" + (folder / "app"),
                           "LOCALAPPDATA=" + (folder / "local"), "XDG_RUNTIME_DIR=" + (folder / "run"),
                           "HOME=" + (folder / "home"), "KELVA_SCALE=1"});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "errors.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    const pid_t panel = spawn({program}, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(panel, 0);

    int status = 0;
    const bool bridgeUp = waitFor([&] {
      return kelva_test::fileExists(folder / "Resources/pids") || ::waitpid(panel, &status, WNOHANG) == panel;
    });
    ASSERT_TRUE(bridgeUp && kelva_test::fileExists(folder / "Resources/pids"))
        << "the panel started its bridge: " << readFile(folder / "errors.txt");
    pid_t bridge = 0, child = 0;
    std::ifstream(folder / "Resources/pids") >> bridge >> child;
    // Moved from where it opened, so only a save at the end puts the new place in the settings.
    const int left = 200 + 30 * round, top = 300 + 20 * round;
    ASSERT_TRUE(movePanel(server.display, left, top)) << "the panel heard its window move";
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * round));  // the bridge talking meanwhile

    server.end(round % 2 ? SIGKILL : SIGTERM);
    const bool ended = waitFor([&] { return ::waitpid(panel, &status, WNOHANG) == panel; });
    if (!ended) {
      ::kill(panel, SIGKILL);
      ::waitpid(panel, &status, 0);
    }
    ASSERT_TRUE(ended) << "the panel ended by itself";
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << ": " << readFile(folder / "errors.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(folder / "errors.txt");
    const std::string lines = readFile(log);
    ASSERT_GT(lines.size(), 28u);
    EXPECT_EQ(lines.substr(lines.size() - 28), " [panel] Kelva panel closed\n") << lines;
    EXPECT_EQ(readFile(settings), R"({"keepAbove":false,"windowPos":[)" + std::to_string(left) + "," +
                                      std::to_string(top) + "]}");
    EXPECT_TRUE(notRunning(bridge)) << "the bridge, which ignores SIGTERM";
    EXPECT_TRUE(waitFor([&] { return notRunning(child); }, std::chrono::seconds(5))) << "the bridge's child";
    if (bridge > 0 && !notRunning(bridge)) ::kill(bridge, SIGKILL);
    if (child > 0 && !notRunning(child)) ::kill(child, SIGKILL);
  }
}

}  // namespace
