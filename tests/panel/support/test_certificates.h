#pragma once
// A certificate authority and a server certificate for 127.0.0.1 and localhost, made afresh
// by each test process: no private key is ever stored in the repository.
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace kelva_test {

class TestCertificates {
public:
  // Writes the authority's certificate as PEM to `caFile`, for a client to trust.
  explicit TestCertificates(const std::string& caFile);
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  const std::string& caFile() const { return caFile_; }
  X509* serverCertificate() const { return serverCertificate_; }
  EVP_PKEY* serverKey() const { return serverKey_; }

private:
  std::string caFile_;
  EVP_PKEY* caKey_ = nullptr;
  X509* caCertificate_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* serverCertificate_ = nullptr;
};

}  // namespace kelva_test
