/*
 * Builds small image files in memory from pictures and palettes computed by fixed formulas. PNG,
 * GIF, JPEG and TIFF are encoded by their libraries, whose output is directed into memory; BMP,
 * ICO, TGA, PCX and WBMP are put together byte by byte. PackRow supplies the packed index rows
 * that several formats share, and the BMP row helpers return padded rows in the form MakeDib
 * appends as pixel data. The library-backed makers check the result of writing and throw
 * std::runtime_error when it failed.
 */
#include "tests/support/ImageFixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace fixtures {

namespace {

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

// Pixels come row by row from the top, the same on each run. The sums wrap at 256, which gives
// neighbouring pixels clearly different values. At x = 1, y = 2 the colour is 64, 136, 61, with
// alpha 97 when asked for and 255 otherwise.
std::vector<Rgba> Picture(int w, int h, bool alpha) {
  std::vector<Rgba> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.push_back({static_cast<uint8_t>(x * 37 + y * 11 + 5), static_cast<uint8_t>(x * 5 + y * 61 + 9),
                   static_cast<uint8_t>(x * x * 3 + y * 29),
                   alpha ? static_cast<uint8_t>(x * 50 + y * 23 + 1) : uint8_t{255}});
  return p;
}

// Each row is the one above shifted by three, so swapped or skewed rows show. With 4 colours row 0
// starts 0 1 2 3 and row 1 starts 3 0 1 2. `colours` must not be zero, as it is the divisor.
std::vector<uint8_t> IndexPicture(int w, int h, int colours) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(static_cast<uint8_t>((x + 3 * y) % colours));
  return p;
}

// Channels wrap at 256 like those of Picture: entry 0 is 13, 200, 255 and entry 2 is 155, 2, 221.
std::vector<Rgb> Palette(int count) {
  std::vector<Rgb> p;
  for (int i = 0; i < count; ++i)
    p.push_back({static_cast<uint8_t>(i * 71 + 13), static_cast<uint8_t>(i * 29 + 200),
                 static_cast<uint8_t>(255 - i * 17)});
  return p;
}

Bytes ToBgra(const std::vector<Rgba>& pixels) {
  Bytes out;
  for (const Rgba& p : pixels) out.insert(out.end(), {p.b, p.g, p.r, p.a});
  return out;
}

// Packs one value per pixel into `bits` bits, the leftmost pixel in the highest bits, and rounds
// the row up to whole bytes. The values 1, 2, 3 at 4 bits give 0x12 0x30. `bits` must be 1, 2, 4
// or 8 so that no value crosses a byte, and each value must fit, since it is ORed in without a
// mask.
Bytes PackRow(const uint8_t* values, int count, int bits) {
  Bytes row(static_cast<size_t>((count * bits + 7) / 8), 0);
  for (int x = 0; x < count; ++x) {
    const int bit = x * bits;
    row[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(values[x] << (8 - bits - bit % 8));
  }
  return row;
}

// ---- PNG --------------------------------------------------------------------

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// There is nothing to flush, but with a null function libpng would use its default one, which
// takes the io pointer for a FILE*.
void FlushPng(png_structp) {}

// Kept apart from MakePng because libpng reports errors with longjmp. The vectors live in the
// caller, so the jump passes over no C++ object that needs destroying; the caller sees false and
// cleans up.
bool WritePng(png_structp png, png_infop info, const PngSpec* spec, png_bytepp rows, png_colorp palette,
              png_color_16p trans, Bytes* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendPng, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec->width), static_cast<png_uint_32>(spec->height),
               spec->bitDepth, spec->colourType, spec->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec->palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(spec->palette.size()));
  // A list of palette alphas takes precedence over the single transparent colour.
  if (!spec->trns.empty())
    png_set_tRNS(png, info, spec->trns.data(), static_cast<int>(spec->trns.size()), nullptr);
  else if (spec->hasTransColour)
    png_set_tRNS(png, info, nullptr, 0, trans);
  if (spec->srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  // Takes whole rows even for an interlaced picture: libpng makes the Adam7 passes itself.
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Bytes MakePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  // libpng's row type is not const, hence the cast. The pointers lead into spec.rows, which
  // outlives the write.
  for (const Bytes& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  std::vector<png_color> palette;
  for (const Rgb& c : spec.palette) palette.push_back({c.r, c.g, c.b});
  png_color_16 trans{};
  trans.red = spec.transRed;
  trans.green = spec.transGreen;
  trans.blue = spec.transBlue;
  trans.gray = spec.transGray;
  const bool ok = WritePng(png, info, &spec, rows.data(), palette.data(), &trans, &out);
  // Released before the throw, so a failed write does not leak the libpng structures.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng could not write the fixture");
  return out;
}

// `pixels` holds w * h entries row by row from the top, as Picture returns them.
Bytes PngRgba(int w, int h, const std::vector<Rgba>& pixels, bool srgb) {
  PngSpec spec{w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  spec.srgb = srgb;
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * w + x)];
      row.insert(row.end(), {p.r, p.g, p.b, p.a});
    }
    spec.rows.push_back(row);
  }
  return MakePng(spec);
}

