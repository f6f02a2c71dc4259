/*
 * Runs a scripted HTTP or HTTPS server on loopback, with one acceptor thread and a worker thread
 * per connection. A worker parses a request from its byte stream, has it recorded and matched to a
 * scripted answer, writes that answer with its repeats, drips and stalls, and then waits for the
 * next request on the same connection. Scripts, records, open descriptors and thread lists are
 * shared under lock_. The eventfd wake_ brings the acceptor out of poll when a worker ends or the
 * server stops.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelva_test {

namespace {

const char* reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // For "  a b " first is 2 and the last kept position is 4, so 3 characters remain.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One connection's byte stream, plain or TLS.
class Stream {
public:
  // Owns `ssl` and frees it, but not `fd`, which serveConnection closes after the stream is gone.
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Stream() {
    if (ssl_) SSL_free(ssl_);
  }
  long readSome(char* buffer, std::size_t size) {
    if (ssl_) {
      const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
      // End of stream and errors both come back as 0, so callers have one test for a finished
      // connection.
      return got > 0 ? got : 0;
    }
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, size, 0);
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? got : 0;
    }
  }
  bool writeAll(const char* data, std::size_t size) {
    while (size > 0) {
      long sent;
      if (ssl_) {
        // SSL_write takes an int, so a piece is capped at 1 GiB and the loop sends the rest.
        sent = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      } else {
        sent = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
      }
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

private:
  int fd_;
  SSL* ssl_;
};

// Reads one request; false when the connection ends first.
bool readRequest(Stream& stream, std::string& buffered, RecordedRequest& request) {
  std::size_t headEnd;
  char chunk[65536];
  // `buffered` may already hold this request from an earlier read, and the blank line can be split
  // across two reads, so the whole buffer is searched before reading more.
  while ((headEnd = buffered.find("\r\n\r\n")) == std::string::npos) {
    const long got = stream.readSome(chunk, sizeof chunk);
    if (got <= 0) return false;
    buffered.append(chunk, static_cast<std::size_t>(got));
  }
  const std::string head = buffered.substr(0, headEnd);
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const std::size_t space = requestLine.find(' ');
  const std::size_t space2 = requestLine.find(' ', space + 1);
  request.method = requestLine.substr(0, space);
  request.target = requestLine.substr(space + 1, space2 - space - 1);
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    // Lower-case names let header("content-length") match whatever the client wrote. A repeated
    // header keeps its last value, and a line without a colon is skipped.
    if (colon != std::string::npos) request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
  }
  const std::size_t length = std::strtoull(request.header("content-length").c_str(), nullptr, 10);
  while (buffered.size() < headEnd + 4 + length) {
    const long got = stream.readSome(chunk, sizeof chunk);
    if (got <= 0) return false;
    buffered.append(chunk, static_cast<std::size_t>(got));
  }
  request.body = buffered.substr(headEnd + 4, length);
  request.raw = buffered.substr(0, headEnd + 4 + length);
  // Bytes past this request stay in the buffer as the start of the next one.
  buffered.erase(0, headEnd + 4 + length);
  return true;
}

}  // namespace

HttpTestServer::HttpTestServer(const TestCertificates* tls) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test program
  if (tls) {
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_ || SSL_CTX_use_certificate(tls_, tls->serverCertificate()) != 1 ||
        SSL_CTX_use_PrivateKey(tls_, tls->serverKey()) != 1)
      throw std::runtime_error("test server: TLS context");
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is still 0 from the initialiser, so bind picks a free one and getsockname writes it
  // back into `address`.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("test server: listen");
  port_ = ntohs(address.sin_port);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  // Started last, because the loop uses the descriptors and the TLS context set above. Clients
  // that connect earlier wait in the listen backlog.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  {
    // Setting the flag and shutting the connections down under one lock leaves no gap: a
    // connection accepted later finds stopping_ set in acceptLoop and is closed there. The
    // shutdown ends workers blocked in a read or write.
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  stallEnded_.notify_all();
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  // Once the acceptor is gone nothing else changes workers_, so it can be walked without the lock.
  // Holding it here would deadlock, since a worker takes lock_ on its way out.
  acceptor_.join();
  for (auto& worker : workers_) worker.second.join();
  ::close(listener_);
  ::close(wake_);
  if (tls_) SSL_CTX_free(tls_);
}

void HttpTestServer::serve(const std::string& path, TestResponse response) {
  std::lock_guard<std::mutex> lock(lock_);
  routes_[path] = std::move(response);
}

void HttpTestServer::fallback(Handler handler) {
  std::lock_guard<std::mutex> lock(lock_);
  fallback_ = std::move(handler);
}

std::string HttpTestServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  // A request is recorded before its answer is sent, so a client that has its answer finds the
  // request here.
  std::lock_guard<std::mutex> lock(lock_);
  return requests_;
}

int HttpTestServer::connections() const {
  std::lock_guard<std::mutex> lock(lock_);
  return connections_;
}

void HttpTestServer::releaseStalls() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stallsReleased_ = true;
  }
  stallEnded_.notify_all();
}

// The wake-up comes when the server stops and whenever a worker's connection ends.
void HttpTestServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // An interrupted poll leaves both revents at 0, so the loop just goes round again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents) {
      // Reading resets the eventfd counter; otherwise poll would keep returning at once. Several
      // wake-ups may merge into one read, which is why joinEndedWorkers takes the whole list.
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
      if (!joinEndedWorkers()) return;
    }
    if (!fds[0].revents) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Held until the thread is in workers_: a worker needs the lock to report its end, so
    // joinEndedWorkers is sure to find its id there.
    std::lock_guard<std::mutex> lock(lock_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++connections_;
    open_.insert(fd);
    std::thread worker([this, fd] { serveConnection(fd); });
    workers_.emplace(worker.get_id(), std::move(worker));
  }
}

// Joins the workers whose connection has ended, so a long-lived server keeps no finished
// threads; false once the server stops (its destructor joins the rest).
bool HttpTestServer::joinEndedWorkers() {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (stopping_) return false;
    for (std::thread::id id : ended_) {
      auto worker = workers_.find(id);
      ended.push_back(std::move(worker->second));
      workers_.erase(worker);
    }
    ended_.clear();
  }
  for (std::thread& worker : ended) worker.join();
  return true;
}

// Records the request and picks its answer under one lock; a path match goes before the fallback.
// The handler runs with lock_ held, so it must not call serve(), requests() or other methods that
// lock.
TestResponse HttpTestServer::answerFor(const RecordedRequest& request) {
  std::lock_guard<std::mutex> lock(lock_);
  requests_.push_back(request);
  const std::string path = request.target.substr(0, request.target.find('?'));
  auto route = routes_.find(path);
  if (route != routes_.end()) return route->second;
  if (fallback_) {
    Handler handler = fallback_;
    return handler(request);
  }
  return TestResponse::text(404, "no such page\n");
}

void HttpTestServer::serveConnection(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_);
    SSL_set_fd(ssl, fd);
  }
  {
    // This scope ends before the descriptor is closed, so the SSL object is freed while its socket
    // still exists.
    Stream stream(fd, ssl);
    if (!ssl || SSL_accept(ssl) == 1) {
      std::string buffered;
      RecordedRequest request;
      while (readRequest(stream, buffered, request)) {
        const TestResponse response = answerFor(request);
        const long long total = static_cast<long long>(response.body.size()) * response.repeat;
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonFor(response.status) + "\r\n";
        for (const auto& header : response.headers) head += header.first + ": " + header.second + "\r\n";
        head += "Content-Length: " + std::to_string(response.announcedLength >= 0 ? response.announcedLength : total) + "\r\n\r\n";
        if (!stream.writeAll(head.data(), head.size())) break;

        long long sent = 0;
        // Sends the body from where it stands up to `limit` bytes of it.
        const auto sendUpTo = [&](long long limit) {
          while (sent < limit) {
            // The position wraps around the body. With 10 bytes sent 3 times and stallAfter 12,
            // the pieces are 10 and 2; after a release the rest starts at offset 2 with 8, then
            // 10. An empty body gives limit 0, so the modulo is never reached.
            const std::size_t offset = static_cast<std::size_t>(sent % static_cast<long long>(response.body.size()));
            std::size_t piece = response.body.size() - offset;
            if (response.dripSize > 0) piece = std::min(piece, response.dripSize);
            piece = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(piece), limit - sent));
            if (!stream.writeAll(response.body.data() + offset, piece)) return false;
            sent += static_cast<long long>(piece);
            if (response.dripSize > 0 && response.dripDelay.count() > 0)
              std::this_thread::sleep_for(response.dripDelay);
          }
          return true;
        };
        if (!sendUpTo(response.stallAfter >= 0 ? std::min(response.stallAfter, total) : total)) break;
        // An answer shorter than its announced length also waits here, so the client sees an open,
        // silent connection instead of an early end.
        if (response.stallAfter >= 0 || response.announcedLength > total) {
          bool released = false;
          {
            std::unique_lock<std::mutex> lock(lock_);
            stallEnded_.wait(lock, [&] { return stopping_ || stallsReleased_; });
            released = !stopping_;
          }
          if (!released || !response.finishAfterStall || !sendUpTo(total)) break;
        }
        // readRequest adds to the header map, so old headers would otherwise show up in the next
        // request.
        request = RecordedRequest();
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Erased and closed under one lock, since the system can give the same number to the next
    // accepted connection, which must not be mixed up with this one in open_.
    open_.erase(fd);
    ::close(fd);
    ended_.push_back(std::this_thread::get_id());
  }
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

}  // namespace kelva_test
