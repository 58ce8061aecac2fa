/*
 * Encodes 32-bit pixels as an 8-bit RGB or RGBA PNG through libpng, and can save the result.
 * EncodePng builds the whole file in a vector that the write callback appends to. SavePng opens
 * its file only once that has worked, so a picture that cannot be encoded leaves an existing file
 * untouched. An empty vector is the sign of failure between the two.
 */
#include "platform/image/PngWriter.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace plat {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const PixelRows& rows, bool keepAlpha) {
  std::vector<uint8_t> out;
  if (!rows.pixels || rows.width < 1 || rows.height < 1 || rows.width > 65535 || rows.height > 65535 ||
      rows.stride < rows.width) {
    return out;
  }
  // With no handlers given, libpng's own error handling jumps to the setjmp below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  const int channels = keepAlpha ? 4 : 3;
  std::vector<uint8_t> line(static_cast<size_t>(rows.width) * channels);
  // libpng reports failures by longjmp; nothing with a destructor is created
  // between here and the end of the writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // Bytes may have been appended before the error; left in place, they would pass for a finished
    // file in SavePng.
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(rows.height), 8,
               keepAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < rows.height; ++y) {
    const uint32_t* src = rows.pixels + static_cast<size_t>(y) * static_cast<size_t>(rows.stride);
    uint8_t* dst = line.data();
    for (int x = 0; x < rows.width; ++x) {
      // 0x80FF2010 is written as FF 20 10, followed by 80 when alpha is kept.
      const uint32_t p = src[x];
      *dst++ = static_cast<uint8_t>(p >> 16);
      *dst++ = static_cast<uint8_t>(p >> 8);
      *dst++ = static_cast<uint8_t>(p);
      if (keepAlpha) *dst++ = static_cast<uint8_t>(p >> 24);
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool SavePng(const std::string& path, const PixelRows& rows, bool keepAlpha) {
  const std::vector<uint8_t> bytes = EncodePng(rows, keepAlpha);
  if (bytes.empty()) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

}  // namespace plat
