// The panel window under a virtual X display (xvfb-run): the program's real start-up and loop
// with a recording panel, driven by XTest input and read back with XGetImage.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/linux/single_instance.h"
#include "running_panel.h"

// posix_spawn takes the child's environment as an explicit array, so spawnWithoutDisplay walks
// this one and copies the entries it wants to keep.
extern char** environ;

namespace {

using kelva_test::logPath;
using kelva_test::readFile;
using kelva_test::RecordingPanel;
using kelva_test::RunningPanel;
using kelva_test::settingsPath;
using kelva_test::writeFile;

// Compares one pixel with 11, 11, 13, the colour the empty panel shows at every sampled point. The
// index counts whole pixels of four bytes, so pixel 3 reads bytes 12 to 14; alpha is not compared,
// and the caller keeps the index inside the buffer.
bool isBackground(const std::vector<std::uint8_t>& rgba, std::size_t pixel) {
  return rgba[pixel * 4] == 11 && rgba[pixel * 4 + 1] == 11 && rgba[pixel * 4 + 2] == 13;
}

// The window is 372 by 710 logical units and its pixels are that times the scale, so 1.5 gives 558
// by 1065. A started of -1 means start-up went through to a running panel; a start that ends the
// program gives its exit code instead.
TEST(PanelWindow, ClientAreaAtEachScale) {
  NEEDS_DISPLAY();
  const struct {
    float scale;
    int w, h;
  } cases[] = {{1, 372, 710}, {1.5f, 558, 1065}, {2, 744, 1420}};
  for (const auto& c : cases) {
    RunningPanel p(nullptr, c.scale);
    ASSERT_EQ(p.started, -1);
    // The screenshot reads what is on the display, so one paint has to have happened before it is
    // taken.
    ASSERT_TRUE(p.pumpUntil([&] { return p.panel->paints > 0; }));
    EXPECT_EQ(p.program.platform()->dpiScale(), c.scale);
    int w = 0, h = 0;
    const auto pixels = p.screenshot("empty-panel-scale-" + std::to_string(c.scale), &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    ASSERT_EQ(pixels.size(), std::size_t(c.w) * c.h * 4);
    // First pixel, end of the top row, one halfway down and the last one: at scale 1 these are 0,
    // 371, 132060 and 264119. A surface that filled only part of a scaled window would miss at
    // least the last.
    for (std::size_t i : {std::size_t(0), std::size_t(c.w - 1), std::size_t(c.w) * c.h / 2, std::size_t(c.w) * c.h - 1})
      EXPECT_TRUE(isBackground(pixels, i)) << "scale " << c.scale << " pixel " << i;
    EXPECT_EQ(p.panel->calls.front(), "start");
  }
}

TEST(PanelWindow, CarriesKelvasMark) {
  NEEDS_DISPLAY();
  RunningPanel p;
  ASSERT_EQ(p.started, -1);
  const kelva::Image* mark = p.program.platform()->image(kelva::kWindowIcon);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->width, 256);
  EXPECT_EQ(mark->height, 256);
  // What task bars read: width, height, then straight ARGB pixels, one to a long.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so 1 << 20 leaves ample room for the 65538 items of a
  // 256 by 256 icon and its two sizes.
  ASSERT_EQ(XGetWindowProperty(p.x, p.window, XInternAtom(p.x, "_NET_WM_ICON", False), 0, 1 << 20, False,
                               XA_CARDINAL, &type, &format, &count, &remaining, &data),
            Success);
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  ASSERT_EQ(count, 2 + std::size_t(mark->width) * mark->height);
  EXPECT_EQ(items[0], unsigned(mark->width));
  EXPECT_EQ(items[1], unsigned(mark->height));
  // Mismatches are counted and checked once, so a wrong icon gives one failure and not up to 65536
  // of them.
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 2 < count; ++i) {
    const std::uint8_t* px = &mark->rgba[i * 4];
    // Alpha is widened before the shift because 255 << 24 does not fit an int. An opaque red
    // pixel, bytes 255 0 0 255, becomes 0xFFFF0000.
    const unsigned long argb = (unsigned long)px[3] << 24 | px[0] << 16 | px[1] << 8 | px[2];
    differing += (items[i + 2] & 0xFFFFFFFFu) != argb;  // 32-bit items come as longs
  }
  EXPECT_EQ(differing, 0u);
  XFree(data);
}

