#pragma once
// Decoders for the service's answers, for tests only.
#include <cstdint>
#include <string>
#include <vector>

namespace kelva_test {

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels; // rows top to bottom, `channels` bytes a pixel
};

// False when the bytes are no complete image of that kind.
bool decodePng(const std::string& bytes, Decoded& out);
bool decodeJpeg(const std::string& bytes, Decoded& out);

} // namespace kelva_test
