// One request's bytes to one response's bytes, and the counters it keeps.
#include "panel/service/glass_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelva {
namespace {

using namespace std::string_literals;

// 48 characters. HostAndToken relies on position 10 being the letter 'a', which it changes to 'A'
// to alter nothing but the case.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

struct Encoded {
    // Adds up over the life of a Service, while the other members hold the latest call alone. A
    // test that reads those members needs a count of 1 to know which request they came from.
    int calls = 0;
    int width = 0, height = 0;
    bool png = false;
    std::vector<std::uint8_t> rgba;
};

// A service state whose encoder records what it was handed and answers "IMG".
struct Service {
    GlassServiceState state;
    Encoded last;
    bool encoderWorks = true;
    Service()
    {
        state.token = kToken;
        state.port = 47813;
        state.pid = 4242;
        // The lambda captures this, so a Service must stay where it was built: a copy's encoder
        // would go on writing to the original's members.
        state.encode = [this](const std::vector<std::uint8_t>& rgba, int w, int h, bool png, std::string& out) {
            ++last.calls;
            last.width = w;
            last.height = h;
            last.png = png;
            last.rgba = rgba;
            // Filled in even when encoderWorks is false, so the tests for 500 also show that
            // output from a failed encoder does not reach the response body.
            out = "IMG";
            return encoderWorks;
        };
    }
    // The headers passed in must end each line with its own CRLF, because only the blank line that
    // closes the head is added here. The target goes in as it stands, without any escaping.
    std::string get(const std::string& target, const std::string& headers = "Host: localhost:47813\r\nX-Kelva-Token: " + kToken + "\r\n")
    {
        return handleGlassRequest(state, "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n");
    }
};

std::string statusOf(const std::string& response) { return response.substr(0, response.find("\r\n")); }

// The complete bodiless response, so that comparing with it also catches a stray header or body
// that a check of the status line would miss. Lines in extra bring their own CRLF and stand
// between Cache-Control and Connection.
std::string empty(const std::string& status, const std::string& extra = "")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: no-store\r\n" + extra +
           "Connection: close\r\n\r\n";
}