TEST(PanelWindow, TestCardScreenshots) {
  NEEDS_DISPLAY();
  for (float scale : {1.0f, 2.0f}) {
    // The third argument asks for the test card in place of the empty panel.
    RunningPanel p(nullptr, scale, true);
    ASSERT_EQ(p.started, -1);
    p.settle();
    int w = 0, h = 0;
    const auto pixels = p.screenshot("test-card-scale-" + std::to_string(int(scale)), &w, &h);
    ASSERT_EQ(w, int(372 * scale));
    EXPECT_TRUE(isBackground(pixels, 0));
    std::size_t painted = 0;
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) painted += !isBackground(pixels, i);
    // More than a tenth of the pixels must differ from the background: at scale 1, over 26412 of
    // 264120. The bound is loose so that changes to the card's drawing do not break it.
    EXPECT_GT(painted, pixels.size() / 4 / 10) << "the card covers the window";
  }
}

TEST(PanelWindow, OpensWhereItClosed) {
  NEEDS_DISPLAY();
  // These hold only on a display of 1600 by 1600, where the centred window starts at 614, 445.
  // Running the tests on another screen size moves the centre and fails the fallback cases.
  const int centreLeft = (1600 - 372) / 2, centreTop = (1600 - 710) / 2;
  // A pair of values that lands on the display is used as it stands, with true and false read as 1
  // and 0. A position off the screen, a number no int can hold, a pair cut short, a string or text
  // that does not parse all fall back to the centre, and start-up still succeeds.
  const struct {
    const char* settings;
    int left, top;
  } cases[] = {
      {"{\"windowPos\":[100,200]}", 100, 200},
      {"{\"windowPos\":[true,false]}", 1, 0},
      {"{\"windowPos\":[5000,5000]}", centreLeft, centreTop},
      {"{\"windowPos\":[100]}", centreLeft, centreTop},
      {"{\"windowPos\":\"100,200\"}", centreLeft, centreTop},
      {"{}", centreLeft, centreTop},
      {"{\"windowPos\":[1e300,0]}", centreLeft, centreTop},
      {"not Json at all", centreLeft, centreTop},
  };
  for (const auto& c : cases) {
    RunningPanel p(c.settings);
    ASSERT_EQ(p.started, -1);
    const auto g = p.geometry();
    EXPECT_EQ(g.x, c.left) << c.settings;
    EXPECT_EQ(g.y, c.top) << c.settings;
  }
}

TEST(PanelWindow, ClosingSavesThePosition) {
  NEEDS_DISPLAY();
  {
    // The other setting has to survive the save. The expected text has keepAbove first although it
    // was given last, so the comparison pins the order of the written keys too.
    RunningPanel p("{\"windowPos\":[100,200],\"keepAbove\":false}");
    ASSERT_EQ(p.started, -1);
    p.pressCloseButton();
    EXPECT_TRUE(p.pumpUntil([&] { return p.program.window()->closed(); }));
    // Once the window is closed a turn returns false, which is what ends the program's loop.
    EXPECT_FALSE(p.program.turn(0));
    EXPECT_EQ(readFile(settingsPath()), "{\"keepAbove\":false,\"windowPos\":[100,200]}");
  }
  {
    // SIGTERM closes the same way, saving where the window was moved to.
    RunningPanel p("{\"windowPos\":[300,320]}");
    ASSERT_EQ(p.started, -1);
    XMoveWindow(p.x, p.window, 410, 150);
    // The program has to have taken in the move before the signal arrives, or it could still save
    // 300, 320.
    ASSERT_TRUE(p.caughtUp());
    ::raise(SIGTERM);
    EXPECT_TRUE(p.pumpUntil([&] { return p.program.window()->closed(); }));
    EXPECT_EQ(readFile(settingsPath()), "{\"windowPos\":[410,150]}");
    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("[panel] Kelva panel 2.1.1 (Linux) starting\n"), std::string::npos);
  }
  // Read after the block because the closing line is expected once the RunningPanel has gone out
  // of scope and its program has ended.
  const std::string log = readFile(logPath());
  // The tail is 28 characters long, counting the leading space and the newline. What stands before
  // it on the line is left out of the comparison.
  EXPECT_EQ(log.substr(log.size() - 28), " [panel] Kelva panel closed\n");
}

