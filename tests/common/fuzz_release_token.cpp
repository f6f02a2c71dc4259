// libFuzzer target for the release token check. The first byte chooses the output
// length and whether the rest is a whole token or a payload that gets a valid signature.
#include "json.h"
#include "release_check.h"
#include "release_token.h"
#include "test_signer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TestSigner* signer = nullptr;
kelva::ReleaseTrust trust;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signer = new TestSigner;
    trust.product = "KelvaTestProd";
    trust.env = "production";
    trust.keys = {{"test-key-00001", "production", signer->publicKey()},
                  {"staging-key-01", "staging-00", signer->publicKey()}};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool signIt = data[0] & 1;
    int outLen = (data[0] >> 1) * 4 - 1;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string token = rest;
    if (signIt) {
        std::string part = b64urlEncode(rest);
        token = part + "." + b64urlEncode(signer->sign(part));
    }

    // Exactly outLen bytes, so a write past the end is caught.
    std::vector<char> out(outLen > 0 ? static_cast<std::size_t>(outLen) : 0);
    char* buffer = out.empty() ? nullptr : out.data();
    int result = kelva::verifyReleaseToken(trust, token.c_str(), buffer, outLen);
    if (result == 1) {
        if (!signIt) __builtin_trap();  // accepted without our signature: a forgery
        if (std::memcmp(buffer, rest.data(), rest.size()) != 0 || buffer[rest.size()] != '\0') __builtin_trap();
    }

    char small[64];
    kelva_release_verify(token.c_str(), small, sizeof small);
    return 0;
}
