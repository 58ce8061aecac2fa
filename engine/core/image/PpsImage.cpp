/*
 * Converts images to and from the pps format: a fixed header, an optional palette, one record per
 * frame and an optional origin. Encoding splits each frame into a colour plane and an alpha plane,
 * compresses them separately and writes the header once all sizes are known. Decoding walks the
 * records, checks that each could fill its frame, and only then allocates pixels and decodes into
 * them. The caller's descriptor is replaced as the last step, so a refused file leaves it as it
 * was. Both directions must agree on which coding each plane has for a given compression type.
 */
#include "engine/core/image/PpsImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/WholeFiles.h"
#include "engine/core/kernel/ZlibBuffers.h"
#include "platform/base/Bytes.h"

namespace {

// The largest count an item can hold: 255 in the count byte and 63 in the control byte, 255 * 64 +
// 63.
constexpr uint16_t kMaxRunCount = 16383;

// Both directions test this first. CompressFrame's switch has no default, so a new type needs a
// case there and, if its colour is zlib, in ColourPlaneIsZlib.
bool IsKnownType(int type) {
  return type == PPS_RAW || type == PPS_RLE || type == PPS_RLE_ZLIB || type == PPS_ZLIB ||
         type == PPS_SMALLEST;
}

// ---- Run-length code --------------------------------------------------------

// Items: control byte c, tag = c & 3, n = c >> 2;
//   0: n copies of one element        1: n literal elements
//   2: byte h, (h << 6) + n copies    3: byte h, (h << 6) + n literal elements
void WriteRleItem(std::vector<uint8_t>& out, bool run, size_t n, const uint8_t* elements,
                  size_t elementBytes) {
  const uint8_t tag = run ? 0 : 1;
  if (n < 64) {
    out.push_back(static_cast<uint8_t>(n << 2 | tag));
  } else {
    // The low six bits stay in the control byte and the rest follow: a run of 100 is 36 and 1,
    // written as bytes 146 and 1, and reads back as (1 << 6) + 36.
    out.push_back(static_cast<uint8_t>((n & 63) << 2 | (tag + 2)));
    out.push_back(static_cast<uint8_t>(n >> 6));
  }
  out.insert(out.end(), elements, elements + (run ? 1 : n) * elementBytes);
}

// An element equal to its predecessor or successor belongs to a run; runs of
// different values are separate items, everything else is literal. Items hold
// at most 16383 elements; a run's remainder of one is still a run.
std::vector<uint8_t> RleEncode(const uint8_t* plane, size_t count, size_t elementBytes) {
  auto same = [&](size_t a, size_t b) {
    return std::memcmp(plane + a * elementBytes, plane + b * elementBytes, elementBytes) == 0;
  };
  // Looking both ways lets the first element of a run count as part of it. In A A B B C the items
  // are a run of two A, a run of two B and a literal C.
  auto inRun = [&](size_t i) { return (i > 0 && same(i, i - 1)) || (i + 1 < count && same(i, i + 1)); };
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < count) {
    const bool run = inRun(i);
    size_t end = i + 1;
    while (end < count && end - i < kMaxRunCount && inRun(end) == run && (!run || same(end, i))) ++end;
    WriteRleItem(out, run, end - i, plane + i * elementBytes, elementBytes);
    i = end;
  }
  return out;
}

// ---- Planes -------------------------------------------------------------------

// zlib planes decode to exactly their expected size or not at all.
bool UncompressPlane(std::span<const uint8_t> stored, uint8_t* out, size_t outBytes) {
  size_t length = outBytes;
  std::vector<uint8_t> inflated = UncompressData(length, stored.data(), stored.size());
  if (length != outBytes || inflated.size() < outBytes) return false;
  std::memcpy(out, inflated.data(), outBytes);
  return true;
}

bool DecodePlane(bool zlib, std::span<const uint8_t> stored, size_t elementBytes, uint8_t* out,
                 size_t outBytes) {
  return zlib ? UncompressPlane(stored, out, outBytes)
              : RleDecode(stored.data(), stored.size(), elementBytes, out, outBytes);
}

