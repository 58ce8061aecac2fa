// PNG through libpng. libpng reports errors by longjmp: each function below
// that calls setjmp holds only plain C data, and every C++ object (the result,
// the row table) is made outside them, so a longjmp skips no destructor.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

// Decodes a PNG held in memory through libpng into palette indices, indices with alpha, or blue,
// green, red, alpha pixels. DecodePng reads the header, picks a layout from the colour type and
// transparency, sets the matching transforms, checks the resulting row size, and only then sizes
// the output and reads the rows into it. These steps share one libpng read struct and must keep
// that order. The source struct is shared by the callbacks: it holds the read position and the
// text of an error, and it is declared before the read struct so that it outlives it.
struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[160];
};

// Copies the full length or does not return, as png_error jumps away. The position never passes
// the size, so the subtraction cannot wrap.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->pos) png_error(png, "truncated data");
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
}

// Stores the text, cut to fit the buffer, before jumping to the setjmp of the step that is
// running. That step then returns false and DecodePng reports the stored text. libpng does not
// allow an error handler to return.
void OnError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on; libpng's default handler would print them.
void OnWarning(png_structp, png_const_charp) {}

// What the header says, and how the rows will be laid out.
struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colourType;
  int paletteCount;
  png_color palette[256];
  // Palette entries from this count onwards have no stored alpha and are opaque.
  int transCount;
  png_byte trans[256];
  // Set when one grey or colour value stands for transparent; transColour holds it at the file's
  // own bit depth.
  int hasTransColour;
  png_color_16 transColour;
};

// The first two are read as one index byte per pixel, the second gaining its alpha after the rows
// are in. The last two are four bytes per pixel, with alpha fixed at 255 or taken from the file.
enum class PngLayout { kIndices, kIndicesThenAlpha, kBgra, kBgraWithAlpha };

// Copies the palette and transparency into `h`, since the pointers libpng hands out lead into its
// own storage. Counts are capped at 256, the size of the arrays.
bool ReadHeader(png_structp png, png_infop info, PngHeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int interlace = 0, compression = 0, filter = 0;
  png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colourType, &interlace, &compression,
               &filter);
  h->paletteCount = 0;
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count) && palette && count > 0) {
    h->paletteCount = count > 256 ? 256 : count;
    std::memcpy(h->palette, palette, sizeof(png_color) * static_cast<size_t>(h->paletteCount));
  }
  h->transCount = 0;
  h->hasTransColour = 0;
  png_bytep trans = nullptr;
  png_color_16p transColour = nullptr;
  if (png_get_tRNS(png, info, &trans, &count, &transColour)) {
    // The same chunk means two things: a list of alpha values for a paletted picture, a single key
    // colour for grey or true colour.
    if (h->colourType == PNG_COLOR_TYPE_PALETTE && trans && count > 0) {
      h->transCount = count > 256 ? 256 : count;
      std::memcpy(h->trans, trans, static_cast<size_t>(h->transCount));
    } else if (transColour) {
      h->hasTransColour = 1;
      h->transColour = *transColour;
    }
  }
  return true;
}

