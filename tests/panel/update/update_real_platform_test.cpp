// The update flow on the real platform pieces: requests and downloads over HTTPS from the
// loopback test server, manifests checked by the real release check with this run's key, the
// real file check, a recording xdg-open first on PATH and a process named "resolve".
#include <gtest/gtest.h>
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

// The platform as the panel will have it for updates: the real web, download and release
// services and the real desktop pieces; the rest stays quiet.
class ServicesPlatform : public kelvatest::QuietPlatform {
public:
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

    pid_t resolvePid = -1;
    kelva::BridgeAndWeb services;
};

class RealUpdate : public ::testing::Test {
protected:
    RealUpdate() : certificates(folder / "ca.pem"), server(&certificates) {
        settings.localData = local.path();
        settings.web.caFile = certificates.caFile();
        settings.web.idleTimeout = 300ms;
        settings.web.streamIdleTimeout = 2000ms;
        settings.trust.product = "KelvaTestProd";
        settings.trust.env = "production";
        settings.trust.keys = {{"test-key-00001", "production", signer.publicKey()}};
        platform = std::make_unique<ServicesPlatform>(window.poster(), settings);
        updater = std::make_unique<kelva::Updater>(
            *platform, savedSettings, [this](const std::string& key, Json value) { savedSettings.set(key, std::move(value)); },
            kelva::fileSha256, service(), [] { return 1800000000.0; });

        // A stand-in xdg-open, first on PATH, writes down what reached it.
        ::mkdir((folder / "bin").c_str(), 0700);
        writeFile(folder / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (folder / "opened") + "'\n", 0700);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        ::setenv("PATH", (folder / "bin" + ":" + oldPath).c_str(), 1);
    }
    ~RealUpdate() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        stopResolve();
        updater.reset();
        platform->services.shutdown();
    }

    // The update service offers 2.2.0 with an installer of `installer`'s size and digest.
    void serveOffer(const std::string& installer, const std::string& installerPath = "/Kelva-2.2.0.run") {
        const std::string payload = R"({"product":"KelvaTestProd","env":"production","kid":"test-key-00001",)"
                                    R"("version":"2.2.0","platforms":{"linux":{"url":")" +
                                    server.url(installerPath) + R"(","sha256":")" + sha256Hex(installer) +
                                    R"(","size":)" + std::to_string(installer.size()) +
                                    R"(,"name":"Kelva-2.2.0.run"}}})";
        const std::string part = b64urlEncode(payload);
        server.serve("/v1/update", TestResponse::text(200, R"({"ok":true,"manifest":")" + part + "." +
                                                               b64urlEncode(signer.sign(part)) + R"("})"));
    }
    // ... and the updater asks for it.
    void offer(const std::string& installer) {
        serveOffer(installer);
        updater->check(true);
        ASSERT_TRUE(window.runUntil([&] { return updater->info.kind == Json::Object; }));
        ASSERT_EQ(server.requests().at(0).target, "/v1/update?platform=linux&version=2.1.1");
    }
    void downloadAndWait() {
        updater->download();
        ASSERT_TRUE(window.runUntil([&] { return updater->state != "downloading"; }));
    }
    std::string updates() const { return local.path() + "/Updates"; }
    std::string service() const { return "https://127.0.0.1:" + std::to_string(server.port()); }
    void startResolve() {
        ::symlink("/bin/sleep", (folder / "resolve").c_str());
        platform->resolvePid = ::fork();
        if (platform->resolvePid == 0) {
            const std::string program = folder / "resolve";
            ::execl(program.c_str(), "resolve", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The child names itself "resolve" once it has exec'd.
        ASSERT_TRUE(window.runUntil([&] { return platform->resolveRunning(); }, 5000ms));
    }
    void stopResolve() {
        if (platform->resolvePid <= 0) return;
        ::kill(platform->resolvePid, SIGKILL);
        ::waitpid(platform->resolvePid, nullptr, 0);
        platform->resolvePid = -1;
    }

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

    startResolve();
    updater->install();
    EXPECT_EQ(updater->status, "Save your projects and quit DaVinci Resolve, then click Install.");
    EXPECT_TRUE(updater->show);
    EXPECT_FALSE(fileExists(folder / "opened"));

    stopResolve();
    updater->install();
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
        if (updater->info.kind != Json::Object) offer(installer);
        downloadAndWait();
        EXPECT_EQ(updater->state, "error");
        EXPECT_EQ(updater->status, c.status);
        EXPECT_FALSE(fileExists(updates() + "/Kelva-2.2.0.run"));
        EXPECT_FALSE(fileExists(updates() + "/Kelva-2.2.0.run.part"));
    }
}

TEST_F(RealUpdate, CancelMidTransferLeavesNoPartFile) {
    const std::string installer(200000, 'k');
    TestResponse held = TestResponse::text(200, installer);
    held.stallAfter = 50000;
    server.serve("/Kelva-2.2.0.run", held);
    offer(installer);
    updater->download();
    ASSERT_TRUE(window.runUntil([&] { return platform->downloadProgress() >= 50000; }));
    updater->cancelDownload();
    server.releaseStalls();
    ASSERT_TRUE(window.runUntil([&] { return updater->state != "downloading"; }));
    EXPECT_EQ(updater->state, "error");
    EXPECT_EQ(updater->status, "Download cancelled.");
    EXPECT_FALSE(fileExists(updates() + "/Kelva-2.2.0.run.part"));
    EXPECT_FALSE(fileExists(updates() + "/Kelva-2.2.0.run"));
}

TEST_F(RealUpdate, AFileChangedSinceItsDownloadIsDeletedAtInstall) {
    const std::string installer(4000, 'k');
    server.serve("/Kelva-2.2.0.run", TestResponse::text(200, installer));
    offer(installer);
    downloadAndWait();
    ASSERT_EQ(updater->state, "ready");
    const std::string path = updater->path;
    writeFile(path, std::string(4000, 'm'), 0700);
    updater->install();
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
    panel.updater = panel.makeUpdater(service(), [] { return 1800000000.0; });
    kelvatest::RecordingPainter painter;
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
    EXPECT_EQ(readFile(folder / "opened"), updates() + "\n");
    panel.paint(painter);
    EXPECT_FALSE(panel.updateDialogOpen);
}

}  // namespace
