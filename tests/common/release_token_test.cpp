/*
 * Runs the release token check against tokens signed on the spot with generated keys. A token is
 * the base64url text of a JSON payload, a point, and the base64url text of a 64-byte signature
 * over the encoded payload. The fixture creates three signers once for the suite and gives each
 * test a fresh trust_ listing two of them, so the third acts as a key nobody trusts. Tests compare
 * the verdict, 1 or 0, and what lands in the caller's buffer. The final test covers the base64url
 * decoder by itself.
 */
#include "json.h"
#include "release_check.h"
#include "release_token.h"
#include "test_signer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using kelva::ReleaseTrust;
using kelva::verifyReleaseToken;

const char kProduct[] = "KelvaTestProd";  // 13 characters
const char kEnv[] = "production";         // 10 characters
const char kKeyId[] = "test-key-00001";   // 14 characters
// Both staging values are as long as their production counterparts, 10 and 14 characters, so a
// mix-up has to be noticed by content, not by length.
const char kStagingEnv[] = "staging-00";
const char kStagingKeyId[] = "staging-key-01";

// P-256 group order n: r or s equal to it (or above) are out of range.
const std::uint8_t kOrder[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

std::string payloadJson(const std::string& product, const std::string& env, const std::string& kid,
                        const std::string& extra = "") {
    Json payload(Json::Object);
    payload.set("product", Json(product)).set("env", Json(env)).set("kid", Json(kid));
    // The version member is left out entirely when no text is given, so most tests run on a
    // payload of just three members.
    if (!extra.empty()) payload.set("version", Json(extra));
    std::string text;
    payload.write(text);
    return text;
}

class ReleaseTokenTest : public ::testing::Test {
protected:
    // This runs before the first fixture is constructed, which matters because the constructor
    // reads the signers' public keys.
    static void SetUpTestSuite() {
        signer_ = new TestSigner;
        stagingSigner_ = new TestSigner;
        strangerSigner_ = new TestSigner;
    }
    static void TearDownTestSuite() {
        delete signer_;
        delete stagingSigner_;
        delete strangerSigner_;
    }

    ReleaseTokenTest() {
        trust_.product = kProduct;
        trust_.env = kEnv;
        // Each key is bound to one env. The stranger's key is left out on purpose, so its
        // signatures are valid but belong to no listed key. googletest builds a new fixture per
        // test, so a test may alter these entries without affecting others.
        trust_.keys = {{kKeyId, kEnv, signer_->publicKey()}, {kStagingKeyId, kStagingEnv, stagingSigner_->publicKey()}};
    }

    // Payload part as carried, a point, and a signature over the payload part.
    static std::string tokenFor(const std::string& payloadPart, const TestSigner& signer) {
        // The signature covers the encoded text and not the JSON behind it, so two spellings of
        // the same payload need separate signatures.
        return payloadPart + "." + b64urlEncode(signer.sign(payloadPart));
    }
    // The default signer is looked up at each call, after the suite setup has filled the pointer.
    static std::string token(const std::string& payload, const TestSigner& signer = *signer_) {
        return tokenFor(b64urlEncode(payload), signer);
    }
    // Takes the signature bytes as given, so tests can attach damaged ones or ones of the wrong
    // length.
    static std::string withSignature(const std::string& payload, const std::vector<std::uint8_t>& signature) {
        return b64urlEncode(payload) + "." + b64urlEncode(signature);
    }

    int verify(const std::string& tokenText) {
        // Passes the whole of out_. Its content says something about the payload only when the
        // result is 1.
        return verifyReleaseToken(trust_, tokenText.c_str(), out_, sizeof out_);
    }

    static TestSigner* signer_;
    static TestSigner* stagingSigner_;
    static TestSigner* strangerSigner_;
    ReleaseTrust trust_;
    char out_[4096];
};

// These stay null until SetUpTestSuite runs, since keys are generated there and not during static
// initialisation.
TestSigner* ReleaseTokenTest::signer_ = nullptr;
TestSigner* ReleaseTokenTest::stagingSigner_ = nullptr;
TestSigner* ReleaseTokenTest::strangerSigner_ = nullptr;

TEST_F(ReleaseTokenTest, ValidTokenHandsBackItsPayload) {
    std::string payload = payloadJson(kProduct, kEnv, kKeyId, "2.1.2");
    // ASSERT stops the test on a refusal, because out_ would then hold nothing worth comparing.
    ASSERT_EQ(verify(token(payload)), 1);
    EXPECT_EQ(std::string(out_), payload);

    // Trailing whitespace after the object is still one whole value.
    ASSERT_EQ(verify(token(payload + " \n")), 1);
    EXPECT_EQ(std::string(out_), payload + " \n");
}

struct Refusal {
    const char* reason;
    std::string token;
};

TEST_F(ReleaseTokenTest, RefusesEveryMalformedOrForeignToken) {
    const std::string good = payloadJson(kProduct, kEnv, kKeyId);
    const std::string goodToken = token(good);
    const std::string goodPart = b64urlEncode(good);
    std::vector<std::uint8_t> goodSignature = signer_->sign(goodPart);
    auto flipped = goodSignature;
    // Bytes 0 to 31 are r and 32 to 63 are s, so index 40 changes one bit of s and leaves r
    // intact.
    flipped[40] ^= 0x01;
    std::vector<std::uint8_t> shortSignature(goodSignature.begin(), goodSignature.begin() + 63);
    auto longSignature = goodSignature;
    longSignature.push_back(0);

    // Puts 32 chosen bytes in place of r and keeps the valid s, so that only the range of r is out
    // of order.
    auto withR = [&](const std::uint8_t* r) {
        auto s = goodSignature;
        std::memcpy(s.data(), r, 32);
        return s;
    };
    auto withS = [&](const std::uint8_t* sValue) {
        auto s = goodSignature;
        std::memcpy(s.data() + 32, sValue, 32);
        return s;
    };
    const std::uint8_t zero[32] = {};
    std::uint8_t ones[32];
    // 32 bytes of 0xFF are greater than the group order, which covers the case above the limit
    // next to the case equal to it.
    std::memset(ones, 0xFF, sizeof ones);

    std::string paddable = good;  // trailing blanks keep it one whole object
    while (paddable.size() % 3 == 0) paddable += ' ';
    // The blanks make the length no multiple of 3, so standard base64 would need '=' here. The
    // padded text is then signed as it stands, which leaves the padding as the reason to refuse.
    std::string paddedPart = b64urlEncode(paddable);
    while (paddedPart.size() % 4) paddedPart += '=';

    // The entries made with token or tokenFor carry a genuine signature over exactly the text they
    // contain. Their refusal must therefore come from the named defect, or from the key being
    // unlisted, and not from a broken signature. The later entries keep a good payload and vary
    // the signature instead.
    const Refusal refusals[] = {
        {"empty", ""},
        {"no point", goodPart},
        {"second point in the signature part", goodToken + ".x"},
        {"point only", "."},
        {"padded payload part", tokenFor(paddedPart, *signer_)},
        {"padded signature part", goodToken + "=="},
        {"character outside the alphabet", tokenFor(goodPart + "+", *signer_)},
        {"payload not JSON", token("not json")},
        {"payload an array", token("[" + good + "]")},
        {"payload a string", token("\"" + std::string(kProduct) + "\"")},
        {"object with trailing text", token(good + "x")},
        {"product in another letter case", token(payloadJson("kelvaTestProd", kEnv, kKeyId))},
        {"product missing", token("{\"env\":\"production\",\"kid\":\"test-key-00001\"}")},
        {"product not a string", token("{\"env\":\"production\",\"kid\":\"test-key-00001\",\"product\":1}")},
        {"env with a trailing space", token(payloadJson(kProduct, "production ", kKeyId))},
        {"env of another channel", token(payloadJson(kProduct, kStagingEnv, kStagingKeyId), *stagingSigner_)},
        {"unknown kid", token(payloadJson(kProduct, kEnv, "test-key-00002"))},
        {"kid of another env", token(payloadJson(kProduct, kEnv, kStagingKeyId), *stagingSigner_)},
        {"signed by a key outside the table", token(good, *strangerSigner_)},
        {"signature with one bit flipped", withSignature(good, flipped)},
        {"signature over the decoded JSON", goodPart + "." + b64urlEncode(signer_->sign(good))},
        {"signature of 63 bytes", withSignature(good, shortSignature)},
        {"signature of 65 bytes", withSignature(good, longSignature)},
        {"r zero", withSignature(good, withR(zero))},
        {"s zero", withSignature(good, withS(zero))},
        {"r equal to the group order", withSignature(good, withR(kOrder))},
        {"s equal to the group order", withSignature(good, withS(kOrder))},
        {"r above the group order", withSignature(good, withR(ones))},
        {"s above the group order", withSignature(good, withS(ones))},
    };
    // The untouched token has to pass first, otherwise the refusals below would prove nothing.
    ASSERT_EQ(verify(goodToken), 1);
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.reason);
        // The marker is renewed for each case, so a write made during an earlier one cannot hide
        // or fake a result.
        std::memset(out_, '#', sizeof out_);
        EXPECT_EQ(verify(refusal.token), 0);
        EXPECT_EQ(out_[0], '#');  // refused before the copy: the buffer is not written
    }
    EXPECT_EQ(verifyReleaseToken(trust_, nullptr, out_, sizeof out_), 0);
}

