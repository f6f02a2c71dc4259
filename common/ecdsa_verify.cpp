// ECDSA P-256 / SHA-256 verification on OpenSSL libcrypto (the system's cryptography on Linux).
#include "release_check.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

namespace kelva {

namespace {

// One deleter for all the OpenSSL types used here; the pointer's type picks the matching free
// function.
struct OpenSslFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
    void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
template <class T> using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

// The point must lie on the curve; OpenSSL refuses it otherwise.
OpenSslPtr<EVP_PKEY> importPublicKey(const std::uint8_t* publicKey) {
    OpenSslPtr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
    // A writable array because the OSSL_PARAM constructor takes a non-const char*; the length 0
    // passed below makes it measure the string itself.
    char group[] = "prime256v1";
    // The entries only point at `group` and the key bytes, so both must stay alive until
    // EVP_PKEY_fromdata returns. 65 bytes is an uncompressed point: one format byte, then X and Y
    // of 32 bytes each.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(publicKey), 65),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) return nullptr;
    return OpenSslPtr<EVP_PKEY>(key);
}

// OpenSSL takes the signature in DER form: SEQUENCE { INTEGER r, INTEGER s }.
bool toDer(const std::vector<std::uint8_t>& signature, OpenSslPtr<unsigned char>& der, int& derLength) {
    OpenSslPtr<ECDSA_SIG> sig(ECDSA_SIG_new());
    if (!sig) return false;
    // r and s are big-endian halves of the 64 bytes; ecdsaVerify has checked that length.
    BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On failure they are still
    // ours to free, and BN_free accepts null.
    if (!r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer, which is why `der` releases it with
    // OPENSSL_free.
    unsigned char* bytes = nullptr;
    derLength = i2d_ECDSA_SIG(sig.get(), &bytes);
    if (derLength <= 0) return false;
    der.reset(bytes);
    return true;
}

bool verify(const std::uint8_t* publicKey, const std::string& message, const std::vector<std::uint8_t>& signature) {
    OpenSslPtr<EVP_PKEY> key = importPublicKey(publicKey);
    if (!key) return false;
    OpenSslPtr<unsigned char> der;
    int derLength = 0;
    if (!toDer(signature, der, derLength)) return false;
    OpenSslPtr<EVP_MD_CTX> md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
    // Only 1 means a valid signature; 0 for a mismatch and negative values for errors both become
    // false.
    return EVP_DigestVerify(md.get(), der.get(), static_cast<std::size_t>(derLength),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

bool ecdsaVerify(const std::uint8_t* publicKey, const std::string& message, const std::vector<std::uint8_t>& signature) {
    // Must come before verify, which reads at fixed offsets and does not check the size again.
    if (signature.size() != 64 || !publicKey) return false;
    bool valid = verify(publicKey, message, signature);
    ERR_clear_error();  // leave no refusal behind in this thread's OpenSSL error queue
    return valid;
}

}  // namespace kelva
