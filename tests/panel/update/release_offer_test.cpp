/*
 * These tests cover the pure steps between a check and a download: building the request address,
 * choosing a file name for the installer, and turning a manifest's Json into an offer. Reading an
 * offer is lenient and fills in whatever it finds; usable() then says whether the offer can be
 * downloaded, and misfit() gives the reason why this computer cannot run it. Nothing here touches
 * the network, a file or a signature.
 */
#include "release_offer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kelva::installerName;
using kelva::readReleaseOffer;
using kelva::sizeInBytes;
using kelva::updateRequestUrl;

// The channel loses every character that could change the address, so "&x=y#/ " becomes "xy" and
// cannot add a parameter of its own. When nothing is left, as with "_ /?&", the channel parameter
// is dropped altogether.
TEST(UpdateRequest, AddressCarriesPlatformVersionAndCleanedChannel) {
    EXPECT_EQ(updateRequestUrl("https://updates.example/kelva", "2.1.1", ""),
              "https://updates.example/kelva/v1/update?platform=linux&version=2.1.1");
    EXPECT_EQ(updateRequestUrl("https://u.example", "2.1.1", " beta_2 "),
              "https://u.example/v1/update?platform=linux&version=2.1.1&channel=beta2");
    EXPECT_EQ(updateRequestUrl("https://u.example", "2.1.1", "&x=y#/ "),
              "https://u.example/v1/update?platform=linux&version=2.1.1&channel=xy");
    EXPECT_EQ(updateRequestUrl("https://u.example", "2.1.1", "_ /?&"),
              "https://u.example/v1/update?platform=linux&version=2.1.1");
}

// The name is cut after its last slash or backslash, and the rest must then be 5 to 128 bytes
// long, start without a dot and hold only plain characters. A name that fails is replaced as a
// whole by the fixed one, not repaired, so ".." or a shell fragment never becomes part of a path.
TEST(InstallerName, KeepsOnlyAPlainLastComponent) {
    struct Case {
        std::string name;
        std::string stored;
    };
    const Case cases[] = {
        {"a/b/Kelva-2.2.0+linux_x64.run", "Kelva-2.2.0+linux_x64.run"},
        {"C:\\dl\\KelvaSetup.tar.gz", "KelvaSetup.tar.gz"},
        {"abcde", "abcde"},                           // 5 bytes
        {"abcd", "kelva-update"},                     // 4 bytes
        {std::string(128, 'k'), std::string(128, 'k')},
        {std::string(129, 'k'), "kelva-update"},
        {".hidden-file", "kelva-update"},
        {"dir/..", "kelva-update"},
        {"Kelva Setup.run", "kelva-update"},          // a blank
        {"kelva;rm -rf.run", "kelva-update"},
        {"kelva\xC3\xA9.run", "kelva-update"},        // not ASCII
        {"kelva/", "kelva-update"},                   // nothing after the last /
        {"", "kelva-update"},
    };
    for (const Case& c : cases) EXPECT_EQ(installerName(c.name), c.stored) << c.name;
}