// A payload part of exactly `partLength` characters; a length of 4k+1 ends in a character
// whose six bits the decoder drops.
std::string payloadPartOfLength(std::size_t partLength) {
    std::size_t rest = partLength % 4;
    // Four characters carry three bytes, and a rest of 2 or 3 characters carries 1 or 2 more. For
    // 65449 = 4 * 16362 + 1 this gives 49086 bytes and one extra character; for 65450 it gives
    // 49087 bytes.
    std::size_t bytes = partLength / 4 * 3 + (rest == 2 ? 1 : rest == 3 ? 2 : 0);
    std::string base = payloadJson(kProduct, kEnv, kKeyId);
    // Takes off the closing brace so that a further member can be added; it is put back after the
    // padding.
    base.pop_back();
    const std::string padOpen = ",\"pad\":\"";
    // The 2 stands for the closing quote and brace. The subtraction is unsigned, so partLength
    // must be large enough for the base JSON and the pad member, or the count would wrap around.
    std::string payload = base + padOpen + std::string(bytes - base.size() - padOpen.size() - 2, 'x') + "\"}";
    std::string part = b64urlEncode(payload);
    if (rest == 1) part += 'A';
    return part;
}

TEST_F(ReleaseTokenTest, LengthLimitIsInclusive) {
    // 64 bytes are 21 groups of three and one left over: 84 characters plus 2.
    const std::size_t signaturePart = 86;  // 64 bytes
    // Far more than the roughly 49000 payload bytes need, so a refusal cannot be due to the
    // buffer.
    std::vector<char> big(70000);
    std::string atLimit = tokenFor(payloadPartOfLength(kelva::kMaxReleaseTokenLength - 1 - signaturePart), *signer_);
    std::string overLimit = tokenFor(payloadPartOfLength(kelva::kMaxReleaseTokenLength - signaturePart), *signer_);
    // Checks the construction itself: the payload part, one point and 86 signature characters must
    // add up to the limit exactly, and to one more in the other token.
    ASSERT_EQ(atLimit.size(), 65536u);
    ASSERT_EQ(overLimit.size(), 65537u);
    EXPECT_EQ(verifyReleaseToken(trust_, atLimit.c_str(), big.data(), static_cast<int>(big.size())), 1);
    EXPECT_EQ(verifyReleaseToken(trust_, overLimit.c_str(), big.data(), static_cast<int>(big.size())), 0);
}

