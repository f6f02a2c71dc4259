#pragma once
// A file's SHA-256 and size, read whole: install checks the downloaded installer again with it.
#include <functional>
#include <string>

namespace kelva {

// Bytes as lower-case hexadecimal digits.
std::string lowerHex(const unsigned char* bytes, unsigned size);

// False when the file cannot be opened or read (a link is not followed), or when `stopped`
// says so between two blocks (shut-down need not wait for a large file).
bool fileSha256(const std::string& path, std::string* sha256, long long* bytes,
                const std::function<bool()>& stopped = nullptr);

}  // namespace kelva
