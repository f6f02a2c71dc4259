#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) inside the test process,
// scripted per case and recording every raw request. With certificates it speaks TLS.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_certificates.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace kelva_test {

struct TestResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The body is sent this many times over (large answers without a large string).
  long long repeat = 1;
  // Body bytes sent before the server falls silent, keeping the connection open until the
  // server is destroyed or releaseStalls() is called. Negative: no stall.
  long long stallAfter = -1;
  // With a stall: releaseStalls() lets the rest of the body go out instead of closing.
  bool finishAfterStall = false;
  // When above 0, the body goes out in pieces of this size with dripDelay between them.
  std::size_t dripSize = 0;
  std::chrono::milliseconds dripDelay{0};
  // Content-Length to announce instead of the real one (-1: the real one).
  long long announcedLength = -1;

  static TestResponse text(int status, std::string body) {
    TestResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
  }
  static TestResponse redirect(int status, const std::string& location) {
    TestResponse response;
    response.status = status;
    response.headers.push_back({"Location", location});
    return response;
  }
};

struct RecordedRequest {
  std::string raw;  // request line, headers and body exactly as received
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  bool has(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

class HttpTestServer {
public:
  using Handler = std::function<TestResponse(const RecordedRequest&)>;

  // Plain HTTP, or TLS with the server certificate of `tls`.
  explicit HttpTestServer(const TestCertificates* tls = nullptr);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Answers requests for `path` (the target without its query) with `response`.
  void serve(const std::string& path, TestResponse response);
  // Answers whatever no path matches; without it such requests get a 404.
  void fallback(Handler handler);

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<RecordedRequest> requests() const;
  // Connections accepted so far.
  int connections() const;
  // Lets stalled answers finish (they close their connection).
  void releaseStalls();

private:
  void acceptLoop();
  bool joinEndedWorkers();
  void serveConnection(int fd);
  TestResponse answerFor(const RecordedRequest& request);

  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int wake_ = -1;
  int port_ = 0;
  std::thread acceptor_;

  mutable std::mutex lock_;
  std::condition_variable stallEnded_;
  bool stopping_ = false;
  bool stallsReleased_ = false;
  std::map<std::string, TestResponse> routes_;
  Handler fallback_;
  std::vector<RecordedRequest> requests_;
  int connections_ = 0;
  std::set<int> open_;
  std::map<std::thread::id, std::thread> workers_;
  // Workers whose connection has ended, joined by the acceptor as they end.
  std::vector<std::thread::id> ended_;
};

}  // namespace kelva_test
