/*
 * Turns PNG or JPEG bytes held in memory into tightly packed 8-bit pixels. Both decoders read the
 * header first, size the output from it, then let the library write straight into that buffer.
 * libpng's simplified API reports failure by return value, while libjpeg calls an error handler
 * that jumps back into decodeJpeg.
 */
#include "image_decode.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace kelva_test {
namespace {

// The base must stay the first member: libjpeg keeps only a pointer to it, which jpegFailed casts
// back to the whole struct.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns; its default handler would end the whole test
// program.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

} // namespace

bool decodePng(const std::string& bytes, Decoded& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    // The stored layout, not a conversion: RGB stays three channels.
    out.channels = PNG_IMAGE_PIXEL_CHANNELS(image.format);
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool decodeJpeg(const std::string& bytes, Decoded& out)
{
    jpeg_decompress_struct jpeg;
    JpegError error;
    jpeg.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegFailed;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&jpeg, TRUE);
    jpeg_start_decompress(&jpeg);
    out.width = static_cast<int>(jpeg.output_width);
    out.height = static_cast<int>(jpeg.output_height);
    out.channels = jpeg.output_components;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * out.channels);
    while (jpeg.output_scanline < jpeg.output_height) {
        // Rows are packed without padding: at width 200 with 3 channels, scanline 2 starts at byte
        // 1200.
        JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(jpeg.output_scanline) * out.width * out.channels;
        jpeg_read_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return true;
}

} // namespace kelva_test
