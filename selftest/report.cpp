/*
 * Formats printf-style text and hands result lines to a write function given by the caller,
 * counting passes and failures on the way.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace kelva_selftest {

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf only measures and uses up args, so the copy for the second, writing pass
    // must be taken before it.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One more char for the terminator, which the string leaves out.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), fmt, again);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

Report::Report(std::function<void(const std::string&)> write) : write_(std::move(write)) {}

void Report::print(const std::string& text)
{
    if (write_)
        write_(text);
}

void Report::result(bool pass, const std::string& label, const std::string& detail)
{
    (pass ? passed_ : failed_) += 1;
    print(format("%s  %s%s%s\n", pass ? "PASS" : "FAIL", label.c_str(), detail.empty() ? "" : "  - ", detail.c_str()));
}

} // namespace kelva_selftest
