/*
 * Drives a real WebClient against a test server and checks both what the callback receives and
 * what the server recorded. The fixture owns the window, the server, the options and a client that
 * is built on first use, so options have to be set before the first request, or the client reset
 * after changing them. Its get and post start a request and run the window's loop until the
 * callback has filled an Answer, which lets asynchronous requests read like plain calls. Status 0
 * is the expected result of a request that was refused or given up without an answer.
 */
#include "platform/linux/web_client.h"

#include <gtest/gtest.h>

#include "http_test_server.h"
#include "test_files.h"
#include "test_window.h"

namespace {

using kelva::WebClient;
using kelva::WebOptions;
using kelva_test::HttpTestServer;
using kelva_test::TestCertificates;
using kelva_test::TestResponse;
using kelva_test::TestWindow;
using namespace std::chrono_literals;

// The status starts at -1 so that a callback that never came can't pass for a refused request,
// which reports 0.
struct Answer {
  bool arrived = false;
  int status = -1;
  std::string body;
};

class Web : public ::testing::Test {
protected:
  // The short idle time-out keeps the tests of a silent server quick; the dripping answer further
  // down is timed against these 300 ms.
  Web() {
    options.connectTimeout = 5s;
    options.idleTimeout = 300ms;
  }

  WebClient& client() {
    if (!client_) client_ = std::make_unique<WebClient>(window.poster(), options);
    return *client_;
  }

  // The callback writes into a local through a reference, so the loop has to run until it has
  // arrived before the answer is returned.
  Answer get(const std::string& url) {
    Answer answer;
    client().get(url, [&](int status, const std::string& body) { answer = {true, status, body}; });
    // EXPECT, since ASSERT can't be used in a function that returns a value; on a time-out the
    // untouched Answer goes back with status -1.
    EXPECT_TRUE(window.runUntil([&] { return answer.arrived; })) << url;
    return answer;
  }
  Answer post(const std::string& url, const std::string& body) {
    Answer answer;
    client().post(url, body, [&](int status, const std::string& text) { answer = {true, status, text}; });
    EXPECT_TRUE(window.runUntil([&] { return answer.arrived; })) << url;
    return answer;
  }

  // Members are destroyed in reverse order: the client goes first, while the window it posts to
  // and the server still exist.
  TestWindow window;
  HttpTestServer server;
  WebOptions options;
  std::unique_ptr<WebClient> client_;
};

TEST_F(Web, SendsItsUserAgentAndJsonTypeOnlyWithABody) {
  server.serve("/api", TestResponse::text(200, "{\"ok\":true}"));
  std::string big(2 * 1024 * 1024, 'j');
  // Marks at uneven distances make a lost, doubled or swapped block show: offset 0 gets 'a', 4099
  // gets 'r' (4099 % 26 = 17), 8198 gets 'i'.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    bool post;
    std::string body;
    const char* contentType;
  };
  // A null contentType means that the header must be absent, not merely empty.
  const std::vector<Case> cases = {
      {"GET", false, "", nullptr},
      {"POST without a body", true, "", nullptr},
      {"small POST", true, "{\"a\":1}", "application/json"},
      {"2 MiB POST", true, big, "application/json"},
  };
  for (const Case& c : cases) {
    // The server's record grows over all cases, so each case counts from here; exactly one more
    // means nothing was sent twice.
    const std::size_t before = server.requests().size();
    const Answer answer = c.post ? post(server.url("/api"), c.body) : get(server.url("/api"));
    EXPECT_EQ(answer.status, 200) << c.what;
    EXPECT_EQ(answer.body, "{\"ok\":true}") << c.what;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.what;
    const auto& request = requests.back();
    EXPECT_EQ(request.method, c.post ? "POST" : "GET") << c.what;
    EXPECT_EQ(request.header("user-agent"), "kelva-panel/2.1.1") << c.what;
    // An Expect header would hold the body back for an interim answer from the server; even the 2
    // MiB body has to go without one.
    EXPECT_FALSE(request.has("expect")) << c.what;
    EXPECT_EQ(request.has("content-type"), c.contentType != nullptr) << c.what << "\n" << request.raw.substr(0, 400);
    if (c.contentType) {
      EXPECT_EQ(request.header("content-type"), c.contentType) << c.what;
    }
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two bodies of 2 MiB.
    EXPECT_TRUE(request.body == c.body) << c.what;
  }
}

