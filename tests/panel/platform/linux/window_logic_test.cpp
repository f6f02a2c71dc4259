// The window's decisions that need no display: keys, clicks, typed text, placement, keeping
// above, scale, posted results and the single-instance lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "common/user_folders.h"
#include "platform/linux/keep_above.h"
#include "platform/linux/panel_window.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/window_input.h"
#include "platform/linux/window_placement.h"
#include "platform/linux/window_post.h"
#include "test_files.h"

namespace {

using kelva::Key;

// Rows with heard false carry a placeholder key and letter that are never compared. Ctrl with a
// letter reports the capital whatever Shift or Alt add, while Ctrl with a digit isn't heard; a
// letter without Ctrl is left to the typed text.
TEST(WindowInput, KeyTable) {
  const struct {
    SDL_Keycode key;
    int mods;
    bool heard;
    Key expected;
    char letter;
  } cases[] = {
      {SDLK_LEFT, 0, true, Key::Left, 0},          {SDLK_RIGHT, 0, true, Key::Right, 0},
      {SDLK_UP, 0, true, Key::Up, 0},              {SDLK_DOWN, 0, true, Key::Down, 0},
      {SDLK_RETURN, 0, true, Key::Enter, 0},       {SDLK_KP_ENTER, 0, true, Key::Enter, 0},
      {SDLK_ESCAPE, 0, true, Key::Escape, 0},      {SDLK_BACKSPACE, 0, true, Key::Backspace, 0},
      {SDLK_DELETE, 0, true, Key::Delete, 0},      {SDLK_HOME, 0, true, Key::Home, 0},
      {SDLK_END, 0, true, Key::End, 0},            {SDLK_TAB, KMOD_SHIFT, true, Key::Tab, 0},
      {SDLK_v, KMOD_LCTRL, true, Key::CtrlLetter, 'V'}, {SDLK_a, KMOD_RCTRL | KMOD_LALT, true, Key::CtrlLetter, 'A'},
      {SDLK_z, KMOD_CTRL | KMOD_SHIFT, true, Key::CtrlLetter, 'Z'},
      {SDLK_v, 0, false, Key::Left, 0},            {SDLK_SPACE, 0, false, Key::Left, 0},
      {SDLK_PAGEUP, 0, false, Key::Left, 0},       {SDLK_PAGEDOWN, 0, false, Key::Left, 0},
      {SDLK_INSERT, 0, false, Key::Left, 0},       {SDLK_F4, KMOD_ALT, false, Key::Left, 0},
      {SDLK_1, KMOD_CTRL, false, Key::Left, 0},
  };
  for (const auto& c : cases) {
    const auto press = kelva::keyPressOf(c.key, static_cast<SDL_Keymod>(c.mods));
    ASSERT_EQ(press.has_value(), c.heard) << SDL_GetKeyName(c.key);
    if (!press) continue;
    EXPECT_EQ(press->key, c.expected) << SDL_GetKeyName(c.key);
    EXPECT_EQ(press->ctrlLetter, c.expected == Key::CtrlLetter);
    EXPECT_EQ(press->letter, c.letter);
  }
  // Left and right modifier keys count alike.
  const kelva::Mods m = kelva::modsOf(static_cast<SDL_Keymod>(KMOD_RSHIFT | KMOD_LALT));
  EXPECT_TRUE(m.shift);
  EXPECT_FALSE(m.ctrl);
  EXPECT_TRUE(m.alt);
}

TEST(WindowInput, ClicksComeInPairs) {
  // Indexed by SDL's running click count: a third quick click starts a new pair, so 3 gives 1 and
  // 4 gives 2, and a count of 0 still counts as a single click.
  const int expected[] = {1, 1, 2, 1, 2, 1, 2};
  for (int sdlClicks = 0; sdlClicks <= 6; ++sdlClicks) EXPECT_EQ(kelva::panelClicks(sdlClicks), expected[sdlClicks]) << sdlClicks;
}

// Ctrl or Alt alone makes a shortcut and yields no text, but Ctrl with Alt, the mode modifier or a
// held AltGr lets the text through; Ctrl without Alt stays a shortcut even with AltGr held.
// Control characters below 32 are dropped while 127 is kept. A malformed byte is skipped and
// decoding goes on after it, so "a\xffz" gives 97 and 122.
TEST(WindowInput, TypedText) {
  using Points = std::vector<unsigned>;
  const struct {
    const char* text;
    int mods;
    bool altGr;
    Points expected;
  } cases[] = {
      {"a", 0, false, {97}},
      {"\xc3\xa9", KMOD_SHIFT, false, {0xE9}},
      {"\xf0\x9f\x98\x80", 0, false, {0x1F600}},                // one code point, not two halves
      {"\xe2\x82\xac", KMOD_CTRL | KMOD_ALT, false, {0x20AC}},  // AltGr as Ctrl with Alt
      {"\xe2\x82\xac", KMOD_RALT, true, {0x20AC}},              // AltGr as X11 delivers it
      {"\xe2\x82\xac", 0, true, {0x20AC}},
      {"\xe2\x82\xac", KMOD_MODE, false, {0x20AC}},
      {"e", KMOD_LALT, false, {}},                             // an Alt shortcut, not text
      {"e", KMOD_RALT, false, {}},
      {"E", KMOD_LALT | KMOD_SHIFT, false, {}},
      {"v", KMOD_LCTRL, false, {}},                            // a Ctrl shortcut, not text
      {"v", KMOD_LCTRL, true, {}},
      {"\t\x1b", 0, false, {}},
      {"\x7f", 0, false, {127}},
      {"a\xffz", 0, false, {97, 122}},
      {"\xc3", 0, false, {}},
      {"\xed\xa0\x80", 0, false, {}},                           // an encoded surrogate half
      {"\xc0\xaf", 0, false, {}},                               // an over-long form
  };
  for (const auto& c : cases)
    EXPECT_EQ(kelva::typedCodePoints(c.text, static_cast<SDL_Keymod>(c.mods), c.altGr), c.expected)
        << c.text << " mods " << c.mods << " altGr " << c.altGr;
  // SDL's text may be null here and then counts as empty.
  EXPECT_TRUE(kelva::typedCodePoints(nullptr, KMOD_NONE, false).empty());
}

// Null leaves the setting out altogether, which is a different case from a value that is no array.
// Parsing real JSON puts the values through the same types as a saved file.
Json withWindowPos(const char* json) {
  Json settings(Json::Object);
  if (json) {
    bool ok = false;
    settings.set("windowPos", Json::parse(json, &ok));
  }
  return settings;
}

TEST(WindowPlacement, SavedPositionsOnADisplayElseCentred) {
  const std::vector<kelva::ScreenRect> displays{{0, 0, 1600, 1200}, {1600, 0, 1920, 1080}};
  // The first display less a 30-pixel bar at its top. Only centring uses this area; a saved
  // position is judged against the whole displays.
  const kelva::ScreenRect usable{0, 30, 1600, 1170};
  // Works out at 614 and 260: half of the 1228 spare columns, and half of the 460 spare rows added
  // to the bar's 30.
  const int centreLeft = (1600 - 372) / 2, centreTop = (30 + 1200 - 710) / 2;
  // The point that must lie on a display is 60 pixels in from the left edge: -60 puts it on column
  // 0, -61 on column -1. Numbers are cut towards zero, true counts as 1, and strings and null
  // inside the array count as 0. Values such as 1e300 don't fit an int, so they have to be caught
  // before any conversion.
  const struct {
    const char* windowPos;
    int left, top;
  } cases[] = {
      {"[100,200]", 100, 200},
      {"[true,false]", 1, 0},
      {"[2000,300]", 2000, 300},       // on the second display
      {"[-60,-20]", -60, -20},         // its title area's point just on the first display
      {"[-61,-20]", centreLeft, centreTop},
      {"[5000,5000]", centreLeft, centreTop},
      {"[100]", centreLeft, centreTop},
      {"[100,200,3]", centreLeft, centreTop},
      {"\"100,200\"", centreLeft, centreTop},
      {nullptr, centreLeft, centreTop},
      {"[1e300,0]", centreLeft, centreTop},
      {"[-1e300,0]", centreLeft, centreTop},
      {"[100.9,-0.9]", 100, 0},
      {"[\"100\",null]", 0, 0},
  };
  for (const auto& c : cases) {
    const auto at = kelva::chooseWindowPosition(withWindowPos(c.windowPos), displays, usable, 372, 710);
    EXPECT_EQ(at.left, c.left) << (c.windowPos ? c.windowPos : "absent");
    EXPECT_EQ(at.top, c.top) << (c.windowPos ? c.windowPos : "absent");
  }
}

TEST(KeepAbove, SettingAndDecision) {
  // Only false and zero switch it off; an absent, null or text value leaves it on. The -0.5 row
  // guards against cutting to an integer first, which would turn it into 0.
  const struct {
    const char* value;
    bool on, off;
  } settings[] = {
      {nullptr, true, false}, {"true", true, false}, {"false", false, true}, {"0", false, true},
      {"1", true, false},     {"-0.5", true, false}, {"\"no\"", true, false}, {"null", true, false},
  };
  for (const auto& c : settings) {
    Json s(Json::Object);
    if (c.value) {
      bool ok;
      s.set("keepAbove", Json::parse(c.value, &ok));
    }
    EXPECT_EQ(kelva::keepAboveOn(s), c.on) << (c.value ? c.value : "absent");
    EXPECT_EQ(kelva::keepAboveOff(s), c.off) << (c.value ? c.value : "absent");
  }
  Json nan(Json::Object);
  // JSON text can't express NaN, so it is set directly; it isn't equal to zero and so counts as
  // on.
  nan.set("keepAbove", Json(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(kelva::keepAboveOn(nan));

  using kelva::TopmostChange;
  // With resolve true the window follows the setting, and Keep means it is already as wanted. With
  // resolve false a floating window sinks whatever the setting says, and one that doesn't float is
  // left alone.
  const struct {
    bool floating, keepAbove, resolve;
    TopmostChange change;
  } decisions[] = {
      {false, true, true, TopmostChange::Float},  {true, true, true, TopmostChange::Keep},
      {false, false, true, TopmostChange::Keep},  {true, false, true, TopmostChange::Sink},
      {true, true, false, TopmostChange::Sink},   {false, true, false, TopmostChange::Keep},
  };
  for (const auto& d : decisions)
    EXPECT_EQ(kelva::topmostChange(d.floating, d.keepAbove, d.resolve), d.change)
        << d.floating << d.keepAbove << d.resolve;
}

TEST(WindowScale, OverrideAndDisplayResources) {
  EXPECT_EQ(kelva::scaleOverride("2"), 2.0f);
  EXPECT_EQ(kelva::scaleOverride("1.5"), 1.5f);
  // The whole text has to be a finite number in range: trailing letters, zero, negative numbers
  // and 100 are all refused.
  for (const char* bad : {"", "0", "-1", "abc", "2x", "100", "nan", "inf"}) EXPECT_FALSE(kelva::scaleOverride(bad)) << bad;
  EXPECT_FALSE(kelva::scaleOverride(nullptr));
  // The scale is the dpi over 96: 144 / 96 = 1.5 and 192 / 96 = 2. The line may stand among
  // others, with a tab or a space after the colon.
  EXPECT_EQ(kelva::scaleFromXResources("Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n"), 1.5f);
  EXPECT_EQ(kelva::scaleFromXResources("Xft.dpi: 192"), 2.0f);
  EXPECT_FALSE(kelva::scaleFromXResources("Xft.hinting:\t1\n"));
  EXPECT_FALSE(kelva::scaleFromXResources("Xft.dpi:\tlots\n"));
  EXPECT_FALSE(kelva::scaleFromXResources(nullptr));
}

// Starts SDL's event queue alone, which needs no display, and ends it even when an ASSERT leaves
// the test early. It has to be declared before the gate so that it outlives it.
struct SdlEvents {
  SdlEvents() { SDL_Init(SDL_INIT_EVENTS); }
  ~SdlEvents() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
};

TEST(WindowPost, ResultsRunOnTheLoopAndAreFreedUnrunAfterShutDown) {
  SdlEvents sdl;
  // The use count tells how many callbacks are still alive, the value how many have run.
  auto witness = std::make_shared<int>(0);
  // Kept outside the block so that it can be called once the gate is destroyed.
  kelva::PostToWindow post;
  {
    kelva::WindowPostGate gate;
    post = gate.poster();
    EXPECT_FALSE(post([witness] { ++*witness; })) << "shut until opened";
    EXPECT_EQ(witness.use_count(), 1);
    ASSERT_TRUE(gate.open());

    // Posted from another thread but run here by the gate, as with the result of a worker.
    std::thread worker([&] { EXPECT_TRUE(post([witness] { ++*witness; })); });
    worker.join();
    SDL_Event event;
    ASSERT_EQ(SDL_WaitEventTimeout(&event, 5000), 1);
    EXPECT_TRUE(gate.run(event));
    EXPECT_EQ(*witness, 1);

    // Still queued at shut-down: freed without running.
    EXPECT_TRUE(post([witness] { ++*witness; }));
    EXPECT_TRUE(post([witness] { ++*witness; }));
    // The test's own pointer and the two queued callbacks; the one that ran has already been
    // freed.
    EXPECT_EQ(witness.use_count(), 3);
    gate.shut();
    EXPECT_EQ(witness.use_count(), 1);
    // Shutting also takes the gate's events out of SDL's queue, so none is left pointing at a
    // freed callback.
    EXPECT_EQ(SDL_PollEvent(&event), 0);
  }
  EXPECT_FALSE(post([witness] { ++*witness; })) << "the gate is gone";
  EXPECT_EQ(witness.use_count(), 1);
  EXPECT_EQ(*witness, 1);
}

TEST(SingleInstance, ALaterStartAsksTheFirstToRaise) {
  const kelva_test::TempFolder scratch;
  const std::string& folder = scratch.path();
  // Atomic because the callback may run on another thread than the test's.
  std::atomic<int> raises{0};
  kelva::SingleInstance first(folder);
  ASSERT_TRUE(first.first());
  struct stat st;
  const std::string socketName = "kelva-panel-" + kelva::machineName() + ".sock";
  ASSERT_EQ(::stat((folder + "/" + socketName).c_str(), &st), 0);
  // Only the owner may read or write the socket, which keeps other users from connecting to it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::atomic<bool> posted{false};
  first.listen(
      [&](std::function<void()> callback) {
        // Runs the callback before setting the flag, so once the flag is seen the raise has been
        // counted.
        callback();
        posted = true;
        return true;
      },
      [&] { ++raises; });
  {
    kelva::SingleInstance second(folder);
    EXPECT_FALSE(second.first());
  }
  // Waits at most about a second (500 times 2 ms), as the request may be handled after the second
  // instance has gone.
  for (int i = 0; i < 500 && !posted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(raises, 1);
  // A connection that says something else raises nothing; the next start raises again.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A socket address holds only 108 bytes of path on Linux; going through the open folder's
    // descriptor keeps the path short however deep the folder lies.
    const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + socketName;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, "hello\n", 6, MSG_NOSIGNAL), 6);
    ::close(fd);
    ::close(dir);
  }
  {
    kelva::SingleInstance third(folder);
    EXPECT_FALSE(third.first());
  }
  // The posted flag is still set from the first raise, so this wait has to watch the count itself.
  for (int i = 0; i < 500 && raises < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // One raise from the second start and one from the third, none for the stray connection.
  EXPECT_EQ(raises, 2);
}

// The lock must end with its holder, or the panel couldn't be started again in the same folder.
TEST(SingleInstance, TheLockIsFreeAgainAfterTheFirstEnds) {
  const kelva_test::TempFolder scratch;
  const std::string& folder = scratch.path();
  { kelva::SingleInstance first(folder); ASSERT_TRUE(first.first()); }
  kelva::SingleInstance again(folder);
  EXPECT_TRUE(again.first());
  kelva::SingleInstance nowhere("");
  EXPECT_TRUE(nowhere.first()) << "without a folder nothing can be enforced";
  // A folder that can't be used for the lock must not keep the panel from starting, so this counts
  // as the first instance too.
  kelva::SingleInstance unwritable(folder + "/missing/deeper");
  EXPECT_TRUE(unwritable.first());
}

}  // namespace