// `indices` has one byte per pixel and is packed here to `bitDepth`. `trns` gives alphas from
// entry 0 on; entries past its end are opaque, and an empty list writes no tRNS chunk.
Bytes PngPalette(int w, int h, const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette,
                 const Bytes& trns, int bitDepth) {
  PngSpec spec{w, h, PNG_COLOR_TYPE_PALETTE, bitDepth};
  for (int y = 0; y < h; ++y) spec.rows.push_back(PackRow(indices.data() + y * w, w, bitDepth));
  spec.palette = palette;
  spec.trns = trns;
  return MakePng(spec);
}

// ---- GIF --------------------------------------------------------------------

namespace {

// giflib compares the returned count with the one it asked for, so returning n reports success.
int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Returns null for an empty table, which giflib takes as no colour table; otherwise the caller
// frees the map.
ColorMapObject* MapOf(const std::vector<Rgb>& table) {
  if (table.empty()) return nullptr;
  std::vector<GifColorType> colours;
  for (const Rgb& c : table) colours.push_back({c.r, c.g, c.b});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  if (!map) throw std::runtime_error("colour tables must have a power-of-two size");
  return map;
}

}  // namespace

Bytes MakeGif(int screenWidth, int screenHeight, const std::vector<Rgb>& globalTable, int background,
              const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // Selects GIF89a, which graphics control extensions belong to. It has to come before the screen
  // descriptor, because the version is written with it.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MapOf(globalTable);
  bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, background, global) == GIF_OK;
  // giflib made its own copy of the table, so this one can go at once.
  GifFreeMapObject(global);
  for (const GifFrame& f : frames) {
    if (f.control) {
      // The block applies to the image that follows, so it is written before the image descriptor.
      // The delay is in hundredths of a second.
      GraphicsControlBlock gcb{f.disposal, false, f.delay, f.key};
      GifByteType ext[4];
      const size_t n = EGifGCBToExtension(&gcb, ext);
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
    }
    ColorMapObject* local = MapOf(f.localTable);
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK;
    GifFreeMapObject(local);
    std::vector<int> order;
    // giflib writes lines in the order it is given them, so an interlaced frame needs its rows
    // sorted into the four passes here. For 10 rows that is 0 8, then 4, then 2 6, then 1 3 5 7 9.
    // The frame's indices themselves stay in top-down order.
    if (f.interlace) {
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      Bytes row(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      ok = ok && EGifPutLine(gif, row.data(), f.width) == GIF_OK;
    }
  }
  // The close stands left of && so that it runs after a failed write too; it writes the trailer
  // and releases the giflib state.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("giflib could not write the fixture");
  return out;
}

// ---- JPEG -------------------------------------------------------------------

namespace {

// `base` must stay the first member: libjpeg only knows a pointer to it, and OnJpegWriteError
// casts that pointer back to the whole struct.
struct JpegWriteErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process; the jump
// leads back into WriteJpeg instead.
void OnJpegWriteError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegWriteErrors*>(cinfo->err)->jump, 1);
}

// Holds the setjmp in a function without C++ objects to destroy, like WritePng. The error handler
// must already be in cinfo, as creating the compressor can itself fail.
bool WriteJpeg(jpeg_compress_struct* cinfo, JpegWriteErrors* errors, unsigned char** buffer,
               unsigned long* size, int w, int h, int components, int quality, JSAMPROW* rows) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = static_cast<JDIMENSION>(w);
  cinfo->image_height = static_cast<JDIMENSION>(h);
  cinfo->input_components = components;
  cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Chooses defaults from in_color_space, so that is set first. It also resets quality and
  // sampling, which are therefore set afterwards.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  // No chroma subsampling, so small pictures come back close to the source.
  for (int i = 0; i < cinfo->num_components; ++i)
    cinfo->comp_info[i].h_samp_factor = cinfo->comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(cinfo, TRUE);
  jpeg_write_scanlines(cinfo, rows, static_cast<JDIMENSION>(h));
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

