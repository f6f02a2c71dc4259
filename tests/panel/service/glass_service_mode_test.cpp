// The service's run in this process on a test clock: ports, discovery files, idle stop and
// its log lines. Per-user folders live in the build tree (kelva_test_main).
#include "panel/service/glass_discovery.h"
#include "panel/service/glass_service_mode.h"

#include "common/user_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kelva {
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

// One request on a fresh connection to 127.0.0.1; the whole answer, or "" on failure.
std::string roundTrip(int port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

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

// The service on a thread of its own, on a clock the test moves.
class RunningService {
public:
    explicit RunningService(const std::vector<int>& ports, GlassServiceOptions options = {})
    {
        options.ports = ports;
        options.clock = [this] { return now.load(); };
        options.pollMilliseconds = 5;
        options.lockPath = localDataRoot() + "/glass-test.lock";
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

    std::string request(const std::string& target, const std::string& tokenSent)
    {
        const int before = connections;
        const std::string answer = roundTrip(port, "GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                                      "\r\nX-Kelva-Token: " + tokenSent + "\r\n\r\n");
        waitForConnections(before + 1);
        return answer;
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
    options.lockPath = localDataRoot() + "/glass-test.lock";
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

TEST_F(GlassServiceMode, SecondStartLeavesAtOnce)
{
    RunningService first(ports);
    const std::string log = readFile(localDataFolder() + "/Kelva Panel.log");
    GlassServiceOptions options;
    options.lockPath = localDataRoot() + "/glass-test.lock";
    options.ports = ports;
    EXPECT_EQ(runGlassService(options), 0);
    EXPECT_EQ(readFile(localDataFolder() + "/Kelva Panel.log"), log); // not a line
    EXPECT_NE(first.request("/ping").find("200 OK"), std::string::npos);
}

TEST_F(GlassServiceMode, IdleStopCountsAndEveryConnectionResetsTheClock)
{
    ASSERT_TRUE(makeFolders(folder("a", "b")));
    RunningService service(ports);
    EXPECT_NE(service.request("/glass?w=64&h=64&s=q&n=2").find("200 OK"), std::string::npos);
    EXPECT_NE(service.request("/glass?w=64&h=64&s=q&n=1").find("409 Conflict"), std::string::npos);
    EXPECT_NE(service.request("/glass?w=64&h=64&s=q&n=3&fmt=png").find("200 OK"), std::string::npos);

    service.now = service.now + 20;
    EXPECT_NE(service.request("/ping", "wrong").find("403 Forbidden"), std::string::npos);
    service.now = service.now + 24.5; // 44.5 s after start, 24.5 s after the rejected request
    EXPECT_TRUE(service.staysUp());
    EXPECT_TRUE(fileExists(folder("a", "b") + "/glass_service.json"));
    service.now = service.now + 0.5;
    EXPECT_TRUE(service.stopsSoon());
    EXPECT_EQ(service.code, 0);
    EXPECT_FALSE(fileExists(folder("a", "b") + "/glass_service.json"));
    EXPECT_EQ(lastLogLine().substr(19), " [glass] glass service stopped (2 frames, 1 stale, 1 rejected)");
}

TEST_F(GlassServiceMode, HeadDeadlineCountsFromTheAccept)
{
    RunningService service(ports);
    // A byte a second: each one in time for a per-receive limit, the head as a whole late.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(service.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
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

} // namespace
} // namespace kelva
