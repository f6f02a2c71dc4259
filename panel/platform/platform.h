#pragma once
// The panel's only door to the operating system. The store and the user interface keep a
// Platform* and never call the system themselves. Every text is UTF-8. Operations report
// failure through their results (false, empty text, null image, empty object) and never throw.
// Everything is called on the window thread, and every callback runs there.
#include <functional>
#include <string>
#include <vector>

#include "json.h"
#include "platform/types.h"

namespace kelva {

class Platform {
public:
  virtual ~Platform() = default;

  // Seconds since start, from a steady clock.
  virtual double now() = 0;
  // Runs the callback once, on the window thread, when `seconds` (a negative or NaN delay counts
  // as 0) have passed. Callbacks with equal due times run in the order given. Nothing cancels
  // one: a callback checks its own state when it runs.
  virtual void after(double seconds, std::function<void()> callback) = 0;
  // Asks for one paint; several calls before it give one paint.
  virtual void repaint() = 0;
  // Window pixels per logical unit (1 at 96 DPI, 1.5 at 144 DPI).
  virtual float dpiScale() = 0;
  // 0 arrow, 3 text beam, any other value the hand.
  virtual void setCursor(int kind) = 0;
  // Opens only links beginning with "https://" or "mailto:"; anything else is ignored.
  virtual void openUrl(const std::string& link) = 0;
  virtual std::string clipboardText() = 0;
  virtual void setClipboardText(const std::string& text) = 0;
  // Opens the user manual of the Resources folder; false when it is missing.
  virtual bool openManual() = 0;

  // The picture of that name in the Resources folder ("/" separates folders), decoded to
  // straight RGBA and kept for the rest of the run; null when it cannot be read, and that is
  // remembered too.
  virtual const Image* image(const std::string& name) = 0;
  // Names of the folders under Resources/previews, sorted by bytes, hidden ones left out.
  virtual std::vector<std::string> previewFolders() = 0;
  // Always an object: empty when the settings file is missing or holds no object.
  virtual Json loadSettings() = 0;
  // Replaces the settings file as a whole; a failed save keeps the old file.
  virtual void saveSettings(const Json& settings) = 0;
  // Appends one time-stamped line to the panel's log.
  virtual void log(const std::string& line) = 0;
  virtual std::string version() = 0;

  // Starts the bridge script. onLine gets each output line (line end removed); onStopped gets
  // the stop text when the bridge ends by itself. On failure: false, with the message in *error;
  // *python is set whenever an interpreter was found.
  virtual bool startBridge(std::function<void(const std::string&)> onLine,
                           std::function<void(const std::string&)> onStopped, std::string* error,
                           std::string* python) = 0;
  // Bytes for the bridge's standard input (one Json line with its line feed).
  virtual void bridgeWrite(const std::string& bytes) = 0;
  // Stops the bridge and its reader; safe when nothing runs. No stop callback follows.
  virtual void stopBridge() = 0;

  // One request on a worker thread; done gets the HTTP status of whatever answer came, or 0
  // when none came, and the body (at most about 64 KiB).
  virtual void httpPost(const std::string& url, const std::string& body,
                        std::function<void(int status, const std::string& body)> done) = 0;
  virtual void httpGet(const std::string& url, std::function<void(int status, const std::string& body)> done) = 0;

  // The payload of a valid signed release token, or Null when the token is refused.
  virtual Json verifyRelease(const std::string& token) = 0;
  // Downloads into the per-user Updates folder under the last path component of `name`. done
  // gets the file's path (empty on any failure), its SHA-256 in lower-case hex and the bytes
  // received.
  virtual void download(const std::string& url, const std::string& name,
                        std::function<void(const std::string& path, const std::string& sha256, long long bytes)>
                            done) = 0;
  // Bytes the latest download has received so far; 0 before any.
  virtual long long downloadProgress() = 0;
  // Stops the latest download at once; it then reports failure.
  virtual void cancelDownload() = 0;
  // Reads the file whole on a worker thread: done gets its SHA-256 in lower-case hex and its
  // size, or ok false when it cannot be read.
  virtual void hashFile(const std::string& path,
                        std::function<void(bool ok, const std::string& sha256, long long bytes)> done) = 0;

  // The system's version as numbers joined by points; empty when it cannot be read.
  virtual std::string osVersion() = 0;
  // Whether DaVinci Resolve runs.
  virtual bool resolveRunning() = 0;
  // Opens the file with the desktop's handler; true when the handler was started.
  virtual bool openFile(const std::string& path) = 0;
  virtual void deleteFile(const std::string& path) = 0;
};

}  // namespace kelva
