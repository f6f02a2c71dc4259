// An updater on a quiet platform that records what the updater asks of it: requests wait until
// the test answers them, manifests are checked with the real release check against a key made
// for this run, downloads wait until the test completes them. Clocks are the test's own.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "json.h"
#include "platform/linux/release_manifest.h"
#include "quiet_platform.h"
#include "test_signer.h"
#include "updater.h"

namespace kelvatest {

class UpdatePlatform : public QuietPlatform {
public:
    using Reply = std::function<void(int, const std::string&)>;
    using DownloadDone = std::function<void(const std::string&, const std::string&, long long)>;
    struct Download {
        std::string url;
        std::string name;
        DownloadDone done;
    };

    UpdatePlatform() {
        trust.product = "KelvaTestProd";
        trust.env = "production";
        trust.keys = {{"test-key-00001", "production", signer.publicKey()}};
    }

    // A manifest token for `fields` (Json members without braces) signed by `by`.
    std::string manifest(const std::string& fields, const TestSigner* by = nullptr) const {
        const std::string payload = R"({"product":"KelvaTestProd","env":"production","kid":"test-key-00001")" +
                                    (fields.empty() ? std::string() : "," + fields) + "}";
        const std::string part = b64urlEncode(payload);
        return part + "." + b64urlEncode((by ? *by : signer).sign(part));
    }

    void repaint() override { ++repaints; }
    void openUrl(const std::string& link) override { openedUrls.push_back(link); }
    void httpGet(const std::string& url, Reply done) override {
        gets.push_back(url);
        pending.push_back(std::move(done));
    }
    // Answers the oldest waiting request.
    void answer(int status, const std::string& body) {
        Reply reply = std::move(pending.front());
        pending.erase(pending.begin());
        reply(status, body);
    }
    Json verifyRelease(const std::string& token) override { return kelva::verifyReleaseManifest(token, trust); }
    void download(const std::string& url, const std::string& name, DownloadDone done) override {
        downloads.push_back({url, name, std::move(done)});
    }
    long long downloadProgress() override { return received; }
    void cancelDownload() override { ++cancels; }
    std::string osVersion() override { return os; }
    bool resolveRunning() override { return resolve; }
    bool openFile(const std::string& path) override {
        opened.push_back(path);
        return openWorks;
    }
    void deleteFile(const std::string& path) override { deleted.push_back(path); }

    // This run's release key, and a key the platform does not trust.
    static const TestSigner& runKey() {
        static const TestSigner key;
        return key;
    }
    static const TestSigner& strangerKey() {
        static const TestSigner key;
        return key;
    }
    const TestSigner& signer = runKey();
    const TestSigner& stranger = strangerKey();
    kelva::ReleaseTrust trust;
    int repaints = 0;
    std::vector<std::string> gets;
    std::vector<Reply> pending;
    std::vector<Download> downloads;
    long long received = 0;
    int cancels = 0;
    std::string os = "6.1.0";
    bool resolve = false;
    bool openWorks = true;
    std::vector<std::string> opened;
    std::vector<std::string> openedUrls;
    std::vector<std::string> deleted;
};

// The updater with the settings it reads and writes, a wall clock and files the test describes.
struct UpdateRig {
    static constexpr const char* kService = "https://updates.example/kelva";

    explicit UpdateRig(std::string service = kService)
        : updater(platform, settings,
                  [this](const std::string& key, Json value) {
                      settings.set(key, std::move(value));
                      saved.push_back(key);
                  },
                  [this](const std::string& path, std::string* sha256, long long* bytes) {
                      const auto file = files.find(path);
                      if (file == files.end()) return false;
                      *sha256 = file->second.first;
                      *bytes = file->second.second;
                      return true;
                  },
                  std::move(service), [this] { return wall; }) {}

    UpdatePlatform platform;
    Json settings = Json(Json::Object);
    std::vector<std::string> saved;
    std::map<std::string, std::pair<std::string, long long>> files;  // path -> digest, size
    double wall = 1800000000;
    kelva::Updater updater;
};

}  // namespace kelvatest
