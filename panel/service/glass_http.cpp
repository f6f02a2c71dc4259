/*
 * Turns the text of one HTTP request into the complete bytes of its answer. handleGlassRequest()
 * calls answer(), which checks size, request line, host and token in that order before a route
 * runs; /ping reports the process and /glass renders a pose through the state's renderer and
 * encoder. The state carries the stream's newest number, the counters and the last render time
 * from one call to the next, so calls sharing a state must run one at a time.
 */
#include "panel/service/glass_service.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace kelva {
namespace {

constexpr std::size_t kMaxRequest = 4095;

// Numbers in requests and headers are read and written in C notation whatever locale the
// process runs in.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // uselocale() changes the calling thread only, and the C locale object is built once and
        // kept for the whole run. If it cannot be created, the thread keeps its locale and the
        // destructor restores nothing.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        previous_ = c ? uselocale(c) : static_cast<locale_t>(0);
    }
    ~CLocaleScope()
    {
        if (previous_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Compares every byte pair up to the shorter length, so the time taken does not tell how
// much of a guessed token was right.
bool sameToken(const std::string& given, const std::string& token)
{
    unsigned char difference = 0;
    const std::size_t n = std::min(given.size(), token.size());
    for (std::size_t i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    // A given "ab" against "abc" leaves difference at 0; the length check refuses it.
    return difference == 0 && given.size() == token.size();
}

std::string emptyAnswer(const std::string& status, const std::string& extra = std::string())
{
    return httpResponse(status, "text/plain", std::string(), extra);
}

std::string rejected(GlassServiceState& state, const char* status)
{
    // Stale requests have their own counter, and failed encodes count in neither.
    ++state.rejected;
    return emptyAnswer(status);
}

// A query number truncated toward zero into int32; values that do not fit count as -1.
std::int32_t queryInt32(const std::map<std::string, std::string>& query, const std::string& key)
{
    // A missing, empty or unreadable value becomes -1 through the fallback. 7.9 gives 7, and
    // 3000000000 gives -1 instead of an overflowing cast.
    const double v = std::trunc(queryNumber(query, key, -1));
    if (v < -2147483648.0 || v > 2147483647.0)
        return -1;
    return static_cast<std::int32_t>(v);
}

double clampedNumber(const std::map<std::string, std::string>& query, const std::string& key, double fallback, double lo,
                     double hi)
{
    // std::clamp would pass a NaN through, but queryNumber() has already replaced non-finite input
    // with the fallback.
    return std::clamp(queryNumber(query, key, fallback), lo, hi);
}

GlassPose poseFromQuery(const std::map<std::string, std::string>& q)
{
    GlassPose pose;
    // Clamped before the cast, so the value always fits an int: f=12.9 gives 12 and f=80 gives 49.
    pose.filter = static_cast<int>(std::trunc(clampedNumber(q, "f", 0, 0, 49)));
    pose.tiltX = clampedNumber(q, "tx", 0, -90, 90);
    pose.tiltY = clampedNumber(q, "ty", 0, -90, 90);
    pose.rotation = clampedNumber(q, "rot", 0, -3600, 3600);
    pose.posX = clampedNumber(q, "px", 0.5, -2, 3);
    pose.posY = clampedNumber(q, "py", 0.5, -2, 3);
    pose.proximity = clampedNumber(q, "prox", 50, 0, 100);
    pose.scale = clampedNumber(q, "sc", 100, 10, 300);
    pose.dim = queryNumber(q, "dim", 0) > 0;
    pose.hover = queryNumber(q, "hover", 0) > 0;
    return pose;
}

std::string glassRoute(GlassServiceState& state, const std::map<std::string, std::string>& query)
{
    // Out-of-order answers within one client's stream are refused, so a slow render can never
    // overwrite a newer one on the client's side.
    auto s = query.find("s");
    const std::string stream = s == query.end() ? std::string() : s->second.substr(0, 32);
    // Only one stream is remembered. A different s forgets the newest number, so a client arriving
    // with a new s may count from 0 again.
    if (stream != state.stream) {
        state.stream = stream;
        state.newest = -1;
    }
    const std::int32_t n = queryInt32(query, "n");
    if (n >= 0) {
        // With newest at 5, n=4 gets the 409 while another n=5 is served again. A request whose n
        // is missing or negative skips the check and leaves newest as it was.
        if (state.newest > n) {
            ++state.stale;
            return emptyAnswer("409 Conflict", "X-Stale: 1\r\n");
        }
        state.newest = n;
    }

    auto fmt = query.find("fmt");
    const bool png = fmt != query.end() && fmt->second == "png";

    // The key's presence alone counts, so cal=0 gets the chart too. It is PNG whatever fmt says,
    // and it changes neither frames nor lastRenderMs.
    if (query.count("cal")) {
        std::string body;
        if (!state.encode(calibrationImage(), kCalibrationWidth, kCalibrationHeight, true, body))
            return emptyAnswer("500 Internal Server Error");
        return httpResponse("200 OK", "image/png", body, std::string());
    }

    const GlassPose pose = poseFromQuery(query);
    // The limits bound the work and memory of one request: w=5000 renders 1600 wide, w=10 renders
    // 64.
    const int width = static_cast<int>(std::trunc(clampedNumber(query, "w", 744, 64, 1600)));
    const int height = static_cast<int>(std::trunc(clampedNumber(query, "h", 544, 64, 1200)));
    if (!state.rendererPrepared) { // the service's larger images get the fine meshes
        state.renderer.fineMesh = true;
        state.rendererPrepared = true;
    }

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> rgba;
    state.renderer.render(pose, width, height, rgba);
    std::string body;
    if (!state.encode(rgba, width, height, png, body))
        return emptyAnswer("500 Internal Server Error");
    ++state.frames;
    state.lastRenderMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char timing[64];
    // The decimal point follows the thread's locale; the scope opened in handleGlassRequest()
    // keeps it a point.
    std::snprintf(timing, sizeof timing, "X-Render-Ms: %.2f\r\n", state.lastRenderMs);
    return httpResponse("200 OK", png ? "image/png" : "image/jpeg", body, timing);
}

// authorised turns true once host and token have passed and stays so for what follows, a 404 or a
// failed encode included.
std::string answer(GlassServiceState& state, const std::string& request, bool& authorised)
{
    // A request of exactly 4095 bytes still passes. The required blank line also guarantees that
    // the search for the first line end succeeds.
    if (request.size() > kMaxRequest || request.find("\r\n\r\n") == std::string::npos)
        return rejected(state, "400 Bad Request");

    const std::size_t lineEnd = request.find("\r\n");
    const std::string requestLine = request.substr(0, lineEnd);
    std::map<std::string, std::string> headers;
    // Names are stored in lower case, a repeated header keeps its last value and a line without a
    // colon is skipped. The empty line ends the loop, so a body is not read as headers.
    for (std::size_t at = lineEnd + 2; at < request.size();) {
        std::size_t end = request.find("\r\n", at);
        if (end == std::string::npos)
            end = request.size();
        const std::string line = request.substr(at, end - at);
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            headers[lowerAscii(line.substr(0, colon))] = trimBlanks(line.substr(colon + 1));
        at = end + 2;
    }

    const std::size_t firstBlank = requestLine.find(' ');
    const std::size_t lastBlank = requestLine.rfind(' ');
    if (firstBlank == std::string::npos || firstBlank == lastBlank)
        return rejected(state, "400 Bad Request");
    if (requestLine.substr(0, firstBlank) != "GET")
        return rejected(state, "400 Bad Request");
    // "GET /ping HTTP/1.1" gives "/ping". A line with a single blank was refused above; what
    // follows the last blank is not examined.
    const std::string target = requestLine.substr(firstBlank + 1, lastBlank - firstBlank - 1);

    // Only names that resolve to IPv4 loopback: a page in a browser that reaches the service
    // through a name of its own (DNS rebinding) is turned away here.
    const auto host = headers.find("host");
    const std::string hostValue = host == headers.end() ? std::string() : lowerAscii(host->second);
    const std::string port = std::to_string(state.port);
    if (hostValue != "localhost:" + port && hostValue != "127.0.0.1:" + port)
        return rejected(state, "403 Forbidden");
    const auto token = headers.find("x-kelva-token");
    if (!sameToken(token == headers.end() ? std::string() : token->second, state.token))
        return rejected(state, "403 Forbidden");
    authorised = true;

    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::map<std::string, std::string> query =
        question == std::string::npos ? std::map<std::string, std::string>() : parseQuery(target.substr(question + 1));

    if (path == "/ping")
        return httpResponse("200 OK", "application/json",
                            "{\"ok\":true,\"v\":1,\"pid\":" + std::to_string(state.pid) + "}", std::string());
    if (path == "/glass")
        return glassRoute(state, query);
    return rejected(state, "404 Not Found");
}

} // namespace

std::string httpResponse(const std::string& status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders)
{
    std::string out;
    out.reserve(160 + extraHeaders.size() + body.size());
    out += "HTTP/1.1 ";
    out += status;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    out += std::to_string(body.size());
    out += "\r\nCache-Control: no-store\r\n";
    // Each extra header must bring its own "\r\n", as it is placed directly before the Connection
    // line.
    out += extraHeaders;
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

std::map<std::string, std::string> parseQuery(const std::string& query)
{
    // Values stay as sent, without percent decoding. A repeated key keeps its last value, and
    // "a=b=c" gives a the value "b=c".
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    // The <= admits a last empty piece, so "a=1&" also yields an empty key, as does an empty
    // query.
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string piece = query.substr(at, end - at);
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            out[piece] = std::string();
        else
            out[piece.substr(0, equals)] = piece.substr(equals + 1);
        at = end + 1;
    }
    return out;
}

double queryNumber(const std::map<std::string, std::string>& query, const std::string& key, double fallback)
{
    const auto found = query.find(key);
    if (found == query.end() || found->second.empty())
        return fallback;
    // Callers outside handleGlassRequest() have no scope of their own; nested inside it, this one
    // just restores the C locale.
    CLocaleScope c;
    const char* text = found->second.c_str();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod stops at the first character it cannot use: "12px" counts as 12, while "px", "nan"
    // and "1e999" give the fallback.
    if (end == text || !std::isfinite(v))
        return fallback;
    return v;
}

std::vector<std::uint8_t> calibrationImage()
{
    static constexpr std::uint8_t kSteps[15] = {0, 4, 8, 11, 16, 24, 32, 48, 64, 96, 128, 160, 192, 224, 240};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kCalibrationWidth) * kCalibrationHeight * 4);
    for (int y = 0; y < kCalibrationHeight; ++y)
        for (int x = 0; x < kCalibrationWidth; ++x) {
            // Vertical grey bars 47 pixels wide: x=46 takes step 0, x=47 step 1 and x=704 step 14,
            // the last. From x=705 on the value is 255, which also keeps the index inside kSteps.
            const std::uint8_t v = x < 705 ? kSteps[x / 47] : 255;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kCalibrationWidth + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return rgba;
}

std::string handleGlassRequest(GlassServiceState& state, const std::string& request, bool* authorised)
{
    // Filled by reference, so a render that throws after the token check still reports the request
    // as authorised.
    bool passed = false;
    std::string response;
    try {
        CLocaleScope c;
        response = answer(state, request, passed);
    } catch (...) {
        try {
            response = emptyAnswer("500 Internal Server Error");
        } catch (...) {
            response.clear(); // not even the answer fits in memory: the connection just closes
        }
    }
    if (authorised)
        *authorised = passed;
    return response;
}

} // namespace kelva
