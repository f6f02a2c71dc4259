#pragma once
// The panel program's start-up, loop and shut-down, in the order they must happen. main() and
// the window tests run the same code; the tests only turn the loop themselves.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/window_client.h"

namespace kelva {

class LinuxPlatform;
class PanelWindow;
class SingleInstance;

// Builds the panel once the platform exists (the store inside it loads the settings).
using MakePanel = std::function<std::unique_ptr<WindowClient>(Platform& platform)>;

// Whether the command line asks for the glass service ("--glass-service" or "kelva://glass"
// anywhere in an argument).
bool wantsGlassService(int argc, char** argv);

struct ProgramSetup {
  std::string programPath;           // argv[0]; Resources are found from it
  std::optional<float> scale;        // KELVA_SCALE, when set
  std::string instanceFolder;        // where the single-instance lock lives
};

// The setup main() uses: the program's own path and the environment.
ProgramSetup programSetup(const char* argv0);

class PanelProgram {
public:
  PanelProgram();
  ~PanelProgram();
  PanelProgram(const PanelProgram&) = delete;
  PanelProgram& operator=(const PanelProgram&) = delete;

  // Everything up to the running loop. Returns -1 when the loop is to run, otherwise the exit
  // code: 0 when another panel runs (it was asked to raise its window), 1 when there is no
  // display or no window (with a line on standard error).
  int start(const ProgramSetup& setup, const MakePanel& makePanel);
  // One turn of the loop (see PanelWindow::turn); false once the window has closed.
  bool turn(int maxWaitMs = -1);
  // Shut-down after the loop: the window is hidden, the user's last action is finished and
  // answered (at most two seconds), then the bridge stops. The exit code. A lost display runs
  // the shut-down itself, without that wait, and ends the process with 1.
  int finish();

  LinuxPlatform* platform() { return platform_.get(); }
  PanelWindow* window() { return window_.get(); }
  WindowClient* panel() { return panel_.get(); }

private:
  void settleEdits();
  // The part of the shut-down that needs no display, once.
  void shutDown();

  std::unique_ptr<SingleInstance> instance_;
  bool sdlStarted_ = false;
  bool shutDown_ = false;
  bool handlingDisplayLoss_ = false;
  std::unique_ptr<LinuxPlatform> platform_;
  std::unique_ptr<WindowClient> panel_;
  std::unique_ptr<PanelWindow> window_;
};

// start, the loop until the window closes, finish.
int runPanelProgram(const ProgramSetup& setup, const MakePanel& makePanel);

}  // namespace kelva
