// KelvaFxPlug in the test host: declarations, settings, the plug-in state,
// image rectangles and the render orchestration over the CPU bridge.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "fx_fixture.h"
#include "frame_limits.h"
#include "fx_params.h"
#include "param_table.h"
#include "params.h"
#include "plugin_state.h"
#include "test_engine_frame.h"
#include "test_image.h"

namespace fxtest {
namespace {

using Effect = FxTest;
// The host's angles are in radians, the settings' in degrees.
constexpr double kPi = 3.14159265358979323846;

TEST_F(Effect, DeclarationsMatchTheGolden) {
  std::ostringstream got;
  for (const std::string& line : host.declarations) got << line << "\n";
  std::ifstream in(KELVA_FXPLUG_PARAMETERS_GOLDEN);
  std::stringstream golden;
  // The old golden text is read before the update below may rewrite the file. A run that updates
  // therefore still compares with the old text, fails if the declarations changed, and the next
  // run passes.
  golden << in.rdbuf();
  if (std::getenv("KELVA_UPDATE_GOLDEN")) std::ofstream(KELVA_FXPLUG_PARAMETERS_GOLDEN) << got.str();
  EXPECT_EQ(got.str(), golden.str());
  EXPECT_EQ(host.declarations.size(), 100u) << "99 rows and the controls toggle";
  EXPECT_EQ(host.declarations[9].rfind("group 10 ", 0), 0u);
  EXPECT_EQ(host.declarations[10], "toggle 120 \"Show Glass Controls\" default=1 flags=1")
      << "first in the geometry group, before position";
  EXPECT_EQ(host.declarations[11].rfind("point 11 ", 0), 0u);
  // Id 101 is the bypass row, which must not be declared here.
  for (std::uint32_t id : host.declaredIds) EXPECT_NE(id, 101u) << "no bypass in this host";
}

TEST_F(Effect, DeclarationFailuresAreErrors) {
  const struct {
    bool withhold;
    int failAt;
    long code;
    std::size_t declared;
  } cases[] = {{true, -1, 14, 0}, {false, 0, 5, 0}, {false, 40, 5, 40}, {false, 99, 5, 99}};
  // failAt counts creation calls from 0 and -1 lets them all succeed. Failing call 40 leaves 40
  // declarations; call 99 is the last of the hundred.
  for (const auto& c : cases) {
    Host h;
    if (c.withhold) h.withheld.insert(FxProtocol::ParameterCreation_v5);
    h.failCreationAt = c.failAt;
    kelva_fxplug::KelvaFxPlug plug(&h);
    FxError error;
    EXPECT_FALSE(plug.addParametersWithError(&error)) << c.failAt;
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.domain, "FxPlugErrorDomain");
    EXPECT_EQ(error.localizedDescription, c.code == 14 ? "Unable to obtain the FxPlug parameter API"
                                                       : "Unable to add the Kelva parameters");
    EXPECT_EQ(h.declarations.size(), c.declared) << "the walk stops at the failing call";
    // A fresh host with the same fault, as the first walk has already left declarations behind. A
    // null error pointer must not be written through.
    Host again;
    again.withheld = h.withheld;
    again.failCreationAt = c.failAt;
    EXPECT_FALSE(kelva_fxplug::KelvaFxPlug(&again).addParametersWithError(nullptr)) << "no error pointer: NO";
  }
}

// Reads a field by the byte offset the parameter table gives. T must be the field's real type;
// memcpy avoids reading the bytes through a wrongly typed pointer.
template <typename T>
T fieldOf(const vgx::Settings& s, std::int64_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&s) + offset, sizeof v);
  return v;
}

