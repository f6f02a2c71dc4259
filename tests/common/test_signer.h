// A throw-away P-256 release key for tests, generated per process: no private key is
// ever stored in the repository.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

class TestSigner {
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    std::array<std::uint8_t, 65> publicKey() const;
    // Raw r || s, 32 bytes each.
    std::vector<std::uint8_t> sign(const std::string& message) const;

private:
    EVP_PKEY* key_ = nullptr;
};

std::string b64urlEncode(const std::string& bytes);
std::string b64urlEncode(const std::vector<std::uint8_t>& bytes);

// SHA-256 of the bytes as 64 lower-case hex digits, the form a release manifest gives an
// installer's hash in.
std::string sha256Hex(const std::string& bytes);
