// The update flow on the real platform pieces: requests and downloads over HTTPS from the
// loopback test server, manifests checked by the real release check with this run's key, the
// real file check, a recording xdg-open first on PATH and a process named "resolve".
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "http_test_server.h"
#include "panel.h"
#include "platform/linux/bridge_and_web.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/file_digest.h"
#include "quiet_platform.h"
#include "recording_painter.h"
#include "test_certificates.h"
#include "test_files.h"
#include "test_signer.h"
#include "test_window.h"
#include "updater.h"

namespace {

using kelva_test::fileExists;
using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::TestResponse;
using kelva_test::writeFile;
using namespace std::chrono_literals;

// The escaped bytes are the UTF-8 form of the single-character ellipsis, so the comparison with
// the updater's status does not depend on how this source file is encoded. Three plain points
// would not match.
const char* const kChecking = "Checking the installer\xE2\x80\xA6";

// The SHA-256 of `block` repeated `times` over, in lower-case hex.
std::string repeatedSha256(const std::string& block, long long times) {
    // Feeds the same block to one running digest, so the hash of a very large body is found
    // without building that body in memory. The result equals the digest of a response whose
    // repeat is set to the same count.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (long long i = 0; i < times; ++i) EVP_DigestUpdate(context, block.data(), block.size());
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context, value, &length);
    EVP_MD_CTX_free(context);
    return kelva::lowerHex(value, length);
}

// The platform as the panel will have it for updates: the real web, download and release
// services and the real desktop pieces; the rest stays quiet.
class ServicesPlatform : public kelvatest::QuietPlatform {
public:
    // Both arguments are moved on into the services. The second constructor argument is a callback
    // that ignores the text it is given, since no test here looks at it.
    explicit ServicesPlatform(kelva::PostToWindow post, kelva::BridgeAndWebSettings settings)
        : services(std::move(post), [](const std::string&) {}, std::move(settings)) {}

    void httpGet(const std::string& url, std::function<void(int, const std::string&)> done) override {
        services.httpGet(url, std::move(done));
    }
    Json verifyRelease(const std::string& token) override { return services.verifyRelease(token); }
    void download(const std::string& url, const std::string& name,
                  std::function<void(const std::string&, const std::string&, long long)> done) override {
        services.download(url, name, std::move(done));
    }
    long long downloadProgress() override { return services.downloadProgress(); }
    void cancelDownload() override { services.cancelDownload(); }
    void hashFile(const std::string& path, std::function<void(bool, const std::string&, long long)> done) override {
        services.hashFile(path, std::move(done));
    }
    std::string osVersion() override { return "6.1.0"; }
    // Only the test's own "resolve" counts, so tests running beside this one see none of it.
    bool resolveRunning() override { return resolvePid > 0 && kelva::isResolveProcess(resolvePid); }
    bool openFile(const std::string& path) override {
        const pid_t pid = kelva::startOpener(path);
        if (pid <= 0) return false;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return true;
    }
    void deleteFile(const std::string& path) override { ::unlink(path.c_str()); }

    // -1 means no such process. The same value comes back from a failed fork, and resolveRunning()
    // tests for a positive pid before it looks at any process.
    pid_t resolvePid = -1;
    kelva::BridgeAndWeb services;
};