TEST_F(Effect, SettingsReadEveryRowIntoItsField) {
  for (int i = 0; i < kelva::kParamCount; ++i) {
    const kelva::ParamSpec& row = kelva::kParams[i];
    Value& v = host.valueOf(row.id);
    // Each value comes from the row's index, so a row that lands in another row's field shows:
    // number rows hold i, floats i + 0.25, toggles the parity of i.
    v.number = row.kind == kelva::ParamKind::Toggle ? i % 2 : i + (row.kind == kelva::ParamKind::Float ? 0.25 : 0);
    if (row.kind == kelva::ParamKind::Angle) v.number = kPi / 2;
  }
  // Position and tint carry several numbers each, so they are set and checked by hand.
  host.value("position").x = 0.125;
  host.value("position").y = 0.875;
  host.value("tint") = Value{0, 0, 0, 0.5, 0.25, 1};
  const vgx::Settings s = fx->settingsAt(FxTimeMake(0, 1), host);
  for (int i = 0; i < kelva::kParamCount; ++i) {
    const kelva::ParamSpec& row = kelva::kParams[i];
    if (row.id == 101) continue;  // bypass is not read here
    // Tested before the plain doubles, because an angle also lives in a double field but expects
    // 90 degrees from pi/2, not i + 0.25.
    if (row.kind == kelva::ParamKind::Angle) {
      EXPECT_NEAR(fieldOf<double>(s, row.doubleField), 90, 1e-12) << row.key;
    } else if (row.doubleField >= 0) {
      EXPECT_EQ(fieldOf<double>(s, row.doubleField), i + 0.25) << row.key;
    } else if (row.intField >= 0) {
      EXPECT_EQ(fieldOf<int>(s, row.intField), i) << row.key;
    } else if (row.boolField >= 0) {
      EXPECT_EQ(fieldOf<bool>(s, row.boolField), i % 2 == 1) << row.key;
    }
  }
  EXPECT_EQ(s.posX, 0.125);
  EXPECT_EQ(s.posY, 0.875) << "y as the host gives it";
  EXPECT_EQ(s.tintR, 0.5);
  EXPECT_EQ(s.tintB, 1);
  // settingsAt leaves the rate at 24. The host's own rate enters through pluginState, which is why
  // the render tests below set 25 by hand.
  EXPECT_EQ(s.frameRate, 24);

  // One row with a single number and one with two, both refused by the host.
  host.unreadable = {kelva::findParam("scale")->id, kelva::findParam("position")->id};
  const vgx::Settings failed = fx->settingsAt(FxTimeMake(0, 1), host);
  EXPECT_EQ(failed.scale, vgx::Settings{}.scale) << "a failed read keeps the default";
  EXPECT_EQ(failed.posX, 0.5);
}

TEST_F(Effect, TheStateCarriesTheFrameRateAndTheEffectLocalTime) {
  // Row 1: a frame of 1/25 s gives 25 fps, and 12.5 - 10 = 2.5 s. A zero or indefinite frame
  // duration falls back to 24. Without the timing interface the rate is 24 and the start is
  // ignored, so 12 stays 12. In the last row the render time is not valid and counts as 0, giving
  // 0 - 2 = -2.
  const struct {
    bool timing;
    FxTime frame, start, render;
    double fps, local;
  } cases[] = {
      {true, FxTimeMake(1, 25), FxTimeMake(10, 1), FxTimeMake(25, 2), 25, 2.5},
      {true, FxTimeMake(0, 25), FxTimeMake(0, 1), FxTimeMake(1, 1), 24, 1},
      {true, FxTime{1, 25, kFxTimeFlags_Valid | kFxTimeFlags_Indefinite}, FxTime{}, FxTimeMake(3, 1), 24, 3},
      {false, FxTimeMake(1, 30), FxTimeMake(10, 1), FxTimeMake(12, 1), 24, 12},
      {true, FxTimeMake(1, 30), FxTimeMake(2, 1), FxTime{}, 30, -2},
  };
  for (const auto& c : cases) {
    if (!c.timing) host.withheld.insert(FxProtocol::Timing_v4);
    host.frame = c.frame;
    host.effectStart = c.start;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(fx->pluginState(&bytes, c.render, 1, nullptr));
    // 648 bytes of settings, then eight for the local time.
    ASSERT_EQ(bytes.size(), 656u);
    kelva_fxplug::PluginState state;
    ASSERT_TRUE(kelva_fxplug::unpackState(bytes.data(), bytes.size(), state));
    EXPECT_DOUBLE_EQ(state.settings.frameRate, c.fps);
    double local = 0;
    // Read from the raw bytes, not from the unpacked struct, so a change that packing and
    // unpacking share would still be noticed.
    std::memcpy(&local, bytes.data() + 648, 8);
    EXPECT_DOUBLE_EQ(local, c.local) << "the time sits at byte 648";
    host.withheld.clear();
  }
  // With no parameters to read the call fails, even though no state buffer is asked for.
  host.withheld.insert(FxProtocol::ParameterRetrieval_v6);
  FxError error;
  EXPECT_FALSE(fx->pluginState(nullptr, FxTimeMake(0, 1), 0, &error));
  EXPECT_EQ(error.code, 14);
}