TEST(PanelWindow, ASecondStartRaisesTheFirstAndTouchesNothing) {
  NEEDS_DISPLAY();
  RunningPanel first("{\"windowPos\":[100,200]}");
  ASSERT_EQ(first.started, -1);
  // Another window over the panel.
  const Window cover = XCreateSimpleWindow(first.x, DefaultRootWindow(first.x), 50, 150, 600, 900, 0, 0, 0);
  XMapRaised(first.x, cover);
  XSync(first.x, False);
  // XQueryTree lists the children from the bottom of the stack to the top, so the larger index is
  // nearer the front. A window that is not found keeps -1 and so counts as lowest.
  auto panelOnTop = [&] {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(first.x, DefaultRootWindow(first.x), &root, &parent, &children, &count);
    int panelAt = -1, coverAt = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == first.window) panelAt = int(i);
      if (children[i] == cover) coverAt = int(i);
    }
    if (children) XFree(children);
    return panelAt > coverAt;
  };
  // Without this check the test would pass even if nothing were ever raised.
  ASSERT_FALSE(panelOnTop());

  const std::string settingsBefore = readFile(settingsPath());
  const std::string logBefore = readFile(logPath());
  kelva::PanelProgram second;
  bool built = false;
  // Given the same setup as the first, this start finds the lock taken and returns exit code 0.
  // The builder must not be called, since making a panel could already read or write the shared
  // settings and log.
  EXPECT_EQ(second.start(first.setup, [&](kelva::Platform& platform) {
    built = true;
    return std::make_unique<kelva::PanelWindowClient<RecordingPanel>>(std::make_unique<RecordingPanel>(&platform));
  }), 0);
  EXPECT_FALSE(built);
  EXPECT_EQ(second.finish(), 0);
  // The first panel acts on the request in its own loop, so its loop has to be pumped until the
  // stacking order changes.
  EXPECT_TRUE(first.pumpUntil(panelOnTop)) << "the first panel came to the front";
  EXPECT_EQ(readFile(settingsPath()), settingsBefore);
  EXPECT_EQ(readFile(logPath()), logBefore);
  XDestroyWindow(first.x, cover);
}

