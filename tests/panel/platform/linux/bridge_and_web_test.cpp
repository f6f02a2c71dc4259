/*
 * Drives a bridge script, HTTP requests, a download and a release signature check through a single
 * BridgeAndWeb object. The fixture fills its settings with temporary folders, a fixed environment
 * and the public key of its own signer, and the object is made at its first use. Callbacks run
 * while the test window is pumped, so results are waited for with runUntil before they are
 * compared. The long test ends by shutting down with one request unanswered and checks that
 * nothing is reported afterwards.
 */
#include "platform/linux/bridge_and_web.h"

#include <gtest/gtest.h>

#include "http_test_server.h"
#include "test_files.h"
#include "test_signer.h"
#include "test_window.h"

namespace {

using kelva::BridgeAndWeb;
using kelva::BridgeAndWebSettings;
using kelva::EnvironmentSnapshot;
using kelva_test::HttpTestServer;
using kelva_test::TempFolder;
using kelva_test::TestResponse;
using kelva_test::TestWindow;
using namespace std::chrono_literals;

// The services as the window's platform holds them: one Resources folder, one local data folder,
// one environment taken at start-up.
class Services : public ::testing::Test {
protected:
  Services() {
    settings.resources = resources.path();
    settings.localData = local.path();
    settings.environment = EnvironmentSnapshot({"KELVA_PYTHON=/usr/bin/python3", "PATH=/usr/bin:/bin"});
    settings.bridge.graceTime = 300ms;
    settings.web.idleTimeout = 300ms;
    settings.trust.product = "KelvaTestProd";
    settings.trust.env = "production";
    // A release passes only if its payload names this key id and carries a signature made by the
    // matching private half in signer.
    settings.trust.keys = {{"test-key-00001", "production", signer.publicKey()}};
  }
  BridgeAndWeb& services() {
    // Made on the first call, so a test that needs other settings or files in place has to arrange
    // them before it calls services().
    if (!services_)
      services_ = std::make_unique<BridgeAndWeb>(
          window.poster(), [this](const std::string& line) { logs.push_back(line); }, settings);
    return *services_;
  }

  TempFolder resources, local;
  TestSigner signer;
  BridgeAndWebSettings settings;
  TestWindow window;
  HttpTestServer server;
  std::vector<std::string> logs;
  // Declared last and so destroyed first: its log callback writes to logs and it posts to window,
  // both of which must still exist.
  std::unique_ptr<BridgeAndWeb> services_;
};

TEST_F(Services, WithoutTheBridgeScriptSayItIsMissing) {
  std::string error, python = "untouched";
  EXPECT_FALSE(services().startBridge([](const std::string&) {}, [](const std::string&) {}, &error, &python));
  EXPECT_EQ(error, "The Kelva bridge script is missing: reinstall Kelva.");
  EXPECT_EQ(python, "untouched");
}

TEST_F(Services, ServeTheBridgeRequestsDownloadsAndReleasesOfOneSetUp) {
  kelva_test::writeFile(resources / "kelva_bridge.py", "import sys\nfor line in sys.stdin:\n    print(line.strip().upper())\n");
  std::vector<std::string> lines, stops;
  std::string error, python;
  ASSERT_TRUE(services().startBridge([&](const std::string& line) { lines.push_back(line); },
                                     [&](const std::string& text) { stops.push_back(text); }, &error, &python));
  EXPECT_EQ(python, "/usr/bin/python3");
  services().bridgeWrite("{\"op\":\"status\"}\n");
  ASSERT_TRUE(window.runUntil([&] { return !lines.empty(); }));
  EXPECT_EQ(lines[0], "{\"OP\":\"STATUS\"}");

  server.serve("/check", TestResponse::text(200, "{\"version\":\"2.2.0\"}"));
  server.serve("/KelvaSetup.run", TestResponse::text(200, "installer"));
  int got = 0, posted = 0;
  std::string path;
  services().httpGet(server.url("/check"), [&](int status, const std::string&) { got = status; });
  services().httpPost(server.url("/check"), "{}", [&](int status, const std::string&) { posted = status; });
  services().download(server.url("/KelvaSetup.run"), "KelvaSetup.run",
                      [&](const std::string& file, const std::string&, long long) { path = file; });
  ASSERT_TRUE(window.runUntil([&] { return got && posted && !path.empty(); }));
  EXPECT_EQ(got, 200);
  EXPECT_EQ(posted, 200);
  EXPECT_EQ(path, local.path() + "/Updates/KelvaSetup.run");
  // Progress counts bytes: the body "installer" has 9.
  EXPECT_EQ(services().downloadProgress(), 9);

  const std::string payload = b64urlEncode(std::string(
      "{\"product\":\"KelvaTestProd\",\"env\":\"production\",\"kid\":\"test-key-00001\",\"version\":\"2.2.0\"}"));
  // The signature covers the base64url text of the payload, not the JSON inside it.
  EXPECT_EQ(services().verifyRelease(payload + "." + b64urlEncode(signer.sign(payload)))["version"].str(""), "2.2.0");

  // Shut-down: a request still waiting is abandoned at once, the bridge stops without a word.
  TestResponse silent = TestResponse::text(200, "x");
  silent.stallAfter = 0;
  server.serve("/silent", silent);
  bool late = false;
  services().httpGet(server.url("/silent"), [&](int, const std::string&) { late = true; });
  // Request 4 is the silent one, after two to /check and one for the installer. Waiting for it
  // makes sure the shut-down meets a request that has already reached the server.
  ASSERT_TRUE(window.runUntil([&] { return server.requests().size() == 4; }));
  services().shutdown();
  window.runPending();
  EXPECT_FALSE(late);
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(std::count(logs.begin(), logs.end(), "bridge exited"), 0);
}

}  // namespace