TEST(PluginState, PaddingIsZeroSoEqualParametersGiveEqualBytes) {
  // Settings built in memory full of stray bytes.
  alignas(vgx::Settings) unsigned char dirtyA[sizeof(vgx::Settings)];
  alignas(vgx::Settings) unsigned char dirtyB[sizeof(vgx::Settings)];
  // Two different fill patterns: padding copied straight from memory would make the packed states
  // differ.
  std::memset(dirtyA, 0xAB, sizeof dirtyA);
  std::memset(dirtyB, 0x5C, sizeof dirtyB);
  // Placement new sets the members; the bytes between them may keep the pattern.
  auto* a = new (dirtyA) vgx::Settings;
  auto* b = new (dirtyB) vgx::Settings;
  a->filter = b->filter = 7;
  a->clearOn = b->clearOn = true;
  const std::vector<std::uint8_t> first = kelva_fxplug::packState(*a, 1.5);
  EXPECT_EQ(first, kelva_fxplug::packState(*b, 1.5));
  EXPECT_EQ(first[offsetof(vgx::Settings, clearOn) + 1], 0) << "the byte after a bool is padding";

  kelva_fxplug::PluginState out;
  std::vector<std::uint8_t> odd = first;
  // Reading a bool whose byte is neither 0 nor 1 is undefined, so unpacking must turn the 7 into a
  // proper true.
  odd[offsetof(vgx::Settings, clearOn)] = 7;  // not a bool value
  ASSERT_TRUE(kelva_fxplug::unpackState(odd.data(), odd.size(), out));
  EXPECT_TRUE(out.settings.clearOn);
  EXPECT_EQ(out.settings.filter, 7);
  EXPECT_EQ(out.localTime, 1.5);
}

TEST_F(Effect, StateLinesForTwelveCallsThenFilterChangesAndOneLoadLine) {
  // A second instance in the same process, which must not add another load line.
  kelva_fxplug::KelvaFxPlug second(&host, &bridge);
  EXPECT_EQ(logLinesStartingWith("Kelva FxPlug 2.1.1 loaded").size(), 1u) << "once a process";
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(fx->pluginState(nullptr, FxTimeMake(i, 1), 0, nullptr));
  EXPECT_EQ(logLinesStartingWith("state ").size(), 12u);
  host.value("filter").number = 3;
  // The twelve lines are used up, yet a new filter earns the thirteenth; the call after it has the
  // same filter and adds none.
  ASSERT_TRUE(fx->pluginState(nullptr, FxTimeMake(1, 1), 2, nullptr));
  ASSERT_TRUE(fx->pluginState(nullptr, FxTimeMake(2, 1), 2, nullptr));
  const std::vector<std::string> lines = logLinesStartingWith("state ");
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines.back(), "state render=1.0000s effectStart=0.0000s t=1.0000s fps=25.000 filter=3 quality=2");
}

TEST_F(Effect, RectanglesCoverTheWholeSource) {
  Tile source({0, 0, 64, 36}, {0, 0, 64, 36}, 0);
  FxRect rect;
  FxError error;
  // No source image at all: there is no rectangle to give.
  EXPECT_FALSE(fx->destinationImageRect(&rect, {}, nullptr, nullptr, FxTime{}, &error));
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.localizedDescription, "No input image");
  ASSERT_TRUE(fx->destinationImageRect(&rect, {&source}, nullptr, nullptr, FxTime{}, nullptr));
  EXPECT_EQ(rect.right, 64);
  EXPECT_EQ(rect.top, 36);
  // Any output pixel may need any source pixel, so a request for 8..16 still gets the full image.
  ASSERT_TRUE(fx->sourceTileRect(&rect, 0, {&source}, FxRect{8, 8, 16, 16}, nullptr, nullptr, FxTime{}, nullptr));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 0);
  EXPECT_EQ(rect.right, 64) << "the whole source for a small tile";
  EXPECT_EQ(rect.top, 36);
  // Index 1 is past the single source, and the refusal must also work without an error pointer.
  EXPECT_FALSE(fx->sourceTileRect(&rect, 1, {&source}, FxRect{}, nullptr, nullptr, FxTime{}, nullptr));
}