// Sets the transforms for the layout; gives the bytes libpng will write per row.
bool PrepareRows(png_structp png, png_infop info, const PngHeader* h, PngLayout layout, size_t* rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (h->bitDepth == 16) png_set_strip_16(png);
  if (layout == PngLayout::kIndices || layout == PngLayout::kIndicesThenAlpha) {
    // Spreads 1, 2 and 4-bit indices to a byte each and leaves their values alone, whereas the
    // grey expansion below scales samples to 0..255.
    if (h->bitDepth < 8) png_set_packing(png);
  } else {
    if (h->colourType == PNG_COLOR_TYPE_GRAY && h->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (h->colourType == PNG_COLOR_TYPE_GRAY || h->colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    if (layout == PngLayout::kBgraWithAlpha && h->hasTransColour) png_set_tRNS_to_alpha(png);
    // Adds the fourth byte to pixels that have three, so both colour layouts share one row size.
    if (!(h->colourType & PNG_COLOR_MASK_ALPHA) && layout == PngLayout::kBgra)
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
  }
  png_set_interlace_handling(png);
  // Has to follow every transform above, because the row size read next takes them into account.
  png_read_update_info(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

// `rows` needs one pointer per picture row, each with room for the row size PrepareRows gave.
// After a failure some rows may already be filled.
bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Scales a grey or colour sample of the file's bit depth to 8 bits, the way
// libpng expands the pixels, so the key matches them.
uint8_t SampleTo8(png_uint_16 value, int bitDepth) {
  // A 4-bit key of 10 becomes 10 * 255 / 15 = 170. Keys of 16 bits do not come here, as DecodePng
  // turns those into alpha.
  if (bitDepth >= 8) return static_cast<uint8_t>(value);
  const unsigned top = (1u << bitDepth) - 1;
  return static_cast<uint8_t>(((value & top) * 255u) / top);
}

struct PngReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every return from DecodePng, including the one where the info struct could not be
  // made.
  ~PngReadStruct() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

}  // namespace

bool DecodePng(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  // This only looks at the signature. The read position stays at 0, so libpng reads these eight
  // bytes again itself.
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return Fail(error, "not a PNG file");
  PngSource source{data.data(), data.size(), 0, {}};
  PngReadStruct s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
  if (!s.png) return Fail(error, "out of memory");
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Fail(error, "out of memory");
  png_set_read_fn(s.png, &source, ReadFromMemory);
  // Sizes are judged by the limits after the header, with the same reason
  // as every other format.
  png_set_user_limits(s.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Text, profiles and other side chunks need no more than this.
  png_set_chunk_malloc_max(s.png, 8u << 20);

  PngHeader header;
  if (!ReadHeader(s.png, s.info, &header)) return Fail(error, source.message);
  if (!CheckFrameSize(header.width, header.height, limits, error)) return false;

  PngLayout layout;
  if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
    if (header.paletteCount == 0) return Fail(error, "palette missing");
    const IndexAlpha alpha = ClassifyIndexAlpha({header.trans, static_cast<size_t>(header.transCount)});
    out->paletted = true;
    out->hasAlpha = alpha.kind == IndexAlpha::kPerPixel;
    out->transparentIndex = alpha.keyIndex;
    out->palette.resize(static_cast<size_t>(header.paletteCount));
    for (int i = 0; i < header.paletteCount; ++i)
      out->palette[static_cast<size_t>(i)] = {header.palette[i].red, header.palette[i].green,
                                              header.palette[i].blue};
    layout = out->hasAlpha ? PngLayout::kIndicesThenAlpha : PngLayout::kIndices;
  } else if ((header.colourType & PNG_COLOR_MASK_ALPHA) || (header.hasTransColour && header.bitDepth == 16)) {
    // A 16-bit key loses its low byte with the samples; as alpha it stays exact.
    out->hasAlpha = true;
    layout = PngLayout::kBgraWithAlpha;
  } else {
    if (header.hasTransColour) {
      out->hasTransparentColour = true;
      const png_color_16& c = header.transColour;
      if (header.colourType == PNG_COLOR_TYPE_GRAY) {
        const uint8_t g = SampleTo8(c.gray, header.bitDepth);
        out->transparentColour = {g, g, g};
      } else {
        out->transparentColour = {SampleTo8(c.red, header.bitDepth), SampleTo8(c.green, header.bitDepth),
                                  SampleTo8(c.blue, header.bitDepth)};
      }
    }
    layout = PngLayout::kBgra;
  }

  size_t rowBytes = 0;
  if (!PrepareRows(s.png, s.info, &header, layout, &rowBytes)) return Fail(error, source.message);
  const size_t width = header.width;
  // libpng writes rowBytes to each row pointer without knowing the buffer's size, so a mismatch
  // must stop here. A width of 10 gives 40 for the colour layouts and 10 for indices.
  const size_t expected =
      layout == PngLayout::kBgra || layout == PngLayout::kBgraWithAlpha ? width * 4 : width;
  if (rowBytes != expected) return Fail(error, "unexpected row layout");
  if (!SizeFrames(out, header.width, header.height, 1, limits, error)) return false;

  // The row distance follows the output format, not rowBytes: in the layout that adds alpha later,
  // libpng fills just `width` bytes at the start of each row and ExpandIndexAlpha completes them.
  const size_t stride = static_cast<size_t>(out->width) * static_cast<size_t>(out->BytesPerPixel());
  std::vector<png_bytep> rows(static_cast<size_t>(out->height));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = out->pixels.data() + y * stride;
  if (!ReadRows(s.png, rows.data())) return Fail(error, source.message);
  if (layout == PngLayout::kIndicesThenAlpha)
    ExpandIndexAlpha(out->pixels.data(), out->width, out->height,
                     {header.trans, static_cast<size_t>(header.transCount)});
  return true;
}

}  // namespace plat::image_decode
