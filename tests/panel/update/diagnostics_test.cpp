/*
 * These tests pin the exact wording of the diagnostic report and of the two text helpers beside
 * it, one for paths under the home folder and one for the time of the last check. Most report
 * tests start from one filled-in set of facts, change a few fields and then compare the whole text
 * or search it for a piece. The locale and the time zone belong to the whole process, so the tests
 * that change them put the old values back before other tests run.
 */
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

using kelva::DiagnosticFacts;
using kelva::diagnosticReport;
using kelva::lastCheckText;
using kelva::tildeHome;

// The write time has a second decimal so that rounding shows: 12.36 must read 12.4. Both paths lie
// under home, so both must come out with a tilde.
DiagnosticFacts bob() {
    DiagnosticFacts facts;
    facts.version = "2.1.1";
    facts.resolveText = "DaVinci Resolve Studio 19.0.3";
    facts.linkState = 8;
    facts.connected = true;
    facts.lastWriteMs = 12.36;
    facts.writesPerSecond = 3;
    facts.pythonPath = "/home/bob/.local/bin/python3";
    facts.home = "/home/bob";
    facts.localData = "/home/bob/.local/share/Kelva";
    return facts;
}

TEST(Diagnostics, FiveLinesWithoutAFinalLineEnd) {
    EXPECT_EQ(diagnosticReport(bob()),
              "Kelva panel 2.1.1 (Linux)\n"
              "DaVinci Resolve: DaVinci Resolve Studio 19.0.3\n"
              "Link: connected \xC2\xB7 connected: yes\n"
              "Bridge: last write 12.4 ms \xC2\xB7 3 writes/s \xC2\xB7 Python ~/.local/bin/python3\n"
              "Logs: ~/.local/share/Kelva");
}

// The home folder is left empty here, so the log path must appear whole. The error text goes in
// brackets after the link's state.
TEST(Diagnostics, MissingPiecesReadAsFixedWords) {
    DiagnosticFacts facts;
    facts.version = "2.1.1";
    facts.linkState = 1;
    facts.lastError = "Resolve is not reachable";
    facts.localData = "/var/lib/kelva";
    EXPECT_EQ(diagnosticReport(facts),
              "Kelva panel 2.1.1 (Linux)\n"
              "DaVinci Resolve: not reachable\n"
              "Link: unavailable (Resolve is not reachable) \xC2\xB7 connected: no\n"
              "Bridge: last write 0.0 ms \xC2\xB7 0 writes/s \xC2\xB7 Python not found\n"
              "Logs: /var/lib/kelva");
}

TEST(Diagnostics, LineBreaksInBridgeTextsKeepFiveLines) {
    DiagnosticFacts facts = bob();
    facts.resolveText = "Resolve\n19\r\n";
    facts.lastError = "line one\nline two";
    facts.pythonPath = "/opt/py\nthon";
    facts.linkState = 99;  // not a state the panel knows
    const std::string report = diagnosticReport(facts);
    // Five lines hold four line breaks, because the last line has none. Each \r and each \n turns
    // into a blank of its own, which is why "19\r\n" ends in two blanks below.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4) << report;
    EXPECT_EQ(report.find('\r'), std::string::npos);
    EXPECT_NE(report.find("DaVinci Resolve: Resolve 19  \n"), std::string::npos) << report;
    EXPECT_NE(report.find("Link: unknown (line one line two)"), std::string::npos) << report;
}

// A matching prefix is not enough: "/home/bobby" starts with "/home/bob", but the next character
// is no slash. A slash at the end of home makes no difference, and a home of "/" or "" shortens
// nothing.
TEST(Diagnostics, HomeCountsOnlyAtAPathBoundary) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/bob/bin/python3", "/home/bob", "~/bin/python3"},
        {"/home/bobby/bin/python3", "/home/bob", "/home/bobby/bin/python3"},
        {"/home/bob", "/home/bob", "~"},
        {"/home/bob/x", "/home/bob/", "~/x"},
        {"/usr/bin/python3", "/", "/usr/bin/python3"},
        {"/usr/bin/python3", "", "/usr/bin/python3"},
        {"/usr/bin/python3", "/home/bob", "/usr/bin/python3"},
    };
    for (const Case& c : cases) EXPECT_EQ(tildeHome(c.path, c.home), c.shown) << c.path << " " << c.home;
}

TEST(Diagnostics, NumbersUseAPointInEveryLocale) {
    // A locale with a decimal comma, where one is installed; the text must not change either way.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null and changes nothing for a locale that is not installed, so the loop
    // stops at the first one that takes effect.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    DiagnosticFacts facts = bob();
    facts.lastWriteMs = 1234.56;
    facts.writesPerSecond = 29.5;
    const std::string report = diagnosticReport(facts);
    // The locale goes back before the check, so the tests that follow run as before whatever the
    // outcome.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_NE(report.find("last write 1234.6 ms \xC2\xB7 30 writes/s"), std::string::npos) << report;
}

// Fixes the time zone to UTC for each test, since the text under test shows local time and would
// otherwise depend on the machine.
class LastCheck : public ::testing::Test {
protected:
    LastCheck() {
        // The old value is copied into a string, because setenv may invalidate the pointer that
        // getenv returned. The flag tells an unset TZ from an empty one, and the destructor needs
        // that to restore either.
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~LastCheck() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    bool hadTz_ = false;
    std::string oldTz_;
};

// A fraction of a second is cut off: 1735689599.9 stays at 23:59 on 31 December, where rounding up
// would give the new year. True counts as the number 1, while a text of digits is no time at all.
// 253402300800 is the first second of the year 10000, which already reads as "Never".
TEST_F(LastCheck, LocalTimeWithEnglishMonthsOrNever) {
    struct Case {
        Json value;
        const char* shown;
    };
    const Case cases[] = {
        {Json(1741183620.0), "05 Mar 2025 14:07"},
        {Json(1.0), "01 Jan 1970 00:00"},
        {Json(true), "01 Jan 1970 00:00"},
        {Json(1735689599.9), "31 Dec 2024 23:59"},
        {Json(0.0), "Never"},
        {Json(-5.0), "Never"},
        {Json(), "Never"},
        {Json("1741183620"), "Never"},
        {Json(1e300), "Never"},   // beyond time_t
        {Json(253402300800.0), "Never"},
        {Json(std::nan("")), "Never"},
    };
    // Copied, because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // month names stay English where that exists
    for (const Case& c : cases) EXPECT_EQ(lastCheckText(c.value), c.shown) << c.value.number;
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
