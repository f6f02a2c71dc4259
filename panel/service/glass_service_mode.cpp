#include "panel/service/glass_service_mode.h"

#include "common/user_folders.h"
#include "panel/service/glass_discovery.h"
#include "plugin_log.h"

#include <openssl/rand.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace kelva {
namespace {

constexpr std::size_t kMaxHead = 4095;
constexpr std::size_t kSendPiece = 1u << 20;

// Signals reach the loop through a pipe, the only thing a handler may safely touch.
std::atomic<int> gSignalPipe{-1};

void onStopSignal(int)
{
    const int fd = gSignalPipe.load();
    if (fd >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
        errno = saved;
    }
}

// SIGTERM and SIGINT run the normal shut-down while this lives.
class StopSignals {
public:
    StopSignals()
    {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipe_[0] = pipe_[1] = -1;
            return;
        }
        gSignalPipe.store(pipe_[1]);
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, &oldTerm_);
        ::sigaction(SIGINT, &action, &oldInt_);
    }
    ~StopSignals()
    {
        if (pipe_[0] < 0)
            return;
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        ::sigaction(SIGINT, &oldInt_, nullptr);
        gSignalPipe.store(-1);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int readEnd() const { return pipe_[0]; }

private:
    int pipe_[2];
    struct sigaction oldTerm_ {}, oldInt_ {};
};

struct Listeners {
    int v4 = -1;
    int v6 = -1;
    ~Listeners()
    {
        if (v4 >= 0)
            ::close(v4);
        if (v6 >= 0)
            ::close(v6);
    }
};

