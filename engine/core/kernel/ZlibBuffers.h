// Whole buffers through zlib's one-call compress and uncompress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A complete zlib stream (default level) of `length` bytes at `data`; its size
// is the compressed length. Empty when `length` is 0 or zlib fails.
std::vector<uint8_t> CompressData(const void* data, size_t length);

// Inflates a zlib stream into a zero-filled buffer of `length` bytes, the size
// the caller already knows. On return `length` holds the inflated byte count,
// or 0 when the stream is damaged or inflates to more than the buffer holds.
std::vector<uint8_t> UncompressData(size_t& length, const void* data, size_t dataLength);