// The last character of a part whose length is not a multiple of four carries spare bits.
std::string withOtherSpareBits(const std::string& part) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string varied = part;
    // Flips the lowest of the character's six bits, for example 'Q' (16) to 'R' (17). That bit is
    // spare only when the length modulo 4 is 2 or 3, so a part without spare bits must not be
    // passed in.
    varied.back() = alphabet[alphabet.find(part.back()) ^ 1];
    return varied;
}

TEST_F(ReleaseTokenTest, SpareBitsAtThePartsEndAreDropped) {
    std::string payload = payloadJson(kProduct, kEnv, kKeyId);
    for (std::string extra : {"", "x", "xy"}) {  // payload lengths of every remainder modulo 3
        std::string p = payload;
        // The member goes in before the closing brace. Each extra character moves the payload
        // length by one, which yields all three remainders.
        p.insert(p.size() - 1, ",\"z\":\"" + extra + "\"");
        std::string part = b64urlEncode(p);
        // 4 or 2 spare bits, varied; or none, and then a lone sixth character adds 6.
        std::string carried = part.size() % 4 ? withOtherSpareBits(part) : part + "A";
        for (const std::string& c : {part, carried}) {
            SCOPED_TRACE(c.size() % 4);
            // Every spelling is signed as carried, so the signature fits, and both spellings have
            // to decode to the same payload.
            ASSERT_EQ(verify(tokenFor(c, *signer_)), 1);
            EXPECT_EQ(std::string(out_), p);
        }
    }
}