class RealUpdate : public ::testing::Test {
protected:
    RealUpdate() : certificates(folder / "ca.pem"), server(&certificates) {
        // The settings have to be complete before makeUpdater() runs at the end of this block,
        // because the platform takes them when it is built. A later change needs another
        // makeUpdater() call.
        settings.localData = local.path();
        settings.web.caFile = certificates.caFile();
        settings.web.idleTimeout = 300ms;
        settings.web.streamIdleTimeout = 2000ms;
        settings.trust.product = "KelvaTestProd";
        settings.trust.env = "production";
        // The key id and environment must equal the "kid" and "env" that serveOffer() writes into
        // its payload, and the public key must belong to the signer used there. Change one side
        // and the offers no longer verify.
        settings.trust.keys = {{"test-key-00001", "production", signer.publicKey()}};
        makeUpdater();

        // A stand-in xdg-open, first on PATH, writes down what reached it.
        ::mkdir((folder / "bin").c_str(), 0700);
        // The script appends one line per call instead of overwriting, so comparing the whole file
        // with a single line also proves that the opener ran exactly once. The file does not exist
        // until the first call.
        writeFile(folder / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (folder / "opened") + "'\n", 0700);
        // getenv gives null when PATH is unset, and a std::string must not be made from null. The
        // value is copied before setenv, which may invalidate the pointer.
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        ::setenv("PATH", (folder / "bin" + ":" + oldPath).c_str(), 1);
    }
    ~RealUpdate() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        // The child's pid lives in the platform, so it is stopped while the platform still exists.
        // The updater goes before the services shut down because it was built on that platform,
        // and the window and server outlive both as members.
        stopResolve();
        updater.reset();
        platform->services.shutdown();
    }

    // The platform with this test's settings, and the updater on it.
    void makeUpdater() {
        // The old updater refers to the old platform, so it must be gone before the assignment
        // below destroys that platform.
        updater.reset();
        platform = std::make_unique<ServicesPlatform>(window.poster(), settings);
        updater = std::make_unique<kelva::Updater>(
            *platform, savedSettings, [this](const std::string& key, Json value) { savedSettings.set(key, std::move(value)); },
            service(), [] { return 1800000000.0; });
    }
    // The update service offers 2.2.0 with an installer of `installer`'s size and digest.
    void serveOffer(const std::string& installer, const std::string& installerPath = "/Kelva-2.2.0.run") {
        // The offer describes `installer`, but what the server sends at that path is set
        // separately. That lets a test promise one body and deliver another.
        serveOffer(sha256Hex(installer), static_cast<long long>(installer.size()), installerPath);
    }
    void serveOffer(const std::string& sha256, long long size, const std::string& installerPath) {
        const std::string payload = R"({"product":"KelvaTestProd","env":"production","kid":"test-key-00001",)"
                                    R"("version":"2.2.0","platforms":{"linux":{"url":")" +
                                    server.url(installerPath) + R"(","sha256":")" + sha256 +
                                    R"(","size":)" + std::to_string(size) + R"(,"name":"Kelva-2.2.0.run"}}})";
        // The signature covers the base64url text, not the JSON beneath it, and the token is that
        // text, a point and the encoded signature. Signing the raw payload instead would give a
        // token that fails the check.
        const std::string part = b64urlEncode(payload);
        server.serve("/v1/update", TestResponse::text(200, R"({"ok":true,"manifest":")" + part + "." +
                                                               b64urlEncode(signer.sign(part)) + R"("})"));
    }
    // ... and the updater asks for it.
    void offer(const std::string& installer) {
        // Meant for a test's first offer: the wait ends at once if info is already an object, and
        // the request examined is the first the server received. A failed ASSERT leaves only this
        // helper, not the calling test.
        serveOffer(installer);
        updater->check(true);
        ASSERT_TRUE(window.runUntil([&] { return updater->info.kind == Json::Object; }));
        ASSERT_EQ(server.requests().at(0).target, "/v1/update?platform=linux&version=2.1.1");
    }
    // Relies on download() setting the state to "downloading" before it returns. Otherwise a state
    // left from an earlier attempt, such as "error", would end the wait at once.
    void downloadAndWait() {
        updater->download();
        ASSERT_TRUE(window.runUntil([&] { return updater->state != "downloading"; }));
    }
    // Install, and its check of the installer on a worker.
    void installAndWait() {
        updater->install();
        ASSERT_TRUE(window.runUntil([&] { return !updater->checking; }));
    }
    std::string updates() const { return local.path() + "/Updates"; }
    std::vector<std::string> listing() const { return kelva_test::folderNames(updates()); }
    std::string service() const { return "https://127.0.0.1:" + std::to_string(server.port()); }
    void startResolve() {
        ::symlink("/bin/sleep", (folder / "resolve").c_str());
        // The child runs sleep through a link called "resolve" and ends by itself after 30 seconds
        // if nothing kills it. If exec fails, _exit leaves without running the test program's own
        // exit handlers. A failed fork shows up as the wait below timing out.
        platform->resolvePid = ::fork();
        if (platform->resolvePid == 0) {
            const std::string program = folder / "resolve";
            ::execl(program.c_str(), "resolve", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The child names itself "resolve" once it has exec'd.
        ASSERT_TRUE(window.runUntil([&] { return platform->resolveRunning(); }, 5000ms));
    }
    // May be called repeatedly, as the destructor does after a test has already stopped the child.
    // Waiting reaps the process so no zombie keeps the pid, and the reset to -1 prevents a later
    // kill from hitting a reused pid.
    void stopResolve() {
        if (platform->resolvePid <= 0) return;
        ::kill(platform->resolvePid, SIGKILL);
        ::waitpid(platform->resolvePid, nullptr, 0);
        platform->resolvePid = -1;
    }

    // Members are built in this order and destroyed in reverse, and the order matters: the
    // certificates use a path in `folder`, the server points at the certificates, and the platform
    // takes a poster from the window. Downloads go under `local`, apart from the helper files, so
    // listing() shows nothing but what downloads left.
    TempFolder folder, local;
    kelva_test::TestCertificates certificates;
    kelva_test::HttpTestServer server;
    TestSigner signer;
    kelva::BridgeAndWebSettings settings;
    kelva_test::TestWindow window;
    std::unique_ptr<ServicesPlatform> platform;
    Json savedSettings = Json(Json::Object);
    std::unique_ptr<kelva::Updater> updater;
    std::string oldPath;
};

TEST_F(RealUpdate, AMatchingDownloadIsShownInTheFileManagerOnceResolveHasQuit) {
    const std::string installer(300000, 'k');
    server.serve("/Kelva-2.2.0.run", TestResponse::text(200, installer));
    offer(installer);
    EXPECT_TRUE(updater->show);
    downloadAndWait();
    ASSERT_EQ(updater->state, "ready") << updater->status;
    EXPECT_EQ(updater->path, updates() + "/Kelva-2.2.0.run");
    EXPECT_EQ(readFile(updater->path), installer);
    struct stat info {};
    ASSERT_EQ(::stat(updater->path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the owner may run the verified installer from the file manager";

    startResolve();
    installAndWait();
    EXPECT_EQ(updater->status, "Save your projects and quit DaVinci Resolve, then click Install.");
    EXPECT_TRUE(updater->show);
    EXPECT_FALSE(fileExists(folder / "opened"));

    // The second install uses the same finished download. The refusal above must therefore have
    // kept both the file and the ready state.
    stopResolve();
    installAndWait();
    EXPECT_EQ(readFile(folder / "opened"), updates() + "\n");
    EXPECT_FALSE(updater->show);
    EXPECT_EQ(updater->status, "The verified installer is in " + updates() + ".");
    EXPECT_TRUE(fileExists(updater->path)) << "install never runs or removes the download";
}

TEST_F(RealUpdate, DownloadsThatDoNotMatchOrFailLeaveNothing) {
    const std::string installer(5000, 'k');
    struct Case {
        const char* what;
        TestResponse response;
        const char* status;
    };
    // The first body has 4999 bytes of the right letter, so its size is wrong. The second has the
    // promised 5000 bytes but other content, so only the digest can reject it.
    const Case cases[] = {
        {"one byte short", TestResponse::text(200, installer.substr(1)),
         "The download does not match the signed release (size or SHA-256). It was deleted."},
        {"wrong digest", TestResponse::text(200, std::string(5000, 'x')),
         "The download does not match the signed release (size or SHA-256). It was deleted."},
        {"404", TestResponse::text(404, "missing"), "The download failed. Check the internet connection and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.serve("/Kelva-2.2.0.run", c.response);
        // The offer is made on the first pass only. It survives a failed download, so the later
        // cases also show that a download can be started again from the error state.
        if (updater->info.kind != Json::Object) offer(installer);
        downloadAndWait();
        EXPECT_EQ(updater->state, "error");
        EXPECT_EQ(updater->status, c.status);
        EXPECT_TRUE(listing().empty());
    }
}

TEST_F(RealUpdate, CancelOnAStalledConnectionLeavesNoPartFile) {
    const std::string installer(200000, 'k');
    TestResponse held = TestResponse::text(200, installer);
    held.stallAfter = 50000;
    server.serve("/Kelva-2.2.0.run", held);
    offer(installer);
    updater->download();
    // Waiting for all 50000 bytes sent before the stall ensures the cancel meets a transfer with
    // data already received, not one that has yet to begin.
    ASSERT_TRUE(window.runUntil([&] { return platform->downloadProgress() >= 50000; }));
    updater->cancelDownload();
    ASSERT_TRUE(window.runUntil([&] { return updater->state != "downloading"; }));
    EXPECT_EQ(updater->state, "error");
    EXPECT_EQ(updater->status, "Download cancelled.");
    EXPECT_TRUE(listing().empty());
}

// A new offer of the same file name while the old one's download hangs: the old transfer is
// cancelled, and "Download & Install" at once fetches the new installer, which arrives whole
// and verified whatever the old transfer's end removes.
TEST_F(RealUpdate, ANewOfferOfOneNameDownloadsWhileTheOldTransferEnds) {
    settings.web.streamIdleTimeout = 60s;  // only the cancel ends the old transfer
    makeUpdater();

    const std::string oldInstaller(200000, 'o');
    TestResponse held = TestResponse::text(200, oldInstaller);
    held.stallAfter = 50000;
    server.serve("/old.run", held);
    serveOffer(oldInstaller, "/old.run");
    updater->check(true);
    ASSERT_TRUE(window.runUntil([&] { return updater->info.kind == Json::Object; }));
    updater->download();
    ASSERT_TRUE(window.runUntil([&] { return platform->downloadProgress() >= 50000; }));

    const std::string newInstaller(300000, 'n');
    TestResponse slow = TestResponse::text(200, newInstaller);
    // 300000 bytes in pieces of 16384 make 19 pieces, so with 20 ms between them the new transfer
    // lasts over a third of a second. That leaves time for the old one to end while the new one is
    // still running.
    slow.dripSize = 16384;
    slow.dripDelay = 20ms;
    server.serve("/new.run", slow);
    serveOffer(newInstaller, "/new.run");
    updater->check(true);
    // info is already an object from the first offer, so its kind cannot show that the second has
    // arrived; the changed URL can.
    ASSERT_TRUE(window.runUntil([&] { return updater->info["url"].text == server.url("/new.run"); }));
    EXPECT_EQ(updater->state, "");
    updater->download();
    server.releaseStalls();  // a transfer still running now sees data, and its cancel, and ends
    ASSERT_TRUE(window.runUntil([&] { return updater->state != "downloading"; }));
    ASSERT_EQ(updater->state, "ready") << updater->status;
    // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 300000 bytes.
    EXPECT_TRUE(readFile(updater->path) == newInstaller);
    EXPECT_EQ(listing(), std::vector<std::string>{"Kelva-2.2.0.run"});
}

// Install reads a large installer again off the window thread: the window goes on handling
// its events while the check runs, and the result comes back to it.
TEST_F(RealUpdate, InstallOfALargeInstallerKeepsTheWindowAnswering) {
    const std::string block(1 << 20, 'L');
    const long long blocks = 64;
    TestResponse large = TestResponse::text(200, block);
    large.repeat = blocks;
    server.serve("/large.run", large);
    // The server repeats a 1 MiB block 64 times, and 64 << 20 gives the matching size of 67108864
    // bytes.
    serveOffer(repeatedSha256(block, blocks), blocks << 20, "/large.run");
    updater->check(true);
    ASSERT_TRUE(window.runUntil([&] { return updater->info.kind == Json::Object; }));
    downloadAndWait();
    ASSERT_EQ(updater->state, "ready") << updater->status;

    updater->install();
    EXPECT_TRUE(updater->checking);
    EXPECT_EQ(updater->status, kChecking);
    bool answeredWhileChecking = false;
    // Queued behind install() and run only when runUntil handles events. It records true only if
    // the window reached it before the check's result, which a check blocking the window thread
    // would not allow.
    window.poster()([&] { answeredWhileChecking = updater->checking; });
    ASSERT_TRUE(window.runUntil([&] { return !updater->checking; }));
    EXPECT_TRUE(answeredWhileChecking);
    EXPECT_EQ(readFile(folder / "opened"), updates() + "\n");
    EXPECT_EQ(updater->status, "The verified installer is in " + updates() + ".");
}

TEST_F(RealUpdate, AFileChangedSinceItsDownloadIsDeletedAtInstall) {
    const std::string installer(4000, 'k');
    server.serve("/Kelva-2.2.0.run", TestResponse::text(200, installer));
    offer(installer);
    downloadAndWait();
    ASSERT_EQ(updater->state, "ready");
    const std::string path = updater->path;
    // The replacement has the same 4000 bytes in length, so a size comparison alone would accept
    // it; the content has to be hashed again at install.
    writeFile(path, std::string(4000, 'm'), 0700);
    installAndWait();
    EXPECT_EQ(updater->state, "error");
    EXPECT_EQ(updater->status, "The download does not match the signed release (size or SHA-256). It was deleted.");
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(folder / "opened"));
}

// The panel's own buttons on the real platform: Check Now in the settings popover, then the
// dialog's Download & Install and Install.
TEST_F(RealUpdate, ThePanelsButtonsCarryAnUpdateToTheFileManager) {
    const std::string installer(300000, 'k');
    server.serve("/Kelva-2.2.0.run", TestResponse::text(200, installer));
    serveOffer(installer);
    kelva::Panel panel(platform.get());
    // Replaces the panel's updater with one that asks the test server and has a fixed clock. The
    // fixture's own updater stays idle in this test.
    panel.updater = panel.makeUpdater(service(), [] { return 1800000000.0; });
    kelvatest::RecordingPainter painter;
    // Paints first so that the hit regions match the panel's current state, then presses and
    // releases at the region's centre. The search runs from the back, so the region added last
    // wins when an id occurs twice. A missing id fails the test but returns only from this lambda.
    const auto click = [&](const std::string& id) {
        painter.clear();
        panel.paint(painter);
        const auto region = std::find_if(panel.hits.rbegin(), panel.hits.rend(),
                                         [&](const kelva::HitRegion& r) { return r.id == id; });
        ASSERT_NE(region, panel.hits.rend()) << id;
        const kelva::Pt centre{region->rect.x + region->rect.w / 2, region->rect.y + region->rect.h / 2};
        panel.mouseDown(centre, {}, 1);
        panel.mouseUp(centre, {});
    };

    click("settings");
    click("updcheck");
    ASSERT_TRUE(window.runUntil([&] { return panel.updater->show; }));
    click("upddl");
    ASSERT_TRUE(window.runUntil([&] { return panel.updater->state != "downloading"; }));
    ASSERT_EQ(panel.updater->state, "ready") << panel.updater->status;
    click("updinstall");
    ASSERT_TRUE(window.runUntil([&] { return !panel.updater->checking; }));
    EXPECT_EQ(readFile(folder / "opened"), updates() + "\n");
    panel.paint(painter);
    EXPECT_FALSE(panel.updateDialogOpen);
}

}  // namespace
