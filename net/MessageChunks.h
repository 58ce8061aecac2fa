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
