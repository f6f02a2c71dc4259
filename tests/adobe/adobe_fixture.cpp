/*
 * Connects the tests to the loaded module and converts pictures between host pixels and the
 * engine's float RGBA. SetUp creates the Host, the module registers its hook table while it loads,
 * and only then can the fake clock be installed and the process state reset. Host worlds have
 * their top row first and the engine's buffers their bottom row first, so fillWorld and bufferOf
 * both flip the rows. expectedFrame renders from a world's own pixels and then rounds to its
 * depth, which makes the result comparable with bufferOf.
 */
#include "adobe_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "test_engine_frame.h"
#include "test_image.h"
#include "test_logs.h"

namespace {

const KelvaAdobeTestHooks* gHooks = nullptr;
std::atomic<double> gNow{1000.0};
double fakeNow() { return gNow.load(); }

// Positions of R, G, B, A in a host pixel.
const int kArgb[4] = {1, 2, 3, 0};
const int kBgra[4] = {2, 1, 0, 3};

// Depth 0 has white at 255, depth 1 at 32768, so 16384 reads as 0.5, and the rest is float. memcpy
// avoids reading wider types through a byte pointer.
float channelOf(const aetest::World& w, int x, int y, int position) {
  const std::uint8_t* row = w.bytes.data() + std::size_t(y) * w.world.rowbytes;
  switch (w.depth) {
    case 0: return float(row[x * 4 + position]) / 255.0f;
    case 1: {
      std::uint16_t v;
      std::memcpy(&v, row + (x * 4 + position) * 2, 2);
      return float(v) / 32768.0f;
    }
    default: {
      float v;
      std::memcpy(&v, row + (x * 4 + position) * 4, 4);
      return v;
    }
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kelvaAdobeTestRegisterHooks(const KelvaAdobeTestHooks* h) {
  gHooks = h;
}

namespace aetest {

// Until a module has registered, this returns a table of null pointers, so a hook can be called
// only after the load.
const KelvaAdobeTestHooks& hooks() {
  static const KelvaAdobeTestHooks none{};
  return gHooks ? *gHooks : none;
}

void setNow(double seconds) { gNow.store(seconds); }
// The load and the store are two steps, so just one thread may move the clock; others may read it
// meanwhile.
void advance(double seconds) { gNow.store(gNow.load() + seconds); }

std::string logPath() {
  const char* root = std::getenv("LOCALAPPDATA");
  return std::string(root ? root : "") + "/Kelva/Kelva Adobe.log";
}

std::vector<std::string> logLines() { return kelva_test::logTexts(logPath()); }

std::vector<std::string> logLinesStartingWith(const std::string& prefix) {
  return kelva_test::textsStartingWith(logLines(), prefix);
}

void fillWorld(World& w, bool argb) {
  const int width = w.world.width, height = w.world.height;
  const std::vector<float> frame = vgx::syntheticImage(width, height);  // row 0 at the bottom
  const int* pos = argb ? kArgb : kBgra;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = w.row(y);
    for (int x = 0; x < width; ++x) {
      // Host row 0 takes the last frame row: 1079 at a height of 1080.
      const float* p = frame.data() + (std::size_t(height - 1 - y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) {
        const float v = p[c];
        switch (w.depth) {
          // Integer depths clamp to 0..1 and round, so 0.5 becomes 128 here and 16384 at 16 bits.
          // Float worlds keep values above 1.
          case 0: row[x * 4 + pos[c]] = std::uint8_t(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255)); break;
          case 1: {
            const std::uint16_t q = std::uint16_t(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 32768));
            std::memcpy(row + (x * 4 + pos[c]) * 2, &q, 2);
            break;
          }
          default: std::memcpy(row + (x * 4 + pos[c]) * 4, &v, 4);
        }
      }
    }
  }
}

std::vector<float> bufferOf(const World& w, bool argb) {
  const int width = w.world.width, height = w.world.height;
  const int* pos = argb ? kArgb : kBgra;
  std::vector<float> out(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) out[(std::size_t(height - 1 - y) * width + x) * 4 + c] = channelOf(w, x, y, pos[c]);
  return out;
}

std::vector<float> expectedFrame(const vgx::Settings& settings, const World& input, bool argb, double seconds,
                                 int step) {
  const int width = input.world.width, height = input.world.height;
  // Premiere's frames are straight, After Effects' premultiplied.
  std::vector<float> dst =
      kelva_test::renderWholeFrame(settings, bufferOf(input, argb), width, height, seconds, !argb, step);
  // As the host's depth stores it.
  if (input.depth != 2)
    for (float& v : dst) {
      const float full = input.depth == 0 ? 255.0f : 32768.0f;
      // The negated test also sends a not-a-number to 0. At 8 bits 0.5 becomes 128 / 255, the same
      // float channelOf reads from a stored 128.
      v = !(v > 0) ? 0.0f : float(int(std::fmin(v, 1.0f) * full + 0.5f)) / full;
    }
  return dst;
}

void AdobeTest::SetUp() {
  ::unlink(logPath().c_str());
  // The old log is deleted before the module loads, so the lines read back belong to this test.
  host = std::make_unique<Host>(KELVA_AEX_UNDER_TEST);
  ASSERT_TRUE(host->loaded()) << host->loadError();
  ASSERT_NE(gHooks, nullptr) << "the test module did not register its hooks";
  setNow(1000.0);
  hooks().setSteadyClock(&fakeNow);
  hooks().resetProcessState();
}

void AdobeTest::TearDown() {
  // gHooks is null if no module ever registered. The real clock is restored while the host still
  // exists.
  if (gHooks) hooks().setSteadyClock(nullptr);
  host.reset();
}

void AdobeTest::setUpEffect(bool premiere) {
  // The host is chosen first, so both setup commands already run as that host. A failed ASSERT
  // leaves only this function, not the calling test.
  host->playPremiere(premiere);
  ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
  ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
}

}  // namespace aetest
