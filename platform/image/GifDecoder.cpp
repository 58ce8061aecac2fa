// GIF through giflib's record reader, one record at a time, so every frame's
// size is checked before its raster is allocated. Frames are composed as a
// viewer shows them (see ImageDecoder.h); the composition is ours.
#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/image/DecoderParts.h"

namespace plat::image_decode {

namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(length), source->size - source->pos);
  std::memcpy(out, source->data + source->pos, n);
  source->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

struct RawFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int key = -1;      // transparent index of this frame, -1 none
  int disposal = 0;  // DISPOSAL_UNSPECIFIED .. DISPOSE_PREVIOUS
  int delay = 0;     // 1/100 s
  std::vector<PaletteEntry> table;
  std::unique_ptr<uint8_t[]> raster;  // width * height indices, rows top-down
};

std::vector<PaletteEntry> TableOf(const ColorMapObject* map) {
  std::vector<PaletteEntry> table;
  if (!map || !map->Colors || map->ColorCount <= 0) return table;
  const int count = std::min(map->ColorCount, 256);
  table.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    table.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return table;
}

const char* GifReason(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "damaged data";
}

// Reads one frame's rows (in interlaced order when the frame is interlaced).
bool ReadRaster(GifFileType* gif, RawFrame* frame) {
  if (frame->width == 0 || frame->height == 0) {
    // Nothing to draw; the frame's code blocks still have to be passed over.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
      if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
  }
  const size_t stride = static_cast<size_t>(frame->width);
  // Every row is filled by the reads below, or the frame is refused.
  frame->raster = std::make_unique_for_overwrite<uint8_t[]>(stride * static_cast<size_t>(frame->height));
  auto row = [&](int y) { return frame->raster.get() + static_cast<size_t>(y) * stride; };
  if (gif->Image.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame->height; y += kStep[pass])
        if (DGifGetLine(gif, row(y), frame->width) == GIF_ERROR) return false;
  } else if (stride * static_cast<size_t>(frame->height) <= INT_MAX) {
    // All rows in one call, as giflib reads a whole frame itself.
    if (DGifGetLine(gif, row(0), frame->width * frame->height) == GIF_ERROR) return false;
  } else {
    for (int y = 0; y < frame->height; ++y)
      if (DGifGetLine(gif, row(y), frame->width) == GIF_ERROR) return false;
  }
  return true;
}

struct Rect {
  int left, top, right, bottom;
};

Rect ClipToCanvas(const RawFrame& f, int width, int height) {
  Rect r{std::max(f.left, 0), std::max(f.top, 0), std::min(f.left + f.width, width),
         std::min(f.top + f.height, height)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// to[i] = from[i] unless from[i] == key, eight indices at a time: for x =
// from ^ (key in every byte), a byte of x is non-zero exactly when bit 7 of
// ((x & 0x7F) + 0x7F) | x is set (no carry leaves a byte), and that bit spread
// over its byte selects `from` over `to`.
void DrawUnlessKey(uint8_t* to, const uint8_t* from, size_t n, uint8_t key) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  const uint64_t keys = 0x0101010101010101ull * key;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v, d;
    std::memcpy(&v, from + i, 8);
    std::memcpy(&d, to + i, 8);
    const uint64_t x = v ^ keys;
    const uint64_t drawn = ((((x & kLow7) + kLow7) | x) & kHigh) >> 7;
    const uint64_t mask = drawn * 0xFF;
    const uint64_t r = (v & mask) | (d & ~mask);
    std::memcpy(to + i, &r, 8);
  }
  for (; i < n; ++i)
    if (from[i] != key) to[i] = from[i];
}

// Draws, stores and disposes of each frame on one canvas of `Pixel`s. `colour`
// turns a frame's index into the canvas value.
template <typename Pixel, typename Colour>
void Compose(const std::vector<RawFrame>& frames, int width, int height, Pixel background, Colour colour,
             uint8_t* out) {
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<Pixel> canvas(area, background);
  std::vector<Pixel> previous;
  for (size_t i = 0; i < frames.size(); ++i) {
    const RawFrame& f = frames[i];
    const Rect r = ClipToCanvas(f, width, height);
    if (f.disposal == DISPOSE_PREVIOUS) previous = canvas;
    // A frame of no width draws nothing and has no raster to read.
    for (int y = r.top; r.right > r.left && y < r.bottom; ++y) {
      const uint8_t* src = f.raster.get() + static_cast<size_t>(y - f.top) * static_cast<size_t>(f.width);
      Pixel* dst = canvas.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      if constexpr (sizeof(Pixel) == 1) {
        // Indices are the canvas values: a row without a key is a copy, and
        // with one a select the compiler can do many pixels at a time.
        const uint8_t* from = src + (r.left - f.left);
        Pixel* to = dst + r.left;
        const int n = r.right - r.left;
        if (f.key < 0) {
          std::memcpy(to, from, static_cast<size_t>(n));
        } else {
          DrawUnlessKey(to, from, static_cast<size_t>(n), static_cast<uint8_t>(f.key));
        }
      } else {
        for (int x = r.left; x < r.right; ++x) {
          const uint8_t index = src[x - f.left];
          if (index != f.key) dst[x] = colour(f, index);
        }
      }
    }
    std::memcpy(out + i * area * sizeof(Pixel), canvas.data(), area * sizeof(Pixel));
    if (f.disposal == DISPOSE_BACKGROUND) {
      for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(canvas.data() + static_cast<size_t>(y) * static_cast<size_t>(width) + r.left,
                    r.right - r.left, background);
    } else if (f.disposal == DISPOSE_PREVIOUS) {
      canvas.swap(previous);
    }
  }
}