// One answer of the server and what the callback must get for it.
struct Exchange {
  const char* path;
  TestResponse response;
  int status;
  std::string body;
};

// The 65535 bytes of /exact are one short of the limit and must come whole.
TEST_F(Web, DeliversAnyStatusWithItsBodyCutAfterSixtyFourKibibytes) {
  const std::vector<Exchange> exchanges = {
      {"/missing", TestResponse::text(404, "no such release\n"), 404, "no such release\n"},
      {"/error", TestResponse::text(500, "down"), 500, "down"},
      {"/exact", TestResponse::text(200, std::string(65535, 'e')), 200, std::string(65535, 'e')},
  };
  for (const Exchange& exchange : exchanges) {
    server.serve(exchange.path, exchange.response);
    const Answer answer = get(server.url(exchange.path));
    EXPECT_EQ(answer.status, exchange.status) << exchange.path;
    EXPECT_TRUE(answer.body == exchange.body) << exchange.path;
  }

  TestResponse large = TestResponse::text(200, std::string(1000, 'm'));
  large.repeat = 1000;
  server.serve("/large", large);
  const Answer answer = get(server.url("/large"));
  EXPECT_EQ(answer.status, 200);
  // The cut may fall after the limit by less than one 4096-byte block: with 65535 bytes held, one
  // more block gives 65535 + 4096 = 69631.
  EXPECT_GE(answer.body.size(), 65536u);
  EXPECT_LE(answer.body.size(), 69631u);
  EXPECT_EQ(answer.body, std::string(answer.body.size(), 'm'));
}

// The time-out limits the silence between pieces, not the whole request, and what had arrived by
// then is delivered under the real status rather than as a failure.
TEST_F(Web, AServerFallingSilentEndsTheRequestAtTheTimeOutWithWhatCame) {
  TestResponse headersOnly = TestResponse::text(200, "never sent");
  headersOnly.stallAfter = 0;
  // The server stops exactly where the letters change, so a single 'x' in the answer would betray
  // bytes from beyond the stall.
  TestResponse halfway = TestResponse::text(200, std::string(3000, 'h') + std::string(3000, 'x'));
  halfway.stallAfter = 3000;
  TestResponse dripping = TestResponse::text(200, std::string(2000, 'd'));
  // 2000 bytes in pieces of 100 are 20 pieces, 25 ms apart: about 500 ms in all against an idle
  // time-out of 300 ms.
  dripping.dripSize = 100;
  dripping.dripDelay = 25ms;  // each piece well inside the time-out, the whole answer beyond it
  const std::vector<Exchange> exchanges = {
      {"/silent", headersOnly, 200, ""},
      {"/halfway", halfway, 200, std::string(3000, 'h')},
      {"/drip", dripping, 200, std::string(2000, 'd')},
  };
  for (const Exchange& exchange : exchanges) {
    server.serve(exchange.path, exchange.response);
    const Answer answer = get(server.url(exchange.path));
    EXPECT_EQ(answer.status, exchange.status) << exchange.path;
    EXPECT_EQ(answer.body, exchange.body) << exchange.path;
  }
}