TEST(GlassHttp, ResponseLayout)
{
    EXPECT_EQ(httpResponse("200 OK", "image/png", "abc", "X-Render-Ms: 1.50\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\nCache-Control: no-store\r\n"
              "X-Render-Ms: 1.50\r\nConnection: close\r\n\r\nabc");
    Service s;
    // The length of 28 includes the four digits of the pid 4242 set in Service, so a pid with
    // another number of digits changes it.
    EXPECT_EQ(s.get("/ping?x=1"), "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 28\r\n"
                                  "Cache-Control: no-store\r\nConnection: close\r\n\r\n{\"ok\":true,\"v\":1,\"pid\":4242}");
    EXPECT_EQ(s.state.rejected, 0);
}

TEST(GlassHttp, RequestShapes)
{
    const std::string good = "Host: localhost:47813\r\nX-Kelva-Token: " + kToken + "\r\n";
    const std::string line = "GET /ping HTTP/1.1\r\n";
    auto padded = [&](std::size_t total, const std::string& after = "") {
        const std::string start = line + good + "X-Pad: ";
        return start + std::string(total - start.size() - 4 - after.size(), 'p') + "\r\n\r\n" + after;
    };
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    // The limit holds for all bytes received and not just for the head: in the third case the
    // blank line ends at byte 4095, and the one byte after it still brings a 400. "GET /ping x
    // HTTP/1.1" gives 404 and not 200, so the target is not cut at its first blank. The s suffix
    // on the last literal keeps its NUL, where a plain literal would end.
    const Case cases[] = {
        {"4095 bytes with the blank line", padded(4095), "HTTP/1.1 200 OK"},
        {"4096 bytes", padded(4096), "HTTP/1.1 400 Bad Request"},
        {"4096 bytes, the extra one after the blank line", padded(4096, "x"), "HTTP/1.1 400 Bad Request"},
        {"no blank line", line + good, "HTTP/1.1 400 Bad Request"},
        {"nothing", "", "HTTP/1.1 400 Bad Request"},
        {"HEAD", "HEAD /ping HTTP/1.1\r\n" + good + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"lower-case get", "get /ping HTTP/1.1\r\n" + good + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"one blank in the request line", "GET /ping\r\n" + good + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"no blank", "GET\r\n" + good + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"a target with blanks", "GET /ping x HTTP/1.1\r\n" + good + "\r\n", "HTTP/1.1 404 Not Found"},
        {"header lines without a colon are skipped", line + "junk\r\n" + good + "\r\n", "HTTP/1.1 200 OK"},
        {"bytes above 127 and NUL in the head", line + "X-\xff\xc3\x89: \x80\0\x01\r\n"s + good + "\r\n", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        Service s;
        EXPECT_EQ(statusOf(handleGlassRequest(s.state, c.request)), c.status) << c.what;
        // The 404 for the target with blanks counts as rejected just as the 400s do.
        EXPECT_EQ(s.state.rejected, std::string(c.status) == "HTTP/1.1 200 OK" ? 0 : 1) << c.what;
    }
}

TEST(GlassHttp, HostAndToken)
{
    struct Case {
        const char* what;
        std::string headers;
        bool accepted;
    };
    const std::string token = "X-Kelva-Token: " + kToken + "\r\n";
    std::string oneChanged = kToken;
    oneChanged[10] = 'A';
    // The Host must match name and port together, and the name's case does not matter, while the
    // token is compared with its case. Where Host comes twice the last one decides: evil:1 alone
    // would be refused.
    const Case cases[] = {
        {"localhost", "Host: localhost:47813\r\n" + token, true},
        {"127.0.0.1", "Host: 127.0.0.1:47813\r\n" + token, true},
        {"localhost in capitals", "Host: LOCALHOST:47813\r\n" + token, true},
        {"header names in any case", "HOST: localhost:47813\r\nX-KELVA-TOKEN: " + kToken + "\r\n", true},
        {"blanks and tabs around the token", "Host: localhost:47813\r\nX-Kelva-Token: \t " + kToken + " \t\r\n", true},
        {"a later header replaces an earlier one", "Host: evil:1\r\nHost: localhost:47813\r\n" + token, true},
        {"IPv6 loopback", "Host: [::1]:47813\r\n" + token, false},
        {"another port", "Host: localhost:47814\r\n" + token, false},
        {"no port", "Host: localhost\r\n" + token, false},
        {"a foreign name", "Host: kelva.example:47813\r\n" + token, false},
        {"no Host", token, false},
        {"no token", "Host: localhost:47813\r\n", false},
        {"a letter's case changed", "Host: localhost:47813\r\nX-Kelva-Token: " + oneChanged + "\r\n", false},
        {"a byte short", "Host: localhost:47813\r\nX-Kelva-Token: " + kToken.substr(1) + "\r\n", false},
        {"a byte long", "Host: localhost:47813\r\nX-Kelva-Token: " + kToken + "0\r\n", false},
    };
    for (const Case& c : cases) {
        Service s;
        const std::string response = s.get("/ping", c.headers);
        if (c.accepted) {
            EXPECT_EQ(statusOf(response), "HTTP/1.1 200 OK") << c.what;
        } else {
            // A wrong Host and a wrong token get the same bytes, so the answer does not tell the
            // client which of the two failed.
            EXPECT_EQ(response, empty("403 Forbidden")) << c.what;
        }
        EXPECT_EQ(s.state.rejected, c.accepted ? 0 : 1) << c.what;
    }
}

TEST(GlassHttp, Routes)
{
    struct Case {
        const char* target;
        const char* status;
    };
    // The path is what stands before the '?', matched with its case and without forgiving a
    // trailing slash. The empty target makes the request line "GET  HTTP/1.1", whose two blanks
    // still delimit a target, hence 404 and not 400.
    const Case cases[] = {
        {"/ping", "HTTP/1.1 200 OK"},       {"/ping?x=1", "HTTP/1.1 200 OK"}, {"/Ping", "HTTP/1.1 404 Not Found"},
        {"/ping/", "HTTP/1.1 404 Not Found"}, {"/", "HTTP/1.1 404 Not Found"},  {"", "HTTP/1.1 404 Not Found"},
        {"/GLASS?w=64&h=64", "HTTP/1.1 404 Not Found"}, {"/glass/?w=64", "HTTP/1.1 404 Not Found"},
    };
    for (const Case& c : cases) {
        Service s;
        EXPECT_EQ(statusOf(s.get(c.target)), c.status) << c.target;
    }
}

TEST(GlassHttp, StreamOrder)
{
    // One service takes all the steps, so their order matters: each expected counter is a running
    // total that includes the steps before it.
    Service s;
    struct Step {
        const char* query;
        const char* status;
        int stale, frames;
    };
    // A number is refused only when it is below the newest one of the same stream, so a repeated 5
    // is served. The values 1e10, -1 and abc leave that 5 in place, which is why n=4 is still
    // refused after them. A change of stream starts afresh: b's 1 passes although a had reached 5.
    const Step steps[] = {
        {"s=a&n=5", "HTTP/1.1 200 OK", 0, 1},
        {"s=a&n=4", "HTTP/1.1 409 Conflict", 1, 1},
        {"s=a&n=5", "HTTP/1.1 200 OK", 1, 2},
        {"s=a&n=1e10", "HTTP/1.1 200 OK", 1, 3},   // does not fit: the rule is skipped
        {"s=a&n=-1", "HTTP/1.1 200 OK", 1, 4},
        {"s=a&n=abc", "HTTP/1.1 200 OK", 1, 5},
        {"s=a&n=4&cal", "HTTP/1.1 409 Conflict", 2, 5}, // the rule comes before the calibration
        {"s=b&n=1", "HTTP/1.1 200 OK", 2, 6},
        {"n=0", "HTTP/1.1 200 OK", 2, 7},           // no "s" is a stream of its own
        {"s=bb&n=2", "HTTP/1.1 200 OK", 2, 8},
        {"s=bb&n=1", "HTTP/1.1 409 Conflict", 3, 8},
    };
    for (const Step& step : steps) {
        const std::string response = s.get(std::string("/glass?w=64&h=64&") + step.query);
        EXPECT_EQ(statusOf(response), step.status) << step.query;
        if (std::string(step.status) == "HTTP/1.1 409 Conflict") {
            EXPECT_EQ(response, empty("409 Conflict", "X-Stale: 1\r\n")) << step.query;
        }
        EXPECT_EQ(s.state.stale, step.stale) << step.query;
        EXPECT_EQ(s.state.frames, step.frames) << step.query;
    }
    // Stale requests have their own counter and do not count as rejected.
    EXPECT_EQ(s.state.rejected, 0);
    // Only the first 32 bytes name the stream.
    const std::string longName(40, 'x');
    s.get("/glass?w=64&h=64&n=9&s=" + longName);
    EXPECT_EQ(s.state.stream, longName.substr(0, 32));
    // Cut to 32 bytes, this name equals the stored one, so 3 is measured against 9. Compared uncut
    // it would be a new stream and be served.
    EXPECT_EQ(statusOf(s.get("/glass?w=64&h=64&n=3&s=" + longName.substr(0, 32) + "zzz")), "HTTP/1.1 409 Conflict");
}

TEST(GlassHttp, QueryToPoseAndSize)
{
    struct Case {
        const char* query;
        int width, height;
        bool png;
    };
    // Widths are held to 64..1600 and heights to 64..1200, with fractions dropped: 100.9 gives
    // 100. A number is read as far as it goes, so 800px is 800 and 0x50 is 80. Empty, unreadable,
    // infinite and NaN values give the default 744 instead of a limit. Only the exact text png
    // selects PNG; its %20 variant is not decoded and falls back to JPEG.
    const Case cases[] = {
        {"w=10&h=64", 64, 64, false},     {"w=5000&h=64", 1600, 64, false}, {"w=abc&h=64", 744, 64, false},
        {"w=800px&h=64", 800, 64, false}, {"w=inf&h=64", 744, 64, false},   {"w=nan&h=64", 744, 64, false},
        {"w=&h=64", 744, 64, false},      {"w=100.9&h=5000", 100, 1200, false}, {"w=64&h=64&fmt=png", 64, 64, true},
        {"w=64&h=64&fmt=PNG", 64, 64, false}, {"w=64&h=64&fmt=png%20", 64, 64, false}, {"w=0x50&h=64", 80, 64, false},
    };
    for (const Case& c : cases) {
        Service s;
        const std::string response = s.get(std::string("/glass?") + c.query);
        // Stops the test if nothing was encoded, since the checks below would then read the
        // initial values of last.
        ASSERT_EQ(s.last.calls, 1) << c.query;
        EXPECT_EQ(s.last.width, c.width) << c.query;
        EXPECT_EQ(s.last.height, c.height) << c.query;
        EXPECT_EQ(s.last.png, c.png) << c.query;
        EXPECT_NE(response.find(c.png ? "Content-Type: image/png\r\n" : "Content-Type: image/jpeg\r\n"), std::string::npos);
        EXPECT_NE(response.find("\r\nX-Render-Ms: "), std::string::npos);
        EXPECT_TRUE(s.state.renderer.fineMesh);
        EXPECT_EQ(response.substr(response.size() - 7), "\r\n\r\nIMG");
    }
}

TEST(GlassHttp, FilterFromQuery)
{
    // The service renders what the renderer would draw for the clamped pose.
    struct Case {
        const char* f;
        int filter;
    };
    // The filter is cut to a whole number and held to 0..49, so 49.9 and 1e9 both end at 49, and
    // text gives 0.
    for (const Case c : {Case{"49.9", 49}, Case{"-3", 0}, Case{"1e9", 49}, Case{"17", 17}, Case{"x", 0}}) {
        Service s;
        s.get(std::string("/glass?w=64&h=64&tx=500&rot=1e9&sc=-4&f=") + c.f);
        GlassRenderer reference;
        // Must match the setting the service uses, or the two pictures could differ for a reason
        // other than the pose.
        reference.fineMesh = true;
        GlassPose pose;
        pose.filter = c.filter;
        // The limits that the query runs into: tx=500 stops at 90, rot=1e9 at 3600 and sc=-4 at
        // 10.
        pose.tiltX = 90;
        pose.rotation = 3600;
        pose.scale = 10;
        std::vector<std::uint8_t> expected;
        reference.render(pose, 64, 64, expected);
        EXPECT_EQ(s.last.rgba, expected) << c.f;
        EXPECT_EQ(s.state.renderer.meshes.count(c.filter), 1u) << c.f;
    }
}

TEST(GlassHttp, PoseKeysFromQuery)
{
    // Each key sets the pose field it names, held to its range: the image served is the
    // renderer's own picture of the expected pose, and differs from the default one whenever
    // the pose does.
    auto with = [](auto change) {
        GlassPose pose;
        change(pose);
        return pose;
    };
    struct Case {
        const char* query;
        GlassPose pose;
        bool moved;
    };
    // Positions are held to -2..3 and proximity to 0..100. The switches read a number: 0.01 and 2
    // turn them on, while -1, 0 and text leave them off.
    const Case cases[] = {
        {"ty=-30", with([](GlassPose& p) { p.tiltY = -30; }), true},
        {"ty=500", with([](GlassPose& p) { p.tiltY = 90; }), true},
        {"px=0.8&py=0.3", with([](GlassPose& p) { p.posX = 0.8, p.posY = 0.3; }), true},
        {"px=9&py=-9", with([](GlassPose& p) { p.posX = 3, p.posY = -2; }), true},
        {"px=-9&py=9", with([](GlassPose& p) { p.posX = -2, p.posY = 3; }), true},
        {"prox=80", with([](GlassPose& p) { p.proximity = 80; }), true},
        {"prox=-5", with([](GlassPose& p) { p.proximity = 0; }), true},
        {"prox=500", with([](GlassPose& p) { p.proximity = 100; }), true},
        {"dim=1", with([](GlassPose& p) { p.dim = true; }), true},
        {"dim=0.01", with([](GlassPose& p) { p.dim = true; }), true},
        {"dim=-1", GlassPose(), false},
        {"hover=2", with([](GlassPose& p) { p.hover = true; }), true},
        {"hover=0", GlassPose(), false},
        {"hover=abc", GlassPose(), false},
    };
    // Shared by all cases while each case has a new Service, so the comparison also needs a
    // picture not to depend on the poses rendered before it.
    GlassRenderer reference;
    reference.fineMesh = true;
    std::vector<std::uint8_t> plain;
    reference.render(GlassPose(), 64, 64, plain);
    for (const Case& c : cases) {
        Service s;
        EXPECT_EQ(statusOf(s.get(std::string("/glass?w=64&h=64&") + c.query)), "HTTP/1.1 200 OK") << c.query;
        std::vector<std::uint8_t> expected;
        reference.render(c.pose, 64, 64, expected);
        EXPECT_EQ(s.last.rgba, expected) << c.query;
        // Without this check a key that the service ignored could go unnoticed wherever the
        // expected pose happens to look like the default one.
        EXPECT_EQ(s.last.rgba != plain, c.moved) << c.query;
    }
}

TEST(GlassHttp, Calibration)
{
    // The key alone is enough, whatever its value, and it overrides the size and format given
    // beside it.
    for (const char* query : {"cal", "cal=0", "cal=&w=100&h=100&fmt=jpeg"}) {
        Service s;
        const std::string response = s.get(std::string("/glass?") + query);
        EXPECT_EQ(response, httpResponse("200 OK", "image/png", "IMG", "")) << query;
        EXPECT_EQ(s.last.width, kCalibrationWidth);
        EXPECT_EQ(s.last.height, kCalibrationHeight);
        EXPECT_TRUE(s.last.png);
        EXPECT_EQ(s.last.rgba, calibrationImage());
        EXPECT_EQ(s.state.frames, 0);
        // No mesh was built, so the calibration image did not pass through the renderer.
        EXPECT_TRUE(s.state.renderer.meshes.empty());
    }
    const std::vector<std::uint8_t> image = calibrationImage();
    // Stops here on a wrong size, because the loop below indexes up to the last byte: row 543,
    // column 743 starts at 1618940 and its alpha is byte 1618943.
    ASSERT_EQ(image.size(), 744u * 544 * 4);
    struct Column {
        int x, value;
    };
    // The bars are 47 columns wide: 47, 141, 658 and 705 are 1, 3, 14 and 15 times 47. The pairs
    // 46/47 and 704/705 stand on either side of an edge, and the last bar has just the 39 columns
    // up to 743.
    for (const Column c : {Column{0, 0}, Column{46, 0}, Column{47, 4}, Column{141, 11}, Column{658, 240}, Column{704, 240},
                           Column{705, 255}, Column{743, 255}}) {
        for (int y : {0, 543}) {
            const std::uint8_t* p = &image[(static_cast<std::size_t>(y) * 744 + c.x) * 4];
            EXPECT_EQ(p[0], c.value) << c.x;
            EXPECT_EQ(p[1], c.value) << c.x;
            EXPECT_EQ(p[2], c.value) << c.x;
            EXPECT_EQ(p[3], 255) << c.x;
        }
    }
}

TEST(GlassHttp, FailuresAnswer500AndCountNothing)
{
    Service failing;
    failing.encoderWorks = false;
    EXPECT_EQ(failing.get("/glass?w=64&h=64"), empty("500 Internal Server Error"));
    EXPECT_EQ(failing.get("/glass?cal"), empty("500 Internal Server Error"));
    EXPECT_EQ(failing.state.frames, 0);

    Service throwing;
    throwing.state.encode = [](const std::vector<std::uint8_t>&, int, int, bool, std::string&) -> bool {
        throw std::runtime_error("encoder broke");
    };
    EXPECT_EQ(throwing.get("/glass?w=64&h=64&s=x&n=3"), empty("500 Internal Server Error"));
    EXPECT_EQ(throwing.state.frames, 0);
    // The number is stored before the picture is encoded, so a later request in stream x with a
    // number below 3 would be stale although no frame of 3 was delivered.
    EXPECT_EQ(throwing.state.newest, 3); // what changed before the failure stays
    bool authorised = false; // and the request still counts as a client's
    handleGlassRequest(throwing.state,
                       "GET /glass?w=64&h=64 HTTP/1.1\r\nHost: localhost:47813\r\nX-Kelva-Token: " + kToken + "\r\n\r\n",
                       &authorised);
    EXPECT_TRUE(authorised);

    Service none;
    // A state without an encoder gives a 500 as well, and no exception leaves handleGlassRequest.
    none.state.encode = nullptr;
    EXPECT_EQ(none.get("/glass?w=64&h=64"), empty("500 Internal Server Error"));
}

TEST(GlassHttp, QueryParsing)
{
    using Map = std::map<std::string, std::string>;
    // An empty query is not an empty map: it holds one entry with an empty key.
    EXPECT_EQ(parseQuery(""), (Map{{"", ""}}));
    // Neither %20 nor + is decoded, and the last value of a repeated key wins.
    EXPECT_EQ(parseQuery("a=1&b=x%20y&c+d=+&a=2"), (Map{{"a", "2"}, {"b", "x%20y"}, {"c+d", "+"}}));
    // Each part splits at its first '=', so x keeps "1=2". The empty parts from && and the
    // trailing & share the one empty key.
    EXPECT_EQ(parseQuery("flag&&x=1=2&"), (Map{{"flag", ""}, {"", ""}, {"x", "1=2"}}));
    // The fallback 7 differs from every number that can be read here. Leading blanks are skipped
    // and reading stops at the first character that does not fit: " 12.5e1xyz" gives 125 and "1,5"
    // gives 1.
    const Map q = {{"a", " 12.5e1xyz"}, {"b", ""}, {"c", "-inf"}, {"d", "NaN"}, {"e", "abc"}, {"f", "1,5"}};
    EXPECT_EQ(queryNumber(q, "a", 7), 125);
    EXPECT_EQ(queryNumber(q, "b", 7), 7);
    EXPECT_EQ(queryNumber(q, "c", 7), 7);
    EXPECT_EQ(queryNumber(q, "d", 7), 7);
    EXPECT_EQ(queryNumber(q, "e", 7), 7);
    EXPECT_EQ(queryNumber(q, "f", 7), 1);
    EXPECT_EQ(queryNumber(q, "missing", 7), 7);
}

} // namespace
} // namespace kelva
