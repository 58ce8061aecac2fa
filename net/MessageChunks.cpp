#include "net/MessageChunks.h"

#include <algorithm>
#include <span>

#include "net/KrxLog.h"
#include "platform/base/Bytes.h"

int SplitMessageChunks(const uint8_t* in, size_t length, CByteStream& out, int maxChunk) {
  out.Resize(0);
  if (maxChunk < 1 || maxChunk > kMaxChunkBytes) return 0;
  size_t step = static_cast<size_t>(maxChunk);
  out.Reserve(length + (length / step + 1) * 4);
  int count = 0;
  for (size_t at = 0; at < length; at += step, ++count) {
    size_t n = std::min(step, length - at);
    uint8_t word[4];
    plat::PutU32(word, 0, static_cast<uint32_t>(n));
    out.Append(word, sizeof word);
    out.Append(in + at, n);
  }
  return count;
}

int JoinMessageChunks(const uint8_t* in, size_t length, CByteStream& out, int maxChunk) {
  out.Resize(0);
  out.Reserve(length);
  plat::ByteReader reader(in, length);
  int count = 0;
  while (reader.remaining() >= 5) {
    int32_t n = reader.I32();
    if (n > maxChunk || n < 0 || static_cast<size_t>(n) > reader.remaining()) {
      if (n > maxChunk)
        KrxLogPrintf("packet length error! len = %ld", static_cast<long>(n));
      else
        KrxLogPrintf("packet decompose error! len = %ld", static_cast<long>(n));
      out.Resize(0);
      return 0;
    }
    std::span<const uint8_t> record = reader.View(static_cast<size_t>(n));
    out.Append(record.data(), record.size());
    ++count;
  }
  return count;
}
