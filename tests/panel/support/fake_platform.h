// A platform for the panel's tests: a clock the test sets and advances (from 10 s), running the
// real timer queue; settings in memory with a record of each save; a bridge that starts or fails as told,
// checks every write and hands its replies to the window thread the way the real reader does
// (posted, never inside bridgeWrite); a repaint counter. Nothing touches the system but a
// Resources folder that a test hands in.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "json.h"
#include "platform/linux/image_files.h"
#include "quiet_platform.h"

namespace kelvatest {

class FakePlatform : public QuietPlatform {
public:

    // The window thread: runs the posted bridge events and the timers that come due, in time
    // order, while the clock moves on by `seconds`.
    void advance(double seconds);
    // Runs what is due now.
    void settle() { advance(0); }

    // Settings.
    Json storedSettings = Json(Json::Object);  // what loadSettings hands out
    std::vector<Json> saves;                   // every saveSettings, in order

    // Bridge.
    std::string bridgeStartError;  // non-empty: startBridge fails with it
    std::string python = "/usr/bin/python3";
    bool bridgeRunning = false;
    int bridgeStarts = 0;
    int bridgeStops = 0;  // stopBridge calls
    std::vector<std::string> writes;   // every bridgeWrite, bytes as given
    std::vector<Json> requests;        // the same, parsed
    std::function<void(const Json& request)> onRequest;  // the host behind the bridge
    // A line of the bridge's output reaches the window thread after `delay` seconds.
    void postLine(const std::string& line, double delay = 0);
    // Sees each line of the bridge's output just before the window thread handles it.
    std::function<void(const std::string& line)> onDelivered;
    // The bridge ends by itself: after what was posted before, the stop callback runs with the
    // platform's stop text; later lines are gone with the process.
    void endBridge(double delay = 0);
    static constexpr const char* kStopText = "The Resolve bridge stopped. Close and reopen Kelva.";
    int postedLines() const;

    // Window.
    int repaints = 0;
    std::vector<int> cursors;  // the kind of every setCursor, in order
    float scale = 1;           // what dpiScale reports

    // Resources: with a folder set, preview sets and pictures are read from it by the real
    // platform's decoder; without, there are none.
    void useResources(const std::string& folder);
    std::vector<std::string> imagesAsked;  // every image() name, in order

    // kelva::Platform
    void repaint() override { ++repaints; }
    void setCursor(int kind) override { cursors.push_back(kind); }
    float dpiScale() override { return scale; }
    const kelva::Image* image(const std::string& name) override;
    std::vector<std::string> previewFolders() override;
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    Json loadSettings() override { return storedSettings; }
    void saveSettings(const Json& settings) override { saves.push_back(settings); }
    void log(const std::string& line) override { logLines.push_back(line); }
    bool startBridge(std::function<void(const std::string&)> onLine, std::function<void(const std::string&)> onStopped,
                     std::string* error, std::string* pythonPath) override;
    void bridgeWrite(const std::string& bytes) override;
    void stopBridge() override;

    std::string clipboard;
    std::vector<std::string> logLines;

    // Web, updates and the desktop: requests and downloads wait until the test answers them.
    using HttpDone = std::function<void(int status, const std::string& body)>;
    using DownloadDone = std::function<void(const std::string& path, const std::string& sha256, long long bytes)>;
    struct Download {
        std::string url;
        std::string name;
        DownloadDone done;
    };
    std::vector<std::string> gets;      // every httpGet address, in order
    std::vector<HttpDone> waitingGets;  // callbacks not yet answered, oldest first
    // Answers the oldest waiting request.
    void answerGet(int status, const std::string& body);
    std::function<Json(const std::string& token)> verify;  // verifyRelease; Null when unset
    std::vector<Download> downloads;
    // hashFile requests wait until the test answers them.
    using HashDone = std::function<void(bool ok, const std::string& sha256, long long bytes)>;
    struct HashRequest {
        std::string path;
        HashDone done;
    };
    std::vector<HashRequest> hashes;
    long long received = 0;  // downloadProgress
    int downloadCancels = 0;
    std::string os = "6.1.0";
    bool resolve = false;
    bool openFileWorks = true;
    bool manualPresent = false;
    int manualOpens = 0;
    std::vector<std::string> openedFiles, openedUrls, deletedFiles;

    void httpGet(const std::string& url, HttpDone done) override {
        gets.push_back(url);
        waitingGets.push_back(std::move(done));
    }
    Json verifyRelease(const std::string& token) override { return verify ? verify(token) : Json(); }
    void download(const std::string& url, const std::string& name, DownloadDone done) override {
        downloads.push_back({url, name, std::move(done)});
    }
    long long downloadProgress() override { return received; }
    void cancelDownload() override { ++downloadCancels; }
    void hashFile(const std::string& path, HashDone done) override { hashes.push_back({path, std::move(done)}); }
    std::string osVersion() override { return os; }
    bool resolveRunning() override { return resolve; }
    bool openFile(const std::string& path) override {
        openedFiles.push_back(path);
        return openFileWorks;
    }
    void deleteFile(const std::string& path) override { deletedFiles.push_back(path); }
    void openUrl(const std::string& link) override { openedUrls.push_back(link); }
    bool openManual() override {
        ++manualOpens;
        return manualPresent;
    }

private:
    struct Posted {
        double due;
        long long order;
        bool stop;  // the bridge's end, not a line
        std::string line;
    };
    bool runNextPosted(double until);

    std::string resources_;
    std::unique_ptr<kelva::ResourceImages> images_;
    std::function<void(const std::string&)> onLine_;
    std::function<void(const std::string&)> onStopped_;
    std::multimap<std::pair<double, long long>, Posted> posted_;
    long long postOrder_ = 0;
};

}  // namespace kelvatest
