/*
 * Joins the panel to Linux: SDL gives the cursor and clipboard, small helpers cover files and
 * processes, and a BridgeAndWeb object does the bridge, web, download and hashing work. Most
 * methods forward to one of these. The state kept here is the paths, timers, pictures, window,
 * cursors and pids of started openers. A window is optional: attachWindow and detachWindow bracket
 * the time in which repaint requests count and cursors are shown, while the services live from
 * constructor to destructor.
 */
#include "platform/linux/linux_platform.h"

#include <SDL.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "common/user_folders.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/image_files.h"
#include "platform/linux/per_user_files.h"

namespace kelva {
namespace {

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Seconds counted from this call, so the values start near 0; the steady clock does not jump when
// the system time is changed.
TimerQueue::Clock steadyClockFromNow() {
  const auto start = std::chrono::steady_clock::now();
  return [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

}  // namespace

PlatformPaths panelPaths(const std::string& programPath) {
  PlatformPaths paths;
  const std::size_t slash = programPath.rfind('/');
  // "/opt/kelva/panel" gives "/opt/kelva"; a bare "panel" gives ".", the current folder.
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  paths.resources = folder + "/Resources";
  // The shared folder is chosen only when it exists and the one beside the program does not. With
  // neither present the path beside the program stays, and lookups there simply find nothing.
  if (!isFolder(paths.resources) && isFolder(folder + "/../share/kelva/Resources"))
    paths.resources = folder + "/../share/kelva/Resources";
  const std::string roaming = roamingDataFolder();
  // The path stays empty when the folder is unknown or cannot be made; the log path below follows
  // the same rule.
  if (!roaming.empty() && makeFolders(roaming)) paths.settings = roaming + "/Kelva Panel.json";
  const std::string local = localDataFolder();
  if (!local.empty() && makeFolders(local)) paths.log = local + "/Kelva Panel.log";
  return paths;
}

// The pictures take their folder from paths_ and not from the parameter, which has been moved from
// by then.
LinuxPlatform::LinuxPlatform(PlatformPaths paths, TimerQueue::Clock clock)
    : paths_(std::move(paths)),
      timers_(clock ? std::move(clock) : steadyClockFromNow()),
      images_(paths_.resources) {
  webGlobalInit();
  BridgeAndWebSettings settings;
  settings.resources = paths_.resources;
  // Copied before the services are built, because their threads must not exist while the
  // environment is being read.
  settings.environment = EnvironmentSnapshot::capture();
  settings.localData = localDataFolder();
  // The log callback holds `this`, so the services must be gone before the members that log uses;
  // the destructor therefore resets them first.
  services_ = std::make_unique<BridgeAndWeb>(
      postGate_.poster(), [this](const std::string& line) { log(line); }, std::move(settings));
}

LinuxPlatform::~LinuxPlatform() {
  services_.reset();  // aborts transfers, joins their threads, stops the bridge
  postGate_.shut();
  timers_.clear();  // dropped without running
  for (SDL_Cursor*& cursor : cursors_)
    if (cursor) SDL_FreeCursor(cursor);
  reapChildren();
}

// ---- timers and the window ----

double LinuxPlatform::now() { return timers_.now(); }

void LinuxPlatform::after(double seconds, std::function<void()> callback) { timers_.add(seconds, std::move(callback)); }

void LinuxPlatform::repaint() {
  // Requests without a window are dropped; attachWindow makes one itself, so the first frame is
  // still drawn.
  if (windowAttached_) repaintWanted_ = true;
}

// Reads and clears the request in one go, so several repaint calls between two frames lead to one
// drawing.
bool LinuxPlatform::takeRepaint() {
  const bool wanted = repaintWanted_;
  repaintWanted_ = false;
  return wanted;
}

float LinuxPlatform::dpiScale() { return scale_; }

void LinuxPlatform::attachWindow(SDL_Window* window, float scale) {
  window_ = window;
  windowAttached_ = true;
  scale_ = scale;
  timers_.attachWindow();
  repaintWanted_ = true;
}

// The scale, the cursors and pending timers are left alone; only the window and its repaint
// request are dropped.
void LinuxPlatform::detachWindow() {
  window_ = nullptr;
  windowAttached_ = false;
  repaintWanted_ = false;
}

void LinuxPlatform::setCursor(int kind) {
  // Kind 0 is the arrow in slot 0 and kind 3 the text beam in slot 1; other kinds share the hand
  // in slot 2. Kind 7, for instance, uses slot 2 and is remembered as 2.
  const int slot = kind == 0 ? 0 : kind == 3 ? 1 : 2;
  cursorKind_ = kind == 0 ? 0 : kind == 3 ? 3 : 2;
  // The kind is already stored, so a call made without a window still records what was wanted.
  if (!window_) return;
  static const SDL_SystemCursor shapes[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_HAND};
  // Each shape is created on first use and kept until the destructor frees it. If creation fails
  // the slot stays null, and the next call tries again.
  if (!cursors_[slot]) cursors_[slot] = SDL_CreateSystemCursor(shapes[slot]);
  // SDL shows a window's cursor only while the pointer is over it.
  if (cursors_[slot]) SDL_SetCursor(cursors_[slot]);
}

// ---- clipboard and desktop ----

std::string LinuxPlatform::clipboardText() {
  // SDL's clipboard belongs to its video part, so without that the text counts as empty.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::string();
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  // The text is SDL's allocation and must go back through SDL_free, which accepts null.
  SDL_free(text);
  return result;
}

void LinuxPlatform::setClipboardText(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

bool LinuxPlatform::open(const std::string& target) {
  // Collecting ended openers before each new start keeps them from piling up in the process table.
  reapChildren();
  const pid_t pid = startOpener(target);
  if (pid <= 0) return false;
  openers_.push_back(pid);
  // True means that the opener was started; whether it managed to show the target is not known
  // here.
  return true;
}

void LinuxPlatform::reapChildren() { reapEnded(openers_); }

void LinuxPlatform::openUrl(const std::string& link) {
  // Links with another scheme are ignored silently, and the caller gets no result either way.
  if (isOpenableLink(link)) open(link);
}

bool LinuxPlatform::openManual() {
  const std::string manual = paths_.resources + "/KELVA - User Manual.pdf";
  if (!isFile(manual)) return false;
  open(manual);
  return true;
}

bool LinuxPlatform::openFile(const std::string& path) { return open(path); }

void LinuxPlatform::deleteFile(const std::string& path) {
  // unlink removes files and links but not folders; a failure is not reported.
  if (!path.empty()) ::unlink(path.c_str());
}

std::string LinuxPlatform::osVersion() {
  utsname name{};
  if (::uname(&name) != 0) return std::string();
  return releaseNumbers(name.release);
}

bool LinuxPlatform::resolveRunning() { return anyResolveProcess(); }

std::string LinuxPlatform::version() { return "2.1.1"; }

// ---- per-user files and Resources ----

const Image* LinuxPlatform::image(const std::string& name) { return images_.get(name); }

// Read from disk on each call, unlike the pictures, so folders added during the run show up.
std::vector<std::string> LinuxPlatform::previewFolders() { return listSubfolders(paths_.resources + "/previews"); }

// The path may be empty, see panelPaths, and is handed on as it is.
Json LinuxPlatform::loadSettings() { return loadSettingsFile(paths_.settings); }

void LinuxPlatform::saveSettings(const Json& settings) { saveSettingsFile(paths_.settings, settings); }

// The time is taken at the moment of the call.
void LinuxPlatform::log(const std::string& line) { appendToLog(paths_.log, panelLogLine(line, std::time(nullptr))); }

// ---- bridge process, web requests and downloads ----
// They run on threads of their own and hand their results to the window thread through the
// post gate.

bool LinuxPlatform::startBridge(std::function<void(const std::string&)> onLine,
                                std::function<void(const std::string&)> onStopped, std::string* error,
                                std::string* python) {
  return services_->startBridge(std::move(onLine), std::move(onStopped), error, python);
}

void LinuxPlatform::bridgeWrite(const std::string& bytes) { services_->bridgeWrite(bytes); }

void LinuxPlatform::stopBridge() { services_->stopBridge(); }

void LinuxPlatform::httpPost(const std::string& url, const std::string& body,
                             std::function<void(int, const std::string&)> done) {
  services_->httpPost(url, body, std::move(done));
}

void LinuxPlatform::httpGet(const std::string& url, std::function<void(int, const std::string&)> done) {
  services_->httpGet(url, std::move(done));
}

// The result comes back directly and not through a callback as with httpGet, so the caller waits
// for it.
Json LinuxPlatform::verifyRelease(const std::string& token) { return services_->verifyRelease(token); }

void LinuxPlatform::download(const std::string& url, const std::string& name,
                             std::function<void(const std::string&, const std::string&, long long)> done) {
  services_->download(url, name, std::move(done));
}

// Takes no name or URL, as does cancelDownload: both speak of the services' download as a whole.
long long LinuxPlatform::downloadProgress() { return services_->downloadProgress(); }

void LinuxPlatform::cancelDownload() { services_->cancelDownload(); }

void LinuxPlatform::hashFile(const std::string& path,
                             std::function<void(bool, const std::string&, long long)> done) {
  services_->hashFile(path, std::move(done));
}

}  // namespace kelva
