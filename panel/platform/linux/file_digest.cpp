/*
 * Streams a file through OpenSSL's SHA-256 in blocks of 1 MiB, so memory use does not grow with
 * the file, and turns the digest into hexadecimal text.
 */
#include "platform/linux/file_digest.h"

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace kelva {

namespace {
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
}  // namespace

std::string lowerHex(const unsigned char* bytes, unsigned size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // High half first: the byte 0xAF gives "af", and 0x05 keeps its leading zero as "05".
  for (unsigned i = 0; i < size; ++i) text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return text;
}

bool fileSha256(const std::string& path, std::string* sha256, long long* bytes, const std::function<bool()>& stopped) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> digest(EVP_MD_CTX_new());
  bool ok = digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> block(1 << 20);
  long long count = 0;
  while (ok) {
    if (stopped && stopped()) {
      ok = false;
      break;
    }
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      // An interrupted read is tried again, after asking `stopped` once more; with another error
      // ok turns false and the loop condition ends the reading.
      ok = errno == EINTR;
      continue;
    }
    if (got == 0) break;
    count += got;
    ok = EVP_DigestUpdate(digest.get(), block.data(), static_cast<std::size_t>(got)) == 1;
  }
  ::close(fd);
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  // Failure returns before the outputs are written, so the caller's values change only on success.
  if (!ok || EVP_DigestFinal_ex(digest.get(), value, &length) != 1) return false;
  *sha256 = lowerHex(value, length);
  *bytes = count;
  return true;
}

}  // namespace kelva