// One component takes only the red channel as grey, three take RGB, and any other number stores r,
// g, b, a as the four CMYK values.
Bytes MakeJpeg(int w, int h, const std::vector<Rgba>& pixels, int components, int quality) {
  std::vector<Bytes> lines;
  for (int y = 0; y < h; ++y) {
    Bytes line;
    for (int x = 0; x < w; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * w + x)];
      if (components == 1)
        line.push_back(p.r);
      else if (components == 3)
        line.insert(line.end(), {p.r, p.g, p.b});
      else
        line.insert(line.end(), {p.r, p.g, p.b, p.a});
    }
    lines.push_back(line);
  }
  std::vector<JSAMPROW> rows;
  for (Bytes& line : lines) rows.push_back(line.data());
  jpeg_compress_struct cinfo;
  // With the struct zeroed, jpeg_destroy_compress finds no memory manager to release if creation
  // never got that far. The clearing comes before err is set, or it would wipe it.
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegWriteErrors errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegWriteError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = WriteJpeg(&cinfo, &errors, &buffer, &size, w, h, components, quality, rows.data());
  jpeg_destroy_compress(&cinfo);
  // After a failure nothing is copied. The buffer comes from malloc inside libjpeg, hence
  // std::free, and it is released before the throw.
  Bytes out(buffer, buffer + (ok ? size : 0));
  std::free(buffer);
  if (!ok) throw std::runtime_error("libjpeg could not write the fixture");
  return out;
}

// ---- TIFF -------------------------------------------------------------------

namespace {

// An in-memory file with a position. Appending alone would not do, because libtiff goes back to
// fill in offsets it wrote earlier.
struct TiffSink {
  Bytes bytes;
  uint64_t pos = 0;
};

tmsize_t TiffRead(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffSink*>(h);
  if (s->pos >= s->bytes.size()) return 0;
  // A read near the end is cut to what is left; at or past the end the result is 0.
  const size_t take = std::min<size_t>(static_cast<size_t>(n), s->bytes.size() - s->pos);
  std::memcpy(out, s->bytes.data() + s->pos, take);
  s->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t TiffWrite(thandle_t h, void* data, tmsize_t n) {
  auto* s = static_cast<TiffSink*>(h);
  // Writes may overwrite or extend. With 8 bytes stored, 4 bytes written at position 10 make the
  // size 14, and bytes 8 and 9 become zero.
  if (s->pos + static_cast<uint64_t>(n) > s->bytes.size()) s->bytes.resize(s->pos + static_cast<size_t>(n));
  std::memcpy(s->bytes.data() + s->pos, data, static_cast<size_t>(n));
  s->pos += static_cast<uint64_t>(n);
  return n;
}
// Seeking past the end is allowed and does not grow the data; the next write does. The offset is
// unsigned, so a step back arrives as a huge number and the addition wraps round to the right
// position.
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSink*>(h);
  if (whence == SEEK_SET)
    s->pos = off;
  else if (whence == SEEK_CUR)
    s->pos += off;
  else
    s->pos = s->bytes.size() + off;
  return s->pos;
}
// The sink belongs to the caller, who still reads its bytes after TIFFClose, so nothing is
// released here.
int TiffCloseProc(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t h) {
  return static_cast<TiffSink*>(h)->bytes.size();
}
// Returning 0 says that mapping is not available, and libtiff then uses the read function.
int TiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff keeps the pointer, so the sink must live until TIFFClose.
TIFF* OpenTiffSink(TiffSink* sink) {
  TIFF* tif = TIFFClientOpen("fixture", "w", sink, TiffRead, TiffWrite, TiffSeek, TiffCloseProc, TiffSize,
                             TiffMap, TiffUnmap);
  if (!tif) throw std::runtime_error("libtiff could not open the fixture");
  return tif;
}

}  // namespace