// The real program without a display, its per-user folders in `home` and as `extra` names them.
pid_t spawnWithoutDisplay(const std::string& home, const std::vector<std::string>& extra,
                          const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The name keeps its equals sign, so HOME= cannot match a longer name that begins the same
    // way. For an entry without one, npos + 1 wraps to 0, the name is empty and the entry is kept.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (name != "DISPLAY=" && name != "WAYLAND_DISPLAY=" && name != "XDG_RUNTIME_DIR=" && name != "SDL_VIDEODRIVER=" &&
        name != "HOME=")
      env.push_back(entry);
  }
  env.push_back("HOME=" + home);  // where its single-instance lock lives
  env.insert(env.end(), extra.begin(), extra.end());
  // These pointers lead into the strings of env, which must not change or grow between here and
  // the spawn. posix_spawn finds the end of the array by the null pointer added last.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  char program[] = KELVA_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  // Gives -1 when the spawn fails. Otherwise the child belongs to the caller, who has to wait for
  // it.
  return posix_spawn(&pid, program, actions, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

TEST(PanelWindow, WithoutADisplayTheProgramSaysSoAndEnds) {
  const kelva_test::TempFolder scratch;
  const std::string& folder = scratch.path();
  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error becomes the write end of the pipe, and it drops the read end, which
  // only the parent uses.
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addclose(&actions, errors[0]);
  const pid_t pid = spawnWithoutDisplay(folder, {"XDG_RUNTIME_DIR=" + folder}, &actions);
  ASSERT_GT(pid, 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  std::string text;
  char buffer[256];
  // Reads until end of file, which comes only when no write end is open any more; that is why the
  // parent has closed its own copy first. Draining the pipe before waitpid also keeps a talkative
  // child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  ::close(errors[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Our one line comes last; display libraries probed on the way may print their own first.
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  // Searching from size - 2 steps over the final newline. For "a\nb\n" it finds index 1, so the
  // last line starts at 2; when there is just one line, npos + 1 gives 0.
  const std::size_t lineStart = text.rfind('\n', text.size() - 2) + 1;
  const std::string line = text.substr(lineStart);
  // An rfind that may only match at position 0 is a prefix test, so the rest of the line is free
  // to vary.
  EXPECT_EQ(line.rfind("Kelva: no display", 0), 0u) << text;
}

// A later start meets the first panel's lock whatever runtime or local data folder its session
// names (a desktop session, a terminal, su, ssh): it asks the first to raise and ends with 0,
// before it would look for a display and end with 1.
TEST(PanelWindow, ALaterStartFromAnySessionRaisesTheFirst) {
  const kelva_test::TempFolder scratch;
  const std::string home = scratch / "home";
  ASSERT_EQ(::mkdir((scratch / "run").c_str(), 0700), 0);
  ASSERT_TRUE(std::filesystem::create_directories(home + "/.local/share/Kelva"));
  // The test process itself plays the running panel by holding the lock in the folder the children
  // work out from HOME.
  kelva::SingleInstance first(home + "/.local/share/Kelva");
  ASSERT_TRUE(first.first());
  // Atomic because the listener may count a raise on another thread while the loop below polls the
  // number.
  std::atomic<int> raises{0};
  // The first argument stands in for posting to a window's loop: there is no loop here, so it runs
  // the callback on the spot and returns true for accepted. The second is the raise itself, which
  // is just counted.
  first.listen(
      [](std::function<void()> callback) {
        callback();
        return true;
      },
      [&] { ++raises; });
  // Each start sees a different set of folder variables, while HOME stays the same in all four. If
  // the lock followed one of those variables, that child would not meet it and would go on to the
  // missing display.
  const struct {
    const char* what;
    std::vector<std::string> env;
  } starts[] = {
      {"a desktop session's runtime folder", {"XDG_RUNTIME_DIR=" + (scratch / "run")}},
      {"no runtime folder", {}},
      {"a runtime folder that does not exist", {"XDG_RUNTIME_DIR=" + (scratch / "no-such-run")}},
      {"a local data folder of its own",
       {"LOCALAPPDATA=" + (scratch / "local"), "XDG_DATA_HOME=" + (scratch / "data")}},
  };
  int expected = 0;
  for (const auto& start : starts) {
    const pid_t pid = spawnWithoutDisplay(home, start.env, nullptr);
    ASSERT_GT(pid, 0) << start.what;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid) << start.what;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << start.what;
    // The count runs on across the starts, so a raise too many in one of them also upsets the
    // next.
    ++expected;
    // The child may have exited before its request is counted, so this allows up to 500 times 2
    // ms, about a second.
    for (int i = 0; i < 500 && raises < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(raises, expected) << start.what;
  }
}

TEST(PanelWindow, APostedResultWakesTheWaitingLoop) {
  NEEDS_DISPLAY();
  RunningPanel p;
  ASSERT_EQ(p.started, -1);
  p.settle();
  // With no timer pending the loop has no due time of its own to wake for, so a prompt wake has to
  // come from the post.
  ASSERT_TRUE(p.program.platform()->timers().empty());
  bool ran = false;
  const kelva::PostToWindow post = p.program.platform()->poster();
  std::thread worker([post, &ran] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the loop is waiting by now
    post([&ran] { ran = true; });
  });
  const auto before = std::chrono::steady_clock::now();
  // Turn until the record ran; a loop that did not wake for it would sit out the whole wait.
  for (int i = 0; i < 5 && !ran; ++i) p.program.turn(60000);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(waited, 30.0);

  // The count of owners shows whether a queued closure still exists: the local pointer is one, and
  // each living copy of the lambda adds another.
  auto witness = std::make_shared<int>(0);
  EXPECT_TRUE(post([witness] { ++*witness; }));
  p.program.finish();
  EXPECT_EQ(witness.use_count(), 1) << "queued at shut-down: freed, not run";
  EXPECT_EQ(*witness, 0);
  // The poster may be called after the program has finished. It then returns false and keeps no
  // copy of the callback, so a late worker neither runs nor leaks anything.
  EXPECT_FALSE(post([witness] { ++*witness; }));
  EXPECT_EQ(witness.use_count(), 1);
}

// The close button and SIGTERM: the window leaves the screen, then the close waits for the
// answer to the user's last action, which a worker posts while the window is already gone.
TEST(PanelWindow, ClosingHidesTheWindowThenWaitsForTheLastActionsAnswer) {
  NEEDS_DISPLAY();
  const struct {
    const char* way;
    std::function<void(RunningPanel&)> close;
  } ways[] = {
      {"close button", [](RunningPanel& p) { p.pressCloseButton(); }},
      {"SIGTERM", [](RunningPanel&) { ::raise(SIGTERM); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    RunningPanel p;
    ASSERT_EQ(p.started, -1);
    p.settle();
    // The panel is gone after finish: what it hears is kept here.
    std::vector<std::string> heard;
    RecordingPanel* panel = p.panel;
    // The store's calls go straight to heard from here on, while the panel's own calls stay in its
    // list until the answer copies them over.
    panel->store.calls = &heard;
    // An unanswered store reports itself as not settled, which is what makes finish wait.
    panel->store.answered = false;
    w.close(p);
    ASSERT_TRUE(p.pumpUntil([&] { return p.program.window()->closed(); }));
    // Drops what was noted before shut-down, so that the panel's list holds just what finish
    // brings about.
    panel->calls.clear();
    Display* x = p.x;
    const Window window = p.window;
    // No X map state has the value -1, so the last check also fails if the answer never ran.
    int mapStateAtAnswer = -1;
    const kelva::PostToWindow post = p.program.platform()->poster();
    std::thread host([post, panel, &heard, x, window, &mapStateAtAnswer] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the program is settling by now
      // Runs on the program's thread while finish is waiting, so it can use the panel and the
      // display connection without a lock.
      post([panel, &heard, x, window, &mapStateAtAnswer] {
        XWindowAttributes a{};
        XGetWindowAttributes(x, window, &a);
        mapStateAtAnswer = a.map_state;
        // The panel's calls go in at the front because they came before the answer. With "close"
        // in that list, heard becomes close, answer, and the store's stop follows once finish sees
        // it settled.
        heard.insert(heard.begin(), panel->calls.begin(), panel->calls.end());
        heard.push_back("answer");
        panel->store.answered = true;
      });
    });
    EXPECT_EQ(p.program.finish(), 0);
    host.join();
    EXPECT_EQ(heard, (std::vector<std::string>{"close", "answer", "stop"}));
    EXPECT_EQ(mapStateAtAnswer, IsUnmapped) << "the window was off the screen while the close waited";
  }
}

// ---- input ----

TEST(PanelWindow, KeysAndTypedText) {
  NEEDS_DISPLAY();
  RunningPanel p;
  ASSERT_EQ(p.started, -1);
  p.pointerTo(50, 50);
  p.focusPanel();
  auto& calls = p.panel->calls;

  // Cleared before each group, so that a comparison covers only the keys tapped since.
  calls.clear();
  p.tap(XK_v, {XK_Control_L});
  EXPECT_EQ(calls, (std::vector<std::string>{"key 11 ctrl letter V"})) << "no character with the shortcut";

  calls.clear();
  // Space reaches the panel as text only, and the other three not at all: the panel hears of no
  // key it has no number for.
  for (KeySym k : {XK_space, XK_Page_Up, XK_Page_Down, XK_Insert}) p.tap(k);
  EXPECT_TRUE(p.panel->callsStartingWith("key").empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"char 32"}));

  const struct {
    KeySym sym;
    const char* call;
  } table[] = {
      {XK_Left, "key 0"},      {XK_Right, "key 1"},  {XK_Up, "key 2"},        {XK_Down, "key 3"},
      {XK_Return, "key 4"},    {XK_KP_Enter, "key 4"}, {XK_Escape, "key 5"},  {XK_BackSpace, "key 6"},
      {XK_Delete, "key 7"},    {XK_Home, "key 8"},   {XK_End, "key 9"},       {XK_Tab, "key 10"},
  };
  for (const auto& t : table) {
    calls.clear();
    p.tap(t.sym);
    // Asserted so that front() below is never called on an empty list.
    ASSERT_FALSE(p.panel->callsStartingWith("key").empty()) << t.call;
    EXPECT_EQ(p.panel->callsStartingWith("key").front(), t.call);
  }
  calls.clear();
  p.tap(XK_Tab, {XK_Shift_L});
  EXPECT_EQ(p.panel->callsStartingWith("key"), (std::vector<std::string>{"key 10 shift"}));

  // The layout need not have this letter, so a spare key is given it. 233 is its code point,
  // U+00E9.
  const KeySym eacute = p.mapSpareKey(XK_eacute);
  calls.clear();
  p.tap(eacute);
  p.tap(eacute, {XK_Control_L, XK_Alt_L});  // AltGr arrives as Ctrl with Alt
  p.tap(eacute, {XK_Control_L});            // a Ctrl shortcut: no character
  EXPECT_EQ(p.panel->callsStartingWith("char"), (std::vector<std::string>{"char 233", "char 233"}));

  // Alt shortcuts are not text; AltGr as X11 delivers it (the third-level shift, which SDL
  // reports as the right Alt just like Alt_R) still types.
  const KeySym ae = p.mapSpareKey(XK_ae);
  calls.clear();
  p.tap(XK_e, {XK_Alt_L});
  p.tap(ae, {XK_Alt_L});
  p.tap(XK_e, {XK_Alt_R});
  p.tap(XK_e, {XK_Alt_L, XK_Shift_L});
  // The message after << is evaluated only when the check fails, and then the list has a first
  // element.
  EXPECT_TRUE(p.panel->callsStartingWith("char").empty()) << p.panel->callsStartingWith("char").front();
  // XKeysymToKeycode gives 0 for a symbol that no key carries; the taps below would then prove
  // nothing.
  ASSERT_NE(XKeysymToKeycode(p.x, XK_ISO_Level3_Shift), 0) << "the display's layout has a third-level shift";
  p.tap(ae, {XK_ISO_Level3_Shift});
  p.tap(XK_e, {XK_ISO_Level3_Shift});
  // A plain tap after the third-level ones shows that the modifier does not stick. The Ctrl tap
  // after it adds a key call and no character.
  p.tap(ae);
  p.tap(XK_e, {XK_Control_L});
  EXPECT_EQ(p.panel->callsStartingWith("char"), (std::vector<std::string>{"char 230", "char 101", "char 230"}));
  EXPECT_EQ(p.panel->callsStartingWith("key"), (std::vector<std::string>{"key 11 ctrl letter E"}));

  // X writes a Unicode character as 0x01000000 plus its code point, here U+1F600, which is 128512.
  // It must arrive as one character and not as two UTF-16 halves.
  const KeySym grin = p.mapSpareKey(0x0101F600);  // a character beyond 16 bits
  calls.clear();
  p.tap(grin);
  EXPECT_EQ(p.panel->callsStartingWith("char"), (std::vector<std::string>{"char 128512"}));
}

