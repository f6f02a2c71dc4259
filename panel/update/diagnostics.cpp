/*
 * Copies a few of the store's fields into a plain struct and renders that struct as five lines, so
 * the report depends only on its input. Each text passes through oneLine before it is joined, and
 * the two paths are then shortened by tildeHome. The last-check time is separate from the report
 * and follows the machine's time zone.
 */
#include "diagnostics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "json_read.h"
#include "store.h"

namespace kelva {

namespace {

// diagnosticReport uses the link state as the index here, so the order carries meaning, and its
// bound of 9 must match the number of names.
const char* const kLinkStateNames[] = {"starting", "unavailable", "noProject", "noTimeline", "noClip",
                                       "ready",    "found",       "multiple",  "connected"};

// Texts from the bridge may hold line breaks; the report keeps one fact per line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::string fixedNumber(double value, int decimals) {
    // The largest double has 309 digits before its point; with sign and point that leaves room for
    // 89 decimals before to_chars reports an error and "?" comes back. No terminator is written,
    // so result.ptr marks the end.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "?";
    return std::string(text, result.ptr);
}

std::string tildeHome(const std::string& path, const std::string& home) {
    // Trailing slashes go first so the separator stays with the rest: home /home/bob/ and path
    // /home/bob/logs give ~/logs. A home of / is refused, since it would match every absolute
    // path.
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || base == "/" || path.compare(0, base.size(), base) != 0) return path;
    if (path.size() > base.size() && path[base.size()] != '/') return path;  // /home/bobby is not /home/bob
    return "~" + path.substr(base.size());
}

DiagnosticFacts diagnosticFacts(const Store& store, const std::string& version, const std::string& home,
                                const std::string& localData) {
    DiagnosticFacts facts;
    facts.version = version;
    facts.resolveText = store.resolveInfo;
    facts.linkState = static_cast<int>(store.linkState);
    facts.lastError = store.linkMessage;
    facts.connected = store.isConnected;
    facts.lastWriteMs = store.lastWriteMs;
    facts.writesPerSecond = store.writesPerSecond;
    facts.pythonPath = store.pythonPath;
    facts.home = home;
    facts.localData = localData;
    return facts;
}

std::string diagnosticReport(const DiagnosticFacts& facts) {
    const bool known = facts.linkState >= 0 && facts.linkState < 9;
    const std::string link = known ? kLinkStateNames[facts.linkState] : "unknown";
    std::string report = "Kelva panel " + oneLine(facts.version) + " (Linux)\n";
    report += "DaVinci Resolve: " + (facts.resolveText.empty() ? std::string("not reachable") : oneLine(facts.resolveText)) + "\n";
    report += "Link: " + link;
    if (!facts.lastError.empty()) report += " (" + oneLine(facts.lastError) + ")";
    // The space after the middle dot's two bytes also ends the hex escape, which would otherwise
    // take in the c of connected.
    report += std::string(" \xC2\xB7 connected: ") + (facts.connected ? "yes" : "no") + "\n";
    report += "Bridge: last write " + fixedNumber(facts.lastWriteMs, 1) + " ms \xC2\xB7 " +
              fixedNumber(facts.writesPerSecond, 0) + " writes/s \xC2\xB7 Python ";
    report += facts.pythonPath.empty() ? std::string("not found") : tildeHome(oneLine(facts.pythonPath), facts.home);
    report += "\nLogs: " + tildeHome(oneLine(facts.localData), facts.home);
    return report;
}

std::string lastCheckText(const Json& lastCheck) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const double seconds = readNumber(lastCheck, 0);
    // Up to the end of the year 9999: four-digit years, and far inside time_t.
    if (!(seconds > 0) || seconds >= 253402300800.0) return "Never";
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The month is checked because it indexes kMonths from 0; tm_year counts from 1900, so 125
    // prints as 2025.
    if (!localtime_r(&when, &local) || local.tm_mon < 0 || local.tm_mon > 11) return "Never";
    char text[64];
    std::snprintf(text, sizeof text, "%02d %s %04d %02d:%02d", local.tm_mday, kMonths[local.tm_mon],
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    return text;
}

}  // namespace kelva