// True when a frame draws `key` as a colour, which a paletted result could not
// tell from a transparent pixel.
bool DrawsIndex(const RawFrame& f, int key, int width, int height) {
  if (f.key == key) return false;
  const Rect r = ClipToCanvas(f, width, height);
  if (r.right == r.left) return false;  // a frame of no width has no raster to search
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* src = f.raster.get() + static_cast<size_t>(y - f.top) * static_cast<size_t>(f.width);
    if (std::memchr(src + (r.left - f.left), key, static_cast<size_t>(r.right - r.left))) return true;
  }
  return false;
}

uint32_t Bgra(PaletteEntry c, uint8_t alpha) {
  return static_cast<uint32_t>(c.blue) | (static_cast<uint32_t>(c.green) << 8) |
         (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(alpha) << 24);
}

}  // namespace

bool DecodeGif(std::span<const uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  GifSource source{data.data(), data.size(), 0};
  int openError = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromMemory, &openError));
  if (!gif) return Fail(error, GifReason(openError));

  const std::vector<PaletteEntry> global = TableOf(gif->SColorMap);
  std::vector<RawFrame> frames;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  uint64_t rasterBytes = 0;
  for (bool done = false; !done;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
      // Data that ends cleanly after a whole frame, without the trailer byte,
      // still gives the frames read so far.
      if (!frames.empty() && source.pos == source.size) break;
      return Fail(error, GifReason(gif->Error));
    }
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Fail(error, GifReason(gif->Error));
        if (static_cast<int>(frames.size()) >= limits.maxFrames) return Fail(error, "too many frames");
        const GifImageDesc& desc = gif->Image;
        if (desc.Width < 0 || desc.Height < 0) return Fail(error, "bad frame size");
        const uint64_t area = static_cast<uint64_t>(desc.Width) * static_cast<uint64_t>(desc.Height);
        if (area > 0 && !CheckFrameSize(static_cast<uint64_t>(desc.Width), static_cast<uint64_t>(desc.Height),
                                        limits, error))
          return false;
        rasterBytes += area;
        if (rasterBytes > limits.maxTotalBytes) return Fail(error, "picture too large");
        RawFrame frame;
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.key = control.TransparentColor;
        frame.disposal = control.DisposalMode;
        frame.delay = control.DelayTime;
        frame.table = desc.ColorMap ? TableOf(desc.ColorMap) : global;
        if (frame.table.empty()) return Fail(error, "no colour table");
        if (!ReadRaster(gif.get(), &frame)) return Fail(error, GifReason(gif->Error));
        frames.push_back(std::move(frame));
        // A control block applies to the one frame after it.
        control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
          return Fail(error, GifReason(gif->Error));
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
          GraphicsControlBlock parsed;
          // A control block of the wrong length is passed over, as if absent.
          if (DGifExtensionToGCB(block[0], block + 1, &parsed) == GIF_OK) control = parsed;
        }
        while (block)
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Fail(error, GifReason(gif->Error));
        break;
      }
      case TERMINATE_RECORD_TYPE:
        done = true;
        break;
      default:
        break;
    }
  }
  if (frames.empty()) return Fail(error, "no frames");

  int width = gif->SWidth;
  int height = gif->SHeight;
  if (width <= 0 || height <= 0) {
    width = std::max(frames[0].left + frames[0].width, 1);
    height = std::max(frames[0].top + frames[0].height, 1);
  }

  // The result stays paletted when every frame uses the first frame's table
  // and the transparent index is never drawn as a colour.
  int key = -1;
  for (const RawFrame& f : frames)
    if (f.key >= 0) {
      key = f.key;
      break;
    }
  bool paletted = true;
  for (const RawFrame& f : frames)
    if (f.table != frames[0].table || (key >= 0 && DrawsIndex(f, key, width, height))) {
      paletted = false;
      break;
    }

  out->paletted = paletted;
  out->hasAlpha = !paletted && key >= 0;
  if (!SizeFrames(out, static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                  static_cast<int>(frames.size()), limits, error))
    return false;
  for (size_t i = 0; i < frames.size(); ++i) out->delays[i] = frames[i].delay;

  const int backgroundIndex = gif->SBackGroundColor;
  if (paletted) {
    out->palette = frames[0].table;
    out->transparentIndex = key;
    const uint8_t background = static_cast<uint8_t>(key >= 0 ? key : std::clamp(backgroundIndex, 0, 255));
    Compose<uint8_t>(
        frames, width, height, background, [](const RawFrame&, uint8_t index) { return index; },
        out->pixels.data());
  } else {
    const std::vector<PaletteEntry>& backgroundTable = global.empty() ? frames[0].table : global;
    uint32_t background = 0;  // transparent
    if (key < 0)
      background = backgroundIndex >= 0 && static_cast<size_t>(backgroundIndex) < backgroundTable.size()
                       ? Bgra(backgroundTable[static_cast<size_t>(backgroundIndex)], 255)
                       : Bgra({}, 255);
    Compose<uint32_t>(
        frames, width, height, background,
        [](const RawFrame& f, uint8_t index) {
          return index < f.table.size() ? Bgra(f.table[index], 255) : Bgra({}, 255);
        },
        out->pixels.data());
  }
  return true;
}

}  // namespace plat::image_decode
