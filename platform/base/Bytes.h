// Little-endian reads and writes at byte offsets, for every record that peers
// or files share. The bounded reader never walks off its buffer: a read past
// the end gives zeros and marks the reader as failed, so a decoder checks once
// at the end instead of before every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline uint16_t GetU16(const void* base, size_t off) {
  const auto* p = static_cast<const uint8_t*>(base) + off;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const void* base, size_t off) {
  const auto* p = static_cast<const uint8_t*>(base) + off;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const void* base, size_t off) {
  return static_cast<int32_t>(GetU32(base, off));
}
inline uint64_t GetU64(const void* base, size_t off) {
  return static_cast<uint64_t>(GetU32(base, off)) | (static_cast<uint64_t>(GetU32(base, off + 4)) << 32);
}
inline void PutU16(void* base, size_t off, uint16_t v) {
  auto* p = static_cast<uint8_t*>(base) + off;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(void* base, size_t off, uint32_t v) {
  auto* p = static_cast<uint8_t*>(base) + off;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutI32(void* base, size_t off, int32_t v) {
  PutU32(base, off, static_cast<uint32_t>(v));
}
inline void PutU64(void* base, size_t off, uint64_t v) {
  PutU32(base, off, static_cast<uint32_t>(v));
  PutU32(base, off + 4, static_cast<uint32_t>(v >> 32));
}
// Big-endian (network order), for proxy handshakes and the like.
inline uint16_t GetBE16(const void* base, size_t off) {
  const auto* p = static_cast<const uint8_t*>(base) + off;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void PutBE16(void* base, size_t off, uint16_t v) {
  auto* p = static_cast<uint8_t*>(base) + off;
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Appends two lowercase hex digits per byte.
inline void AppendLowerHex(const void* bytes, size_t count, std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(bytes);
  text.reserve(text.size() + 2 * count);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[p[i] >> 4];
    text += kDigits[p[i] & 0xF];
  }
}

// A cursor over bytes it does not own.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* data() const { return p_; }

  // True when `n` more bytes are there; otherwise marks the reader failed.
  bool Need(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  uint8_t U8() { return Need(1) ? p_[pos_++] : 0; }
  uint16_t U16() { return Take<uint16_t>(2, GetU16); }
  uint32_t U32() { return Take<uint32_t>(4, GetU32); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() { return Take<uint64_t>(8, GetU64); }
  // Copies `n` bytes out (zeros when they are not there).
  bool Bytes(void* out, size_t n) {
    if (!Need(n)) {
      if (n) std::memset(out, 0, n);
      return false;
    }
    if (n) std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  // A view of the next `n` bytes (empty when they are not there).
  std::span<const uint8_t> View(size_t n) {
    if (!Need(n)) return {};
    std::span<const uint8_t> v(p_ + pos_, n);
    pos_ += n;
    return v;
  }
  bool Skip(size_t n) {
    if (!Need(n)) return false;
    pos_ += n;
    return true;
  }
  // A fixed-width text field: the bytes up to the first NUL, never past `n`.
  std::string FixedText(size_t n) {
    auto v = View(n);
    size_t len = 0;
    while (len < v.size() && v[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(v.data()), len);
  }
  bool Seek(size_t pos) {
    if (!ok_ || pos > size_) {
      ok_ = false;
      return false;
    }
    pos_ = pos;
    return true;
  }

 private:
  template <typename T, typename F>
  T Take(size_t n, F get) {
    if (!Need(n)) return 0;
    T v = get(p_, pos_);
    pos_ += n;
    return v;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends little-endian fields to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    Grow(2, [&](uint8_t* p) { PutU16(p, 0, v); });
  }
  void U32(uint32_t v) {
    Grow(4, [&](uint8_t* p) { PutU32(p, 0, v); });
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    Grow(8, [&](uint8_t* p) { PutU64(p, 0, v); });
  }
  void Bytes(const void* data, size_t n) {
    const auto* b = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), b, b + n);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  // A fixed-width text field: the text cut to n - 1 bytes, NUL-padded to n.
  // GBK callers cut on a character boundary first (plat::CutGbk).
  void FixedText(std::string_view s, size_t n);
  size_t size() const { return out_.size(); }

 private:
  template <typename F>
  void Grow(size_t n, F put) {
    size_t at = out_.size();
    out_.resize(at + n);
    put(out_.data() + at);
  }
  std::vector<uint8_t>& out_;
};

inline void ByteWriter::FixedText(std::string_view s, size_t n) {
  if (n == 0) return;
  size_t len = s.size() < n - 1 ? s.size() : n - 1;
  Bytes(s.data(), len);
  Zeros(n - len);
}

}  // namespace plat
