// File forms of the skin's pictures and sounds: pps for images of several
// frames (and for three-slice images that carry their caps as a hotspot),
// PNG for single frames, 24-bit BMP for the wait dialog's background, ICO for
// the replay icon, 16-bit PCM WAV and Standard MIDI files.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skin-gen/Inventory.h"

namespace skin {

// Frames of one picture as straight-alpha 32-bit words 0xAARRGGBB, stacked
// vertically: frame i is rows i*height .. (i+1)*height-1.
struct Frames {
  int width = 0;
  int height = 0;
  int count = 0;
  std::vector<uint32_t> pixels;

  const uint32_t* Frame(int i) const { return pixels.data() + static_cast<size_t>(i) * width * height; }
};

// Appends the surface (premultiplied ARGB32 of the frame's size) to `frames`.
void AppendFrame(cairo_surface_t* surface, Frames& frames);

// The file bytes for the item's extension (SkinItem::Extension()); empty
// when the form is unknown or the encoder refuses the picture.
std::vector<uint8_t> EncodePicture(const SkinItem& item, const Frames& frames);

// Mono 16-bit PCM at `rate` samples a second; samples are clipped to [-1, 1].
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int rate);

// The caps of a three-slice image as the engine reads its hotspot: the cap
// drawn is (size + 1) / 2 + origin, so origin = cap - (size + 1) / 2.
int SliceOrigin(int size, int cap);

}  // namespace skin