Bytes MakeTiffColour(int w, int h, const std::vector<Rgba>& pixels, bool alpha, int compression) {
  TiffSink sink;
  TIFF* tif = OpenTiffSink(&sink);
  const int samples = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // Two rows a strip make a taller picture span several strips: 5 rows give 3, the last with a
  // single row.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
  if (alpha) {
    // Marks the fourth sample as alpha that has not been multiplied into the colours, which is how
    // the pixels are stored.
    uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  bool ok = true;
  for (int y = 0; y < h; ++y) {
    Bytes line;
    for (int x = 0; x < w; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * w + x)];
      line.insert(line.end(), {p.r, p.g, p.b});
      if (alpha) line.push_back(p.a);
    }
    ok = ok && TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  // Closing writes the last strip and the directory, so the bytes are complete only after it.
  TIFFClose(tif);
  if (!ok) throw std::runtime_error("libtiff could not write the fixture");
  return sink.bytes;
}

// Takes one index per pixel and packs it to `bits`, with the limits PackRow sets.
Bytes MakeTiffPalette(int w, int h, const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette,
                      int bits) {
  TiffSink sink;
  TIFF* tif = OpenTiffSink(&sink);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  // The colour map needs 2^bits entries for each channel, 16 at 4 bits. A shorter palette leaves
  // the rest black, and entries beyond that number are ignored.
  const size_t entries = size_t{1} << bits;
  std::vector<uint16_t> red(entries), green(entries), blue(entries);
  for (size_t i = 0; i < palette.size() && i < entries; ++i) {
    // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 0x80 becomes
    // 0x8080.
    red[i] = static_cast<uint16_t>(palette[i].r * 257);
    green[i] = static_cast<uint16_t>(palette[i].g * 257);
    blue[i] = static_cast<uint16_t>(palette[i].b * 257);
  }
  TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  bool ok = true;
  for (int y = 0; y < h; ++y) {
    Bytes line = PackRow(indices.data() + y * w, w, bits);
    ok = ok && TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(tif);
  if (!ok) throw std::runtime_error("libtiff could not write the fixture");
  return sink.bytes;
}

// ---- BMP and ICO ------------------------------------------------------------

Bytes MakeDib(const BmpSpec& spec) {
  // Lays out header, masks if any, palette and pixel data without the BMP file header. The pixel
  // data is taken as given, so its rows must already be padded and in the order the height
  // implies.
  Bytes b;
  if (spec.coreHeader) {
    // The short header has 16-bit sizes, and its palette entries take three bytes instead of four.
    Put32(b, 12);
    Put16(b, static_cast<unsigned>(spec.width));
    Put16(b, static_cast<unsigned>(spec.height));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(spec.bitCount));
    for (const Rgb& c : spec.palette) b.insert(b.end(), {c.b, c.g, c.r});
  } else {
    Put32(b, static_cast<uint32_t>(spec.headerSize));
    Put32(b, static_cast<uint32_t>(spec.width));
    // A negative height, which marks top-down rows, keeps its two's complement bits: -4 is stored
    // as 0xFFFFFFFC.
    Put32(b, static_cast<uint32_t>(spec.height));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(spec.bitCount));
    Put32(b, spec.compression);
    Put32(b, static_cast<uint32_t>(spec.pixelData.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<uint32_t>(spec.palette.size()));
    Put32(b, 0);
    if (spec.headerSize > 40) {
      // In the longer headers the masks are part of the header, right after its first 40 bytes.
      // The resize then sets the exact length: 108 fills up with zeros, while 52 leaves room for
      // three masks.
      for (uint32_t m : spec.masks) Put32(b, m);
      b.resize(static_cast<size_t>(spec.headerSize), 0);
    } else if (spec.compression == 3) {
      // With a 40-byte header and bit fields, the masks follow the header and come before the
      // palette.
      for (int i = 0; i < 3; ++i) Put32(b, spec.masks[i]);
    }
    for (const Rgb& c : spec.palette) b.insert(b.end(), {c.b, c.g, c.r, 0});
  }
  b.insert(b.end(), spec.pixelData.begin(), spec.pixelData.end());
  return b;
}