// A source image filled with the synthetic frame.
void fill(Tile& tile) {
  // Copies the tile's part of the whole synthetic frame. The tile's coordinates serve directly as
  // column and row, so the image must have its lower left corner at 0,0.
  const int w = tile.imagePixelBounds().right - tile.imagePixelBounds().left;
  const int h = tile.imagePixelBounds().top - tile.imagePixelBounds().bottom;
  const std::vector<float> frame = vgx::syntheticImage(w, h);
  const FxRect t = tile.tilePixelBounds();
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x)
      std::memcpy(tile.at(x, y), frame.data() + (std::size_t(y + t.bottom) * w + x + t.left) * 4, 16);
}

// The engine's picture of the whole frame, row 0 at the bottom.
std::vector<float> engineFrame(const vgx::Settings& s, int w, int h, double t) {
  // The reference for the render tests: the same settings and time, drawn without the plug-in, the
  // bridge or tiles.
  return kelva_test::renderWholeFrame(s, vgx::syntheticImage(w, h), w, h, t);
}

// Adds a packed state to the fixture, since rendering takes its settings and time from those
// bytes.
class Render : public FxTest {
 protected:
  std::vector<std::uint8_t> state(double renderSeconds) {
    std::vector<std::uint8_t> bytes;
    // The time is passed in whole milliseconds: 2.5 s becomes 2500/1000, and anything finer is cut
    // off.
    EXPECT_TRUE(fx->pluginState(&bytes, FxTimeMake(std::int64_t(renderSeconds * 1000), 1000), 1, nullptr));
    return bytes;
  }
};

TEST_F(Render, ACpuBridgeFrameEqualsTheEngineAtTheLocalTime) {
  host.value("filter").number = 33;
  // The effect starts at 1 s and the state is made for 2.5 s, so the engine's reference is drawn
  // at 1.5 s.
  host.effectStart = FxTimeMake(1, 1);
  // Both row orders must give the same picture; at() is asked for rows counted from the bottom in
  // either case.
  for (int origin : {0, 2}) {
    Tile source({0, 0, 64, 36}, {0, 0, 64, 36}, origin), destination({0, 0, 64, 36}, {0, 0, 64, 36}, origin);
    fill(source);
    const std::vector<std::uint8_t> bytes = state(2.5);
    // The render time given here is empty: the time that counts is the one in the state.
    ASSERT_TRUE(fx->renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, nullptr)) << origin;
    vgx::Settings s = fx->settingsAt(FxTime{}, host);
    // The state carries the host's 25 fps, while settingsAt returns 24.
    s.frameRate = 25;
    const std::vector<float> expected = engineFrame(s, 64, 36, 1.5);
    bool same = true;
    // Exact bytes, 16 to a pixel; the loop stops at the first row that differs.
    for (int y = 0; y < 36 && same; ++y)
      same = std::memcmp(destination.at(0, y), expected.data() + std::size_t(y) * 64 * 4, 64 * 16) == 0;
    EXPECT_TRUE(same) << "origin " << origin;
  }
}

TEST_F(Render, FourTilesStitchedEqualTheWholeFrame) {
  host.value("filter").number = 12;
  const FxRect image{0, 0, 64, 36};
  Tile source(image, image, 2), whole(image, image, 2);
  fill(source);
  // One state serves the whole frame and the four tiles, so nothing but the tile bounds can make
  // them differ.
  const std::vector<std::uint8_t> bytes = state(0.5);
  ASSERT_TRUE(fx->renderDestinationImage(&whole, {&source}, &bytes, FxTime{}, nullptr));
  for (const FxRect t : {FxRect{0, 0, 32, 18}, FxRect{32, 0, 64, 18}, FxRect{0, 18, 32, 36}, FxRect{32, 18, 64, 36}}) {
    Tile tile(image, t, 2);
    // The source stays the whole image for each quarter, as sourceTileRect demands.
    ASSERT_TRUE(fx->renderDestinationImage(&tile, {&source}, &bytes, FxTime{}, nullptr));
    for (int y = 0; y < tile.height(); ++y)
      ASSERT_EQ(std::memcmp(tile.at(0, y), whole.at(t.left, y + t.bottom), std::size_t(tile.width()) * 16), 0)
          << "tile at " << t.left << "," << t.bottom << " row " << y;
  }
}

