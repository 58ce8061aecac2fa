// A copy of a text into a fixed-size buffer that cuts a long text between
// whole characters and marks the cut with dots (the frame's user list).
#pragma once

#include <cstddef>

// Into `dst` of `size` bytes:
// - a text of at most size - 1 bytes is copied with its terminating zero;
// - otherwise a text shorter than 5 bytes leaves `dst` untouched;
// - otherwise whole characters are copied while fewer than size - 4 bytes are
//   taken, and the result, size - 1 bytes and a zero, ends in "..": when the
//   copy ended exactly at size - 4, the character there is added, a single
//   byte followed by "..", a two-byte character whole and followed by ".".
// Buffers of fewer than 5 bytes get as much of ".." as fits and a zero; a
// size of 0 writes nothing. Characters are walked as everywhere in the
// program (plat::GbkCharLength).
void EllipsizeText(const char* text, char* dst, size_t size);