// A text that does not parse fails the test but does not stop it; the caller goes on with the
// returned value.
Json parse(const std::string& text) {
    bool ok = false;
    Json value = Json::parse(text, &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

TEST(ReleaseOffer, ReadsTheLinuxEntryLeniently) {
    const kelva::ReleaseOffer offer = readReleaseOffer(parse(
        R"({"version":"2.2.0","notes":"Faster.","notes_url":"https://n.example",)"
        R"("platforms":{"windows":{"url":"https://w.example/x.exe"},)"
        R"("linux":{"url":"https://d.example/k.run","sha256":")" + std::string(64, 'A') +
        R"(","size":1000,"name":"a/k-2.2.0.run","min_os":"5.10","arch":"x64"}}})"));
    EXPECT_EQ(offer.version, "2.2.0");
    EXPECT_EQ(offer.url, "https://d.example/k.run");
    // The manifest's digest is in capitals and is stored in lower case, the form in which a
    // finished download's digest is compared with it.
    EXPECT_EQ(offer.sha256, std::string(64, 'a'));
    EXPECT_EQ(offer.size, 1000);
    EXPECT_EQ(offer.name, "k-2.2.0.run");
    EXPECT_TRUE(offer.usable());
    EXPECT_EQ(offer.misfit("6.1.0"), "");
    // An unknown system version is no reason to refuse the offer.
    EXPECT_EQ(offer.misfit(""), "");
    // Versions compare number by number: 5.9.3 is below 5.10 because 9 is less than 10, although
    // as text "5.9" would sort after "5.10".
    EXPECT_EQ(offer.misfit("5.9.3"), "Kelva 2.2.0 needs Linux 5.10 or later.");
    const Json info = offer.toJson();
    EXPECT_EQ(info["notes"].text, "Faster.");
    EXPECT_EQ(info["notes_url"].text, "https://n.example");
    EXPECT_EQ(info["size"].number, 1000);

    kelva::ReleaseOffer arm = offer;
    arm.arch = "arm64";
    arm.minOs = "99";
    EXPECT_EQ(arm.misfit("6.1.0"), "Kelva 2.2.0 is not available for this PC.");  // arch before min_os
}

// Each row supplies the members of the Linux entry, and the loop wraps them in an otherwise
// complete manifest, so only that entry decides. The https scheme must be in lower case, and the
// size must be positive; true passes because it counts as 1.
TEST(ReleaseOffer, UsableNeedsEveryKeyField) {
    const std::string digest(64, 'f');
    struct Case {
        const char* what;
        std::string entry;
        bool usable;
    };
    const Case cases[] = {
        {"complete", R"("url":"https://d/k","sha256":")" + digest + R"(","size":1)", true},
        {"size true", R"("url":"https://d/k","sha256":")" + digest + R"(","size":true)", true},
        {"http", R"("url":"http://d/k","sha256":")" + digest + R"(","size":1)", false},
        {"upper-case scheme", R"("url":"HTTPS://d/k","sha256":")" + digest + R"(","size":1)", false},
        {"63 digits", R"("url":"https://d/k","sha256":")" + digest.substr(1) + R"(","size":1)", false},
        {"size 0", R"("url":"https://d/k","sha256":")" + digest + R"(","size":0)", false},
        {"size text", R"("url":"https://d/k","sha256":")" + digest + R"(","size":"5")", false},
        {"no size", R"("url":"https://d/k","sha256":")" + digest + R"(")", false},
    };
    for (const Case& c : cases) {
        const Json payload = parse(R"({"version":"3","platforms":{"linux":{)" + c.entry + "}}}");
        EXPECT_EQ(readReleaseOffer(payload).usable(), c.usable) << c.what;
    }
    // A null payload must go through the same lookups without trouble and end as an offer that is
    // not usable.
    EXPECT_FALSE(readReleaseOffer(Json()).usable());
    EXPECT_FALSE(readReleaseOffer(parse(R"({"platforms":{"linux":{"url":"https://d/k","sha256":")" + digest +
                                        R"(","size":1}}})"))
                     .usable());  // no version
}

// Converting a double that does not fit into a 64-bit integer is undefined in C++, so the limits
// have to be applied before the conversion. NaN has no nearest limit and becomes 0, and a fraction
// is cut: 52428800.9 gives 52428800.
TEST(ReleaseOffer, SizesBeyondSixtyFourBitsSaturate) {
    EXPECT_EQ(sizeInBytes(Json(1e300)), std::numeric_limits<long long>::max());
    EXPECT_EQ(sizeInBytes(Json(-1e300)), std::numeric_limits<long long>::min());
    EXPECT_EQ(sizeInBytes(Json(std::nan(""))), 0);
    EXPECT_EQ(sizeInBytes(Json(true)), 1);
    EXPECT_EQ(sizeInBytes(Json("12")), 0);
    EXPECT_EQ(sizeInBytes(Json(52428800.9)), 52428800);
}

}  // namespace