TEST(PanelWindow, PointerWheelAndClicks) {
  NEEDS_DISPLAY();
  RunningPanel p(nullptr, 2.0f);
  ASSERT_EQ(p.started, -1);
  // Screen pixels: at scale 2 the point 200, 300 is 100, 150 in the logical units the panel is
  // given.
  p.pointerTo(200, 300);
  p.focusPanel();
  auto& calls = p.panel->calls;
  EXPECT_GT(p.panel->moves, 0);

  calls.clear();
  // X reports a wheel step down as a press and release of button 5. Two steps taken in together
  // reach the panel as one call of -2, not as two calls of -1.
  XTestFakeButtonEvent(p.x, 5, True, 0);
  XTestFakeButtonEvent(p.x, 5, False, 0);
  XTestFakeButtonEvent(p.x, 5, True, 0);
  XTestFakeButtonEvent(p.x, 5, False, 0);
  p.settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"wheel -2.00"}));
  EXPECT_FLOAT_EQ(p.panel->lastWheel.x, 100);  // logical units at scale 2
  EXPECT_FLOAT_EQ(p.panel->lastWheel.y, 150);

  calls.clear();
  // The click count goes 1, 2 and then back to 1, so a third quick click starts a new click and is
  // no triple.
  for (int i = 0; i < 3; ++i) {
    XTestFakeButtonEvent(p.x, 1, True, 0);
    XTestFakeButtonEvent(p.x, 1, False, 0);
  }
  p.settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"mouseDown 1", "mouseUp", "mouseDown 2", "mouseUp", "mouseDown 1", "mouseUp"}));
  EXPECT_FLOAT_EQ(p.panel->lastDown.x, 100);
}

