#include "plugin_host.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_image.h"

namespace {

const KelvaTestHooks* gHooks = nullptr;
std::atomic<double> gNow{1000.0};

double fakeNow() { return gNow.load(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void kelvaTestRegisterHooks(const KelvaTestHooks* hooks) {
  gHooks = hooks;
}

namespace kelvatest {

const KelvaTestHooks& hooks() {
  static const KelvaTestHooks none{};
  return gHooks ? *gHooks : none;
}

void setNow(double seconds) { gNow.store(seconds); }
void advance(double seconds) { gNow.store(gNow.load() + seconds); }

std::string userFolder() {
  const char* root = std::getenv("LOCALAPPDATA");
  return std::string(root ? root : "") + "/Kelva";
}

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

void writeUserFile(const std::string& name, const std::string& text) {
  ::mkdir(userFolder().c_str(), 0700);
  std::ofstream(userFolder() + "/" + name, std::ios::binary) << text;
}

void removeUserFile(const std::string& name) { ::unlink((userFolder() + "/" + name).c_str()); }

bool userFileExists(const std::string& name) {
  struct stat st{};
  return ::stat((userFolder() + "/" + name).c_str(), &st) == 0;
}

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

}  // namespace kelvatest
