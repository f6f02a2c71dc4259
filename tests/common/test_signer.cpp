/*
 * Generates a P-256 key through OpenSSL and signs with it in the raw 64-byte form the release
 * token carries, along with the base64url and SHA-256 helpers the tests need. OpenSSL produces
 * signatures in DER, so sign takes that apart and writes r and s at fixed width. Key and signing
 * failures throw, which keeps a test from going on with an unusable key or signature.
 */
#include "test_signer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <stdexcept>

TestSigner::TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {
    if (!key_) throw std::runtime_error("P-256 key generation failed");
}

TestSigner::~TestSigner() { EVP_PKEY_free(key_); }

std::array<std::uint8_t, 65> TestSigner::publicKey() const {
    std::array<std::uint8_t, 65> point{};
    std::size_t length = 0;
    // An uncompressed point is 0x04 followed by X and Y of 32 bytes each, 65 in all. Any other
    // form is rejected.
    if (EVP_PKEY_get_octet_string_param(key_, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) != 1 ||
        length != point.size() || point[0] != 0x04)
        throw std::runtime_error("cannot read the uncompressed public point");
    return point;
}

std::vector<std::uint8_t> TestSigner::sign(const std::string& message) const {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // A DER signature for P-256 takes at most 72 bytes, so 80 are enough.
    unsigned char der[80];
    // Goes in as the buffer's capacity and comes back as the length written.
    std::size_t derLength = sizeof der;
    bool signedOk = md && EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key_) == 1 &&
                    EVP_DigestSign(md, der, &derLength, reinterpret_cast<const unsigned char*>(message.data()),
                                   message.size()) == 1;
    EVP_MD_CTX_free(md);
    if (!signedOk) throw std::runtime_error("signing failed");
    // The parser advances the pointer it is given, so it gets a copy.
    const unsigned char* p = der;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLength));
    if (!sig) throw std::runtime_error("bad DER signature");
    std::vector<std::uint8_t> raw(64);
    // DER drops leading zeros, so each number is padded on the left to 32 bytes; otherwise s would
    // not start at byte 32.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
    ECDSA_SIG_free(sig);
    return raw;
}

std::string b64urlEncode(const std::vector<std::uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int pending = 0;
    for (std::uint8_t b : bytes) {
        bits = (bits << 8) | b;
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out += alphabet[(bits >> pending) & 63];
        }
    }
    // Leftover bits move to the top of a last character and no '=' follows. For "A" (0x41) the
    // loop emits 'Q' and leaves 01, which becomes 010000, again 'Q'.
    if (pending > 0) out += alphabet[(bits << (6 - pending)) & 63];
    return out;
}

std::string b64urlEncode(const std::string& bytes) {
    return b64urlEncode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) text += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    return text;
}