TEST(PanelWindow, LosingFocusMidPressEndsThePressOnce) {
  NEEDS_DISPLAY();
  RunningPanel p;
  ASSERT_EQ(p.started, -1);
  p.pointerTo(60, 60);
  p.focusPanel();
  const Window other = XCreateSimpleWindow(p.x, DefaultRootWindow(p.x), 800, 100, 50, 50, 0, 0, 0);
  // X refuses to focus a window that is not viewable, so it has to be mapped and settled before
  // the focus moves to it.
  XMapWindow(p.x, other);
  p.settle();
  auto& calls = p.panel->calls;
  calls.clear();
  XTestFakeButtonEvent(p.x, 1, True, 0);
  // The press must have reached the panel before the focus goes, or there would be no press to
  // end.
  ASSERT_TRUE(p.pumpUntil([&] { return !p.panel->callsStartingWith("mouseDown").empty(); }));
  XSetInputFocus(p.x, other, RevertToPointerRoot, CurrentTime);
  ASSERT_TRUE(p.pumpUntil([&] { return !p.panel->callsStartingWith("focusLost").empty(); }));
  // The real release comes after the loss of focus has already ended the press, and must not
  // produce a second mouseUp.
  XTestFakeButtonEvent(p.x, 1, False, 0);
  p.settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"mouseDown 1", "mouseUp", "focusLost"}));
  XDestroyWindow(p.x, other);
}

