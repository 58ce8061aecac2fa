// The zlib transform of the codec's compress stage: a zlib-wrapped deflate
// stream that is sync-flushed and never finished (no final block, no Adler-32
// trailer), as the peer sends and expects it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ByteStream.h"

inline constexpr uint32_t CODEC_COMPRESS_ZLIB = 0x400;

// Deflates data into out (replacing its contents). 1 when at least one byte
// came out, so an empty input fails.
int ZlibCompress(const uint8_t* data, size_t length, CByteStream& out);
// Inflates data into out (replacing its contents), producing no more than
// maxOutput bytes. Ends at the end of the stream, when the input is used up,
// when maxOutput is reached, or at an error (keeping what came before it).
// 1 when at least one byte came out.
int ZlibDecompress(const uint8_t* data, size_t length, size_t maxOutput, CByteStream& out);

class CCompressStage {
 public:
  virtual ~CCompressStage() = default;

  // 0 unless flags hold CODEC_COMPRESS_ZLIB and one direction bit
  // (CODEC_STAGE_ENCODE compresses, CODEC_STAGE_DECODE inflates up to
  // maxOutput bytes); otherwise the result of the zlib transform.
  static int Transform(const uint8_t* data, size_t length, CByteStream& out, uint32_t flags,
                       size_t maxOutput);
};