Bytes MakeBmp(const BmpSpec& spec) {
  const Bytes dib = MakeDib(spec);
  Bytes b{'B', 'M'};
  Put32(b, static_cast<uint32_t>(14 + dib.size()));
  Put32(b, 0);
  // The pixels start after everything else: with a 40-byte header and 4 palette colours, and no
  // masks, that is 14 + 40 + 16 = 70.
  Put32(b, static_cast<uint32_t>(14 + dib.size() - spec.pixelData.size()));
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

// Rows go bottom-up unless `topDown` is set. Only 16, 24 and 32 bits produce pixels; other depths
// are for BmpIndexRows.
Bytes BmpRows(int w, int h, int bitCount, const std::vector<Rgba>& pixels, bool topDown) {
  Bytes out;
  for (int i = 0; i < h; ++i) {
    const int y = topDown ? i : h - 1 - i;
    Bytes row;
    for (int x = 0; x < w; ++x) {
      const Rgba& p = pixels[static_cast<size_t>(y * w + x)];
      // 16-bit pixels are packed 5-5-5 with red on top, dropping the low three bits of each
      // channel: 255, 0, 8 gives 0x7C01.
      if (bitCount == 24)
        row.insert(row.end(), {p.b, p.g, p.r});
      else if (bitCount == 32)
        row.insert(row.end(), {p.b, p.g, p.r, p.a});
      else if (bitCount == 16)
        Put16(row, ((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3));
    }
    // BMP rows end on a 4-byte boundary: three 24-bit pixels take 9 bytes and are padded to 12.
    row.resize((row.size() + 3) & ~size_t{3}, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes BmpIndexRows(int w, int h, int bitCount, const std::vector<uint8_t>& indices, bool topDown) {
  Bytes out;
  for (int i = 0; i < h; ++i) {
    const int y = topDown ? i : h - 1 - i;
    Bytes row = PackRow(indices.data() + y * w, w, bitCount);
    row.resize((row.size() + 3) & ~size_t{3}, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// An icon's mask is a bottom-up 1-bit picture in which 1 means transparent, so the input holds
// only 0 and 1.
Bytes IconMask(int w, int h, const std::vector<uint8_t>& transparent) {
  return BmpIndexRows(w, h, 1, transparent, false);
}

Bytes MakeIco(const std::vector<IcoImage>& images) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(images.size()));
  // The first picture follows the 6-byte header and one 16-byte entry for each image: at 38 for
  // two images. Each entry then moves the offset on by its data size, so the data must be appended
  // in the same order.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const IcoImage& im : images) {
    // The size has one byte, so 256 is stored as 0, which is how the format expresses it.
    b.push_back(static_cast<uint8_t>(im.width));
    b.push_back(static_cast<uint8_t>(im.height));
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(im.bitCount));
    Put32(b, static_cast<uint32_t>(im.data.size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(im.data.size());
  }
  for (const IcoImage& im : images) b.insert(b.end(), im.data.begin(), im.data.end());
  return b;
}

// ---- TGA, PCX, WBMP ---------------------------------------------------------

Bytes MakeTga(const TgaSpec& s) {
  // Writes the 18-byte header, then id, colour map and pixel data. The pixel data goes in
  // unchanged, so for a run-length image type it must already have been encoded.
  Bytes b;
  b.push_back(static_cast<uint8_t>(s.id.size()));
  b.push_back(s.colourMap.empty() ? 0 : 1);
  b.push_back(static_cast<uint8_t>(s.imageType));
  // Entry sizes round up to whole bytes: 15 bits take 2 and 24 bits take 3. The map is held as
  // bytes, and its length is divided by this to get the entry count.
  const int entryBytes = (s.mapEntryBits + 7) / 8;
  Put16(b, static_cast<unsigned>(s.mapFirst));
  Put16(b, static_cast<unsigned>(s.colourMap.size() / static_cast<size_t>(entryBytes)));
  b.push_back(s.colourMap.empty() ? 0 : static_cast<uint8_t>(s.mapEntryBits));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, static_cast<unsigned>(s.width));
  Put16(b, static_cast<unsigned>(s.height));
  b.push_back(static_cast<uint8_t>(s.depth));
  b.push_back(s.descriptor);
  b.insert(b.end(), s.id.begin(), s.id.end());
  b.insert(b.end(), s.colourMap.begin(), s.colourMap.end());
  b.insert(b.end(), s.pixelData.begin(), s.pixelData.end());
  return b;
}

// Encodes elements of `bytes` bytes as packets of up to 128. A run is 0x80 | (length - 1) and one
// element; a literal is length - 1 and all its elements. A A A B C becomes 0x82 A 0x01 B C. The
// input is one stream without row limits, so a packet may cross rows.
Bytes TgaRle(const Bytes& elements, int bytes) {
  const size_t n = elements.size() / static_cast<size_t>(bytes);
  auto same = [&](size_t i, size_t j) {
    return std::memcmp(&elements[i * static_cast<size_t>(bytes)], &elements[j * static_cast<size_t>(bytes)],
                       static_cast<size_t>(bytes)) == 0;
  };
  Bytes out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), elements.begin() + static_cast<long>(i * static_cast<size_t>(bytes)),
                 elements.begin() + static_cast<long>((i + 1) * static_cast<size_t>(bytes)));
      i += run;
      continue;
    }
    // The literal grows until the next element equals the one after it, so that a new run can
    // start there. A B B gives 0x00 A, then 0x81 B.
    size_t lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && same(i + lit, i + lit + 1))) ++lit;
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), elements.begin() + static_cast<long>(i * static_cast<size_t>(bytes)),
               elements.begin() + static_cast<long>((i + lit) * static_cast<size_t>(bytes)));
    i += lit;
  }
  return out;
}

