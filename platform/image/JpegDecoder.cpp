// JPEG through libjpeg-turbo. Its errors arrive by longjmp: the two functions
// that call setjmp hold only plain C data and every C++ object is made
// outside them, so a longjmp skips no destructor.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <cstring>
#include <vector>

#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// Progressive files may hold many scans; a few hundred already mean a file
// made to burn time.
constexpr int kMaxScans = 500;

struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void OnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings are not printed; a file that ends early is remembered, since the
// library would fill its missing rows with grey and call it a success.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) errors->truncated = true;
}

void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
      std::snprintf(reinterpret_cast<JpegErrors*>(cinfo->err)->message, JMSG_LENGTH_MAX, "too many scans");
      std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
    }
  }
}

bool ReadHeader(jpeg_decompress_struct* cinfo, JpegErrors* errors, const uint8_t* data, size_t size,
                size_t memoryLimit) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = static_cast<long>(memoryLimit);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    cinfo->out_color_space = JCS_CMYK;
  } else {
    cinfo->out_color_space = JCS_EXT_BGRA;
  }
  cinfo->dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

bool ReadRows(jpeg_decompress_struct* cinfo, JpegErrors* errors, JSAMPROW* rows, JDIMENSION height) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < height) {
    if (jpeg_read_scanlines(cinfo, rows + cinfo->output_scanline, height - cinfo->output_scanline) == 0)
      break;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

struct JpegDecompress {
  jpeg_decompress_struct cinfo;
  bool created = false;
  ~JpegDecompress() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// CMYK rows to blue, green, red, 255 in place. Files with the Adobe marker
// store the inks inverted, which is how nearly every CMYK JPEG is written.
void CmykToBgra(uint8_t* pixels, size_t count, bool inverted) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = static_cast<uint8_t>((y * k + 127) / 255);
    p[1] = static_cast<uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<uint8_t>((c * k + 127) / 255);
    p[3] = 255;
  }
}

}  // namespace

bool DecodeJpeg(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error) {
  JpegDecompress d;
  std::memset(&d.cinfo, 0, sizeof d.cinfo);
  JpegErrors errors;
  std::memset(&errors, 0, sizeof errors);
  d.cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof progress);
  progress.progress_monitor = OnProgress;

  d.created = true;  // jpeg_create_decompress runs first thing; destroying a zeroed struct is harmless
  if (!ReadHeader(&d.cinfo, &errors, data.data(), data.size(), limits.maxTotalBytes))
    return Fail(error, errors.message);
  d.cinfo.progress = &progress;
  if (!CheckFrameSize(d.cinfo.output_width, d.cinfo.output_height, limits, error)) return false;
  if (!SizeFrames(out, d.cinfo.output_width, d.cinfo.output_height, 1, limits, error)) return false;

  const size_t stride = static_cast<size_t>(out->width) * 4;
  std::vector<JSAMPROW> rows(static_cast<size_t>(out->height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = out->pixels.data() + y * stride;
  if (!ReadRows(&d.cinfo, &errors, rows.data(), d.cinfo.output_height)) return Fail(error, errors.message);
  if (errors.truncated || d.cinfo.output_scanline < d.cinfo.output_height)
    return Fail(error, "truncated data");
  if (d.cinfo.out_color_space == JCS_CMYK)
    CmykToBgra(out->pixels.data(), static_cast<size_t>(out->width) * static_cast<size_t>(out->height),
               d.cinfo.saw_Adobe_marker);
  return true;
}

}  // namespace plat::image_decode