// The two planes of one frame before compression.
struct FramePlanes {
  std::vector<uint8_t> colour;  // B, G, R triples, or indices
  std::vector<uint8_t> alpha;   // empty without IMGF_ALPHA
};

// Pulls interleaved pixels apart, since bytes of one kind compress better together. A true-colour
// image without IMGF_ALPHA loses its fourth byte here, and DecodePpsFrame fills in 255.
FramePlanes SplitFrame(const ImageInfo& image, const uint8_t* frame) {
  const size_t count = size_t{image.width} * image.height;
  const bool paletted = IsPalettedImage(image);
  const bool alpha = (image.flags & IMGF_ALPHA) != 0;
  const size_t stride = static_cast<size_t>(ImageBytesPerPixel(image));
  FramePlanes planes;
  planes.colour.reserve(count * (paletted ? 1 : 3));
  if (alpha) planes.alpha.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = frame + k * stride;
    planes.colour.insert(planes.colour.end(), p, p + (paletted ? 1 : 3));
    if (alpha) planes.alpha.push_back(paletted ? p[1] : p[3]);
  }
  return planes;
}

// One frame as it goes into the file. With PPS_RAW, colour holds the whole interleaved frame and
// alpha stays empty, even if the flags name alpha.
struct StoredFrame {
  uint8_t flags = 0;
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha;
};

// Picks the coding of both planes from the type. The flags are set for every type, because the
// decoder compares them with the image for all but raw frames.
StoredFrame CompressFrame(const ImageInfo& image, const uint8_t* frame, size_t frameBytes, int type) {
  const bool paletted = IsPalettedImage(image);
  StoredFrame stored;
  stored.flags = static_cast<uint8_t>((paletted ? PPS_FRAME_INDEXED : 0) |
                                      ((image.flags & IMGF_ALPHA) ? PPS_FRAME_ALPHA : 0));
  if (type == PPS_RAW) {
    stored.colour.assign(frame, frame + frameBytes);
    return stored;
  }
  FramePlanes planes = SplitFrame(image, frame);
  const size_t elements = size_t{image.width} * image.height;
  auto rle = [&](const std::vector<uint8_t>& plane, bool wide) {
    return wide ? RleEncode24(plane.data(), elements) : RleEncode8(plane.data(), elements);
  };
  auto zlib = [](const std::vector<uint8_t>& plane) { return CompressData(plane.data(), plane.size()); };
  switch (type) {
    case PPS_RLE:
    case PPS_RLE_ZLIB:
      stored.colour = rle(planes.colour, !paletted);
      break;
    case PPS_ZLIB:
      stored.colour = zlib(planes.colour);
      break;
    case PPS_SMALLEST: {
      std::vector<uint8_t> coded = rle(planes.colour, !paletted);
      std::vector<uint8_t> deflated = zlib(planes.colour);
      // An empty zlib result cannot stand for the plane, which has at least one pixel here, so it
      // never wins; on a tie the run-length form is kept.
      const bool useZlib = !deflated.empty() && deflated.size() < coded.size();
      stored.colour = useZlib ? std::move(deflated) : std::move(coded);
      // With PPS_SMALLEST the choice can differ from frame to frame, and this bit is how
      // ColourPlaneIsZlib learns of it.
      stored.flags |= useZlib ? PPS_FRAME_ZLIB : PPS_FRAME_RLE;
      break;
    }
  }
  // Alpha is zlib for every coded type but PPS_RLE, also when PPS_SMALLEST chose run-length for
  // the colour. FrameCanFill and DecodePpsFrame apply the same test to the header's type.
  if (!planes.alpha.empty()) stored.alpha = type == PPS_RLE ? rle(planes.alpha, false) : zlib(planes.alpha);
  return stored;
}

// ---- Decoding -----------------------------------------------------------------

uint32_t Refuse(const char* reason) {
  WriteDailyLog("pps image refused: %s", reason);
  return 0;
}

struct PpsHeader {
  int type;
  uint32_t flags;
  uint16_t frameCount, width, height;
  uint32_t colourKey, pixelBytes, fileSize;
  uint16_t paletteCount;
};