TEST_F(ReleaseTokenTest, OutputBufferMustHoldPayloadAndZero) {
    std::string payload = payloadJson(kProduct, kEnv, kKeyId, "2.1.2");
    std::string tokenText = token(payload);
    int length = static_cast<int>(payload.size());

    std::vector<char> out(payload.size() + 8, '#');
    EXPECT_EQ(verifyReleaseToken(trust_, tokenText.c_str(), out.data(), length), 0);
    // A buffer one byte too small is refused, yet it receives the part that fits and a closing
    // zero. This differs from a refused token, which leaves the buffer alone, so the return value
    // and not the buffer tells whether the payload is usable.
    EXPECT_EQ(std::string(out.data()), payload.substr(0, payload.size() - 1));

    std::fill(out.begin(), out.end(), '#');
    EXPECT_EQ(verifyReleaseToken(trust_, tokenText.c_str(), out.data(), length + 1), 1);
    EXPECT_EQ(std::string(out.data()), payload);
    // The payload and its zero fill length + 1 bytes, and the byte after them must keep its
    // marker.
    EXPECT_EQ(out[payload.size() + 1], '#');

    EXPECT_EQ(verifyReleaseToken(trust_, tokenText.c_str(), nullptr, length + 1), 0);
    EXPECT_EQ(verifyReleaseToken(trust_, tokenText.c_str(), out.data(), 0), 0);
    EXPECT_EQ(verifyReleaseToken(trust_, tokenText.c_str(), out.data(), -1), 0);
}

// r or s with leading zero bytes (shortened DER integers) or a top bit set (padded ones).
TEST_F(ReleaseTokenTest, SignaturesOfEveryIntegerShapeVerify) {
    std::string payload = payloadJson(kProduct, kEnv, kKeyId);
    std::string part = b64urlEncode(payload);
    bool leadingZeroR = false, leadingZeroS = false, topBitR = false, topBitS = false;
    // ECDSA signatures of the same text differ from call to call, so repeating the signing
    // eventually yields each shape. A leading zero byte turns up about once in 256 signatures,
    // which makes 5000 tries ample, and the loop ends as soon as all four shapes were seen.
    for (int i = 0; i < 5000 && !(leadingZeroR && leadingZeroS && topBitR && topBitS); ++i) {
        std::vector<std::uint8_t> signature = signer_->sign(part);
        bool shape = (!leadingZeroR && signature[0] == 0) || (!leadingZeroS && signature[32] == 0) ||
                     (!topBitR && signature[0] >= 0x80) || (!topBitS && signature[32] >= 0x80);
        // Only a signature that shows a shape not yet seen is worth verifying.
        if (!shape) continue;
        SCOPED_TRACE(i);
        ASSERT_EQ(verify(part + "." + b64urlEncode(signature)), 1);
        leadingZeroR |= signature[0] == 0;
        leadingZeroS |= signature[32] == 0;
        topBitR |= signature[0] >= 0x80;
        topBitS |= signature[32] >= 0x80;
    }
    EXPECT_TRUE(leadingZeroR && leadingZeroS && topBitR && topBitS);
}

