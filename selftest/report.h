#pragma once
// The self-test's output: formatted text, result lines and their counters.

#include <functional>
#include <string>

namespace kelva_selftest {

// printf-style formatting into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class Report {
public:
    explicit Report(std::function<void(const std::string&)> write);

    void print(const std::string& text);
    // "PASS" or "FAIL", two blanks, the label and, unless empty, "  - " and the detail.
    void result(bool pass, const std::string& label, const std::string& detail = std::string());

    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    std::function<void(const std::string&)> write_;
    int passed_ = 0;
    int failed_ = 0;
};

} // namespace kelva_selftest
