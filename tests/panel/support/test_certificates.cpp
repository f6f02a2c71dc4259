/*
 * Creates a throwaway two-level chain in memory: a self-signed authority and a server certificate
 * signed with its key. One function builds both kinds, told apart by whether an issuer is given.
 * The authority must come first because the server certificate takes its issuer name and signature
 * from it, and only the authority's certificate, not a key, goes to disk.
 */
#include "test_certificates.h"

#include <cstdio>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace kelva_test {

namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

void addExtension(X509* certificate, X509* issuer, int id, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
  require(extension != nullptr, "extension");
  // Adds a copy at the end of the list, so the local extension is still ours to free.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

X509* makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  X509* certificate = X509_new();
  require(certificate != nullptr, "X509_new");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  // Starting an hour back keeps a small clock difference from making the certificate not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
  // Must precede the extensions: the authority's "hash" key identifier is computed from this
  // public key.
  X509_set_pubkey(certificate, key);
  X509* signer = issuer ? issuer : certificate;
  if (issuer) {
    addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
    // Clients match the host they connected to against these entries, an address against IP and a
    // name against DNS.
    addExtension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  } else {
    addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
  }
  // Signing comes last because the signature covers every field and extension set above.
  require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "X509_sign");
  return certificate;
}

}  // namespace

TestCertificates::TestCertificates(const std::string& caFile) : caFile_(caFile) {
  caKey_ = EVP_EC_gen("P-256");
  serverKey_ = EVP_EC_gen("P-256");
  require(caKey_ && serverKey_, "EVP_EC_gen");
  caCertificate_ = makeCertificate("Kelva Test Authority", caKey_, nullptr, caKey_, 1);
  serverCertificate_ = makeCertificate("127.0.0.1", serverKey_, caCertificate_, caKey_, 2);
  FILE* file = std::fopen(caFile_.c_str(), "w");
  require(file != nullptr, "CA file");
  PEM_write_X509(file, caCertificate_);
  std::fclose(file);
}

TestCertificates::~TestCertificates() {
  X509_free(serverCertificate_);
  X509_free(caCertificate_);
  EVP_PKEY_free(serverKey_);
  EVP_PKEY_free(caKey_);
}

}  // namespace kelva_test
