// The service's run in this process on a test clock: ports, discovery files, idle stop and
// its log lines. Per-user folders live in the build tree (kelva_test_main).
#include "panel/service/glass_discovery.h"
#include "panel/service/glass_service_mode.h"

#include "common/user_folders.h"
#include "image_decode.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelva {

void PrintTo(DiscoveryChange change, std::ostream* out)
{
    *out << (change == DiscoveryChange::done ? "done" : change == DiscoveryChange::failed ? "failed" : "locked");
}

namespace {

using kelva_test::fileExists;
using kelva_test::readFile;

void removeTree(const std::string& path) { std::system(("rm -rf '" + path + "'").c_str()); }

std::string lastLogLine()
{
    const std::string log = readFile(localDataFolder() + "/Kelva Panel.log");
    const std::size_t end = log.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const std::size_t start = log.rfind('\n', end);
    return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// How many lines of the panel's log say `text` after their time stamp.
int logLines(const std::string& text)
{
    std::istringstream log(readFile(localDataFolder() + "/Kelva Panel.log"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.size() > 19 && line.compare(19, std::string::npos, text) == 0;
    return count;
}

std::string testLock() { return localDataRoot() + "/glass-test.lock"; }

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A connected socket to 127.0.0.1 that waits at most 20 s for an answer, or -1.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends until it closes.
std::string readToEnd(int fd)
{
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    return answer;
}

// One request on a fresh connection to 127.0.0.1; the whole answer, or "" on failure.
std::string roundTrip(int port, const std::string& request)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return std::string();
    std::string answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

std::string statusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// A socket of this test holding an address, so the service must look further.
int hold(const char* address, int port)
{
    const bool v6 = std::string(address).find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // past connections may linger
    int ok = -1;
    if (v6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, address, &a.sin6_addr);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    EXPECT_EQ(ok, 0) << address << ":" << port << " is taken by someone else";
    ::listen(fd, 1);
    return fd;
}

// Four ports free on 127.0.0.1 and ::1 for the test's own port table, so that a service that
// another test run started on the real ports meanwhile cannot get in the way.
std::vector<int> freePorts()
{
    std::vector<int> ports;
    while (ports.size() < 4) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
        const int port = ntohs(a.sin_port);
        const int probe6 = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 b{};
        b.sin6_family = AF_INET6;
        b.sin6_port = htons(static_cast<std::uint16_t>(port));
        b.sin6_addr = in6addr_loopback;
        const int on = 1;
        ::setsockopt(probe6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (::bind(probe6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0 &&
            std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
        ::close(probe6);
        ::close(probe);
    }
    return ports;
}

// Whether `condition` comes true within 30 s, looked at every millisecond.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string folderLockFile(const std::string& folder) { return folder + "/glass_service.json.lock"; }

// A change as a service makes it when the folder's lock is held: tried again until it is free
// (for 30 s at most); `lockedTries` counts the tries that found it held.
DiscoveryChange onceFree(const std::function<DiscoveryChange()>& change, std::atomic<int>& lockedTries)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const DiscoveryChange result = change();
        if (result != DiscoveryChange::locked || std::chrono::steady_clock::now() >= deadline)
            return result;
        ++lockedTries;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What a stopping service says when a folder with its file is locked.
std::string stopWaitsLine(const std::string& folder)
{
    return " [glass] access file not removed yet, folder locked: " + folder;
}

// A discovery folder's lock, held by the test as a service holds it in the middle of a change.
class HeldFolderLock {
public:
    explicit HeldFolderLock(const std::string& folder)
        : fd_(::open(folderLockFile(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << folder;
    }
    ~HeldFolderLock() { release(); }
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The service on a thread of its own, on a clock the test moves.
class RunningService {
public:
    explicit RunningService(const std::vector<int>& ports, GlassServiceOptions options = {})
    {
        options.ports = ports;
        options.clock = [this] { return now.load(); };
        options.pollMilliseconds = 5;
        if (options.lockPath.empty())
            options.lockPath = testLock();
        options.listening = [this](const GlassServiceState& s) {
            port = s.port;
            token = s.token;
            listeningPromise.set_value();
        };
        options.connectionDone = [this](const GlassServiceState&) {
            std::lock_guard<std::mutex> hold(lock);
            ++connections;
            changed.notify_all();
        };
        thread = std::thread([this, options] {
            code = runGlassService(options);
            finished = true;
            std::lock_guard<std::mutex> hold(lock);
            changed.notify_all();
        });
        auto listening = listeningPromise.get_future();
        if (listening.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            ADD_FAILURE() << "the service did not start";
    }
    ~RunningService()
    {
        // Idle for ever: it stops. Again after a connection that was still closing.
        do
            now = now + 1e6;
        while (!stopsSoon());
        thread.join();
    }

    // A whole request as sent, once the service has finished its connection.
    std::string send(const std::string& head)
    {
        const int before = connections;
        const std::string answer = roundTrip(port, head);
        waitForConnections(before + 1);
        return answer;
    }
    std::string request(const std::string& target, const std::string& tokenSent, const std::string& host)
    {
        return send("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nX-Kelva-Token: " + tokenSent + "\r\n\r\n");
    }
    std::string request(const std::string& target, const std::string& tokenSent)
    {
        return request(target, tokenSent, "localhost:" + std::to_string(port));
    }
    std::string request(const std::string& target) { return request(target, token); }

    void waitForConnections(int count)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::seconds(30), [&] { return connections >= count || finished; });
    }
    // Whether the loop ends after the clock moved. It polls every 5 ms, but removing its files and
    // closing its sockets can take a while under the sanitizers on a loaded machine.
    bool stopsSoon() { return finishesWithin(std::chrono::seconds(20)); }
    // Whether it is still running half a second after the clock moved.
    bool staysUp() { return !finishesWithin(std::chrono::milliseconds(500)); }

    std::atomic<double> now{1000};
    std::atomic<bool> finished{false};
    int code = -1;
    int port = 0;
    std::string token;

private:
    std::promise<void> listeningPromise;
    std::mutex lock;
    std::condition_variable changed;
    int connections = 0;
    std::thread thread;

    bool finishesWithin(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [&] { return finished.load(); });
    }
};

class GlassServiceMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = glassDiscoveryBase();
        ASSERT_FALSE(base.empty());
        ASSERT_TRUE(makeFolders(localDataRoot())); // where the test's lock file lives
        removeTree(roamingDataRoot() + "/Adobe");
        removeTree(roamingDataRoot() + "/elsewhere");
        ports = freePorts();
    }
    std::string folder(const std::string& a, const std::string& b)
    {
        return base + "/" + a + "/" + b + "/com.quillmere.kelva/PluginData";
    }
    std::string base;
    std::vector<int> ports;
};

TEST_F(GlassServiceMode, DiscoveryFileInEveryMatchingFolderOnly)
{
    const std::vector<std::string> matching = {folder("a", "1"), folder("a", "2"), folder("b", "1"), folder(".hidden", "x")};
    for (const std::string& f : matching)
        ASSERT_TRUE(makeFolders(f));
    // A leftover temporary file of an earlier run is replaced, not written through.
    std::ofstream(matching[0] + "/glass_service.json.tmp") << "stale";

    // Links below the base are never followed, whichever level they stand at.
    const std::string outside = roamingDataRoot() + "/elsewhere";
    ASSERT_TRUE(makeFolders(outside + "/x/com.quillmere.kelva/PluginData"));
    ASSERT_TRUE(makeFolders(outside + "/y/PluginData"));
    ASSERT_TRUE(makeFolders(outside + "/z"));
    ASSERT_EQ(::symlink(outside.c_str(), (base + "/linked").c_str()), 0);
    ASSERT_TRUE(makeFolders(base + "/c/2"));
    ASSERT_EQ(::symlink((outside + "/x").c_str(), (base + "/c/linked").c_str()), 0);
    ASSERT_TRUE(makeFolders(base + "/c/3"));
    ASSERT_EQ(::symlink((outside + "/y").c_str(), (base + "/c/3/com.quillmere.kelva").c_str()), 0);
    ASSERT_TRUE(makeFolders(base + "/c/4/com.quillmere.kelva"));
    ASSERT_EQ(::symlink((outside + "/z").c_str(), (base + "/c/4/com.quillmere.kelva/PluginData").c_str()), 0);
    // Near misses.
    ASSERT_TRUE(makeFolders(base + "/d/1/com.quillmere.kelva"));
    ASSERT_TRUE(makeFolders(base + "/e/com.quillmere.kelva/PluginData"));
    std::ofstream(base + "/file") << "not a folder";

    RunningService service(ports);
    const std::string expected = "{\"v\":1,\"port\":" + std::to_string(service.port) + ",\"token\":\"" + service.token +
                                 "\",\"pid\":" + std::to_string(::getpid()) + "}";
    EXPECT_EQ(service.token.size(), 48u);
    EXPECT_EQ(service.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const std::string& f : matching) {
        EXPECT_EQ(readFile(f + "/glass_service.json"), expected) << f;
        struct stat st;
        ASSERT_EQ(::stat((f + "/glass_service.json").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
        EXPECT_FALSE(fileExists(f + "/glass_service.json.tmp")) << f;
    }
    for (const std::string& f : {outside + "/x/com.quillmere.kelva/PluginData", outside + "/y/PluginData", outside + "/z",
                                 base + "/d/1/com.quillmere.kelva", base + "/e/com.quillmere.kelva/PluginData"})
        EXPECT_FALSE(fileExists(f + "/glass_service.json")) << f;
    EXPECT_EQ(lastLogLine().substr(19), " [glass] glass service started on localhost:" + std::to_string(service.port));
    EXPECT_EQ(lastLogLine().find(service.token), std::string::npos);

    service.now = service.now + 25;
    EXPECT_TRUE(service.stopsSoon());
    EXPECT_EQ(service.code, 0);
    for (const std::string& f : matching)
        EXPECT_FALSE(fileExists(f + "/glass_service.json")) << f;
}

TEST_F(GlassServiceMode, HeldPortsMoveToTheNext)
{
    ASSERT_TRUE(makeFolders(folder("a", "b")));
    struct Case {
        const char* what;
        const char* address;
    };
    for (const Case c : {Case{"127.0.0.1 held", "127.0.0.1"}, Case{"::1 held", "::1"}}) {
        const int held = hold(c.address, ports[0]);
        {
            RunningService service(ports);
            EXPECT_EQ(service.port, ports[1]) << c.what;
            EXPECT_NE(readFile(folder("a", "b") + "/glass_service.json").find("\"port\":" + std::to_string(ports[1]) + ","),
                      std::string::npos)
                << c.what;
            EXPECT_NE(service.request("/ping").find("200 OK"), std::string::npos) << c.what;
        }
        ::close(held);
    }
    // Every port held: no service, exit code 1.
    std::vector<int> held;
    for (int port : ports)
        held.push_back(hold("127.0.0.1", port));
    GlassServiceOptions options;
    options.lockPath = testLock();
    options.ports = ports;
    EXPECT_EQ(runGlassService(options), 1);
    EXPECT_EQ(lastLogLine().substr(19), " [glass] no free port");
    for (int fd : held)
        ::close(fd);
}

TEST_F(GlassServiceMode, ServesWithoutAnyDiscoveryFolder)
{
    RunningService service(ports);
    EXPECT_EQ(service.port, ports[0]);
    EXPECT_NE(service.request("/ping").find("{\"ok\":true,\"v\":1,\"pid\":"), std::string::npos);
    EXPECT_FALSE(fileExists(base));
}

// Another writer holds a discovery folder's lock, as a service of a machine that crashed on a
// shared home can until its lease ends. The service serves at once all the same and writes the
// other folders; 3 s on, its log names the folder without a file; it writes the file once the
// lock is free, and a lock never freed does not hold up its stop.
TEST_F(GlassServiceMode, ALockedFolderHoldsUpNeitherServingNorStopping)
{
    const std::string open = folder("a", "1");
    const std::string locked = folder("a", "2");
    const std::string notYet = " [glass] access file not written yet, folder locked: " + locked;
    struct Case {
        const char* what;
        bool freed;
    };
    for (const Case c : {Case{"the lock is freed while it serves", true}, Case{"the lock is never freed", false}}) {
        removeTree(roamingDataRoot() + "/Adobe");
        ASSERT_TRUE(makeFolders(open));
        ASSERT_TRUE(makeFolders(locked));
        const int saidBefore = logLines(notYet);
        std::unique_ptr<RunningService> service; // outlives the lock: a service caught in it can end
        HeldFolderLock another(locked);
        service = std::make_unique<RunningService>(ports);
        EXPECT_EQ(statusOf(service->request("/ping")), "HTTP/1.1 200 OK") << c.what;
        const std::string text = glassDiscoveryText(service->port, service->token, static_cast<unsigned>(::getpid()));
        EXPECT_EQ(readFile(open + "/glass_service.json"), text) << c.what;
        EXPECT_FALSE(fileExists(locked + "/glass_service.json")) << c.what;
        EXPECT_EQ(logLines(notYet), saidBefore) << c.what << ": said before another writer had time to finish";

        service->now = service->now + 3;
        EXPECT_TRUE(eventually([&] { return logLines(notYet) > saidBefore; })) << c.what;
        if (c.freed) {
            const std::string written = " [glass] access file written: " + locked;
            const int writtenBefore = logLines(written);
            another.release();
            // The log line follows the rename.
            EXPECT_TRUE(eventually([&] { return logLines(written) == writtenBefore + 1; })) << c.what;
            EXPECT_EQ(readFile(locked + "/glass_service.json"), text) << c.what;
        }
        EXPECT_EQ(logLines(notYet), saidBefore + 1) << c.what << ": said once";

        // The stop's clock stands still: a stop that waited for the locked folder would not end.
        service->now = service->now + 25;
        EXPECT_TRUE(service->stopsSoon()) << c.what;
        EXPECT_EQ(service->code, 0) << c.what;
        EXPECT_EQ(lastLogLine().substr(19, 30), " [glass] glass service stopped") << c.what;
        EXPECT_FALSE(fileExists(open + "/glass_service.json")) << c.what;
        EXPECT_FALSE(fileExists(locked + "/glass_service.json")) << c.what;
    }
}

#ifdef KELVA_PROGRAM
// Per-user variables as one kind of start of the same user sees them. Home and the roaming
// folder (where the discovery file goes) are the same for all; the runtime folder, and for
// some the local data folder, differ as between a desktop session and a terminal.
struct StartEnvironment {
    const char* what;
    const char* runtime; // below the work folder; nullptr: unset
    const char* local;   // LOCALAPPDATA and XDG_DATA_HOME below the work folder
};

std::vector<std::string> programEnvironment(const std::string& work, const StartEnvironment& start)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (name != "HOME=" && name != "APPDATA=" && name != "XDG_CONFIG_HOME=" && name != "LOCALAPPDATA=" &&
            name != "XDG_DATA_HOME=" && name != "XDG_RUNTIME_DIR=" && name != "DISPLAY=" && name != "WAYLAND_DISPLAY=")
            env.push_back(entry);
    }
    env.push_back("HOME=" + work + "/home");
    env.push_back("APPDATA=" + work + "/roaming");
    env.push_back("XDG_CONFIG_HOME=" + work + "/config");
    env.push_back("LOCALAPPDATA=" + work + "/" + start.local);
    env.push_back("XDG_DATA_HOME=" + work + "/" + start.local + "-xdg");
    if (start.runtime)
        env.push_back("XDG_RUNTIME_DIR=" + work + "/" + start.runtime);
    return env;
}

pid_t startProgram(std::vector<std::string> env)
{
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char program[] = KELVA_PROGRAM;
    char mode[] = "--glass-service";
    char* argv[] = {program, mode, nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// The child's exit code once it ends within `limit`; -1 when it is still running then or when
// `failed` says so first, or when it did not exit normally.
int exitWithin(pid_t pid, std::chrono::milliseconds limit, const std::function<bool()>& failed = {})
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || std::chrono::steady_clock::now() >= deadline || (failed && failed()))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string jsonMember(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\"" + name + "\":");
    if (at == std::string::npos)
        return std::string();
    std::size_t from = at + name.size() + 3;
    if (text[from] == '"')
        ++from;
    return text.substr(from, text.find_first_of("\",}", from) - from);
}

// The discovery file's text once it names a running child and the log has its started line,
// which comes after the file; empty when the child ended first.
std::string discoveryOnceStarted(const std::string& file, const std::string& log, pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(file);
        if (text.find("\"pid\":" + std::to_string(pid) + "}") != std::string::npos &&
            readFile(log).find(" [glass] glass service started on localhost:" + jsonMember(text, "port")) !=
                std::string::npos)
            return text;
        if (::waitpid(pid, nullptr, WNOHANG) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

// The real program, twice, for one user whose starts see different per-user folders: whatever
// each start sees, the second leaves at once and the first goes on as the only service.
TEST_F(GlassServiceMode, SecondStartLeavesAtOnceWhereverTheLockLives)
{
    const StartEnvironment desktop{"a desktop session", "run", "local"};
    const StartEnvironment terminal{"a terminal without a runtime folder", nullptr, "local"};
    const StartEnvironment missing{"a runtime folder that does not exist", "no-such-run", "local"};
    const StartEnvironment otherSession{"another session's runtime folder", "run-2", "local"};
    const StartEnvironment ownLocal{"a terminal with a local data folder of its own", nullptr, "local-2"};
    const std::pair<StartEnvironment, StartEnvironment> pairs[] = {
        {desktop, terminal}, {terminal, desktop},     {desktop, missing},  {missing, desktop},
        {desktop, otherSession}, {otherSession, desktop}, {desktop, ownLocal}, {ownLocal, desktop},
    };
    for (const auto& [firstStart, secondStart] : pairs) {
        const std::string what = std::string(firstStart.what) + ", then " + secondStart.what;
        const kelva_test::TempFolder work;
        const std::string discoveryFolder =
            work.path() + "/roaming/Adobe/UXP/PluginsStorage/PPRO/host/user/com.quillmere.kelva/PluginData";
        ASSERT_TRUE(makeFolders(discoveryFolder));
        for (const char* runtime : {"run", "run-2"})
            ASSERT_TRUE(makeFolders(work / runtime));
        const std::string file = discoveryFolder + "/glass_service.json";
        const std::string firstLog = work / (std::string(firstStart.local) + "/Kelva/Kelva Panel.log");
        const std::string secondLog = work / (std::string(secondStart.local) + "/Kelva/Kelva Panel.log");

        const pid_t first = startProgram(programEnvironment(work.path(), firstStart));
        ASSERT_GT(first, 0) << what;
        const std::string discovery = discoveryOnceStarted(file, firstLog, first);
        ASSERT_FALSE(discovery.empty()) << what << ": the first service did not start";
        const std::string log = readFile(firstLog);

        // Leaving at once is well inside the 25 s a service that took the start would idle; one
        // that writes its own discovery file has already failed.
        const pid_t second = startProgram(programEnvironment(work.path(), secondStart));
        ASSERT_GT(second, 0) << what;
        const int secondCode =
            exitWithin(second, std::chrono::seconds(20), [&] { return readFile(file) != discovery; });
        if (secondCode < 0) {
            ::kill(second, SIGKILL);
            ::waitpid(second, nullptr, 0);
        }
        EXPECT_EQ(secondCode, 0) << what;
        EXPECT_EQ(readFile(file), discovery) << what;
        EXPECT_EQ(readFile(firstLog), log) << what << ": no line from the second start";
        if (secondLog != firstLog) {
            EXPECT_FALSE(fileExists(secondLog)) << what;
        }

        const int port = std::atoi(jsonMember(discovery, "port").c_str());
        const std::string ping = roundTrip(port, "GET /ping HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                                     "\r\nX-Kelva-Token: " + jsonMember(discovery, "token") + "\r\n\r\n");
        EXPECT_EQ(statusOf(ping), "HTTP/1.1 200 OK") << what;
        EXPECT_NE(ping.find("\"pid\":" + std::to_string(first) + "}"), std::string::npos) << what;

        ::kill(first, SIGTERM);
        EXPECT_EQ(exitWithin(first, std::chrono::seconds(60)), 0) << what;
        EXPECT_FALSE(fileExists(file)) << what;
    }
}

// Whether a child has ended, leaving it to be reaped.
bool ended(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Two homes with one config folder, as two machines that share a home: each start has its own
// single-instance lock, and both write the one discovery file. SIGTERM'd together while a third
// writer holds the folder's lock, neither changes the folder before it is free, and once it is
// (within the stop's wait), no file is left naming either.
TEST_F(GlassServiceMode, TwoProgramsStoppedTogetherLeaveNoFile)
{
    const kelva_test::TempFolder work;
    const std::string discoveryFolder =
        work.path() + "/roaming/Adobe/UXP/PluginsStorage/PPRO/host/user/com.quillmere.kelva/PluginData";
    ASSERT_TRUE(makeFolders(discoveryFolder));
    const std::string file = discoveryFolder + "/glass_service.json";
    struct Children {
        std::vector<pid_t> running;
        ~Children()
        {
            for (pid_t pid : running) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } children;
    const StartEnvironment homes[] = {{"the first home", nullptr, "local-1"}, {"the second home", nullptr, "local-2"}};
    std::string discovery;
    for (const StartEnvironment& home : homes) {
        std::vector<std::string> env = programEnvironment(work.path(), home);
        for (std::string& e : env)
            if (e.rfind("HOME=", 0) == 0)
                e = "HOME=" + work / ("home-" + std::string(home.local));
        const pid_t pid = startProgram(env);
        ASSERT_GT(pid, 0) << home.what;
        children.running.push_back(pid);
        discovery = discoveryOnceStarted(file, work / (std::string(home.local) + "/Kelva/Kelva Panel.log"), pid);
        ASSERT_FALSE(discovery.empty()) << home.what << ": the service did not start";
    }

    HeldFolderLock another(discoveryFolder);
    for (pid_t pid : children.running)
        ::kill(pid, SIGTERM);
    // Both say they wait for the lock, or one has ended.
    const auto waits = [&](const StartEnvironment& home) {
        const std::string log = readFile(work / (std::string(home.local) + "/Kelva/Kelva Panel.log"));
        return log.find(stopWaitsLine(discoveryFolder)) != std::string::npos;
    };
    EXPECT_TRUE(eventually([&] {
        return (waits(homes[0]) && waits(homes[1])) || ended(children.running[0]) || ended(children.running[1]);
    }));
    EXPECT_EQ(readFile(file), discovery) << "the folder changed while its lock was held";
    another.release();
    while (!children.running.empty()) {
        const pid_t pid = children.running.back();
        children.running.pop_back();
        const int code = exitWithin(pid, std::chrono::seconds(60));
        EXPECT_EQ(code, 0);
        if (code < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    EXPECT_FALSE(fileExists(file)) << readFile(file);
}

// The port that a log's started line names; empty before the line is there.
std::string startedPort(const std::string& log)
{
    const std::string started = " [glass] glass service started on localhost:";
    const std::size_t at = log.find(started);
    if (at == std::string::npos)
        return std::string();
    const std::size_t from = at + started.size();
    return log.substr(from, log.find('\n', from) - from);
}

// The real program while another writer holds the discovery folder's lock, for a while or for
// good (as a stopped process can, or a crashed machine's service on a shared home): it serves
// at once, writes its file once the lock is free, and a SIGTERM stops it as at any other time.
TEST_F(GlassServiceMode, ProgramServesAndStopsWhileTheFolderIsLocked)
{
    struct Case {
        const char* what;
        bool freed;
    };
    for (const Case c : {Case{"the lock freed while it serves", true}, Case{"the lock held for good", false}}) {
        const kelva_test::TempFolder work;
        const std::string discoveryFolder =
            work.path() + "/roaming/Adobe/UXP/PluginsStorage/PPRO/host/user/com.quillmere.kelva/PluginData";
        ASSERT_TRUE(makeFolders(discoveryFolder)) << c.what;
        const std::string file = discoveryFolder + "/glass_service.json";
        const std::string log = work / "local/Kelva/Kelva Panel.log";
        HeldFolderLock another(discoveryFolder);
        const pid_t pid = startProgram(programEnvironment(work.path(), {c.what, nullptr, "local"}));
        ASSERT_GT(pid, 0) << c.what;

        std::string port;
        EXPECT_TRUE(eventually([&] {
            port = startedPort(readFile(log));
            return !port.empty() || ended(pid);
        })) << c.what;
        EXPECT_FALSE(port.empty()) << c.what << ": the service did not start";
        if (!port.empty()) {
            // No file, so no token to send: the refusal shows that the service answers.
            const std::string ping = "GET /ping HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n";
            EXPECT_EQ(statusOf(roundTrip(std::atoi(port.c_str()), ping)), "HTTP/1.1 403 Forbidden") << c.what;
        }
        EXPECT_FALSE(fileExists(file)) << c.what;
        if (c.freed) {
            another.release();
            EXPECT_TRUE(eventually([&] { return jsonMember(readFile(file), "pid") == std::to_string(pid); })) << c.what;
        }

        ::kill(pid, SIGTERM);
        // Well beyond a stop on a loaded machine; a service that waits for the lock never ends.
        const int code = exitWithin(pid, std::chrono::seconds(20));
        if (code < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_FALSE(fileExists(file)) << c.what;
        EXPECT_EQ(readFile(log).find("access file not removed"), std::string::npos) << c.what;
    }
}
#endif

TEST_F(GlassServiceMode, NoLockFileSaysSoAndLeaves)
{
    ASSERT_TRUE(makeFolders(folder("a", "b")));
    const std::string taken = localDataRoot() + "/lock-is-a-folder";
    ASSERT_TRUE(makeFolders(taken));
    for (const std::string& lockPath : {localDataRoot() + "/no-such-folder/x.lock", taken}) {
        GlassServiceOptions options;
        options.lockPath = lockPath;
        options.ports = ports;
        EXPECT_EQ(runGlassService(options), 1) << lockPath;
        EXPECT_EQ(lastLogLine().substr(19), " [glass] no single-instance lock file") << lockPath;
        EXPECT_FALSE(fileExists(folder("a", "b") + "/glass_service.json")) << lockPath;
        ::close(hold("127.0.0.1", ports[0])); // the port was never taken
    }
}

TEST_F(GlassServiceMode, ShutDownRemovesOnlyFilesWithItsToken)
{
    ASSERT_TRUE(makeFolders(folder("a", "1")));
    ASSERT_TRUE(makeFolders(folder("a", "2")));
    RunningService service(ports);
    const std::string other = "{\"v\":1,\"port\":47814,\"token\":\"" + std::string(48, 'e') + "\",\"pid\":1}";
    std::ofstream(folder("a", "2") + "/glass_service.json") << other;
    service.now = service.now + 25;
    EXPECT_TRUE(service.stopsSoon());
    EXPECT_FALSE(fileExists(folder("a", "1") + "/glass_service.json"));
    EXPECT_EQ(readFile(folder("a", "2") + "/glass_service.json"), other);
}

TEST_F(GlassServiceMode, ShutDownLeavesTheFileAnotherServiceWritesMeanwhile)
{
    ASSERT_TRUE(makeFolders(folder("a", "b")));
    const std::string file = folder("a", "b") + "/glass_service.json";
    const std::string earlier = glassDiscoveryText(ports[2], std::string(48, 'e'), 1);
    const std::string meanwhile = glassDiscoveryText(ports[3], std::string(48, 'f'), 2);
    struct Case {
        const char* what;
        bool anotherBeforeTheStop; // the file at the stop is another service's, not this run's
    };
    for (const Case c : {Case{"this run's file at the stop", false}, Case{"another's file at the stop", true}}) {
        // Another service writes its file while the stopping one has judged the file there and
        // not yet acted: it finds the folder's lock held, or it is done.
        std::vector<std::string> judged;
        std::thread writer;
        std::atomic<int> lockedTries{0};
        std::atomic<bool> written{false};
        DiscoveryChange wrote = DiscoveryChange::failed;
        GlassServiceOptions options;
        options.discoveryFileJudged = [&](const std::string& f) {
            judged.push_back(f);
            writer = std::thread([&, f] {
                wrote = onceFree([&] { return writeGlassDiscoveryFile(f, meanwhile); }, lockedTries);
                written = true;
            });
            EXPECT_TRUE(eventually([&] { return lockedTries > 0 || written; })) << c.what;
        };
        RunningService service(ports, options);
        if (c.anotherBeforeTheStop) {
            EXPECT_EQ(writeGlassDiscoveryFile(folder("a", "b"), earlier), DiscoveryChange::done) << c.what;
        }
        service.now = service.now + 25;
        EXPECT_TRUE(service.stopsSoon()) << c.what;
        if (writer.joinable())
            writer.join();
        EXPECT_EQ(judged, std::vector<std::string>{folder("a", "b")}) << c.what;
        EXPECT_EQ(wrote, DiscoveryChange::done) << c.what;
        EXPECT_EQ(readFile(file), meanwhile) << c.what;
        EXPECT_EQ(kelva_test::folderNames(folder("a", "b")),
                  (std::vector<std::string>{"glass_service.json", "glass_service.json.lock"}))
            << c.what;
    }
}

// Readers of the discovery file take no lock: while another run stops, the running service's
// file stands at its name at every moment, also while the stopping one has judged it under the
// lock and not yet acted.
TEST_F(GlassServiceMode, ReadersAlwaysFindTheRunningServicesFileWhileAnotherStops)
{
    const std::string shared = folder("a", "b");
    const std::string file = shared + "/glass_service.json";
    const std::string running = glassDiscoveryText(ports[3], std::string(48, 'a'), 1);
    struct Case {
        const char* what;
        // Starts what stops later; the running service's file is written after it.
        std::function<std::unique_ptr<RunningService>(GlassServiceOptions)> start;
        // The stop of the other run, with what the test does once it has judged the file.
        std::function<void(RunningService*, const std::function<void()>& judged)> stop;
    };
    const Case cases[] = {
        {"removals with another token", [](GlassServiceOptions) { return std::unique_ptr<RunningService>(); },
         [&](RunningService*, const std::function<void()>& judged) {
             for (int i = 0; i < 1000; ++i)
                 EXPECT_EQ(removeGlassDiscoveryFile(shared, std::string(48, 'b'), judged), DiscoveryChange::done);
         }},
        {"another service stops",
         [&](GlassServiceOptions options) {
             return std::make_unique<RunningService>(std::vector<int>{ports[0]}, options);
         },
         [](RunningService* other, const std::function<void()>&) {
             other->now = other->now + 25;
             EXPECT_TRUE(other->stopsSoon());
         }},
    };
    for (const Case& c : cases) {
        removeTree(roamingDataRoot() + "/Adobe");
        ASSERT_TRUE(makeFolders(shared));
        int judged = 0;
        int missedWhileJudged = 0;
        const std::function<void()> whileJudged = [&] {
            ++judged;
            missedWhileJudged += readFile(file) != running;
        };
        GlassServiceOptions options;
        options.discoveryFileJudged = [&](const std::string&) { whileJudged(); };
        const std::unique_ptr<RunningService> other = c.start(options);
        ASSERT_EQ(writeGlassDiscoveryFile(shared, running), DiscoveryChange::done) << c.what;

        std::atomic<bool> stopped{false};
        long reads = 0;
        long missed = 0;
        std::thread reader([&] {
            for (; !stopped; ++reads)
                missed += readFile(file) != running;
        });
        c.stop(other.get(), whileJudged);
        stopped = true;
        reader.join();
        EXPECT_GT(judged, 0) << c.what;
        EXPECT_EQ(missedWhileJudged, 0) << c.what << " of " << judged;
        EXPECT_EQ(missed, 0) << c.what << " of " << reads;
        EXPECT_EQ(readFile(file), running) << c.what;
    }
}

// Two services of one user on two machines (or two homes with one config folder): each has its
// own single-instance lock, and both write the one discovery file. Stopped together, the one
// that judges the other's file must not bring it back once the other has stopped.
TEST_F(GlassServiceMode, TwoServicesStoppedTogetherLeaveNoFile)
{
    const std::string shared = folder("a", "b");
    const std::string file = shared + "/glass_service.json";
    struct Case {
        const char* what;
        bool firstToStopWroteLast; // whose file stands when they stop
    };
    for (const Case c : {Case{"the file names the service that stops second", false},
                         Case{"the file names the service that stops first", true}}) {
        removeTree(roamingDataRoot() + "/Adobe");
        ASSERT_TRUE(makeFolders(shared));
        std::unique_ptr<RunningService> second, first; // the first's stop reaches for the second
        GlassServiceOptions firstOptions;
        // While the first has judged the file and not yet acted, the second stops: it waits for
        // the folder's lock, or it is done.
        firstOptions.discoveryFileJudged = [&](const std::string& f) {
            if (!second)
                return;
            const int said = logLines(stopWaitsLine(f));
            second->now = second->now + 25;
            EXPECT_TRUE(eventually([&] { return logLines(stopWaitsLine(f)) > said || second->finished; })) << c.what;
        };
        GlassServiceOptions secondOptions;
        secondOptions.lockPath = localDataRoot() + "/glass-test-other-machine.lock";
        const auto startFirst = [&] {
            first = std::make_unique<RunningService>(std::vector<int>{ports[0]}, firstOptions);
        };
        const auto startSecond = [&] {
            second = std::make_unique<RunningService>(std::vector<int>{ports[1]}, secondOptions);
        };
        if (c.firstToStopWroteLast) {
            startSecond();
            startFirst();
        } else {
            startFirst();
            startSecond();
        }
        const std::string lastToWrite = c.firstToStopWroteLast ? first->token : second->token;
        ASSERT_NE(readFile(file).find(lastToWrite), std::string::npos) << c.what;

        first->now = first->now + 25;
        EXPECT_TRUE(first->stopsSoon()) << c.what;
        EXPECT_TRUE(second->stopsSoon()) << c.what;
        EXPECT_FALSE(fileExists(file)) << c.what << ": " << readFile(file);
        EXPECT_EQ(kelva_test::folderNames(shared), std::vector<std::string>{"glass_service.json.lock"}) << c.what;
    }
}

// At the stop another writer holds the lock of a folder with this run's file: the stop waits for
// it and removes the file once it is free; held 5 s, the stop goes on without it, and the log
// names the folder whose file is left.
TEST_F(GlassServiceMode, StopWaitsAWhileForALockedFolderWithItsFile)
{
    const std::string shared = folder("a", "b");
    const std::string file = shared + "/glass_service.json";
    const std::string gaveUp = " [glass] access file not removed, folder locked: " + shared;
    struct Case {
        const char* what;
        bool freed;
    };
    for (const Case c :
         {Case{"the lock is freed while the stop waits", true}, Case{"the lock is held past the wait", false}}) {
        removeTree(roamingDataRoot() + "/Adobe");
        ASSERT_TRUE(makeFolders(shared));
        RunningService service(ports); // outlives the lock: a stop caught in it can end
        const std::string text = readFile(file);
        ASSERT_NE(text.find(service.token), std::string::npos) << c.what;
        HeldFolderLock another(shared);
        const int said = logLines(stopWaitsLine(shared));
        const int gaveUpBefore = logLines(gaveUp);
        service.now = service.now + 25;
        EXPECT_TRUE(eventually([&] { return logLines(stopWaitsLine(shared)) > said || service.finished; })) << c.what;
        EXPECT_EQ(readFile(file), text) << c.what << ": the folder changed while its lock was held";
        if (c.freed) {
            another.release();
            EXPECT_TRUE(service.stopsSoon()) << c.what;
            EXPECT_FALSE(fileExists(file)) << c.what;
        } else {
            service.now = service.now + 5;
            EXPECT_TRUE(service.stopsSoon()) << c.what;
            EXPECT_EQ(readFile(file), text) << c.what;
            EXPECT_EQ(logLines(gaveUp), gaveUpBefore + 1) << c.what;
        }
        EXPECT_EQ(service.code, 0) << c.what;
        EXPECT_EQ(lastLogLine().substr(19, 30), " [glass] glass service stopped") << c.what;
    }
}

// Another writer holds the folder's lock: it has written its temporary file and not yet moved it
// to the name. A service that starts or stops meanwhile finds the folder locked, removes nothing
// of it, and makes its change once the lock is free.
TEST_F(GlassServiceMode, NoChangeWhileAnotherWriterIsMidWrite)
{
    const std::string shared = folder("a", "b");
    const std::string file = shared + "/glass_service.json";
    const std::string temporary = shared + "/glass_service.json.tmp";
    const std::string stopping(48, 'a');
    const std::string midWrite = glassDiscoveryText(ports[1], std::string(48, 'b'), 2);
    const std::string starting = glassDiscoveryText(ports[2], std::string(48, 'c'), 3);
    struct Case {
        const char* what;
        std::function<DiscoveryChange()> change; // of the service that comes meanwhile
        std::string after;                       // the file once it is done
    };
    const Case cases[] = {
        {"a service starts", [&] { return writeGlassDiscoveryFile(shared, starting); }, starting},
        {"a service stops", [&] { return removeGlassDiscoveryFile(shared, stopping); }, midWrite},
    };
    for (const Case& c : cases) {
        removeTree(roamingDataRoot() + "/Adobe");
        ASSERT_TRUE(makeFolders(shared));
        ASSERT_EQ(writeGlassDiscoveryFile(shared, glassDiscoveryText(ports[0], stopping, 1)), DiscoveryChange::done);
        HeldFolderLock writing(shared);
        ASSERT_TRUE(kelva_test::writeFile(temporary, midWrite, 0600));
        std::atomic<int> lockedTries{0};
        std::atomic<bool> done{false};
        std::thread meanwhile([&] {
            EXPECT_EQ(onceFree(c.change, lockedTries), DiscoveryChange::done) << c.what;
            done = true;
        });
        EXPECT_TRUE(eventually([&] { return lockedTries > 0 || done; })) << c.what;
        EXPECT_EQ(::rename(temporary.c_str(), file.c_str()), 0) << c.what << ": the temporary file was taken";
        EXPECT_EQ(readFile(file), midWrite) << c.what;
        writing.release();
        meanwhile.join();
        EXPECT_EQ(readFile(file), c.after) << c.what;
    }
}

// A writer that died mid-change leaves its temporary file, or (an earlier version of the
// service) the discovery file it took aside at its stop; the next change clears them.
TEST_F(GlassServiceMode, LeftoversOfAWriterThatDiedAreCleared)
{
    const std::string shared = folder("a", "b");
    const std::string other = glassDiscoveryText(ports[0], std::string(48, 'e'), 1);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"a service starts", [&] { EXPECT_EQ(writeGlassDiscoveryFile(shared, other), DiscoveryChange::done); },
         {"glass_service.json", "glass_service.json.lock", "glass_service.json.x1.stopping", "notes.tmp"}},
        {"a service stops",
         [&] { EXPECT_EQ(removeGlassDiscoveryFile(shared, std::string(48, 'f')), DiscoveryChange::done); },
         {"glass_service.json.lock", "glass_service.json.x1.stopping", "notes.tmp"}},
    };
    for (const Case& c : cases) {
        removeTree(roamingDataRoot() + "/Adobe");
        ASSERT_TRUE(makeFolders(shared));
        for (const char* leftover :
             {"glass_service.json.tmp", "glass_service.json.4242.stopping", "glass_service.json.7.stopping"})
            ASSERT_TRUE(kelva_test::writeFile(shared + "/" + leftover, other, 0600));
        // Names no writer of the discovery file makes stay.
        for (const char* stranger : {"glass_service.json.x1.stopping", "notes.tmp"})
            ASSERT_TRUE(kelva_test::writeFile(shared + "/" + stranger, other, 0600));
        c.change();
        EXPECT_EQ(kelva_test::folderNames(shared), c.after) << c.what;
    }
}

TEST_F(GlassServiceMode, OnlyAuthorisedRequestsKeepItRunning)
{
    ASSERT_TRUE(makeFolders(folder("a", "b")));
    RunningService service(ports);
    EXPECT_EQ(statusOf(service.request("/glass?w=64&h=64&s=q&n=2")), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(service.request("/glass?w=64&h=64&s=q&n=3&fmt=png")), "HTTP/1.1 200 OK");

    // Whatever an authorised request is answered, it counts: each comes 20 s after the one
    // before, which the service would not live to see had the one before not counted.
    service.now = service.now + 20;
    EXPECT_EQ(statusOf(service.request("/glass?w=64&h=64&s=q&n=1")), "HTTP/1.1 409 Conflict");
    service.now = service.now + 20;
    EXPECT_EQ(statusOf(service.request("/nowhere")), "HTTP/1.1 404 Not Found");

    // Requests turned away for their token, their Host or their head do not.
    service.now = service.now + 20;
    EXPECT_EQ(statusOf(service.request("/ping", "wrong")), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(statusOf(service.request("/ping", service.token, "elsewhere:80")), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(statusOf(service.send("HEAD /ping HTTP/1.1\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    service.now = service.now + 4.5; // 24.5 s after the 404
    EXPECT_TRUE(service.staysUp());
    EXPECT_TRUE(fileExists(folder("a", "b") + "/glass_service.json"));
    service.now = service.now + 0.5;
    EXPECT_TRUE(service.stopsSoon());
    EXPECT_EQ(service.code, 0);
    EXPECT_FALSE(fileExists(folder("a", "b") + "/glass_service.json"));
    EXPECT_EQ(lastLogLine().substr(19), " [glass] glass service stopped (2 frames, 1 stale, 4 rejected)");
}

TEST_F(GlassServiceMode, HeadDeadlineCountsFromTheAccept)
{
    RunningService service(ports);
    // A byte a second: each one in time for a per-receive limit, the head as a whole late.
    const int fd = connectTo(service.port);
    ASSERT_GE(fd, 0);
    for (const char* piece : {"G", "E", "T"}) {
        ::send(fd, piece, 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        service.now = service.now + 0.9;
    }
    char buffer[256] = {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer).substr(0, 24), "HTTP/1.1 400 Bad Request");
}

TEST_F(GlassServiceMode, PoseKeysOfARequestReachTheRenderer)
{
    RunningService service(ports);
    const std::string answer =
        service.request("/glass?w=96&h=64&fmt=png&f=7&ty=-30&px=0.8&py=0.3&prox=80&dim=1&hover=1");
    ASSERT_EQ(statusOf(answer), "HTTP/1.1 200 OK");
    kelva_test::Decoded png;
    ASSERT_TRUE(kelva_test::decodePng(answer.substr(answer.find("\r\n\r\n") + 4), png));

    GlassPose pose;
    pose.filter = 7;
    pose.tiltY = -30;
    pose.posX = 0.8;
    pose.posY = 0.3;
    pose.proximity = 80;
    pose.dim = true;
    pose.hover = true;
    GlassRenderer reference;
    reference.fineMesh = true;
    std::vector<std::uint8_t> rgba;
    reference.render(pose, 96, 64, rgba);
    ASSERT_EQ(png.width, 96);
    ASSERT_EQ(png.height, 64);
    ASSERT_EQ(png.channels, 3);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < 96u * 64; ++i)
        for (int k = 0; k < 3; ++k)
            differing += png.pixels[3 * i + k] != rgba[4 * i + k];
    EXPECT_EQ(differing, 0u);
}

TEST_F(GlassServiceMode, SilentClientHearsAtTheHeadDeadlineFromItsArrival)
{
    RunningService service(ports);
    const int fd = connectTo(service.port);
    ASSERT_GE(fd, 0);
    // From the connection's arrival on, the service's clock runs at one and a half times the
    // real one: a connection the kernel held back until data came (deferred accept) would be
    // taken up seconds later, and answered that much past the deadline.
    const double arrived = service.now;
    std::atomic<bool> answered{false};
    std::thread ticker([&] {
        while (!answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            service.now = service.now + 0.015;
        }
    });
    const std::string answer = readToEnd(fd);
    answered = true;
    ticker.join();
    ::close(fd);
    service.waitForConnections(1);
    const double waited = service.now - arrived;
    EXPECT_EQ(statusOf(answer), "HTTP/1.1 400 Bad Request");
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 4.0);
}

TEST_F(GlassServiceMode, ABurstOfClientsWaitsForItsTurn)
{
    RunningService service(ports);
    // A client that never sends holds the service (its clock stands still), so everyone else
    // must wait in the listen queue rather than be dropped in the handshake.
    const int silent = connectTo(service.port);
    ASSERT_GE(silent, 0);
    constexpr int kBurst = 48;
    std::vector<pollfd> burst;
    for (int i = 0; i < kBurst; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const sockaddr_in a = loopback(service.port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        burst.push_back({fd, POLLOUT, 0});
    }
    // A dropped handshake is retried after a second and more, and dropped again while the queue
    // stays full.
    int established = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (established < kBurst && std::chrono::steady_clock::now() < deadline) {
        ::poll(burst.data(), burst.size(), 100);
        for (pollfd& p : burst) {
            int error = -1;
            socklen_t length = sizeof error;
            if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                ++established;
                p.events = 0;
                p.revents = 0;
            }
        }
    }
    if (established != kBurst) { // the rest would wait out the dropped handshakes' retries
        for (const pollfd& p : burst)
            ::close(p.fd);
        ::close(silent);
        FAIL() << established << " of " << kBurst << " connections got through the handshake";
    }

    const std::string head = "GET /ping HTTP/1.1\r\nHost: localhost:" + std::to_string(service.port) +
                             "\r\nX-Kelva-Token: " + service.token + "\r\n\r\n";
    for (const pollfd& p : burst) {
        ::fcntl(p.fd, F_SETFL, ::fcntl(p.fd, F_GETFL) & ~O_NONBLOCK);
        timeval limit{20, 0};
        ::setsockopt(p.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::send(p.fd, head.data(), head.size(), MSG_NOSIGNAL);
    }
    ::shutdown(silent, SHUT_WR); // the silent client gives up: its 400, then everyone's turn
    EXPECT_EQ(statusOf(readToEnd(silent)), "HTTP/1.1 400 Bad Request");
    ::close(silent);
    int answered = 0;
    for (const pollfd& p : burst) {
        answered += statusOf(readToEnd(p.fd)) == "HTTP/1.1 200 OK";
        ::close(p.fd);
    }
    EXPECT_EQ(answered, kBurst);
    service.waitForConnections(1 + kBurst);
}

} // namespace
} // namespace kelva