TEST(PanelWindow, MinimisedAndRestored) {
  NEEDS_DISPLAY();
  RunningPanel p;
  ASSERT_EQ(p.started, -1);
  const Atom state = XInternAtom(p.x, "_NET_WM_STATE", False);
  Atom hidden = XInternAtom(p.x, "_NET_WM_STATE_HIDDEN", False);
  auto& calls = p.panel->calls;
  calls.clear();
  // What a window manager does when it iconifies and restores a window.
  XChangeProperty(p.x, p.window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hidden), 1);
  // Waiting here keeps the two changes apart; taken in together, they could show only the final
  // state.
  ASSERT_TRUE(p.pumpUntil([&] { return !p.panel->callsStartingWith("setActive").empty(); }));
  XChangeProperty(p.x, p.window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
  ASSERT_TRUE(p.pumpUntil([&] { return p.panel->callsStartingWith("setActive").size() >= 2; }));
  EXPECT_EQ(p.panel->callsStartingWith("setActive"), (std::vector<std::string>{"setActive false", "setActive true"}));
}

// ---- keeping the panel above DaVinci Resolve ----

TEST(PanelWindow, FloatsAboveResolveWhileKeepAboveIsOn) {
  NEEDS_DISPLAY();
  // A process that calls itself "resolve".
  const pid_t resolve = ::fork();
  ASSERT_GE(resolve, 0);
  if (resolve == 0) {
    ::prctl(PR_SET_NAME, "resolve");
    for (;;) ::pause();
  }
  // Keep-above is on when the setting is absent, and a number 0 turns it off just as false does.
  const struct {
    const char* settings;
    bool keepAbove;
  } cases[] = {{"{}", true}, {"{\"keepAbove\":true}", true}, {"{\"keepAbove\":false}", false}, {"{\"keepAbove\":0}", false}};
  for (const auto& c : cases) {
    RunningPanel p(c.settings);
    ASSERT_EQ(p.started, -1);
    const Atom active = XInternAtom(p.x, "_NET_ACTIVE_WINDOW", False);
    const Atom wmPid = XInternAtom(p.x, "_NET_WM_PID", False);
    // Makes a window that claims to belong to the given process. Xlib reads 32-bit property items
    // from an array of long, which is why pid is a long and not a pid_t.
    auto clientOf = [&](long pid) {
      const Window w = XCreateSimpleWindow(p.x, DefaultRootWindow(p.x), 0, 0, 10, 10, 0, 0, 0);
      XChangeProperty(p.x, w, wmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
      return w;
    };
    const Window resolveWindow = clientOf(resolve);
    const Window otherWindow = clientOf(::getpid());
    // Sets on the root window what a window manager writes there when the active window changes,
    // then lets the program react.
    auto activate = [&](Window w) {
      XChangeProperty(p.x, DefaultRootWindow(p.x), active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&w), 1);
      p.settle();
    };
    // Compares SDL's flag with the window's own record on each look, so the two cannot drift apart
    // unnoticed.
    auto floating = [&] {
      const bool flag = (SDL_GetWindowFlags(p.program.window()->sdlWindow()) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
      EXPECT_EQ(flag, p.program.window()->floating());
      return flag;
    };
    activate(resolveWindow);
    EXPECT_EQ(floating(), c.keepAbove) << c.settings;
    activate(p.window);  // the panel itself: nothing changes
    EXPECT_EQ(floating(), c.keepAbove) << c.settings;
    // This window carries the pid of the panel's own process and still ends the floating, so the
    // pid alone cannot be what spared the panel in the step before.
    activate(otherWindow);
    EXPECT_FALSE(floating()) << c.settings;
    activate(resolveWindow);
    EXPECT_EQ(floating(), c.keepAbove) << c.settings;

    // Turning the setting off drops the window out of the floating band at once.
    p.panel->store.settings.set("keepAbove", Json(false));
    ASSERT_TRUE(p.panel->onKeepAboveChanged);
    p.panel->onKeepAboveChanged();
    EXPECT_FALSE(floating()) << c.settings;
    XDestroyWindow(p.x, resolveWindow);
    XDestroyWindow(p.x, otherWindow);
  }
  ::kill(resolve, SIGKILL);
  ::waitpid(resolve, nullptr, 0);
}

}  // namespace

namespace {

TEST(PanelWindow, ClipboardAndCursor) {
  NEEDS_DISPLAY();
  RunningPanel p;
  ASSERT_EQ(p.started, -1);
  kelva::LinuxPlatform& platform = *p.program.platform();
  // Holds a three-byte and a four-byte UTF-8 character, so a clipboard path that passed only ASCII
  // or 16-bit characters would change it.
  const std::string text = "Glass \xe2\x9c\x93 2.1.1 \xf0\x9f\x98\x80";
  platform.setClipboardText(text);
  EXPECT_EQ(platform.clipboardText(), text);
  platform.setClipboardText("");
  EXPECT_EQ(platform.clipboardText(), "");
  // Kinds the platform does not know, above or below its range, are shown as kind 2.
  const struct {
    int kind, shown;
  } cursors[] = {{0, 0}, {3, 3}, {2, 2}, {7, 2}, {-1, 2}};
  for (const auto& c : cursors) {
    platform.setCursor(c.kind);
    EXPECT_EQ(platform.cursorKind(), c.shown) << c.kind;
    EXPECT_NE(SDL_GetCursor(), nullptr);
  }
}

}  // namespace
