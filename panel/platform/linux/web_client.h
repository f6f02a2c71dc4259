#pragma once
// The panel's web requests: each runs on a worker thread of its own, and its status and body
// reach the window thread through `post`. A result posted after the window is gone is freed
// without calling back.
#include <functional>
#include <string>

#include "platform/linux/web_request.h"
#include "platform/linux/web_workers.h"
#include "platform/post_to_window.h"

namespace kelva {

class WebClient {
public:
  using Done = std::function<void(int status, const std::string& body)>;

  WebClient(PostToWindow post, WebOptions options = {}) : post_(std::move(post)), options_(std::move(options)) {}

  void get(const std::string& url, Done done) { request(false, url, std::string(), std::move(done)); }
  void post(const std::string& url, const std::string& body, Done done) { request(true, url, body, std::move(done)); }

  // Aborts the requests still running and waits for their threads; no callback follows.
  void shutdown() { workers_.shutdown(); }

private:
  void request(bool post, const std::string& url, const std::string& body, Done done);

  PostToWindow post_;
  WebOptions options_;
  WebWorkers workers_;  // last: its threads end before the members they use
};

}  // namespace kelva
