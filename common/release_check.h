// The release token check with its trust anchors passed in; kelva_release_verify wraps it
// with the build's own values. Tests and fuzzers use this form with keys of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelva {

struct ReleaseKey {
    std::string keyId;
    std::string env;
    std::array<std::uint8_t, 65> publicKey;  // uncompressed P-256 point: 0x04, X, Y (big-endian)
};

struct ReleaseTrust {
    std::string product;
    std::string env;  // the production channel's environment name
    std::vector<ReleaseKey> keys;
};

constexpr std::size_t kMaxReleaseTokenLength = 65536;

// The product, environment and key table this build was configured with.
const ReleaseTrust& buildReleaseTrust();

int verifyReleaseToken(const ReleaseTrust& trust, const char* token, char* out, int outLen);

// Unpadded base64url; clears `bytes` first, false at the first character outside the alphabet.
bool b64urlDecode(const std::string& text, std::vector<std::uint8_t>& bytes);

// ECDSA P-256 with SHA-256 over `message`; `signature` is r then s, 32 bytes each.
bool ecdsaVerify(const std::uint8_t* publicKey, const std::string& message, const std::vector<std::uint8_t>& signature);

}  // namespace kelva