int listenOn(const char* address, int port)
{
    if (std::strchr(address, ':')) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, address, &a.sin6_addr);
        return openListener(reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return openListener(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

// The first port of the table free on 127.0.0.1 and on ::1. A ::1 that another program holds
// moves on to the next port: a client that reaches "localhost" over IPv6 would hand that
// program the token. IPv4 alone only where there is no IPv6 loopback at all.
bool openListeners(const std::vector<int>& ports, Listeners& out, int& port)
{
    for (int candidate : ports) {
        const int v4 = listenOn("127.0.0.1", candidate);
        if (v4 < 0)
            continue;
        const int v6 = listenOn("::1", candidate);
        const int why = errno;
        if (v6 < 0 && why != EADDRNOTAVAIL && why != EAFNOSUPPORT && why != EPROTONOSUPPORT) {
            ::close(v4);
            continue;
        }
        out.v4 = v4;
        out.v6 = v6;
        port = candidate;
        return true;
    }
    return false;
}

bool drawToken(std::string& token)
{
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    static const char* const kHex = "0123456789abcdef";
    token.clear();
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return true;
}

class Clock {
public:
    explicit Clock(const std::function<double()>& injected) : injected_(injected) {}
    double now() const
    {
        if (injected_)
            return injected_();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    const std::function<double()>& injected_;
};

// Waits for `events` on fd until the deadline on the service's clock; false when it passed.
bool waitFor(int fd, short events, double deadline, const Clock& clock, int pollMs)
{
    for (;;) {
        const double left = deadline - clock.now();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int wait = static_cast<int>(std::min<double>(pollMs, std::ceil(left * 1000)));
        const int n = ::poll(&p, 1, std::max(wait, 1));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// The request head: whatever arrives until the blank line, until more than 4095 bytes, until
// the peer stops sending, or until the head's deadline, counted from the accept.
std::string readHead(int fd, const GlassServiceOptions& o, const Clock& clock)
{
    std::string text;
    const double deadline = clock.now() + o.headSeconds;
    char buffer[1024];
    while (text.find("\r\n\r\n") == std::string::npos && text.size() <= kMaxHead) {
        if (!waitFor(fd, POLLIN, deadline, clock, o.pollMilliseconds))
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
    }
    return text;
}

// The whole answer within its deadline; a client that stops reading is dropped.
void sendAnswer(int fd, const std::string& answer, const GlassServiceOptions& o, const Clock& clock)
{
    const double deadline = clock.now() + o.sendSeconds;
    std::size_t sent = 0;
    while (sent < answer.size()) {
        if (!waitFor(fd, POLLOUT, deadline, clock, o.pollMilliseconds))
            return;
        const ssize_t n = ::send(fd, answer.data() + sent, std::min(kSendPiece, answer.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
    }
}

// Closing with unread bytes would reset the connection and could destroy the answer just
// sent: stop sending, then read and drop what still arrives, within bounds, before closing.
void closeGently(int fd, const GlassServiceOptions& o, const Clock& clock)
{
    ::shutdown(fd, SHUT_WR);
    const double deadline = clock.now() + o.drainSeconds;
    std::size_t drained = 0;
    char buffer[16384];
    while (drained < o.drainBytes && waitFor(fd, POLLIN, deadline, clock, o.pollMilliseconds)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            drained += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
    }
    ::close(fd);
}

// Serves one connection; true when its request passed the head, Host and token checks.
bool serve(int fd, GlassServiceState& state, const GlassServiceOptions& o, const Clock& clock)
{
    const std::string head = readHead(fd, o, clock);
    bool authorised = false;
    sendAnswer(fd, handleGlassRequest(state, head, &authorised), o, clock);
    closeGently(fd, o, clock);
    return authorised;
}

// A discovery folder whose lock another writer holds is tried again this often while the
// service serves, and while its stop waits.
constexpr int kLockRetryMilliseconds = 100;
// Time enough for another service to finish its change; past it the lock is held by one that
// is stuck (a crashed machine's, until its lease ends), and the log says which folder has no
// file.
constexpr double kLockNoticeSeconds = 3;
// The longest the stop waits for the locks of folders that hold this run's file.
constexpr double kStopLockSeconds = 5;

// This run's discovery files. A folder whose lock another writer holds does not hold up the
// run: it is tried again from the accept loop while the service serves, and at the stop it is
// waited for only a while, and only when it holds this run's file.
class DiscoveryFiles {
public:
    DiscoveryFiles(const Clock& clock, std::string text) : clock_(clock), text_(std::move(text)) {}

    // Every folder there is now: written, or kept to be tried again.
    void writeAll()
    {
        const double now = clock_.now();
        for (const std::string& folder : glassDiscoveryFolders()) {
            Locked entry{folder, now, false};
            if (!tryToWrite(entry))
                locked_.push_back(entry);
        }
    }

    bool anyLocked() const { return !locked_.empty(); }

    void retryLocked()
    {
        for (auto entry = locked_.begin(); entry != locked_.end();)
            entry = tryToWrite(*entry) ? locked_.erase(entry) : entry + 1;
    }

    // A fresh look: folders made during the run have nothing to remove, which fails quietly. A
    // file that names another run's token is that run's and stays. Folders still locked were
    // never written, so none of them holds up the stop.
    void removeAll(const std::string& token, int pollMs, const std::function<void(const std::string&)>& judged)
    {
        locked_.clear();
        const double deadline = clock_.now() + kStopLockSeconds;
        std::vector<std::string> waiting;
        for (const std::string& folder : glassDiscoveryFolders())
            if (!tryToRemove(folder, token, judged) && wrote(folder)) {
                glassLog("access file not removed yet, folder locked: " + folder);
                waiting.push_back(folder);
            }
        waitToRemove(waiting, deadline, token, pollMs, judged);
    }

private:
    struct Locked {
        std::string folder;
        double since; // on the service's clock
        bool told;    // the log says it is not written yet
    };

    // Done with the folder: written, or failed for good.
    bool tryToWrite(Locked& entry)
    {
        switch (writeGlassDiscoveryFile(entry.folder, text_)) {
        case DiscoveryChange::done:
            written_.push_back(entry.folder);
            if (entry.told)
                glassLog("access file written: " + entry.folder);
            return true;
        case DiscoveryChange::locked:
            if (!entry.told && clock_.now() - entry.since >= kLockNoticeSeconds) {
                glassLog("access file not written yet, folder locked: " + entry.folder);
                entry.told = true;
            }
            return false;
        case DiscoveryChange::failed:
            break;
        }
        glassLog("access file not written");
        return true;
    }

    // Until each folder's lock is had or the stop's wait is over; a file left is named in the log.
    void waitToRemove(std::vector<std::string>& waiting, double deadline, const std::string& token, int pollMs,
                      const std::function<void(const std::string&)>& judged)
    {
        while (!waiting.empty() && clock_.now() < deadline) {
            ::poll(nullptr, 0, std::min(pollMs, kLockRetryMilliseconds));
            const auto done = [&](const std::string& folder) { return tryToRemove(folder, token, judged); };
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(), done), waiting.end());
        }
        for (const std::string& folder : waiting)
            glassLog("access file not removed, folder locked: " + folder);
    }

    // Done with the folder: judged (and this run's file removed), or out of reach.
    static bool tryToRemove(const std::string& folder, const std::string& token,
                            const std::function<void(const std::string&)>& judged)
    {
        const auto whileJudged = [&] {
            if (judged)
                judged(folder);
        };
        return removeGlassDiscoveryFile(folder, token, whileJudged) != DiscoveryChange::locked;
    }

    bool wrote(const std::string& folder) const
    {
        return std::find(written_.begin(), written_.end(), folder) != written_.end();
    }

    const Clock& clock_;
    const std::string text_;
    std::vector<std::string> written_;
    std::vector<Locked> locked_;
};

// This run takes the lock, or another service holds it (`heldElsewhere`); -1 either way when
// it is not taken.
int takeLock(const std::string& path, bool& heldElsewhere)
{
    heldElsewhere = false;
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
}

bool stopRequested(int signalPipe)
{
    if (signalPipe < 0)
        return false;
    char bytes[16];
    return ::read(signalPipe, bytes, sizeof bytes) > 0;
}

} // namespace

int openListener(const sockaddr* address, socklen_t length)
{
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    if (ok && address->sa_family == AF_INET6)
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0;
    // The service serves one connection at a time: a burst of clients waits in the accept queue,
    // whose overflow would drop handshakes and leave requests in TCP retransmission. A
    // connection is accepted as soon as it arrives (no deferred accept), so its head's deadline
    // runs from its arrival.
    ok = ok && ::bind(fd, address, length) == 0 && ::listen(fd, SOMAXCONN) == 0;
    if (!ok) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

void glassLog(const std::string& text)
{
    static PluginLog log{"Kelva Panel.log", -1, {}};
    appendLogLine(log, "[glass] " + text);
}

std::string glassServiceLockPath()
{
    const std::string folder = instanceLockFolder();
    if (folder.empty() || !makeFolders(folder))
        return std::string();
    return folder + "/KelvaGlassService-" + machineName() + ".lock";
}

int runGlassService() { return runGlassService(GlassServiceOptions()); }

int runGlassService(const GlassServiceOptions& o)
{
    // One service per user: a second start leaves at once, without a line, file or socket.
    bool heldElsewhere = false;
    const int lock = takeLock(o.lockPath.empty() ? glassServiceLockPath() : o.lockPath, heldElsewhere);
    if (heldElsewhere)
        return 0;
    if (lock < 0) {
        glassLog("no single-instance lock file");
        return 1;
    }
    struct LockHolder {
        int fd;
        ~LockHolder()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } holder{lock};

    const Clock clock(o.clock);
    GlassServiceState state;
    if (!drawToken(state.token)) {
        glassLog("no random token");
        return 1;
    }
    Listeners listeners;
    int port = 0;
    if (!openListeners(o.ports, listeners, port)) {
        glassLog("no free port");
        return 1;
    }
    StopSignals signals;
    state.port = port;
    state.pid = static_cast<std::int32_t>(::getpid());
    state.encode = encodeImage;

    // The idle time counts from before the service says it listens: whoever it tells may act
    // (and move a test's clock) before this thread runs on.
    double idleFrom = clock.now();
    DiscoveryFiles files(clock, glassDiscoveryText(port, state.token, static_cast<unsigned>(::getpid())));
    files.writeAll();
    glassLog("glass service started on localhost:" + std::to_string(port));
    if (o.listening)
        o.listening(state);

    for (;;) {
        const double idle = clock.now() - idleFrom;
        if (idle >= o.idleSeconds)
            break;
        files.retryLocked();
        pollfd watch[3];
        nfds_t count = 0;
        watch[count++] = {listeners.v4, POLLIN, 0};
        if (listeners.v6 >= 0)
            watch[count++] = {listeners.v6, POLLIN, 0};
        if (signals.readEnd() >= 0)
            watch[count++] = {signals.readEnd(), POLLIN, 0};
        int wait = static_cast<int>(std::min<double>(o.pollMilliseconds, std::ceil((o.idleSeconds - idle) * 1000)));
        if (files.anyLocked())
            wait = std::min(wait, kLockRetryMilliseconds);
        if (::poll(watch, count, std::max(wait, 1)) <= 0)
            continue;
        if (stopRequested(signals.readEnd()))
            break;
        for (int listener : {listeners.v4, listeners.v6}) {
            if (listener < 0)
                continue;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            // Only the service's own clients keep it running; whoever cannot name the token
            // does not.
            if (serve(fd, state, o, clock))
                idleFrom = clock.now();
            if (o.connectionDone)
                o.connectionDone(state);
        }
    }

    files.removeAll(state.token, o.pollMilliseconds, o.discoveryFileJudged);
    ::close(listeners.v4);
    listeners.v4 = -1;
    if (listeners.v6 >= 0)
        ::close(listeners.v6);
    listeners.v6 = -1;
    glassLog("glass service stopped (" + std::to_string(state.frames) + " frames, " + std::to_string(state.stale) +
             " stale, " + std::to_string(state.rejected) + " rejected)");
    return 0;
}

} // namespace kelva
