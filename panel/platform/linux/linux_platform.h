#pragma once
// The panel's platform on Linux: the one implementation of Platform. The window side (the
// loop, see panel_window.h) attaches the SDL window, serves the timer queue and paints when a
// repaint was asked for.
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/linux/bridge_and_web.h"
#include "platform/linux/image_files.h"
#include "platform/linux/window_post.h"
#include "platform/platform.h"
#include "platform/timer_queue.h"

struct SDL_Cursor;
struct SDL_Window;

namespace kelva {

struct PlatformPaths {
  std::string resources;  // the Resources folder
  std::string settings;   // "Kelva Panel.json"; empty: settings are not kept
  std::string log;        // "Kelva Panel.log"; empty: nothing is logged
};

// Paths for a program at `programPath`: Resources beside it, else ../share/kelva/Resources from
// its folder; the settings in the roaming and the log in the local per-user folder, created as
// needed (empty when there is no such folder).
PlatformPaths panelPaths(const std::string& programPath);

class LinuxPlatform final : public Platform {
public:
  // The clock defaults to a steady clock read from construction.
  explicit LinuxPlatform(PlatformPaths paths, TimerQueue::Clock clock = {});
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  double now() override;
  void after(double seconds, std::function<void()> callback) override;
  void repaint() override;
  float dpiScale() override;
  void setCursor(int kind) override;
  void openUrl(const std::string& link) override;
  std::string clipboardText() override;
  void setClipboardText(const std::string& text) override;
  bool openManual() override;

  const Image* image(const std::string& name) override;
  std::vector<std::string> previewFolders() override;
  Json loadSettings() override;
  void saveSettings(const Json& settings) override;
  void log(const std::string& line) override;
  std::string version() override;

  bool startBridge(std::function<void(const std::string&)> onLine, std::function<void(const std::string&)> onStopped,
                   std::string* error, std::string* python) override;
  void bridgeWrite(const std::string& bytes) override;
  void stopBridge() override;
  void httpPost(const std::string& url, const std::string& body,
                std::function<void(int status, const std::string& body)> done) override;
  void httpGet(const std::string& url, std::function<void(int status, const std::string& body)> done) override;
  Json verifyRelease(const std::string& token) override;
  void download(const std::string& url, const std::string& name,
                std::function<void(const std::string& path, const std::string& sha256, long long bytes)> done) override;
  long long downloadProgress() override;
  void cancelDownload() override;
  void hashFile(const std::string& path,
                std::function<void(bool ok, const std::string& sha256, long long bytes)> done) override;

  std::string osVersion() override;
  bool resolveRunning() override;
  bool openFile(const std::string& path) override;
  void deleteFile(const std::string& path) override;

  // ---- the window side ----
  const PlatformPaths& paths() const { return paths_; }
  TimerQueue& timers() { return timers_; }
  WindowPostGate& postGate() { return postGate_; }
  // What worker threads use to hand results to the window thread.
  PostToWindow poster() const { return postGate_.poster(); }
  // The window exists (scale = window pixels per logical unit): timers may be armed, repaints
  // and cursors reach it.
  void attachWindow(SDL_Window* window, float scale);
  void detachWindow();
  SDL_Window* window() const { return window_; }
  // Whether a repaint was asked for since the last call.
  bool takeRepaint();
  bool repaintWanted() const { return repaintWanted_; }
  // Reaps ended opener processes.
  void reapChildren();
  int cursorKind() const { return cursorKind_; }

private:
  bool open(const std::string& target);

  PlatformPaths paths_;
  TimerQueue timers_;
  WindowPostGate postGate_;
  SDL_Window* window_ = nullptr;
  bool windowAttached_ = false;
  float scale_ = 1;
  bool repaintWanted_ = false;
  int cursorKind_ = 0;
  SDL_Cursor* cursors_[3] = {nullptr, nullptr, nullptr};  // arrow, text beam, hand
  ResourceImages images_;
  std::vector<pid_t> openers_;
  // The bridge process, web requests, downloads and the release check; its threads end first.
  std::unique_ptr<BridgeAndWeb> services_;
};

}  // namespace kelva
