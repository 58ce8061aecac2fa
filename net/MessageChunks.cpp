/*
 * Cuts a message into length-prefixed records and joins them again. Splitting lays out the length
 * words first and then copies the payload between them; joining checks every record before it
 * sizes the output and copies. Both clear `out` before reading `in`, so `in` must not point into
 * `out`.
 */
#include "net/MessageChunks.h"

#include <algorithm>
#include <span>

#include "net/BytePieces.h"
#include "net/KrxLog.h"
#include "platform/base/Bytes.h"

int LayOutMessageChunks(size_t length, CByteStream& out, int maxChunk) {
  out.Resize(0);
  if (maxChunk < 1 || maxChunk > kMaxChunkBytes || length == 0) return 0;
  size_t step = static_cast<size_t>(maxChunk);
  // Rounded up: 9000 bytes at 4000 give 12999 / 4000 = 3 records (4000, 4000, 1000) and 9012 bytes
  // of output.
  size_t count = (length + step - 1) / step;
  out.Resize(length + count * 4);
  uint8_t* at = out.GetData();
  for (size_t done = 0; done < length; done += step) {
    size_t n = std::min(step, length - done);
    plat::PutU32(at, 0, static_cast<uint32_t>(n));
    at += 4 + n;
  }
  return static_cast<int>(count);
}

int SplitMessageChunks(const uint8_t* in, size_t length, CByteStream& out, int maxChunk) {
  int count = LayOutMessageChunks(length, out, maxChunk);
  if (!count) return 0;
  PieceCursor<const uint8_t> from;
  from.Add(in, length);
  RecordCursor<uint8_t> to(out.GetData(), out.GetSize());
  CopyPieces(from, to, length);
  return count;
}

int CheckMessageChunks(const uint8_t* in, size_t length, int maxChunk, size_t* joinedLength) {
  *joinedLength = 0;
  plat::ByteReader reader(in, length);
  int count = 0;
  size_t joined = 0;
  // Five bytes are a length word and at least one more; a shorter tail ends the walk without
  // failing.
  while (reader.remaining() >= 5) {
    int32_t n = reader.I32();
    if (n > maxChunk || n < 0 || static_cast<size_t>(n) > reader.remaining()) {
      if (n > maxChunk)
        KrxLogPrintf("packet length error! len = %ld", static_cast<long>(n));
      else
        KrxLogPrintf("packet decompose error! len = %ld", static_cast<long>(n));
      return 0;
    }
    reader.Skip(static_cast<size_t>(n));
    joined += static_cast<size_t>(n);
    ++count;
  }
  *joinedLength = joined;
  return count;
}

int JoinMessageChunks(const uint8_t* in, size_t length, CByteStream& out, int maxChunk) {
  out.Resize(0);
  size_t joined = 0;
  int count = CheckMessageChunks(in, length, maxChunk, &joined);
  if (!count) return 0;
  // The sum leaves out the length words, so it is the exact payload size.
  out.Resize(joined);
  RecordCursor<const uint8_t> from(in, length);
  PieceCursor<uint8_t> to;
  to.Add(out.GetData(), joined);
  CopyPieces(from, to, joined);
  return count;
}
