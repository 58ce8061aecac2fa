// Bytes that lie in several places, walked in order as one run: the payloads
// of a message's chunk records, or a message's prefix and its data block.
// The codec reads and writes a message where it lies through these, instead
// of joining its pieces into a new buffer before each step.
//
// A cursor offers Here(), the contiguous bytes from its position to the end
// of the current piece (empty at the end of the run), and Advance(n) for n
// up to Here().size().
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "net/AesCipher.h"
#include "platform/base/Bytes.h"

// Up to three pieces given one by one.
template <typename Byte>
class PieceCursor {
 public:
  // Empty pieces are left out.
  void Add(Byte* data, size_t size) {
    if (size) pieces_[count_++] = {data, size};
  }
  std::span<Byte> Here() const { return at_ < count_ ? pieces_[at_].subspan(offset_) : std::span<Byte>(); }
  void Advance(size_t n) {
    offset_ += n;
    while (at_ < count_ && offset_ == pieces_[at_].size()) {
      ++at_;
      offset_ = 0;
    }
  }

 private:
  std::array<std::span<Byte>, 3> pieces_{};
  size_t count_ = 0;
  size_t at_ = 0;
  size_t offset_ = 0;
};

// The payloads of chunk records ([u32 n][n bytes]...) that were checked
// already (CheckMessageChunks, or laid out by LayOutMessageChunks): records
// are read while at least 5 bytes remain, as joining them does.
template <typename Byte>
class RecordCursor {
 public:
  RecordCursor(Byte* records, size_t size) : next_(records), end_(records + size) { NextRecord(); }
  std::span<Byte> Here() const { return {here_, left_}; }
  void Advance(size_t n) {
    here_ += n;
    left_ -= n;
    if (left_ == 0) NextRecord();
  }

 private:
  void NextRecord() {
    while (end_ - next_ >= 5) {
      left_ = plat::GetU32(next_, 0);
      here_ = next_ + 4;
      if (left_ > static_cast<size_t>(end_ - here_)) break;  // not a checked record: the run ends
      next_ = here_ + left_;
      if (left_) return;
    }
    left_ = 0;
  }

  Byte* next_;
  Byte* end_;
  Byte* here_ = nullptr;
  size_t left_ = 0;
};

// Copies n bytes out of `in`, zero-filling what lies past its end.
template <typename In>
void ReadPieces(In& in, uint8_t* out, size_t n) {
  while (n) {
    auto here = in.Here();
    if (here.empty()) {
      std::memset(out, 0, n);
      return;
    }
    size_t step = std::min(n, here.size());
    std::memcpy(out, here.data(), step);
    in.Advance(step);
    out += step;
    n -= step;
  }
}

// Copies n bytes into `out`, dropping what lies past its end.
template <typename Out>
void WritePieces(Out& out, const uint8_t* in, size_t n) {
  while (n) {
    auto here = out.Here();
    if (here.empty()) return;
    size_t step = std::min(n, here.size());
    std::memcpy(here.data(), in, step);
    out.Advance(step);
    in += step;
    n -= step;
  }
}

// Copies n bytes from `in` to `out` piece by piece.
template <typename In, typename Out>
void CopyPieces(In& in, Out& out, size_t n) {
  while (n) {
    auto from = in.Here();
    auto to = out.Here();
    if (from.empty() || to.empty()) {
      uint8_t gap[CAesCipher::kBlock];
      size_t step = std::min(n, sizeof gap);
      ReadPieces(in, gap, step);
      WritePieces(out, gap, step);
      n -= step;
      continue;
    }
    size_t step = std::min({n, from.size(), to.size()});
    std::memcpy(to.data(), from.data(), step);
    in.Advance(step);
    out.Advance(step);
    n -= step;
  }
}

// AES-ECB over `bytes` (a multiple of 16) from `in` to `out`: the blocks that
// lie whole in one piece on both sides run in place, a block cut by a piece
// boundary goes through a 16-byte block of its own. Past the end of `in` the
// input is zeros, past the end of `out` the output is dropped. False when
// the cipher refused.
template <typename In, typename Out>
bool RunBlocksOverPieces(CAesCipher& cipher, bool encrypt, In& in, Out& out, size_t bytes) {
  constexpr size_t kBlock = CAesCipher::kBlock;
  auto run = [&](const uint8_t* from, size_t n, uint8_t* to) {
    return (encrypt ? cipher.EncryptBlocks(from, n, to) : cipher.DecryptBlocks(from, n, to)) == 1;
  };
  while (bytes) {
    auto from = in.Here();
    auto to = out.Here();
    size_t whole = std::min({bytes, from.size(), to.size()}) / kBlock * kBlock;
    if (whole) {
      if (!run(from.data(), whole, to.data())) return false;
      in.Advance(whole);
      out.Advance(whole);
      bytes -= whole;
      continue;
    }
    uint8_t block[kBlock];
    ReadPieces(in, block, kBlock);
    if (!run(block, kBlock, block)) return false;
    WritePieces(out, block, kBlock);
    bytes -= kBlock;
  }
  return true;
}
