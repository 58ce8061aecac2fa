// The engine's own multi-frame image file format, ".pps": a 32-byte header,
// the palette, every frame as a 20-byte frame header with a colour plane and
// an optional alpha plane (each raw, run-length coded or zlib), and the
// hotspot. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/image/ImageInfo.h"

inline constexpr size_t PPS_HEADER_BYTES = 32;
inline constexpr size_t PPS_FRAME_HEADER_BYTES = 20;

// Compression types (header byte 3).
inline constexpr int PPS_RAW = 1;       // the raw frame as the colour plane
inline constexpr int PPS_RLE = 3;       // both planes run-length coded
inline constexpr int PPS_RLE_ZLIB = 4;  // colour run-length coded, alpha zlib
inline constexpr int PPS_ZLIB = 5;      // both planes zlib
inline constexpr int PPS_SMALLEST = 6;  // colour the smaller of the two, alpha zlib

// Frame flags.
inline constexpr uint8_t PPS_FRAME_INDEXED = 0x1;
inline constexpr uint8_t PPS_FRAME_ALPHA = 0x4;
inline constexpr uint8_t PPS_FRAME_RLE = 0x10;
inline constexpr uint8_t PPS_FRAME_ZLIB = 0x20;

// Decoded images larger than this are refused (a skin image is a few MB).
inline constexpr uint32_t PPS_MAX_PIXEL_BYTES = 256u << 20;

// The whole file for `image`; its length is the header's file size. With
// IMGF_PALETTE_BLOCK the 32 bytes at `paletteBlock` are stored (zeros when
// null). Empty for an unknown compression type or an image whose buffers
// cannot hold a frame.
std::vector<uint8_t> EncodePps(const ImageInfo& image, const uint8_t* paletteBlock, int compressionType);

// Fills `out` from a whole file in memory and returns the decoded pixel byte
// count; buffers `out` held before are freed. Every size and offset is
// checked against the bytes given; a bad file gets a daily-log line, returns
// 0 and leaves `out` unchanged. `id`, `framesPerRow` and `timeStamp` are left
// to the caller.
uint32_t DecodePps(const uint8_t* data, size_t size, ImageInfo& out);

// Writes a buffer that begins with "pps" (its header's file size of bytes)
// through WriteWholeFile; 0 without the magic or when the buffer is shorter
// than its header says, else the writer's result.
int SavePpsFile(const uint8_t* buffer, size_t size, std::string_view path);

// The run-length code of a plane of `count` elements of 1 or 3 bytes.
std::vector<uint8_t> RleEncode8(const uint8_t* plane, size_t count);
std::vector<uint8_t> RleEncode24(const uint8_t* plane, size_t count);
// Decodes a run-length code into exactly `outBytes` bytes of elements of
// `elementBytes`; false when the code runs past its input or its output, or
// does not fill the output.
bool RleDecode(const uint8_t* code, size_t codeSize, size_t elementBytes, uint8_t* out, size_t outBytes);