// The spans point into the file data handed to DecodePps, so a record is usable only while that
// data lives.
struct FrameRecord {
  uint8_t flags;
  uint32_t delay;
  std::span<const uint8_t> colour;
  std::span<const uint8_t> alpha;
};

// The most bytes a stored plane can decode to. A run-length item yields at
// most 16383 elements for its control byte, count byte and one element; a
// zlib stream at most 1032 bytes per byte (deflate's largest ratio: a
// 258-byte match in two bits), with room to spare for a short stream.
uint64_t MostDecodedBytes(bool zlib, size_t stored, size_t elementBytes) {
  if (zlib) return uint64_t{stored} * 1032 + 1032;
  // First as many long items as fit, then short ones of up to 63 elements from the remainder. Nine
  // bytes of 3-byte elements allow one long item, 49149 bytes, and one short item, 189 bytes:
  // 49338 in all.
  return uint64_t{stored} / (2 + elementBytes) * kMaxRunCount * elementBytes +
         uint64_t{stored} % (2 + elementBytes) / (1 + elementBytes) * 63 * elementBytes;
}

// PPS_RLE_ZLIB is absent on purpose: its colour is run-length coded and only its alpha is zlib.
bool ColourPlaneIsZlib(const PpsHeader& header, const FrameRecord& frame) {
  return header.type == PPS_ZLIB || (header.type == PPS_SMALLEST && (frame.flags & PPS_FRAME_ZLIB));
}

// Whether a frame's flags agree with the image and its stored planes could
// fill the frame at all: checked for every frame before the pixel buffer is
// allocated, so a small damaged file cannot ask for the most a header may
// claim.
bool FrameCanFill(const PpsHeader& header, const ImageInfo& image, const FrameRecord& frame,
                  size_t frameBytes) {
  if (header.type == PPS_RAW) return frame.colour.size() == frameBytes;
  const bool paletted = IsPalettedImage(image);
  const bool hasAlpha = (frame.flags & PPS_FRAME_ALPHA) != 0;
  if (((frame.flags & PPS_FRAME_INDEXED) != 0) != paletted) return false;
  if (paletted && hasAlpha != ((image.flags & IMGF_ALPHA) != 0)) return false;
  const uint64_t count = uint64_t{image.width} * image.height;
  const size_t colourElement = paletted ? 1 : 3;
  // A 100 x 100 true-colour frame needs 30000 colour bytes; a run-length plane of 4 bytes can give
  // at most 189, so it is turned down.
  if (MostDecodedBytes(ColourPlaneIsZlib(header, frame), frame.colour.size(), colourElement) <
      count * colourElement)
    return false;
  // A frame without the alpha flag passes here whatever its alpha length, as that plane is not
  // decoded.
  return !hasAlpha || MostDecodedBytes(header.type != PPS_RLE, frame.alpha.size(), 1) >= count;
}

