/*
 * Performs one blocking HTTP transfer by driving a libcurl multi handle in a loop on the calling
 * thread. The callbacks write into a Transfer on webRequest's stack: they work out which header
 * block is the answer, store or stream the body, and renew the activity time that the loop's idle
 * test reads. Another thread never touches the transfer itself; through TransferControl it sets a
 * flag and wakes the poll, and the loop then leaves on its own. The control knows the multi handle
 * only between attach and detach.
 */
#include "platform/linux/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace kelva {

void TransferControl::abort() {
  // Set before the wake-up, so the loop it rouses already finds stopped() true.
  aborted_ = true;
  wake();
}

void TransferControl::cancel() {
  cancelled_ = true;
  wake();
}

// Ends the request's wait at once; the request sees the flag before it waits again.
void TransferControl::wake() {
  // Holding the lock keeps detach, and with it the clean-up of the multi handle at webRequest's
  // return, from happening while the wake-up uses the pointer.
  std::lock_guard<std::mutex> lock(lock_);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// A stop that came before this call woke nothing, but its flag is tested before the first poll, so
// it is not lost.
void TransferControl::attach(void* multi) {
  std::lock_guard<std::mutex> lock(lock_);
  multi_ = multi;
}

void TransferControl::detach() {
  std::lock_guard<std::mutex> lock(lock_);
  multi_ = nullptr;
}

void webGlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }

namespace {

using Clock = std::chrono::steady_clock;

// State of one webRequest call. It needs no lock, since libcurl runs the callbacks on the thread
// that drives the handle.
struct Transfer {
  std::string* response = nullptr;
  const WebChunk* chunk = nullptr;
  bool chunkRefused = false;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUploaded = 0;
  curl_off_t lastDownloaded = 0;

