/*
 * Checks a token made of two base64url parts joined by a point: a JSON payload and its signature.
 * The payload's own product, environment and key id are matched against the trust passed in to
 * pick the key, and the payload reaches the caller's buffer only after that key has verified the
 * signature. Every refusal returns the same 0.
 */
#include "release_check.h"

#include "json.h"

#include <algorithm>
#include <cstring>

namespace kelva {

namespace {

int b64urlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Both fields must match, so a key listed for another environment is not found even under the
// right id. The result points into trust.keys and holds only while that vector is unchanged.
const ReleaseKey* findKey(const ReleaseTrust& trust, const std::string& keyId, const std::string& env) {
    for (const ReleaseKey& key : trust.keys)
        if (key.keyId == keyId && key.env == env) return &key;
    return nullptr;
}

}  // namespace

bool b64urlDecode(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::uint32_t bits = 0;
    int pending = 0;
    for (char c : text) {
        int value = b64urlValue(c);
        if (value < 0) return false;
        bits = (bits << 6) + static_cast<std::uint32_t>(value);
        // `pending` counts the bits not yet written out. It runs 0, 6, 4, 2 and back to 0, so four
        // characters give three bytes; bits already written stay above it and the cast to a byte
        // cuts them off.
        if (pending < 2) {
            pending += 6;
        } else {
            pending -= 2;
            bytes.push_back(static_cast<std::uint8_t>(bits >> pending));
        }
    }
    return true;  // fewer than 8 bits left over are dropped
}

int verifyReleaseToken(const ReleaseTrust& trust, const char* token, char* out, int outLen) {
    // An unconfigured trust must not let a token without "product" or "env" through.
    if (trust.product.empty() || trust.env.empty()) return 0;

    // Looks at most one character past the limit, which is enough to tell a token that is too long
    // from one that just fits.
    std::size_t length = token ? strnlen(token, kMaxReleaseTokenLength + 1) : 0;
    if (length == 0 || length > kMaxReleaseTokenLength) return 0;
    std::string text(token, length);

    std::size_t point = text.find('.');
    if (point == std::string::npos) return 0;
    std::string payloadPart = text.substr(0, point);

    std::vector<std::uint8_t> payloadBytes, signature;
    if (!b64urlDecode(payloadPart, payloadBytes)) return 0;
    // A second point is outside the alphabet, so a token of three parts fails here.
    if (!b64urlDecode(text.substr(point + 1), signature)) return 0;

    std::string payloadText(payloadBytes.begin(), payloadBytes.end());
    bool ok = false;
    Json payload = Json::parse(payloadText, &ok);
    if (!ok || payload.kind != Json::Object) return 0;

    if (payload["product"].str("") != trust.product) return 0;
    std::string env = payload["env"].str("");
    if (env != trust.env) return 0;
    const ReleaseKey* key = findKey(trust, payload["kid"].str(""), env);
    if (!key) return 0;

    // The signature covers the payload part exactly as carried, not the decoded JSON.
    if (!ecdsaVerify(key->publicKey.data(), payloadPart, signature)) return 0;

    if (!out || outLen <= 0) return 0;
    // One byte is kept for the closing zero. A payload that does not fit is still written, cut
    // short and terminated, but the result is then 0.
    std::size_t room = static_cast<std::size_t>(outLen) - 1;
    std::size_t copied = std::min(payloadText.size(), room);
    std::memcpy(out, payloadText.data(), copied);
    out[copied] = '\0';
    return copied == payloadText.size() ? 1 : 0;
}

}  // namespace kelva
