#pragma once
// The panel program's second mode: no window, glass previews served over HTTP on the loopback
// interface to the panel inside Premiere Pro, which finds the service through the discovery
// file "glass_service.json" and must send the run's token with every request.
#include "panel/glass/glass_renderer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelva {

// Encodes RGBA pixels (alpha dropped) as PNG or JPEG into `out`; false when it cannot.
using GlassEncoder = std::function<bool(const std::vector<std::uint8_t>& rgba, int width, int height, bool png, std::string& out)>;

// What one run of the service keeps between requests.
struct GlassServiceState {
    std::int32_t frames = 0;   // glass images served with 200
    std::int32_t stale = 0;    // requests answered 409
    std::int32_t rejected = 0; // requests answered 400, 403 or 404
    double lastRenderMs = 0;   // render and encoding of the last image served
    std::string token;         // 48 lower-case hexadecimal digits, drawn per run
    std::int32_t port = 0;
    std::int32_t pid = 0;
    GlassEncoder encode;
    GlassRenderer renderer; // lives as long as the run, so each glass's mesh is built once
    std::string stream;     // last "s": the client's request stream (at most 32 bytes)
    std::int32_t newest = -1; // highest "n" accepted in the stream
    bool rendererPrepared = false;
};

// The complete response to one request's bytes. Never throws. `authorised`, when given, tells
// whether the request passed the head, Host and token checks, whatever its answer.
std::string handleGlassRequest(GlassServiceState& state, const std::string& request, bool* authorised = nullptr);

// "HTTP/1.1 <status>" with the service's fixed headers; `extraHeaders` lines end in CRLF.
std::string httpResponse(const std::string& status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders);

// Query text (without "?") to a key/value map, both as sent: no percent-decoding.
std::map<std::string, std::string> parseQuery(const std::string& query);

// The number a query key holds in C notation, or `fallback` when it is missing, empty,
// not a number or not finite.
double queryNumber(const std::map<std::string, std::string>& query, const std::string& key, double fallback);

// PNG (24-bit RGB) through libpng or JPEG (quality 94) through libjpeg-turbo.
bool encodeImage(const std::vector<std::uint8_t>& rgba, int width, int height, bool png, std::string& out);

// The grey-step calibration picture: 744 x 544 RGBA, every row alike.
std::vector<std::uint8_t> calibrationImage();
constexpr int kCalibrationWidth = 744;
constexpr int kCalibrationHeight = 544;

} // namespace kelva
