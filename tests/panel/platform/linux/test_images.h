#pragma once
// Writes small PNG and JPEG files for the decoder tests, in the formats the panel may meet.
#include <cstdint>
#include <string>
#include <vector>

namespace kelva_test {

enum class PngKind { Rgba8, Palette, Grey8, Rgb16 };

// A 3 x 2 picture whose straight RGBA pixels, as a decoder must return them, are
// expectedPng(kind).
bool writeTestPng(const std::string& path, PngKind kind);
std::vector<std::uint8_t> expectedPng(PngKind kind);

// A 1-bit grey PNG of the given size (cheap to write at any size).
bool writeBlankPng(const std::string& path, unsigned width, unsigned height);

// An 8 x 8 JPEG of one flat colour (grey when `grey`), quality 100.
bool writeTestJpeg(const std::string& path, bool grey, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A colour JPEG of the given pixels (red, green, blue bytes, rows from the top).
bool writeRgbJpeg(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb, int quality);

// Writes straight RGBA rows as an 8-bit RGBA PNG (screenshots kept for review).
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace kelva_test