Bytes MakePcx(const PcxSpec& s) {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = s.rle ? 1 : 0;
  b[3] = static_cast<uint8_t>(s.bits);
  auto put16 = [&](size_t off, unsigned v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(4, 0);
  put16(6, 0);
  // The header stores the last column and row, not the size: a width of 10 is written as 9.
  put16(8, static_cast<unsigned>(s.width - 1));
  put16(10, static_cast<unsigned>(s.height - 1));
  put16(12, 72);
  put16(14, 72);
  // The header has room for 16 colours, in bytes 16 to 63; further ones are ignored here.
  for (size_t i = 0; i < s.headerPalette.size() && i < 16; ++i) {
    b[16 + 3 * i] = s.headerPalette[i].r;
    b[17 + 3 * i] = s.headerPalette[i].g;
    b[18 + 3 * i] = s.headerPalette[i].b;
  }
  b[65] = static_cast<uint8_t>(s.planes);
  put16(66, static_cast<unsigned>(s.bytesPerLine));
  put16(68, 1);
  for (const Bytes& line : s.lines) {
    if (!s.rle) {
      b.insert(b.end(), line.begin(), line.end());
      continue;
    }
    // Runs stay within the line; a single byte of 0xC0 or above is written as
    // a run of one, as the format requires.
    for (size_t i = 0; i < line.size();) {
      // The length is limited to 63 because it shares its byte with the two top bits that mark a
      // run. The bytes 05 05 05 C1 become C3 05 C1 C1.
      size_t run = 1;
      while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
      if (run > 1 || line[i] >= 0xC0) {
        b.push_back(static_cast<uint8_t>(0xC0 | run));
        b.push_back(line[i]);
      } else {
        b.push_back(line[i]);
      }
      i += run;
    }
  }
  if (!s.endPalette.empty()) {
    // The marker byte comes before the palette; readers look for it 769 bytes from the end, which
    // fits a palette of 256 colours.
    b.push_back(0x0C);
    for (const Rgb& c : s.endPalette) b.insert(b.end(), {c.r, c.g, c.b});
  }
  return b;
}

Bytes MakeWbmp(int w, int h, const std::vector<uint8_t>& bits) {
  Bytes b{0, 0};
  // Writes a number in groups of 7 bits, highest first, with the top bit set on all but the last:
  // 200 becomes 0x81 0x48. The loop body runs before its test, so 0 still gives one byte.
  auto multiByte = [&](unsigned v) {
    Bytes groups;
    do {
      groups.insert(groups.begin(), static_cast<uint8_t>(v & 0x7F));
      v >>= 7;
    } while (v);
    for (size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    b.insert(b.end(), groups.begin(), groups.end());
  };
  multiByte(static_cast<unsigned>(w));
  multiByte(static_cast<unsigned>(h));
  for (int y = 0; y < h; ++y) {
    // WBMP rows are padded only to a whole byte, unlike the 4-byte rows of BMP.
    Bytes row = PackRow(bits.data() + y * w, w, 1);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// The 64-bit FNV-1a hash: each byte is XORed in before the multiplication, which wraps at 64 bits.
// Empty input returns the starting value.
uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace fixtures