TEST_F(Render, BadStatesAndMissingImagesAreRefused) {
  Tile source({0, 0, 8, 8}, {0, 0, 8, 8}, 0), destination({0, 0, 8, 8}, {0, 0, 8, 8}, 0);
  Tile bare({0, 0, 8, 8}, {0, 0, 8, 8}, 0);
  bare.hasSurface = false;
  const std::vector<std::uint8_t> good = state(0);
  // The settings without the time. Together with the state one byte too long it shows that the
  // size must match exactly.
  const std::vector<std::uint8_t> short648(good.begin(), good.begin() + 648);
  std::vector<std::uint8_t> long657 = good;
  long657.push_back(0);
  const struct {
    const std::vector<std::uint8_t>* state;
    std::vector<const FxImageTile*> sources;
    const FxImageTile* destination;
  } cases[] = {{&short648, {&source}, &destination}, {&long657, {&source}, &destination},
               {nullptr, {&source}, &destination},   {&good, {}, &destination},
               {&good, {&bare}, &destination},       {&good, {&source}, &bare},
               {&good, {nullptr}, &destination}};
  // The same code and text for a bad state, a missing or null source and an image without a
  // surface.
  for (const auto& c : cases) {
    FxError error;
    EXPECT_FALSE(fx->renderDestinationImage(c.destination, c.sources, c.state, FxTime{}, &error));
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.localizedDescription, "Invalid plug-in state received from the host");
  }
  // The refusals come before any frame reaches the bridge.
  EXPECT_EQ(bridge.frames.load(), 0);
}

TEST_F(Render, EachBridgeStepFailingHasItsLineAndCode) {
  // A bridge set up to fail in one step, with the code and message the host gets and the line the
  // log gets.
  struct Case {
    const char* what;
    void (*arrange)(CpuBridge&);
    long code;
    const char* message;
    const char* line;  // null: no line
  };
  // A failed prepare gives 100002 with or without a reason; without one the log says that there
  // was no texture. Lack of buffers has its own code and leaves no line.
  const Case cases[] = {
      {"device", [](CpuBridge& b) { b.failPrepare = "Metal device not found"; }, 100002, "Kelva could not use the GPU",
       "render failed: Metal device not found"},
      {"texture", [](CpuBridge& b) { b.failPrepareSilently = true; }, 100002, "Kelva could not use the GPU",
       "render failed: no Metal texture"},
      {"buffers", [](CpuBridge& b) { b.failBuffers = true; }, 6, "Kelva: out of GPU memory", nullptr},
      {"engine", [](CpuBridge& b) { b.failRender = "kernel build failed"; }, 100003,
       "Kelva render failed: kernel build failed", "render failed: kernel build failed"},
      {"command buffer", [](CpuBridge& b) { b.failCopyOut = "page fault"; }, 100004, "Kelva: GPU error",
       "render failed: Metal page fault"},
  };
  Tile source({0, 0, 8, 8}, {0, 0, 8, 8}, 0), destination({0, 0, 8, 8}, {0, 0, 8, 8}, 0);
  const std::vector<std::uint8_t> bytes = state(0);
  for (const Case& c : cases) {
    // A new bridge for each case, so one planned failure does not carry over into the next. It is
    // declared before the plug-in that points to it and so outlives it.
    CpuBridge failing;
    c.arrange(failing);
    kelva_fxplug::KelvaFxPlug plug(&host, &failing);
    ::unlink(logPath().c_str());
    FxError error;
    EXPECT_FALSE(plug.renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, &error)) << c.what;
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_EQ(error.localizedDescription, c.message) << c.what;
    EXPECT_EQ(logLinesStartingWith("render failed").size(), c.line ? 1u : 0u) << c.what;
    if (c.line) {
      EXPECT_EQ(logLinesStartingWith("render failed")[0], c.line);
    }
    EXPECT_FALSE(plug.renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, nullptr))
        << "no error pointer: nothing written";
  }
}

