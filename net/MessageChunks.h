// Chunk records: an encoded message cut into [u32 n][n bytes] records, one
// per frame. Every record but the last holds exactly maxChunk bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/ByteStream.h"

// The largest chunk this system cuts or accepts.
inline constexpr int kMaxChunkBytes = 4000;

// Replaces out with the records of in; returns their count (0 for empty
// input or a maxChunk outside 1..4000).
int SplitMessageChunks(const uint8_t* in, size_t length, CByteStream& out, int maxChunk);
// Replaces out with the joined bytes of the records in `in` (trailing 1 to 4
// bytes are ignored). Returns the number of records joined, 0 on failure: a
// record length above maxChunk logs "packet length error! len = %ld", a
// negative one or one longer than the bytes left logs "packet decompose
// error! len = %ld".
int JoinMessageChunks(const uint8_t* in, size_t length, CByteStream& out, int maxChunk);

// The checks of JoinMessageChunks, with its log lines, without joining:
// the number of records (0 on failure) and in *joinedLength the bytes they
// hold.
int CheckMessageChunks(const uint8_t* in, size_t length, int maxChunk, size_t* joinedLength);
// Replaces out with the records that SplitMessageChunks makes of `length`
// bytes, their length words written and their payloads left for the caller
// to fill (RecordCursor walks them). Returns the record count, 0 as Split.
int LayOutMessageChunks(size_t length, CByteStream& out, int maxChunk);
