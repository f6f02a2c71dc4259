/*
 * Each request becomes one worker job, which posts its result unless shut-down aborted it.
 */
#include "platform/linux/web_client.h"

namespace kelva {

void WebClient::request(bool post, const std::string& url, const std::string& body, Done done) {
  // Captured by value, because the caller's strings may be gone before the thread runs.
  workers_.start([this, post, url, body, done = std::move(done)](TransferControl& control) mutable {
    std::string response;
    const int status = webRequest(post, url, body, &response, nullptr, options_, &control);
    if (control.aborted()) return;
    post_([done = std::move(done), status, response = std::move(response)] { done(status, response); });
  });
}

}  // namespace kelva
