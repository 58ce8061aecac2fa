// The paint back end's pixel work besides drawing: rectangles cut to a
// buffer and copied between buffers of one size, and the finished 32-bit
// frame converted to the pixel formats of 24- and 16-bit displays. Every
// buffer here is 32-bit pixels (blue, green, red, alpha), rows top first,
// `width` pixels to a row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Types.h"

// Cuts `rect` to a width x height buffer: left and top at least 0, right at
// most the width, bottom at most the height, then left at most right and top
// at most bottom. A rectangle wholly outside becomes empty.
plat::RECT ClampRectToBuffer(const plat::RECT& rect, int32_t width, int32_t height);

// Copies the pixels of `rect` (clamped already) from one buffer to another
// of the same size; nothing for an empty rectangle.
void CopyRect(const uint32_t* from, uint32_t* to, int32_t width, const plat::RECT& rect);

// 24 bits: blue, green, red of each pixel, 3 bytes per pixel, rows packed one
// after the other (no row padding); alpha is dropped. `out` holds count x 3
// bytes.
void ConvertTo24(const uint32_t* pixels, size_t count, uint8_t* out);

// 16 bits, RGB565 little-endian words:
//   word = (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3)
// so white is 0xFFFF and pure red 0xF800. `out` holds count x 2 bytes.
void ConvertTo565(const uint32_t* pixels, size_t count, uint8_t* out);