// Host bounds anywhere in the int range: a frame whose size or tile offsets
// the renderer's int geometry cannot hold renders nothing and says why; one
// that fits renders wherever it lies.
TEST_F(Render, HostBoundsNearTheIntLimitsRenderNothingAndSayWhy) {
  // kMax - kMin is 4294967294, which no int can hold: the size must be worked out in a wider type,
  // or it would wrap to a small number and pass.
  constexpr int kMin = INT_MIN + 1, kMax = INT_MAX;
  const struct {
    FxRect image, tile;
    const char* reason;
  } cases[] = {
      {{kMin, 0, kMax, 8}, {kMax - 8, 0, kMax, 8},
       "image [-2147483647,0 2147483647,8] is too large: 4294967294x8 pixels"},
      {{0, kMin, 8, kMax}, {0, kMax - 8, 8, kMax},
       "image [0,-2147483647 8,2147483647] is too large: 8x4294967294 pixels"},
      {{kMin, 0, kMax, 8}, {kMin, 0, kMin + 8, 8},
       "image [-2147483647,0 2147483647,8] is too large: 4294967294x8 pixels"},
      {{kMin, 0, kMin + 8, 8}, {kMax - 8, 0, kMax, 8},
       "tiles [2147483639,0 2147483647,8] and [2147483639,0 2147483647,8] lie too far from image "
       "[-2147483647,0 -2147483639,8]"},
  };
  const std::vector<std::uint8_t> bytes = state(0);
  for (const auto& c : cases) {
    // The tiles stay 8 by 8 however large the image claims to be, so the test itself needs little
    // memory.
    Tile source(c.image, c.tile, 0), destination(c.image, c.tile, 0);
    ::unlink(logPath().c_str());
    FxError error;
    EXPECT_FALSE(fx->renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, &error)) << c.reason;
    EXPECT_EQ(error.code, 100003);
    EXPECT_EQ(error.localizedDescription, std::string("Kelva render failed: ") + c.reason);
    EXPECT_EQ(logLinesStartingWith("render failed"), std::vector<std::string>{std::string("render failed: ") + c.reason});
    // The destination must still hold its zeros.
    EXPECT_EQ(destination.pixels, std::vector<float>(destination.pixels.size(), 0.0f)) << c.reason;
  }
  EXPECT_EQ(bridge.frames.load(), 0);
  EXPECT_EQ(bridge.bufferAllocations.load(), 0);

  // An 8 by 8 image whose far corner is INT_MAX: its size and offsets are small, so it must render
  // like the same frame at 0,0.
  const FxRect corner{kMax - 8, kMax - 8, kMax, kMax};
  Tile source(corner, corner, 0), destination(corner, corner, 0);
  // fill() cannot serve here, since it would use the tile's huge coordinates as an index into the
  // frame.
  source.pixels = vgx::syntheticImage(8, 8);  // rows upward, as origin 0 stores them
  ASSERT_TRUE(fx->renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, nullptr));
  vgx::Settings s = fx->settingsAt(FxTime{}, host);
  s.frameRate = 25;
  const std::vector<float> expected = engineFrame(s, 8, 8, 0);
  EXPECT_EQ(std::memcmp(destination.at(0, 0), expected.data(), expected.size() * sizeof(float)), 0);
}

