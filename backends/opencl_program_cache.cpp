/*
 * Keeps built program binaries on disk between runs. programCacheFile hashes device, driver,
 * platform, kernel text and parameter size into a path and a key hash; loadCachedProgram reads
 * that file, checks its seal and gives the binary to the driver; storeProgramBinary goes the other
 * way, sealing the binary and replacing the file by a rename. An empty path runs through all of
 * this as "no cache". Problems come back as null, false or nothing written, so the caller can
 * build from the text.
 */
#include "backends/opencl_program_cache.h"

#include "backends/opencl_device.h"
#include "common/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vgx {
namespace ocl {

// Mixes whole 8-byte words, then the 1 to 7 bytes left over, then scrambles the result. Changing
// any step changes both file names and seals, so existing cache files would no longer be found or
// accepted.
std::uint64_t murmurHash64A(const void* data, std::size_t length) {
  const std::uint64_t m = 0xc6a4a7935bd1e995ULL;
  const int r = 47;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t h = 0xc70f6907ULL ^ (std::uint64_t(length) * m);

  const std::size_t whole = length / 8;
  for (std::size_t i = 0; i < whole; ++i) {
    std::uint64_t k = 0;
    // Assembled from the highest byte down, which gives a little-endian word whatever the
    // machine's byte order and needs no aligned input.
    for (int b = 7; b >= 0; --b) k = (k << 8) | bytes[i * 8 + std::size_t(b)];
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  // A length of 13 gives one whole word and 5 bytes here; a multiple of 8 skips this step.
  const std::size_t rest = length & 7;
  if (rest) {
    std::uint64_t t = 0;
    for (std::size_t b = rest; b-- > 0;) t = (t << 8) | bytes[whole * 8 + b];
    h ^= t;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

std::string cacheKey(const std::string& deviceName, const std::string& driverVersion,
                     const std::string& deviceVersion, const std::string& platformVersion,
                     std::uint64_t kernelTextHash, std::size_t paramsBytes) {
  // The text hash and block size are part of the key because a binary built for another kernel
  // text or parameter layout must not be picked up.
  return deviceName + "|" + driverVersion + "|" + deviceVersion + "|" + platformVersion + "|" +
         std::to_string(kernelTextHash) + "|" + std::to_string(paramsBytes);
}

std::string programCacheKey(const CL& api, cl_device_id device, const char* kernelText,
                            std::size_t kernelTextLength, std::size_t paramsBytes) {
  return cacheKey(deviceText(api, device, CL_DEVICE_NAME), deviceText(api, device, CL_DRIVER_VERSION),
                  deviceText(api, device, CL_DEVICE_VERSION), platformVersionText(api, device),
                  murmurHash64A(kernelText, kernelTextLength), paramsBytes);
}

// Hashing keeps the name short and free of characters from driver texts that a path could not
// hold.
std::string cacheFileName(const std::string& key) {
  return "cl-" + std::to_string(murmurHash64A(key.data(), key.size())) + ".bin";
}

namespace {

constexpr unsigned char kSealMagic[8] = {'K', 'V', 'C', 'L', 'B', 'I', 'N', '2'};
constexpr std::size_t kSealBytes = 32;

void putLittleEndian(unsigned char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t getLittleEndian(const unsigned char* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

}  // namespace

// The seal goes at the end, so the binary starts at offset 0. A 100-byte binary gives a 132-byte
// file with the magic at 100, the length at 108, the binary's hash at 116 and the key hash at 124.
std::vector<unsigned char> sealBinary(const unsigned char* binary, std::size_t size, std::uint64_t keyHash) {
  std::vector<unsigned char> file(binary, binary + size);
  file.resize(size + kSealBytes);
  unsigned char* seal = file.data() + size;
  std::memcpy(seal, kSealMagic, 8);
  putLittleEndian(seal + 8, size);
  putLittleEndian(seal + 16, murmurHash64A(binary, size));
  putLittleEndian(seal + 24, keyHash);
  return file;
}

bool unsealBinary(const std::vector<unsigned char>& file, std::uint64_t keyHash, std::vector<unsigned char>& binary) {
  binary.clear();
  // A file of exactly 32 bytes would hold an empty binary and is refused too.
  if (file.size() <= kSealBytes) return false;
  const std::size_t size = file.size() - kSealBytes;
  const unsigned char* seal = file.data() + size;
  // The cheap magic and length tests come first, so a truncated or foreign file is usually refused
  // without hashing its content.
  if (std::memcmp(seal, kSealMagic, 8) != 0 || getLittleEndian(seal + 8) != size ||
      getLittleEndian(seal + 16) != murmurHash64A(file.data(), size) || getLittleEndian(seal + 24) != keyHash)
    return false;
  binary.assign(file.begin(), file.begin() + long(size));
  return true;
}

bool readCacheFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t limit) {
  bytes.clear();
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char chunk[65536];
  bool tooBig = false;
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof(chunk), f);
    if (got == 0) break;
    // Checked before the chunk is appended, so the vector never holds more than the limit.
    if (bytes.size() + got > limit) {
      tooBig = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(f);
  if (tooBig) bytes.clear();
  return !bytes.empty();
}

bool writeCacheFile(const std::string& path, const unsigned char* bytes, std::size_t size) {
  if (path.empty()) return false;
  // A name of this process's own: two hosts writing the same key never share a
  // temporary file, and the cache file is only ever replaced whole.
  std::string temp = path + ".XXXXXX.tmp";
  // mkstemps overwrites the X characters in place and needs a writable, NUL-terminated name; its 4
  // is the length of ".tmp".
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return false;
  temp.assign(name.data());

  std::size_t written = 0;
  while (written < size) {
    // write may take only part of the data, so the loop continues from what was accepted and
    // retries after a signal.
    const ssize_t n = ::write(fd, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += std::size_t(n);
  }
  // close can report a write error that surfaced late, so it has to succeed before the rename.
  const bool closed = ::close(fd) == 0;
  if (written != size || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

CacheFile programCacheFile(const CL& api, cl_device_id device, const char* kernelText,
                           std::size_t kernelTextLength, std::size_t paramsBytes) {
  CacheFile file;
  const std::string folder = kelva::localDataFolder();
  // The default CacheFile has an empty path, which turns off both loading and storing.
  if (folder.empty()) return file;
  const std::string key = programCacheKey(api, device, kernelText, kernelTextLength, paramsBytes);
  // Results are not looked at: a folder that cannot be made just means no file.
  kelva::makeFolders(folder + "/cache");
  file.path = folder + "/cache/" + cacheFileName(key);
  // The same hash that forms the file name; in the seal it still identifies the key after the file
  // is renamed or copied.
  file.keyHash = murmurHash64A(key.data(), key.size());
  return file;
}

cl_program loadCachedProgram(const CL& api, cl_context context, cl_device_id device, const CacheFile& cache) {
  std::vector<unsigned char> file, binary;
  if (!readCacheFile(cache.path, file) || !unsealBinary(file, cache.keyHash, binary)) return nullptr;
  const std::size_t length = binary.size();
  const unsigned char* data = binary.data();
  // Both codes start as failures, so a driver that leaves one unset is not taken for a success.
  // status concerns the one device, code the call as a whole.
  cl_int status = CL_INVALID_BINARY;
  cl_int code = CL_INVALID_BINARY;
  cl_program program = api.clCreateProgramWithBinary(context, 1, &device, &length, &data, &status, &code);
  if (!program || status != CL_SUCCESS || code != CL_SUCCESS) return nullptr;
  // A program made from a binary still has to go through clBuildProgram before kernels can be
  // created.
  return program;
}

void storeProgramBinary(const CL& api, cl_program program, const CacheFile& cache) {
  if (cache.path.empty()) return;
  std::size_t size = 0;
  // One size is enough because the program has one device; a binary over the read limit is not
  // worth storing.
  if (api.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr) != CL_SUCCESS ||
      size == 0 || size > kMaxCacheFileBytes)
    return;
  std::vector<unsigned char> binary(size);
  unsigned char* data = binary.data();
  // This query takes an array of pointers, one per device, and writes the binary through them;
  // hence the address of data and the size of one pointer.
  if (api.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(data), &data, nullptr) != CL_SUCCESS) return;
  const std::vector<unsigned char> file = sealBinary(binary.data(), binary.size(), cache.keyHash);
  writeCacheFile(cache.path, file.data(), file.size());
}

}  // namespace ocl
}  // namespace vgx