TEST_F(ReleaseTokenTest, PublicKeyOffTheCurveIsRefused) {
    // The public point is a 0x04 byte, 32 bytes of X and 32 bytes of Y, so index 64 is the last
    // byte of Y.
    trust_.keys[0].publicKey[64] ^= 0x01;
    EXPECT_EQ(verify(token(payloadJson(kProduct, kEnv, kKeyId))), 0);
    trust_.keys[0].publicKey.fill(0);
    EXPECT_EQ(verify(token(payloadJson(kProduct, kEnv, kKeyId))), 0);
}

TEST_F(ReleaseTokenTest, UnconfiguredTrustRefusesEverything) {
    // The token lacks product and env, and the trust has none set either. Its signature fits the
    // one listed key, so the check must not let absent values count as equal.
    std::string missingFields = token("{\"kid\":\"\"}");
    ReleaseTrust empty;
    empty.keys = {{"", "", signer_->publicKey()}};
    EXPECT_EQ(verifyReleaseToken(empty, missingFields.c_str(), out_, sizeof out_), 0);
    // With no keys at all, even a complete and well signed token has to fail.
    empty.keys.clear();
    std::string good = token(payloadJson(kProduct, kEnv, kKeyId));
    EXPECT_EQ(verifyReleaseToken(empty, good.c_str(), out_, sizeof out_), 0);
}

// The build's own check never trusts a key made here, whatever the build was configured with.
TEST_F(ReleaseTokenTest, BuildCheckRefusesTestKeys) {
    const ReleaseTrust& build = kelva::buildReleaseTrust();
    std::string forged = token(payloadJson(build.product, build.env, kKeyId));
    EXPECT_EQ(kelva_release_verify(forged.c_str(), out_, sizeof out_), 0);
    for (const kelva::ReleaseKey& key : build.keys) {
        // Here product, env and key id are all the build's own, so the signature by a test key is
        // what remains to be refused.
        std::string sameKid = token(payloadJson(build.product, build.env, key.keyId));
        EXPECT_EQ(kelva_release_verify(sameKid.c_str(), out_, sizeof out_), 0);
    }
    EXPECT_EQ(kelva_release_verify(nullptr, out_, sizeof out_), 0);
}

TEST_F(ReleaseTokenTest, ChecksRunConcurrently) {
    std::string good = token(payloadJson(kProduct, kEnv, kKeyId));
    std::string bad = token(payloadJson(kProduct, kEnv, kKeyId), *strangerSigner_);
    std::vector<std::thread> threads;
    // Each thread counts in its own slot and the slots are read only after the joins, so plain
    // ints need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Every thread has a buffer of its own, while trust_ is shared and only read.
            char out[512];
            for (int i = 0; i < 25; ++i) {
                if (verifyReleaseToken(trust_, good.c_str(), out, sizeof out) != 1) ++failures[t];
                if (verifyReleaseToken(trust_, bad.c_str(), out, sizeof out) != 0) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// The expected bytes matter only where ok is true; after a failure the output is not examined.
struct DecodeCase {
    const char* text;
    bool ok;
    std::string bytes;
};

TEST(B64urlDecode, AlphabetAndSpareBits) {
    // "QQ" is 16 and 16, or 010000 010000: the first eight bits are 01000001, 'A', and the last
    // four are dropped. "QR" differs in those four alone.
    const DecodeCase cases[] = {
        {"", true, ""},
        {"QQ", true, "A"},     // 4 spare bits
        {"QR", true, "A"},     // same byte, other spare bits
        {"QUI", true, "AB"},   // 2 spare bits
        {"QUJD", true, "ABC"},
        {"QUJDR", true, "ABC"},  // 6 spare bits
        {"-_-_", true, "\xFB\xFF\xBF"},
        {"QQ==", false, ""},
        {"Q Q", false, ""},
        {"Q+", false, ""},
        {"Q/", false, ""},
        {"QQ.", false, ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with old content, so a successful decode has to replace it, even with nothing for
        // the empty text.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        EXPECT_EQ(kelva::b64urlDecode(c.text, bytes), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        }
    }
}

}  // namespace