TEST_F(Web, FollowsRedirectsUpToTen) {
  server.serve("/final", TestResponse::text(200, "arrived"));
  // Builds a chain in which /hopN takes N redirects to reach /final: /hop10 just fits the limit
  // and /hop11 is one too many.
  for (int hop = 1; hop <= 11; ++hop)
    server.serve("/hop" + std::to_string(hop),
                 TestResponse::redirect(302, hop == 1 ? "/final" : "/hop" + std::to_string(hop - 1)));
  server.serve("/see-other", TestResponse::redirect(303, server.url("/final")));

  Answer answer = get(server.url("/hop1"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "arrived");
  answer = get(server.url("/hop10"));
  EXPECT_EQ(answer.status, 200);
  answer = get(server.url("/hop11"));
  // Going over the limit counts as a failure: the callback gets 0, not the last 302.
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  answer = post(server.url("/see-other"), "{}");
  EXPECT_EQ(answer.status, 200);
  // A 303 turns the POST into a GET; the last recorded request is the one that followed the
  // redirect.
  EXPECT_EQ(server.requests().back().method, "GET");
}

class SecureWeb : public Web {
protected:
  SecureWeb() : certificates(folder / "ca.pem"), secure(&certificates) {}

  // The order matters: the certificates are made in the folder and the server is given a pointer
  // to them, so each member is built after, and destroyed before, what it uses.
  kelva_test::TempFolder folder;
  TestCertificates certificates;
  HttpTestServer secure;
};

TEST_F(SecureWeb, TrustsOnlyCheckedCertificates) {
  secure.serve("/manifest", TestResponse::text(200, "signed"));
  Answer answer = get(secure.url("/manifest"));
  EXPECT_EQ(answer.status, 0);
  // The connection has to fail at the certificate, before any request is sent over it.
  EXPECT_TRUE(secure.requests().empty());

  options.caFile = certificates.caFile();
  // Dropping the client makes the next get build one from the changed options.
  client_.reset();
  answer = get(secure.url("/manifest"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "signed");
  answer = get("https://localhost:" + std::to_string(secure.port()) + "/manifest");
  EXPECT_EQ(answer.status, 200);
}

TEST_F(SecureWeb, NeverFollowsARedirectFromHttpsToHttp) {
  options.caFile = certificates.caFile();
  server.serve("/plain", TestResponse::text(200, "plain text"));
  secure.serve("/secure", TestResponse::text(200, "secure text"));
  secure.serve("/down", TestResponse::redirect(302, server.url("/plain")));
  server.serve("/up", TestResponse::redirect(302, secure.url("/secure")));

  Answer answer = get(secure.url("/down"));
  EXPECT_EQ(answer.status, 0);
  // Has to be checked before /up is asked for, since that request goes to the plain server and
  // would be recorded there.
  EXPECT_TRUE(server.requests().empty());
  answer = get(server.url("/up"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "secure text");
}

TEST_F(Web, RefusesOtherSchemesAndOverlongHostsWithoutConnecting) {
  const std::string port = std::to_string(server.port());
  const std::vector<std::string> urls = {
      "ftp://127.0.0.1:" + port + "/file",
      "file:///etc/hostname",
      "http://" + std::string(256, 'h') + ":" + port + "/",
      "gopher://127.0.0.1:" + port + "/",
      "127.0.0.1:" + port + "/no-scheme",
      "http://",
      "",
      "http://127.0.0.1:" + port + "/\r\nInjected: header",
  };
  for (const std::string& url : urls) {
    const Answer answer = get(url);
    EXPECT_EQ(answer.status, 0) << url;
    EXPECT_EQ(answer.body, "") << url;
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(Web, AResultForAWindowThatIsGoneIsFreedWithoutCallingBack) {
  TestResponse slow = TestResponse::text(200, "late");
  slow.stallAfter = 0;
  server.serve("/slow", slow);
  // The callback holds a copy of this pointer, so a use count back at 1 proves that the callback
  // was destroyed, not just left uncalled.
  auto sentinel = std::make_shared<int>(0);
  bool called = false;
  client().get(server.url("/slow"), [&called, sentinel](int, const std::string&) { called = true; });
  // The window closes while the answer is still held back, so the result is sure to find it gone.
  window.close();
  server.releaseStalls();
  client().shutdown();  // waits for the worker, which has finished
  window.runPending();
  EXPECT_FALSE(called);
  EXPECT_EQ(sentinel.use_count(), 1);
}

TEST_F(Web, ShutDownAbortsRunningRequestsAtOnce) {
  // With both time-outs at 60 s, only an abort can end the requests within the 10 s allowed below.
  options.idleTimeout = 60s;
  options.connectTimeout = 60s;
  TestResponse silent = TestResponse::text(200, "x");
  silent.stallAfter = 0;
  server.serve("/silent", silent);
  bool called = false;
  for (int i = 0; i < 3; ++i) client().get(server.url("/silent"), [&](int, const std::string&) { called = true; });
  // Waits until the server has all three requests, so that the shut-down meets them running rather
  // than not yet started.
  ASSERT_TRUE(window.runUntil([&] { return server.requests().size() == 3; }, 10s));
  const auto before = std::chrono::steady_clock::now();
  client().shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);  // a hang guard against the 60 s time-out
  window.runPending();
  EXPECT_FALSE(called);
  bool late = false;
  // After the shut-down a request gets no callback at all, not even one with status 0.
  client().get(server.url("/silent"), [&](int, const std::string&) { late = true; });
  window.runPending();
  EXPECT_FALSE(late);
}

}  // namespace
