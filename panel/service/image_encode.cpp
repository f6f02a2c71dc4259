#include "panel/service/glass_service.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace kelva {
namespace {

// Packed 24-bit RGB rows, alpha dropped: what both encoders are handed.
std::vector<std::uint8_t> packedRgb(const std::vector<std::uint8_t>& rgba, std::size_t pixels)
{
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
    }
    return rgb;
}

void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames, and its error jump must not leave a catch
    // handler (the exception would never be released): note the failure, raise it after.
    bool failed = false;
    try {
        out->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        failed = true;
    }
    if (failed)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp: nothing in this frame may need a destructor after setjmp.
bool encodePng(const std::uint8_t* rgb, int width, int height, std::string* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPng, flushNothing);
    // Over loopback the bytes cost nothing and the time is the client's: the fastest deflate
    // and one row filter keep a 1600 x 1200 image to a fraction of its render time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

bool encodeJpeg(const std::uint8_t* rgb, int width, int height, std::string* out)
{
    jpeg_compress_struct jpeg;
    JpegError error;
    jpeg.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegFailed;
    error.base.output_message = jpegQuiet;
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&jpeg);
        std::free(memory);
        return false;
    }
    jpeg_create_compress(&jpeg);
    jpeg_mem_dest(&jpeg, &memory, &size);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 94, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(jpeg.next_scanline) * width * 3);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    out->assign(reinterpret_cast<const char*>(memory), size);
    jpeg_destroy_compress(&jpeg);
    std::free(memory);
    return true;
}

} // namespace

bool encodeImage(const std::vector<std::uint8_t>& rgba, int width, int height, bool png, std::string& out)
{
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500)
        return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgba.size() < pixels * 4)
        return false;
    const std::vector<std::uint8_t> rgb = packedRgb(rgba, pixels);
    std::string encoded;
    const bool ok = png ? encodePng(rgb.data(), width, height, &encoded) : encodeJpeg(rgb.data(), width, height, &encoded);
    if (ok)
        out.swap(encoded);
    return ok;
}

} // namespace kelva
