/*
 * Drives the plug-in bundle in a simulated host and gives tests what they need to judge it: a
 * clock they control, the per-user files, the log and a CPU reference image. Loading the bundle is
 * expected to call the exported registration function; SetUp then uses those hooks to install the
 * clock and reset process state before the plug-in is loaded and described. Tests attach images,
 * render through the host and compare the output with reference(). The hook table and the clock
 * are globals shared by the whole test process.
 */
#include "plugin_host.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "params.h"
#include "render_cpu.h"
#include "test_image.h"

namespace {

const KelvaTestHooks* gHooks = nullptr;
std::atomic<double> gNow{1000.0};

double fakeNow() { return gNow.load(); }

}  // namespace

// C linkage and default visibility let the separately loaded bundle find this function by its
// plain name. The table is kept by pointer, so it must outlive its use here.
extern "C" __attribute__((visibility("default"))) void kelvaTestRegisterHooks(const KelvaTestHooks* hooks) {
  gHooks = hooks;
}

namespace kelvatest {

const KelvaTestHooks& hooks() {
  static const KelvaTestHooks none{};
  return gHooks ? *gHooks : none;
}

void setNow(double seconds) { gNow.store(seconds); }
// The load and the store are separate steps, so one thread at a time may advance the clock;
// readers may run alongside.
void advance(double seconds) { gNow.store(gNow.load() + seconds); }

std::string userFolder() {
  const char* root = std::getenv("LOCALAPPDATA");
  return std::string(root ? root : "") + "/Kelva";
}

// Leaves "cache" in place, and a missing folder counts as already clear.
void clearUserFolder() {
  const std::string folder = userFolder();
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name == "cache") continue;
      ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
  }
}

// An existing folder makes mkdir fail harmlessly. Empty text still creates the file, which is
// enough for flags such as "cpu".
void writeUserFile(const std::string& name, const std::string& text) {
  ::mkdir(userFolder().c_str(), 0700);
  std::ofstream(userFolder() + "/" + name, std::ios::binary) << text;
}

void removeUserFile(const std::string& name) { ::unlink((userFolder() + "/" + name).c_str()); }

bool userFileExists(const std::string& name) {
  struct stat st{};
  return ::stat((userFolder() + "/" + name).c_str(), &st) == 0;
}

// A missing file reads as an empty string, just like an empty one; userFileExists() tells them
// apart.
std::string readUserFile(const std::string& name) {
  std::ifstream in(userFolder() + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> logLines() {
  std::vector<std::string> lines;
  std::istringstream in(readUserFile("Kelva.log"));
  for (std::string line; std::getline(in, line);) {
    // "YYYY-MM-DD HH:MM:SS " before each text.
    lines.push_back(line.size() >= 20 ? line.substr(20) : line);
  }
  return lines;
}

std::vector<std::string> logLinesStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : logLines())
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

const char* PluginTest::bundle() { return KELVA_TEST_BUNDLE; }

// The folder is cleared before loading so that old flags and log lines cannot influence the test.
// The clock is in place before loadPlugin, so back-offs and cached answers are timed from 1000.
void PluginTest::SetUp() {
  clearUserFolder();
  host = std::make_unique<ofxtest::TestHost>(hostOptions());
  std::string why;
  ASSERT_TRUE(host->loadBundle(bundle(), &why)) << why;
  ASSERT_NE(gHooks, nullptr) << "the test bundle did not register its hooks";
  setNow(1000.0);
  hooks().setSteadyClock(&fakeNow);
  hooks().resetProcessState();

  ASSERT_EQ(host->loadPlugin(0), kOfxStatOK);
  ASSERT_EQ(host->describe(), kOfxStatOK);
  ASSERT_EQ(host->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  fx = host->createInstance(kOfxImageEffectContextFilter);
  ASSERT_NE(fx, nullptr);
  attach(64, 36);
}

// The host goes first, while the test clock is still installed, and fx must not be used
// afterwards. The check covers a SetUp that stopped before the hooks were registered.
void PluginTest::TearDown() {
  host.reset();
  if (gHooks) hooks().setSteadyClock(nullptr);
}

void PluginTest::attach(int w, int h, bool sourceUp, bool outputUp) {
  width = w;
  height = h;
  src = std::make_unique<ofxtest::FloatImage>(0, 0, w, h, sourceUp);
  out = std::make_unique<ofxtest::FloatImage>(0, 0, w, h, outputUp);
  const std::vector<float> frame = vgx::syntheticImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* p = frame.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      std::copy(p, p + 4, src->pixel(x, y));
      std::fill(out->pixel(x, y), out->pixel(x, y) + 4, kSentinel);
    }
  fx->setClipImage(kOfxImageEffectSimpleSourceClipName, src->image());
  fx->setClipImage(kOfxImageEffectOutputClipName, out->image());
}

OfxStatus PluginTest::render(const ofxtest::RenderRequest& request) { return host->render(*fx, request); }

OfxStatus PluginTest::renderWindow(OfxRectI window, double time) {
  ofxtest::RenderRequest r;
  r.time = time;
  r.window = window;
  return render(r);
}

vgx::Settings PluginTest::settings(double time) {
  vgx::Settings s;
  EXPECT_TRUE(hooks().readSettings(fx->handle(), time, &s));
  return s;
}

// The window is clipped to the frame, and frame 12 at rate 25 becomes 0.48 seconds. Rows are
// copied through pixel(), so the memory direction of the source drops out.
std::vector<float> PluginTest::reference(double frame, double rate, OfxRectI window, bool straightAlpha) {
  vgx::Settings s = settings(frame);
  s.frameRate = rate;
  vgx::FrameGeom g;
  g.frameW = width;
  g.frameH = height;
  g.srcW = width;
  g.srcH = height;
  g.srcRow = width * 4;
  g.dstRow = width * 4;
  g.winX1 = std::max(window.x1, 0);
  g.winY1 = std::max(window.y1, 0);
  g.winX2 = std::min(window.x2, width);
  g.winY2 = std::min(window.y2, height);
  g.straightAlpha = straightAlpha;
  const VgxParams p = vgx::buildParams(s, g, frame / rate);
  std::vector<float> source(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::copy(src->pixel(x, y), src->pixel(x, y) + 4, &source[(y * width + x) * 4]);
  std::vector<float> pyramid;
  if (p.hiLevels > 0) vgx::buildHighlightsCPU(p, source.data(), pyramid);
  std::vector<float> out(source.size(), kSentinel);
  vgx::renderCPU(p, source.data(), pyramid.empty() ? nullptr : pyramid.data(), out.data(), g.winY1, g.winY2);
  return out;
}

// Comparing bytes also tells 0 from -0 and accepts identical NaNs, which comparing floats would
// not.
int PluginTest::differingPixels(const std::vector<float>& expected) {
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (std::memcmp(out->pixel(x, y), &expected[(y * width + x) * 4], 4 * sizeof(float)) != 0) ++n;
  return n;
}

std::string PluginTest::lastBackend() {
  const std::vector<std::string> lines = logLinesStartingWith("render instance=");
  if (lines.empty()) return "(no render line)";
  const std::string& line = lines.back();
  const std::size_t at = line.find(" backend=");
  if (at == std::string::npos) return "(no backend)";
  // Searches for " filter=" and not the next space, because a name such as "OpenCL(host buffers)"
  // contains one. The 9 is the length of " backend=".
  const std::size_t end = line.find(" filter=", at + 9);
  return line.substr(at + 9, end - at - 9);
}

}  // namespace kelvatest