// One frame into its place in the pixel buffer (`frameBytes` at `out`).
bool DecodePpsFrame(const PpsHeader& header, const ImageInfo& image, const FrameRecord& frame, uint8_t* out,
                    size_t frameBytes) {
  if (header.type == PPS_RAW) {
    if (frame.colour.size() != frameBytes) return false;
    std::memcpy(out, frame.colour.data(), frameBytes);
    return true;
  }
  const size_t count = size_t{image.width} * image.height;
  const bool paletted = IsPalettedImage(image);
  const bool hasAlpha = (frame.flags & PPS_FRAME_ALPHA) != 0;
  if (((frame.flags & PPS_FRAME_INDEXED) != 0) != paletted) return false;
  // A paletted frame's raw size already says whether alpha bytes interleave.
  if (paletted && hasAlpha != ((image.flags & IMGF_ALPHA) != 0)) return false;
  const bool colourZlib = ColourPlaneIsZlib(header, frame);
  const size_t colourElement = paletted ? 1 : 3;
  // Without alpha the index plane is the frame itself and decodes straight into place. A failure
  // may leave it half written, which does no harm because DecodePps then drops the whole buffer.
  if (paletted && !hasAlpha) return DecodePlane(colourZlib, frame.colour, 1, out, count);
  // The other layouts interleave colour and alpha, so the planes are decoded aside first.
  std::vector<uint8_t> colour(count * colourElement);
  std::vector<uint8_t> alpha(hasAlpha ? count : 0);
  if (!DecodePlane(colourZlib, frame.colour, colourElement, colour.data(), colour.size())) return false;
  if (hasAlpha && !DecodePlane(header.type != PPS_RLE, frame.alpha, 1, alpha.data(), alpha.size()))
    return false;
  for (size_t k = 0; k < count; ++k) {
    if (paletted) {
      out[2 * k] = colour[k];
      out[2 * k + 1] = alpha[k];
    } else {
      std::memcpy(out + 4 * k, colour.data() + 3 * k, 3);
      // For true colour the frame's own flag decides, not the image's: the pixel is 4 bytes either
      // way, and a frame without alpha becomes opaque.
      out[4 * k + 3] = hasAlpha ? alpha[k] : 255;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> RleEncode8(const uint8_t* plane, size_t count) {
  return RleEncode(plane, count, 1);
}
std::vector<uint8_t> RleEncode24(const uint8_t* plane, size_t count) {
  return RleEncode(plane, count, 3);
}

// Reads items until the code is used up and succeeds only if they filled the output exactly. On
// failure the output may already be partly written.
bool RleDecode(const uint8_t* code, size_t codeSize, size_t elementBytes, uint8_t* out, size_t outBytes) {
  plat::ByteReader in(code, codeSize);
  size_t written = 0;
  while (in.remaining() > 0) {
    const uint8_t control = in.U8();
    const int tag = control & 3;
    size_t n = control >> 2;
    if (tag >= 2) n += size_t{in.U8()} << 6;
    const bool run = tag == 0 || tag == 2;
    // A run takes one element from the code even when its count is zero.
    std::span<const uint8_t> elements = in.View((run ? 1 : n) * elementBytes);
    // Checked before any copy. As written never passes outBytes, the subtraction cannot wrap below
    // zero.
    if (!in.ok() || n * elementBytes > outBytes - written) return false;
    if (run) {
      for (size_t k = 0; k < n; ++k)
        std::memcpy(out + written + k * elementBytes, elements.data(), elementBytes);
    } else if (n) {
      std::memcpy(out + written, elements.data(), n * elementBytes);
    }
    written += n * elementBytes;
  }
  return written == outBytes;
}

// Works in two passes, because the header states the size of the whole file: the frames are
// compressed and their sizes summed first, then everything is written in order. Input that cannot
// be encoded gives an empty vector.
std::vector<uint8_t> EncodePps(const ImageInfo& image, const uint8_t* paletteBlock, int compressionType) {
  const size_t frameBytes = ImageFrameBytes(image);
  // One complete frame is the least the pixel buffer must hold; missing later frames are made up
  // in the loop below.
  if (!IsKnownType(compressionType) || frameBytes == 0 || image.frameCount == 0 || !image.pixels ||
      image.byteSize < frameBytes)
    return {};
  const bool block = (image.flags & IMGF_PALETTE_BLOCK) != 0;
  const bool triples = !block && (image.flags & IMGF_PALETTE);
  if (triples && image.paletteCount && !image.palette) return {};

  std::vector<StoredFrame> frames;
  size_t offset = 0, rawSum = 0, fileSize = PPS_HEADER_BYTES;
  // As in PaletteBytes, a block takes precedence over triples. This sum must match what is written
  // below, since DecodePps reads no further than the stated size.
  fileSize += block ? PALETTE_BLOCK_BYTES : triples ? size_t{image.paletteCount} * 3 : 0;
  for (int i = 0; i < image.frameCount; ++i) {
    frames.push_back(CompressFrame(image, image.pixels.get() + offset, frameBytes, compressionType));
    fileSize += PPS_FRAME_HEADER_BYTES + frames.back().colour.size() + frames.back().alpha.size();
    // An image holding fewer frames than it counts stores its last one again.
    rawSum += frameBytes;
    // With 3 frames counted but bytes for 2, the offset moves to the second frame and stays, so
    // frames 0, 1 and 1 are stored.
    if (rawSum < image.byteSize && offset + 2 * frameBytes <= image.byteSize) offset += frameBytes;
  }
  if (image.flags & IMGF_ORIGIN) fileSize += 4;

  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.Bytes("pps", 3);
  w.U8(static_cast<uint8_t>(compressionType));
  w.U32(image.flags);
  w.U16(image.frameCount);
  w.U16(image.width);
  w.U16(image.height);
  w.U16(0);
  w.U32(image.colourKey);
  // Repeated frames are counted too, so this equals frame bytes times frame count, which DecodePps
  // insists on.
  w.U32(static_cast<uint32_t>(rawSum));
  w.U32(static_cast<uint32_t>(fileSize));
  w.U16(image.paletteCount);
  w.U16(0);
  if (block) {
    // The block is taken from the argument, not from image.palette; without one, 32 zero bytes
    // keep the layout intact.
    if (paletteBlock)
      w.Bytes(paletteBlock, PALETTE_BLOCK_BYTES);
    else
      w.Zeros(PALETTE_BLOCK_BYTES);
  } else if (triples) {
    w.Bytes(image.palette.get(), size_t{image.paletteCount} * 3);
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    // A single-frame image stores a delay of 0 even if it has durations.
    const bool delays = image.frameCount > 1 && (image.flags & IMGF_DURATIONS) && image.durations;
    w.U8(frames[i].flags);
    w.Zeros(3);
    w.U32(delays ? image.durations[i] : 0);
    w.U32(static_cast<uint32_t>(frames[i].colour.size()));
    w.U32(static_cast<uint32_t>(frames[i].alpha.size()));
    w.U32(static_cast<uint32_t>(frameBytes));
    w.Bytes(frames[i].colour.data(), frames[i].colour.size());
    w.Bytes(frames[i].alpha.data(), frames[i].alpha.size());
  }
  // X goes in the high half, Y in the low one. Going through uint16_t stops a negative Y from
  // spreading its sign bits over X: (5, -2) is stored as 0x0005FFFE.
  if (image.flags & IMGF_ORIGIN)
    w.U32(static_cast<uint32_t>(static_cast<uint16_t>(image.originX)) << 16 |
          static_cast<uint16_t>(image.originY));
  return out;
}

// Returns the number of pixel bytes, or 0 when the file is refused; an accepted image has at least
// one pixel, so 0 is unambiguous.
uint32_t DecodePps(const uint8_t* data, size_t size, ImageInfo& out) {
  if (!data || size < PPS_HEADER_BYTES || std::memcmp(data, "pps", 3) != 0) return Refuse("no pps header");
  plat::ByteReader header(data, PPS_HEADER_BYTES);
  header.Skip(3);
  PpsHeader h{};
  // The fields are read in the order EncodePps writes them; the two must change together.
  h.type = header.U8();
  h.flags = header.U32();
  h.frameCount = header.U16();
  h.width = header.U16();
  h.height = header.U16();
  header.Skip(2);
  h.colourKey = header.U32();
  h.pixelBytes = header.U32();
  h.fileSize = header.U32();
  h.paletteCount = header.U16();
  if (!IsKnownType(h.type)) return Refuse("unknown compression type");
  // A buffer longer than the stated size is accepted, and the bytes beyond it are not read.
  if (h.fileSize < PPS_HEADER_BYTES || h.fileSize > size) return Refuse("file shorter than its header says");
  if (h.width == 0 || h.height == 0 || h.frameCount == 0) return Refuse("empty image");

  ImageInfo image;
  image.width = h.width;
  image.height = h.height;
  image.frameCount = h.frameCount;
  image.flags = h.flags;
  image.paletteCount = h.paletteCount;
  const size_t frameBytes = ImageFrameBytes(image);
  // Compared in 64 bits so that a large product cannot wrap to a matching value. Three 10 x 4
  // frames of index and alpha must state 3 * 80 = 240.
  if (uint64_t{frameBytes} * h.frameCount != h.pixelBytes)
    return Refuse("pixel bytes do not match the frames");
  if (h.pixelBytes > PPS_MAX_PIXEL_BYTES) return Refuse("image too large");

  // Walk the whole layout before allocating anything.
  plat::ByteReader in(data, h.fileSize);
  in.Skip(PPS_HEADER_BYTES);
  const bool block = (h.flags & IMGF_PALETTE_BLOCK) != 0;
  const size_t paletteBytes = block                      ? PALETTE_BLOCK_BYTES
                              : (h.flags & IMGF_PALETTE) ? size_t{h.paletteCount} * 3
                                                         : 0;
  std::span<const uint8_t> palette = in.View(paletteBytes);
  std::vector<FrameRecord> frames;
  for (int i = 0; i < h.frameCount && in.ok(); ++i) {
    FrameRecord frame{};
    frame.flags = in.U8();
    in.Skip(3);
    frame.delay = in.U32();
    const uint32_t colourBytes = in.U32();
    const uint32_t alphaBytes = in.U32();
    // A read past the end is not reported as a mismatch; it ends the loop and is refused as
    // truncated below.
    if (in.U32() != frameBytes && in.ok()) return Refuse("frame size does not match the image");
    frame.colour = in.View(colourBytes);
    frame.alpha = in.View(alphaBytes);
    frames.push_back(frame);
  }
  // The origin follows the last frame, so it can be read only after every record has been walked.
  uint32_t origin = (h.flags & IMGF_ORIGIN) ? in.U32() : 0;
  if (!in.ok()) return Refuse("truncated file");
  for (const FrameRecord& frame : frames)
    if (!FrameCanFill(h, image, frame, frameBytes)) return Refuse("frame data cannot fill the frame");

  image.pixels.reset(new uint8_t[h.pixelBytes]);
  // Frame i starts at i * frameBytes; the size check above makes the frames fill the buffer
  // exactly. An early return frees it with the local image.
  for (size_t i = 0; i < frames.size(); ++i)
    if (!DecodePpsFrame(h, image, frames[i], image.pixels.get() + i * frameBytes, frameBytes))
      return Refuse("damaged frame data");
  image.byteSize = h.pixelBytes;
  // A block palette without IMGF_TRANSPARENT gets 256, which no index byte can equal, in place of
  // the stored key.
  image.colourKey = block && !(h.flags & IMGF_TRANSPARENT) ? NO_PALETTE_KEY : h.colourKey;
  image.palette = CopyImageBuffer(palette.data(), paletteBytes);
  if (h.flags & IMGF_DURATIONS) {
    image.durations.reset(new uint32_t[h.frameCount]);
    for (size_t i = 0; i < frames.size(); ++i) image.durations[i] = frames[i].delay;
  }
  // The cast restores the sign: 0x0005FFFE gives X 5 and Y -2.
  image.originX = static_cast<int16_t>(origin >> 16);
  image.originY = static_cast<int16_t>(origin & 0xFFFF);

  // Only now is the caller's descriptor touched: it takes the new image, and
  // the buffers it held before are freed. Its id, frame grid and time stamp
  // are the caller's.
  image.id = out.id;
  image.framesPerRow = out.framesPerRow;
  image.timeStamp = out.timeStamp;
  out = std::move(image);
  return h.pixelBytes;
}

// Writes as many bytes as the header states rather than size, so anything after the image in a
// larger buffer is left out.
int SavePpsFile(const uint8_t* buffer, size_t size, std::string_view path) {
  if (!buffer || size < PPS_HEADER_BYTES || std::memcmp(buffer, "pps", 3) != 0) return 0;
  plat::ByteReader header(buffer, PPS_HEADER_BYTES);
  // The file size sits at offset 24, after the tag (3), type (1), flags (4), four 16-bit fields
  // (8), colour key (4) and pixel bytes (4).
  header.Seek(24);
  const uint32_t fileSize = header.U32();
  if (fileSize > size) return 0;
  return WriteWholeFile(path, buffer, fileSize);
}
