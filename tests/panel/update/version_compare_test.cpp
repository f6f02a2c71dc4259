#include "version_compare.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using kelva::versionNewer;
using kelva::versionParts;

TEST(VersionCompare, NewerIsDecidedByTheFirstDifferingNumber) {
    struct Case {
        const char* a;
        const char* b;
        bool aNewer;
        bool bNewer;
    };
    const Case cases[] = {
        {"2.1.10", "2.1.9", true, false},   // numbers, not text
        {"2.2", "2.1.9", true, false},      // a missing piece counts as 0
        {"2.1.1", "2.1.1.0", false, false}, // equal
        {"2.1.1", "2.1.1", false, false},
        {"v3", "0", false, false},          // a piece without digits is 0
        {"2.1.", "2.1", false, false},      // a final point adds an empty piece
        {"", "0.0", false, false},
        {"-1", "0", false, true},           // signed
        {" 3", "2", true, false},           // leading white space skipped
        {"99999999999999999999", "2147483646", true, false},  // beyond int: held at its end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionNewer(c.a, c.b), c.aNewer) << c.a << " vs " << c.b;
        EXPECT_EQ(versionNewer(c.b, c.a), c.bNewer) << c.b << " vs " << c.a;
    }
}

TEST(VersionCompare, PartsSaturateAtTheIntRange) {
    EXPECT_EQ(versionParts("99999999999999999999999.-99999999999999999.7x"),
              (std::vector<int>{INT_MAX, INT_MIN, 7}));
    EXPECT_EQ(versionParts("2147483647.-2147483648.2147483648"), (std::vector<int>{INT_MAX, INT_MIN, INT_MAX}));
    EXPECT_EQ(versionParts(""), std::vector<int>{0});
    EXPECT_EQ(versionParts("2.1."), (std::vector<int>{2, 1, 0}));
}

}  // namespace
