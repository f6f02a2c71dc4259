// The Kelva bundle in the test host, the way a real host drives it: loaded,
// described, one instance in the filter context with a source and an output
// image; plus the plug-in's per-user folder, its log and a clock of the test's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelva_test_hooks.h"
#include "settings.h"
#include "test_host.h"

namespace kelvatest {

// The hooks of the test bundle (registered when it loads).
const KelvaTestHooks& hooks();

// The steady clock the plug-in sees while a PluginTest runs.
void setNow(double seconds);
void advance(double seconds);

// $LOCALAPPDATA/Kelva, the plug-in's per-user folder.
std::string userFolder();
void clearUserFolder();
void writeUserFile(const std::string& name, const std::string& text = "");
void removeUserFile(const std::string& name);
bool userFileExists(const std::string& name);
std::string readUserFile(const std::string& name);
// The log's lines without their time stamps.
std::vector<std::string> logLines();
std::vector<std::string> logLinesStartingWith(const std::string& prefix);

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Override to host the bundle differently.
  virtual ofxtest::HostOptions hostOptions() { return {}; }
  virtual const char* bundle();


 public:
  // New source (the synthetic test frame) and output (a sentinel) images.
  void attach(int w, int h, bool sourceUp = true, bool outputUp = true);
  OfxStatus render(const ofxtest::RenderRequest& request);
  OfxStatus renderWindow(OfxRectI window, double time = 0);
  OfxStatus renderAll(double time = 0) { return renderWindow({0, 0, width, height}, time); }
  vgx::Settings settings(double time = 0);
  // The CPU reference of the current source for a window, rows from the
  // bottom, the sentinel outside the window: the settings the instance reads
  // at `frame`, the time in seconds at `rate`.
  std::vector<float> reference(double frame, double rate, OfxRectI window, bool straightAlpha = false);
  // Number of output pixels that differ from a reference (bit for bit).
  int differingPixels(const std::vector<float>& expected);
  // The backend named by the latest "render instance=" log line.
  std::string lastBackend();
  ofxtest::HostParamSet& params() { return *fx->params; }

  std::unique_ptr<ofxtest::TestHost> host;
  ofxtest::HostEffect* fx = nullptr;
  std::unique_ptr<ofxtest::FloatImage> src, out;
  int width = 0, height = 0;
  static constexpr float kSentinel = -7.0f;
};

}  // namespace kelvatest
