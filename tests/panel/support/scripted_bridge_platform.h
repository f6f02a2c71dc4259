// A platform that is the real one for everything but the bridge and the settings: the scripted
// host answers the bridge's requests on the window thread, and settings stay in memory. So the
// real window and painter show states reached through the host's replies, and nothing one run
// saves reaches the next.
#pragma once

#include <string>

#include "platform/platform.h"
#include "scripted_host.h"

namespace kelvatest {

// startBridge keeps the line callback, bridgeWrite has the host answer and posts the reply through
// the real platform's timer, and stopBridge drops the callback. The real platform and the host are
// held by reference and must outlive this object.
class ScriptedBridgePlatform : public kelva::Platform {
public:
    ScriptedBridgePlatform(kelva::Platform& real, ScriptedHost& host) : real_(real), host_(host) {}

    // Starts as an empty Object; a test can fill it before the settings are loaded and read
    // afterwards what was saved.
    Json storedSettings = Json(Json::Object);

    double now() override { return real_.now(); }
    void after(double seconds, std::function<void()> callback) override { real_.after(seconds, std::move(callback)); }
    void repaint() override { real_.repaint(); }
    float dpiScale() override { return real_.dpiScale(); }
    void setCursor(int kind) override { real_.setCursor(kind); }
    // Does nothing, so a click on a link opens no browser during a run.
    void openUrl(const std::string&) override {}
    std::string clipboardText() override { return real_.clipboardText(); }
    void setClipboardText(const std::string& text) override { real_.setClipboardText(text); }
    bool openManual() override { return false; }
    const kelva::Image* image(const std::string& name) override { return real_.image(name); }
    std::vector<std::string> previewFolders() override { return real_.previewFolders(); }
    Json loadSettings() override { return storedSettings; }
    void saveSettings(const Json& settings) override { storedSettings = settings; }
    void log(const std::string& line) override { real_.log(line); }
    std::string version() override { return real_.version(); }

    // Succeeds without starting a process. The second callback is dropped, so this bridge never
    // reports anything through it.
    bool startBridge(std::function<void(const std::string&)> onLine, std::function<void(const std::string&)>,
                     std::string*, std::string* python) override {
        onLine_ = std::move(onLine);
        if (python) *python = "/usr/bin/python3";
        return true;
    }
    // Replies held or never sent by the host's delivery plan stay away for good.
    void bridgeWrite(const std::string& bytes) override {
        bool whole = false;
        // One request per call: text after the first newline is ignored, and so is a line that is
        // not complete JSON.
        const Json request = Json::parse(bytes.substr(0, bytes.find('\n')), &whole);
        if (!whole) return;
        std::string line;
        // The host acts on the request before the plan is asked, so a command takes effect even
        // when its reply never arrives.
        host_.answer(request).write(line);
        const Delivery plan = host_.delivery ? host_.delivery(request) : Delivery::now();
        if (plan.kind != Delivery::Now && plan.kind != Delivery::Later) return;
        // onLine_ is looked up when the reply is due, so one that comes due after stopBridge is
        // dropped. The callback holds `this`, so this object must outlive pending timers.
        real_.after(plan.delay, [this, line] {
            if (onLine_) onLine_(line);
        });
    }
    void stopBridge() override { onLine_ = nullptr; }

    // Web requests, downloads and file hashes go to the real platform, so a run that triggers them
    // uses the network and the disk.
    void httpPost(const std::string& url, const std::string& body,
                  std::function<void(int, const std::string&)> done) override {
        real_.httpPost(url, body, std::move(done));
    }
    void httpGet(const std::string& url, std::function<void(int, const std::string&)> done) override {
        real_.httpGet(url, std::move(done));
    }
    Json verifyRelease(const std::string& token) override { return real_.verifyRelease(token); }
    void download(const std::string& url, const std::string& name,
                  std::function<void(const std::string&, const std::string&, long long)> done) override {
        real_.download(url, name, std::move(done));
    }
    long long downloadProgress() override { return real_.downloadProgress(); }
    void cancelDownload() override { real_.cancelDownload(); }
    void hashFile(const std::string& path,
                  std::function<void(bool, const std::string&, long long)> done) override {
        real_.hashFile(path, std::move(done));
    }
    std::string osVersion() override { return real_.osVersion(); }
    // The scripted host stands for a running program, whatever runs on the machine.
    bool resolveRunning() override { return true; }
    // A downloaded file is neither opened nor deleted, although the download itself is passed on.
    bool openFile(const std::string&) override { return false; }
    void deleteFile(const std::string&) override {}

private:
    kelva::Platform& real_;
    ScriptedHost& host_;
    std::function<void(const std::string&)> onLine_;
};

}  // namespace kelvatest
