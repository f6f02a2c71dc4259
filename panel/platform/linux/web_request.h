#pragma once
// One synchronous HTTP request on libcurl, callable from any worker thread. http and https
// only; redirects are followed (up to 10, never from https to http); certificates and host
// names are checked.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace kelva {

struct WebOptions {
  // Name lookup and connection together.
  std::chrono::milliseconds connectTimeout{20000};
  // A request that moves no data for this long ends.
  std::chrono::milliseconds idleTimeout{20000};
  // The same for a streamed request (the update download).
  std::chrono::milliseconds streamIdleTimeout{60000};
  // Certificates to trust instead of the system's (tests bring their own authority).
  std::string caFile;
};

// Lets another thread end a request at once, whatever it waits for (a stalled connection too).
class TransferControl {
public:
  // At shut-down: the request ends and its owner reports nothing.
  void abort();
  bool aborted() const { return aborted_; }
  // The user's cancel: the request ends and its owner reports the failure.
  void cancel();
  bool stopped() const { return aborted_ || cancelled_; }

  // Used by webRequest while the transfer runs.
  void attach(void* multi);
  void detach();

private:
  void wake();

  std::atomic<bool> aborted_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex lock_;
  void* multi_ = nullptr;
};

// Receives a streamed body piece by piece; false aborts the request.
using WebChunk = std::function<bool(const char* data, std::size_t size)>;

constexpr char kUserAgent[] = "kelva-panel/2.1.1";
// A kept body stops growing after the first read that takes it past this size.
constexpr std::size_t kMaxKeptBody = 65535;
constexpr std::size_t kMaxHostLength = 255;

// Call once, before any thread starts.
void webGlobalInit();

// GET when `post` is false, else POST of `body` (as application/json when not empty). Without
// `chunk` the body is appended to *response (see kMaxKeptBody); with it, it is streamed there.
// Returns the HTTP status of the final answer, whatever it is, or 0 when no answer came, the
// request was refused before connecting, or the stream was aborted or cancelled. A failure while the body
// arrives (time-out, broken connection) keeps the status and the body received so far;
// *complete (when given) tells whether the whole answer arrived.
int webRequest(bool post, const std::string& url, const std::string& body, std::string* response,
               const WebChunk* chunk, const WebOptions& options, TransferControl* control = nullptr,
               bool* complete = nullptr);

}  // namespace kelva