// The kernels index images with ints: a frame past 2^31 floats (four a pixel)
// on either side, or whose source tile ends past the int range, is refused
// before the bridge makes any buffer. The tiles hold no pixels, so a frame let
// through meets a bridge without room for it.
TEST_F(Render, FramesTheKernelsCannotIndexAreRefusedBeforeAnyBuffer) {
  // 23170 squared times four is 2147395600, just under 2^31 = 2147483648; 23171 gives 2147580964,
  // just over. At 46341 the pixel count alone passes it.
  constexpr int kMax = INT_MAX;
  const std::string tooLarge = vgx::kFrameTooLargeText;
  // The tile starts 2147483639 + 8 = 2147483647 from the image's left edge. That still fits an
  // int, but its right edge is eight further on and does not.
  const std::string tooFar = "tiles [2147483639,0 2147483647,8] and [-8,0 0,8] lie too far from image [-8,0 0,8]";
  const std::string tooFarUp = "tiles [0,2147483639 8,2147483647] and [0,-8 8,0] lie too far from image [0,-8 8,0]";
  const struct {
    const char* what;
    FxRect image, sourceTile, destinationTile;
    std::string reason;  // empty: the frame passes, and the bridge has no room for it
    int buffers;
  } cases[] = {
      {"46341 x 46341", {0, 0, 46341, 46341}, {0, 0, 46341, 46341}, {0, 0, 46341, 46341}, tooLarge, 0},
      {"23171 x 23171, just past 2^31 floats", {0, 0, 23171, 23171}, {0, 0, 23171, 23171}, {0, 0, 23171, 23171},
       tooLarge, 0},
      {"the destination alone too large", {0, 0, 46341, 46341}, {0, 0, 8, 8}, {0, 0, 46341, 46341}, tooLarge, 0},
      {"23170 x 23170 fits the kernels", {0, 0, 23170, 23170}, {0, 0, 23170, 23170}, {0, 0, 23170, 23170}, "", 2},
      {"8 x 8, the source tile ending past INT_MAX across", {-8, 0, 0, 8}, {kMax - 8, 0, kMax, 8}, {-8, 0, 0, 8},
       tooFar, 0},
      {"8 x 8, the source tile ending past INT_MAX upward", {0, -8, 8, 0}, {0, kMax - 8, 8, kMax}, {0, -8, 8, 0},
       tooFarUp, 0},
  };
  const std::vector<std::uint8_t> bytes = state(0);
  for (const auto& c : cases) {
    // Without this the largest tiles would need gigabytes of floats in the test.
    Tile source(c.image, c.sourceTile, 0, Tile::Pixels::None);
    Tile destination(c.image, c.destinationTile, 0, Tile::Pixels::None);
    // Counted afresh for each case, because one case does reach the allocation.
    bridge.bufferAllocations = 0;
    ::unlink(logPath().c_str());
    FxError error;
    EXPECT_FALSE(fx->renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, &error)) << c.what;
    // A refused frame must not ask for a buffer; the one that passes asks twice.
    EXPECT_EQ(bridge.bufferAllocations.load(), c.buffers) << c.what;
    // The frame that fits gets through the size check and then fails for want of room, which is
    // error 6 and leaves no log line.
    if (c.reason.empty()) {
      EXPECT_EQ(error.code, 6) << c.what;
      EXPECT_EQ(error.localizedDescription, "Kelva: out of GPU memory") << c.what;
      EXPECT_TRUE(logLinesStartingWith("render failed").empty()) << c.what;
    } else {
      EXPECT_EQ(error.code, 100003) << c.what;
      EXPECT_EQ(error.localizedDescription, "Kelva render failed: " + c.reason) << c.what;
      EXPECT_EQ(logLinesStartingWith("render failed"), std::vector<std::string>{"render failed: " + c.reason})
          << c.what;
    }
  }
  EXPECT_EQ(bridge.frames.load(), 0);
}

TEST_F(Render, OnlyTheFirstEightRendersWriteTheDiagnosticLine) {
  // The destination tile is half as wide as the source, so the line's tex=8x8 and out=4x8 cannot
  // be mixed up.
  Tile source({0, 0, 8, 8}, {0, 0, 8, 8}, 2), destination({0, 0, 8, 8}, {0, 0, 4, 8}, 2);
  const std::vector<std::uint8_t> bytes = state(0);
  // All ten must succeed: the limit of eight applies to the logging, not to the rendering.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(fx->renderDestinationImage(&destination, {&source}, &bytes, FxTime{}, nullptr));
  const std::vector<std::string> lines = logLinesStartingWith("render img=");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0],
            "render img=[0,0 8,8] srcTile=[0,0 8,8] tex=8x8 dstTile=[0,0 4,8] out=4x8 fmt=125/125 origin=2 t=0.0000 "
            "filter=0");
}

TEST_F(Render, StatesAndRendersOnFourThreads) {
  const FxRect image{0, 0, 48, 27};
  Tile source(image, image, 2);
  fill(source);
  std::vector<std::unique_ptr<Tile>> outputs;
  // One destination for each thread; the source is shared and is only read.
  for (int i = 0; i < 4; ++i) outputs.push_back(std::make_unique<Tile>(image, image, 2));
  const std::vector<std::uint8_t> bytes = state(1);
  // Rendered before the threads start, as the picture each of them must match.
  Tile alone(image, image, 2);
  ASSERT_TRUE(fx->renderDestinationImage(&alone, {&source}, &bytes, FxTime{}, nullptr));
  std::vector<std::thread> threads;
  // A failure in a thread leaves this short of 4. A fatal assertion there would end just the
  // thread's function, not the test.
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // Each thread also makes its own state at 1 s, so packing runs alongside rendering and must
      // give the same picture as the state made above.
      std::vector<std::uint8_t> own;
      if (!fx->pluginState(&own, FxTimeMake(1, 1), 1, nullptr)) return;
      if (fx->renderDestinationImage(outputs[i].get(), {&source}, &own, FxTime{}, nullptr)) ++ok;
    });
  // The pixels are compared after the joins, when nothing writes to them any more.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok.load(), 4);
  for (const auto& out : outputs) EXPECT_EQ(out->pixels, alone.pixels);
}

}  // namespace
}  // namespace fxtest
