/*
 * Wraps zlib's one-call functions around vectors: compression finds its buffer size by retrying,
 * decompression depends on the size the caller passes in.
 */
#include "engine/core/kernel/ZlibBuffers.h"

#include <zlib.h>

std::vector<uint8_t> CompressData(const void* data, size_t length) {
  std::vector<uint8_t> out;
  if (length == 0) return out;
  // Incompressible input comes out longer than it went in; grow by the input
  // length until zlib has room.
  size_t capacity = length;
  for (;;) {
    out.resize(capacity);
    // Reset for each try, because compress takes the room available in it and returns the size
    // used.
    uLongf produced = static_cast<uLongf>(capacity);
    int rc = compress(out.data(), &produced, static_cast<const Bytef*>(data), static_cast<uLong>(length));
    if (rc == Z_OK) {
      out.resize(produced);
      out.shrink_to_fit();
      return out;
    }
    if (rc != Z_BUF_ERROR) return {};
    capacity += length;
  }
}

std::vector<uint8_t> UncompressData(size_t& length, const void* data, size_t dataLength) {
  std::vector<uint8_t> out(length, 0);
  if (length == 0) return out;
  uLongf produced = static_cast<uLongf>(length);
  int rc = uncompress(out.data(), &produced, static_cast<const Bytef*>(data), static_cast<uLong>(dataLength));
  // The vector keeps its full size even after a failure or a shorter stream, so only `length`
  // tells how much of it is data.
  length = rc == Z_OK ? produced : 0;
  return out;
}
