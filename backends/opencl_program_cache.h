#pragma once
// On-disk cache of built OpenCL program binaries, one file per build key in the
// local data folder's "cache". The cache never makes a render fail: every
// problem falls back to building from the kernel text, or to not writing.
#include "backends/opencl_runtime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgx {
namespace ocl {

// MurmurHash64A with the cache's seed 0xc70f6907.
std::uint64_t murmurHash64A(const void* data, std::size_t length);

// "name|driver|version|platform|textHash|paramsBytes": a new driver, device,
// compiler (the platform's version names it), kernel text or parameter block
// gives a new key.
std::string cacheKey(const std::string& deviceName, const std::string& driverVersion,
                     const std::string& deviceVersion, const std::string& platformVersion,
                     std::uint64_t kernelTextHash, std::size_t paramsBytes);

// The key of a device and kernel text: the device's name, driver and version
// and its platform's version, each read as a text of at most 255 bytes.
std::string programCacheKey(const CL& api, cl_device_id device, const char* kernelText,
                            std::size_t kernelTextLength, std::size_t paramsBytes);

// "cl-" + decimal hash of the key + ".bin".
std::string cacheFileName(const std::string& key);

// Largest cache file that is read; anything bigger is treated as foreign.
constexpr std::size_t kMaxCacheFileBytes = std::size_t(256) << 20;

// A cache file is the program binary followed by a 32-byte seal: "KVCLBIN2",
// the binary's length, its hash and the hash of the file's key (64-bit
// little-endian numbers). Some drivers crash on a damaged binary instead of
// rejecting it, so a file whose seal does not match is never handed to the
// driver; and a sound binary of another key (another kernel text, another
// compiler) copied under this file's name is refused as well.
std::vector<unsigned char> sealBinary(const unsigned char* binary, std::size_t size, std::uint64_t keyHash);

// The binary of a sealed file; false when the seal is missing, does not match
// the binary or belongs to another key.
bool unsealBinary(const std::vector<unsigned char>& file, std::uint64_t keyHash, std::vector<unsigned char>& binary);

// Reads a whole file of 1 to `limit` bytes in 64 KiB chunks. False when it is
// missing, unreadable, empty or larger than the limit.
bool readCacheFile(const std::string& path, std::vector<unsigned char>& bytes,
                   std::size_t limit = kMaxCacheFileBytes);

// Writes the bytes to a temporary file of this process's own (beside `path`)
// and moves it over `path`. On any failure the temporary file is removed and
// `path` keeps what it held.
bool writeCacheFile(const std::string& path, const unsigned char* bytes, std::size_t size);

// Where a key's binary is kept, and the key's hash its seal carries.
struct CacheFile {
  std::string path;  // empty: no cache
  std::uint64_t keyHash = 0;
};

// The cache file of a device and kernel text, creating the folders on the way;
// no path when there is no local data folder.
CacheFile programCacheFile(const CL& api, cl_device_id device, const char* kernelText,
                           std::size_t kernelTextLength, std::size_t paramsBytes);

// A program created from the file's binary for the one device, or null when
// there is no path, the file cannot be read, its seal does not match or the
// driver rejects it.
cl_program loadCachedProgram(const CL& api, cl_context context, cl_device_id device, const CacheFile& file);

// Saves a built program's binary for its one device, sealed; failures write nothing.
void storeProgramBinary(const CL& api, cl_program program, const CacheFile& file);

}  // namespace ocl
}  // namespace vgx
