/*
 * Turns picture files into RGBA images and keeps them by name. ResourceImages checks a name,
 * builds the path and hands it to decodeImageFile, which picks a decoder by the leading bytes; the
 * decoder returns a malloc'd buffer that is copied into the Image and freed. Both decoders report
 * errors by longjmp to a single cleanup point, so each resource acquired on the way must be
 * releasable from there.
 */
#include "platform/linux/image_files.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace kelva {
namespace {

// Decoders write into a malloc'd buffer from C code that may longjmp out of a library call, so
// nothing with a destructor lives between setjmp and the end of the decode.
struct RawPixels {
  unsigned width = 0;
  unsigned height = 0;
  unsigned char* rgba = nullptr;
};

bool sizeAllowed(unsigned width, unsigned height) {
  // Widened before multiplying: 100000 x 100000 is 10,000,000,000, which would wrap in 32 bits and
  // could pass the limit.
  const long long pixels = static_cast<long long>(width) * static_cast<long long>(height);
  return width > 0 && height > 0 && pixels <= maxImagePixels;
}

// libpng requires that an error handler does not return, hence the jump back into decodePng.
void pngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

bool decodePng(std::FILE* file, RawPixels* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Both pointers change after setjmp, and without volatile their values would be indeterminate
  // after the jump, so the cleanup could free the wrong thing.
  png_bytep* volatile rows = nullptr;
  unsigned char* volatile pixels = nullptr;
  // Each later png_error lands here, including those raised by this function itself. Pointers not
  // yet allocated are still null, which free accepts.
  if (!info || setjmp(png_jmpbuf(png))) {
    std::free(rows);
    std::free(pixels);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_init_io(png, file);
  // Lifts libpng's own limits on width and height to the format's maximum, so that sizeAllowed
  // decides by the pixel count: a long, narrow picture may pass.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!sizeAllowed(width, height)) png_error(png, "too large");
  // Everything becomes 8-bit RGBA: palettes and low-depth grey expanded, transparency chunks
  // turned into alpha, 16-bit samples scaled down, grey copied into the three colours.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffer and the row pointers below assume exactly four bytes a pixel; a wider row would be
  // written past its end.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected layout");
  pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!pixels || !rows) png_error(png, "out of memory");
  // The rows point into one contiguous block, so on success only the pointer table is freed and
  // the block passes to the caller.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<std::size_t>(y) * width * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  std::free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = width;
  out->height = height;
  out->rgba = pixels;
  return true;
}

// base must stay the first member: the library knows only the jpeg_error_mgr, and the handlers
// cast its address back to the whole struct.
struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated;
};

void jpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

void jpegMessage(j_common_ptr info, int level) {
  // Negative levels are warnings and the others trace messages. Nothing is printed, and warnings
  // other than the early end of the file are let pass.
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  // The library pads a cut-off file with grey and calls it a warning; we want no such picture.
  if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF) errors->truncated = true;
}

bool decodeJpeg(std::FILE* file, RawPixels* out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpegError;
  errors.base.emit_message = jpegMessage;
  errors.truncated = false;
  unsigned char* volatile pixels = nullptr;
  if (setjmp(errors.jump)) {
    std::free(pixels);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Raising the error by hand takes the same way out as the library's own errors, through the
  // setjmp branch that frees the pixels and the decoder.
  if (!sizeAllowed(info.image_width, info.image_height)) jpegError(reinterpret_cast<j_common_ptr>(&info));
  info.out_color_space = JCS_EXT_RGBA;  // grey and colour pictures alike; alpha 255
  jpeg_start_decompress(&info);
  const unsigned width = info.output_width;
  const unsigned height = info.output_height;
  if (info.output_components != 4 || !sizeAllowed(width, height)) jpegError(reinterpret_cast<j_common_ptr>(&info));
  pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
  if (!pixels) jpegError(reinterpret_cast<j_common_ptr>(&info));
  while (info.output_scanline < height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * width * 4;
    // Testing the flag after each row stops a cut-off file at once instead of filling the rest
    // with padding.
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || errors.truncated) jpegError(reinterpret_cast<j_common_ptr>(&info));
  }
  jpeg_finish_decompress(&info);
  // Finishing reads on to the end marker and may itself meet the end of the file, so the flag is
  // looked at again after the last row.
  const bool truncated = errors.truncated;
  jpeg_destroy_decompress(&info);
  if (truncated) {
    std::free(pixels);
    return false;
  }
  out->width = width;
  out->height = height;
  out->rgba = pixels;
  return true;
}

}  // namespace

std::unique_ptr<Image> decodeImageFile(const std::string& path) {
  struct stat st;
  // Checked before opening, because opening a named pipe for reading could block until a writer
  // appears.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return nullptr;
  unsigned char magic[8] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file);
  // The decoders expect to read the signature themselves, so the file goes back to its start.
  std::rewind(file);
  RawPixels raw;
  bool ok = false;
  if (got == 8 && png_sig_cmp(magic, 0, 8) == 0)
    ok = decodePng(file, &raw);
  else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
    ok = decodeJpeg(file, &raw);
  std::fclose(file);
  if (!ok) return nullptr;
  auto image = std::make_unique<Image>();
  image->width = static_cast<int>(raw.width);
  image->height = static_cast<int>(raw.height);
  // The Image gets its own copy, which is why the decoder's buffer is freed below.
  image->rgba.assign(raw.rgba, raw.rgba + static_cast<std::size_t>(raw.width) * raw.height * 4);
  image->revision = 1;
  std::free(raw.rgba);
  return image;
}

bool isResourceName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('/', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Splitting at each slash makes "a//b" and "icons/" fail through an empty part. A NUL is
    // refused because the C file calls would end the path there.
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::vector<std::string> listSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    const std::string path = folder + "/" + entry->d_name;
    // stat follows links, so a link to a folder is listed too; an entry that cannot be examined is
    // left out.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

const Image* ResourceImages::get(const std::string& name) {
  auto found = images_.find(name);
  if (found != images_.end()) return found->second.get();
  std::unique_ptr<Image> decoded;
  if (isResourceName(name)) decoded = decodeImageFile(folder_ + "/" + name);
  // The address is taken before ownership moves into the map. It stays valid as long as this
  // object, since entries are never replaced or removed.
  const Image* result = decoded.get();
  images_.emplace(name, std::move(decoded));
  return result;
}

}  // namespace kelva