  // The header block being read: its status, and whether it will be followed as a redirect.
  long blockStatus = 0;
  bool blockHasLocation = false;
  // Status of the last complete header block that is an answer (not 1xx, not a redirect
  // that curl goes on to follow).
  long finalStatus = 0;
};

// The prefix must be given in lower case, as only the data is lowered. The data need not end in a
// zero byte, hence the size check first.
bool startsWithNoCase(const char* data, std::size_t size, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  if (size < length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
  return true;
}

std::size_t onHeader(char* data, std::size_t, std::size_t size, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  transfer.lastActivity = Clock::now();
  // A status line opens a new block and resets what the one before it left. "HTTP/1.1 404 Not
  // Found" gives 404, read after the first space; a line without a space gives 0. The copy
  // supplies the ending zero that strtol needs.
  if (startsWithNoCase(data, size, "http/")) {
    const std::string line(data, size);
    const std::size_t space = line.find(' ');
    transfer.blockStatus = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    transfer.blockHasLocation = false;
  } else if (startsWithNoCase(data, size, "location:")) {
    transfer.blockHasLocation = true;
  } else if (size <= 2 && (size == 0 || data[0] == '\r' || data[0] == '\n')) {
    // curl follows these (or fails when it may not); either way they are not the answer.
    const long status = transfer.blockStatus;
    const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                          transfer.blockHasLocation;
    // The blank line closes the block. A 302 with a Location leaves 0, as does a 100; a 302
    // without one, or a 304, is kept as the answer.
    transfer.finalStatus = redirect || status < 200 ? 0 : status;
  }
  return size;
}

std::size_t onBody(char* data, std::size_t, std::size_t size, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  transfer.lastActivity = Clock::now();
  if (transfer.chunk) {
    if (!(*transfer.chunk)(data, size)) {
      // The flag makes webRequest return 0 for a refused piece; without it, the status from the
      // headers would be returned as for a broken connection.
      transfer.chunkRefused = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return size;
  }
  // The size is tested before the piece is added. A body of exactly 65535 bytes still takes a
  // piece of 4096 and reaches 69631; the next piece fails the transfer, and webRequest then
  // returns the status from the headers with the text kept.
  if (transfer.response->size() > kMaxKeptBody) return CURL_WRITEFUNC_ERROR;
  transfer.response->append(data, size);
  return size;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  // libcurl also calls this while nothing moves, so only changed counters count as activity;
  // otherwise the idle time-out would never be reached. Upload progress is noticed only here.
  if (uploaded != transfer.lastUploaded || downloaded != transfer.lastDownloaded) {
    transfer.lastUploaded = uploaded;
    transfer.lastDownloaded = downloaded;
    transfer.lastActivity = Clock::now();
  }
  return 0;
}

// Refuses, before any connection, what the request may never reach.
bool acceptableUrl(const std::string& url, bool* https) {
  CURLU* parts = curl_url();
  if (!parts) return false;
  bool ok = false;
  char* scheme = nullptr;
  char* host = nullptr;
  // Without a flag to guess or default the scheme, curl_url_set refuses a bare "example.com".
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    const std::string name = scheme;
    *https = name == "https";
    ok = (name == "http" || *https) && std::strlen(host) > 0 && std::strlen(host) <= kMaxHostLength;
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parts);
  return ok;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

int webRequest(bool post, const std::string& url, const std::string& body, std::string* response,
               const WebChunk* chunk, const WebOptions& options, TransferControl* control, bool* complete) {
  // Set first, so that each early return below leaves it false.
  if (complete) *complete = false;
  bool https = false;
  if (!acceptableUrl(url, &https)) return 0;
  if (control && control->stopped()) return 0;

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return 0;

  std::string ignored;
  Transfer transfer;
  // Gives onBody a string to append to even when the caller wants no body.
  transfer.response = response ? response : &ignored;
  transfer.chunk = chunk;

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once a request is on TLS it stays there.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  // Keeps libcurl from using signals for its time-outs, which would not suit a process with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 4096L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  // Progress reports are off by default; without this line onProgress is not called.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (post) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // The explicit size lets the body contain zero bytes. libcurl keeps only the pointer set next,
    // which is enough because the caller's string outlives this blocking call.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    // Without a body there is no Content-Type at all; "Expect:" stops curl waiting for a
    // 100 Continue before a large body.
    curl_slist* list = curl_slist_append(nullptr, body.empty() ? "Content-Type:" : "Content-Type: application/json");
    if (list) {
      // A failed append returns null and leaves the old list intact, so the result goes to a
      // second variable and the list is still freed.
      curl_slist* more = curl_slist_append(list, "Expect:");
      if (more) list = more;
    }
    headers.reset(list);
    if (!list) return 0;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  }

  if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return 0;
  if (control) control->attach(multi.get());

  const std::chrono::milliseconds idleTimeout = chunk ? options.streamIdleTimeout : options.idleTimeout;
  CURLcode result = CURLE_OK;
  bool connected = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    bool done = false;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    // Checked before the idle test, so a transfer that ends in this pass is not turned into a
    // time-out.
    if (done || running == 0) break;
    if (control && control->stopped()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Until the connection stands, the connect time-out governs; the idle clock starts then.
    const auto now = Clock::now();
    if (!connected) {
      curl_off_t connectTime = 0;
      curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime);
      if (connectTime > 0) {
        connected = true;
        // The clock has run since the Transfer was built; without this restart, a connection that
        // took 15 seconds would leave only 5 of a 20 second idle limit.
        transfer.lastActivity = now;
      }
    } else if (now - transfer.lastActivity >= idleTimeout) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    int wait = 1000;  // curl wakes earlier for its own sockets and time-outs
    if (connected) {
      const auto untilIdle =
          std::chrono::duration_cast<std::chrono::milliseconds>(idleTimeout - (now - transfer.lastActivity));
      // With a limit of 20000 ms and 19700 ms of silence this waits 301 ms. The extra millisecond
      // makes up for the rounding down, so the poll does not end just short of the limit. With 5
      // seconds left it waits 1000 ms and looks again.
      wait = static_cast<int>(std::clamp<long long>(untilIdle.count() + 1, 1, 1000));
    }
    curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr);
  }
  if (control) control->detach();
  curl_multi_remove_handle(multi.get(), handle);

  // A stop outranks the result: even a transfer that completed just before it returns 0 and leaves
  // *complete false. The response may then hold part of a body.
  if (transfer.chunkRefused || (control && control->stopped())) return 0;
  if (result == CURLE_OK) {
    if (complete) *complete = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }
  // The answer's headers were in before the failure: keep its status and the body so far.
  if (transfer.finalStatus > 0) return static_cast<int>(transfer.finalStatus);
  // This also drops anything the caller's string held before the call, whereas the early returns
  // above leave it untouched.
  transfer.response->clear();
  return 0;
}

}  // namespace kelva
