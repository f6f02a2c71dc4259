/*
 * Writes small PNG and JPEG pictures and gives the RGBA bytes expected from reading the test PNGs
 * back. The PNG writers share writePng, which asks a callback for each row, and the JPEG ones
 * share writeJpegPixels. The same pixel tables feed writeTestPng and expectedPng, so a changed
 * pixel changes both file and expectation. A file that cannot be opened gives false.
 */
#include "test_images.h"

#include <cstdio>
#include <functional>

#include <jpeglib.h>
#include <png.h>

namespace kelva_test {
namespace {

// Rows of the 3 x 2 test picture in straight RGBA.
const std::uint8_t kRgba[2][3][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}},
    {{10, 20, 30, 255}, {200, 100, 50, 255}, {255, 255, 255, 64}},
};
const std::uint8_t kGrey[2][3] = {{0, 128, 255}, {7, 77, 200}};

// One PNG writer for every test picture: `row` gives each row's bytes, `chunks` adds what the
// header alone does not say (a palette).
bool writePng(const std::string& path, unsigned width, unsigned height, int depth, int colourType,
              const std::function<const std::uint8_t*(unsigned y)>& row,
              const std::function<void(png_structp, png_infop)>& chunks = {}) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng jumps back here on an error. The file and both structs
  // are set before this point, so the branch can release them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Has to run before png_write_info, which writes the palette and transparency ahead of the
  // pixels.
  if (chunks) chunks(png, info);
  png_write_info(png, info);
  for (unsigned y = 0; y < height; ++y) png_write_row(png, row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what is still buffered, so a write that fails this late also gives false.
  return std::fclose(file) == 0;
}

}  // namespace

std::vector<std::uint8_t> expectedPng(PngKind kind) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      if (kind == PngKind::Grey8) {
        out.insert(out.end(), {kGrey[y][x], kGrey[y][x], kGrey[y][x], 255});
      } else if (kind == PngKind::Rgb16) {
        // This file has no alpha channel, so every pixel is expected opaque: {0, 0, 255, 0} comes
        // back as {0, 0, 255, 255}.
        out.insert(out.end(), {kRgba[y][x][0], kRgba[y][x][1], kRgba[y][x][2], 255});
      } else {
        out.insert(out.end(), {kRgba[y][x][0], kRgba[y][x][1], kRgba[y][x][2], kRgba[y][x][3]});
      }
    }
  return out;
}

bool writeTestPng(const std::string& path, PngKind kind) {
  std::vector<std::vector<std::uint8_t>> rows(2);
  // Hands out pointers into `rows`, so each branch fills its rows before calling writePng.
  auto rowOf = [&](unsigned y) { return rows[y].data(); };
  if (kind == PngKind::Rgba8) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) rows[y].insert(rows[y].end(), kRgba[y][x], kRgba[y][x] + 4);
    return writePng(path, 3, 2, 8, PNG_COLOR_TYPE_RGBA, rowOf);
  }
  if (kind == PngKind::Palette) {
    png_color palette[6];
    png_byte alpha[6];
    // Each pixel gets a palette entry of its own: index 4 is row 1, column 1, {200, 100, 50}.
    // Alpha goes in a separate table because palette entries hold only red, green and blue.
    for (int i = 0; i < 6; ++i) {
      const std::uint8_t* p = kRgba[i / 3][i % 3];
      palette[i] = {p[0], p[1], p[2]};
      alpha[i] = p[3];
      rows[i / 3].push_back(static_cast<std::uint8_t>(i));
    }
    return writePng(path, 3, 2, 8, PNG_COLOR_TYPE_PALETTE, rowOf, [&](png_structp png, png_infop info) {
      png_set_PLTE(png, info, palette, 6);
      png_set_tRNS(png, info, alpha, 6, nullptr);
    });
  }
  if (kind == PngKind::Grey8) {
    for (int y = 0; y < 2; ++y) rows[y].assign(kGrey[y], kGrey[y] + 3);
    return writePng(path, 3, 2, 8, PNG_COLOR_TYPE_GRAY, rowOf);
  }
  // Each 8-bit value v written as the 16-bit v * 257, which scales back to exactly v.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) rows[y].insert(rows[y].end(), {kRgba[y][x][c], kRgba[y][x][c]});
  // PNG stores the high byte first, but both bytes are equal here, so order cannot matter: 200
  // becomes 0xC8C8, or 51400.
  return writePng(path, 3, 2, 16, PNG_COLOR_TYPE_RGB, rowOf);
}

bool writeBlankPng(const std::string& path, unsigned width, unsigned height) {
  // One bit a pixel, rounded up to whole bytes, so a width of 9 takes 2. The same zero row serves
  // every line, so a tall picture needs no more memory than a short one.
  const std::vector<std::uint8_t> row((width + 7) / 8, 0);
  return writePng(path, width, height, 1, PNG_COLOR_TYPE_GRAY, [&](unsigned) { return row.data(); });
}

namespace {

// Grey pixels are one byte, colour ones three (red, green, blue), rows from the top.
bool writeJpegPixels(const std::string& path, int width, int height, bool grey, const std::vector<std::uint8_t>& pixels,
                     int quality) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (grey ? 1 : 3);
  // The buffer must match exactly: 8 x 8 in colour needs 192 bytes. The sign checks come first, so
  // a negative width, which makes rowBytes huge, is refused before that number is used.
  if (width <= 0 || height <= 0 || pixels.size() != rowBytes * height) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so they follow it, and they reset the quality,
  // so that is set afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which moves this pointer on and ends the loop.
    // The cast is there because the call takes non-const rows, though it only reads them.
    JSAMPROW p = const_cast<std::uint8_t*>(pixels.data()) + info.next_scanline * rowBytes;
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

}  // namespace

bool writeTestJpeg(const std::string& path, bool grey, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels;
  // 64 pixels fill the 8 x 8 picture with one flat colour; a grey picture uses `r` alone.
  for (int i = 0; i < 64; ++i) {
    if (grey)
      pixels.push_back(r);
    else
      pixels.insert(pixels.end(), {r, g, b});
  }
  return writeJpegPixels(path, 8, 8, grey, pixels, 100);
}

bool writeRgbJpeg(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb, int quality) {
  return writeJpegPixels(path, width, height, false, rgb, quality);
}

bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  // A larger buffer is accepted and its tail ignored. Converting the width first keeps the product
  // in size_t, where an int could overflow.
  if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * height * 4) return false;
  return writePng(path, unsigned(width), unsigned(height), 8, PNG_COLOR_TYPE_RGBA,
                  [&](unsigned y) { return rgba.data() + std::size_t(y) * unsigned(width) * 4; });
}

}  // namespace kelva_test
