#pragma once
// The platform's bridge, web, download and release services in one place, with the very
// signatures of Platform, so the window's platform only forwards to it. Everything is called on
// the window thread; results come back there through `post`.
#include <functional>
#include <string>

#include "json.h"
#include "platform/linux/bridge_process.h"
#include "platform/linux/environment_snapshot.h"
#include "platform/linux/release_manifest.h"
#include "platform/linux/update_download.h"
#include "platform/linux/web_client.h"
#include "platform/post_to_window.h"
#include "release_check.h"

namespace kelva {

struct BridgeAndWebSettings {
  std::string resources;            // the folder of kelva_bridge.py
  EnvironmentSnapshot environment;  // taken at start-up, before any thread
  std::string localData;            // the per-user local data folder; "" when there is none
  BridgeOptions bridge;
  WebOptions web;
  ReleaseTrust trust = buildReleaseTrust();
};

class BridgeAndWeb {
public:
  using TextFn = std::function<void(const std::string&)>;
  using HttpDone = std::function<void(int status, const std::string& body)>;

  // `log` appends a line to the panel's log; it is called on the window thread only.
  BridgeAndWeb(PostToWindow post, TextFn log, BridgeAndWebSettings settings);
  ~BridgeAndWeb() { shutdown(); }
  BridgeAndWeb(const BridgeAndWeb&) = delete;
  BridgeAndWeb& operator=(const BridgeAndWeb&) = delete;

  bool startBridge(TextFn onLine, TextFn onStopped, std::string* error, std::string* python) {
    return bridge_.start(settings_.resources, settings_.environment, std::move(onLine), std::move(onStopped), error,
                         python);
  }
  void bridgeWrite(const std::string& bytes) { bridge_.write(bytes); }
  void stopBridge() { bridge_.stop(); }

  void httpPost(const std::string& url, const std::string& body, HttpDone done) { web_.post(url, body, std::move(done)); }
  void httpGet(const std::string& url, HttpDone done) { web_.get(url, std::move(done)); }

  Json verifyRelease(const std::string& token) { return verifyReleaseManifest(token, settings_.trust); }
  void download(const std::string& url, const std::string& name, UpdateDownloader::Done done) {
    downloads_.download(url, name, std::move(done));
  }
  long long downloadProgress() { return downloads_.progress(); }
  void cancelDownload() { downloads_.cancel(); }
  void hashFile(const std::string& path, UpdateDownloader::HashDone done) {
    downloads_.hashFile(path, std::move(done));
  }

  // At shut-down: aborts every transfer and waits for its thread, then stops the bridge. No
  // callback follows.
  void shutdown();

private:
  BridgeAndWebSettings settings_;
  BridgeProcess bridge_;
  WebClient web_;
  UpdateDownloader downloads_;
};

}  // namespace kelva
