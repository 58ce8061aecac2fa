// Base64 text of bytes (standard alphabet, '=' fill), as the HTTP proxy's
// Basic credentials and other text channels carry it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CBase64 {
 public:
  virtual ~CBase64() = default;

  // Fills the decode table; the decoders call it when it is not built yet.
  virtual void BuildDecodeTable();
  // Both decoders give 1 when decoding stopped at an '=' character and 0
  // otherwise; after an invalid input the output is empty and the result 0.
  virtual int DecodeText(std::string_view text, std::vector<uint8_t>& out);
  virtual int DecodeBytes(std::span<const uint8_t> chars, std::vector<uint8_t>& out);
  // Base64 characters with CR LF after every 72 characters (never after a
  // final group that carries '='). Always 1.
  virtual int EncodeText(std::span<const uint8_t> in, std::string& out);
  // Base64 characters only, all on one line. Always 1.
  virtual int EncodeBytes(std::span<const uint8_t> in, std::vector<uint8_t>& out);

 private:
  int Decode(const uint8_t* chars, size_t len, std::vector<uint8_t>& out);
  // Appends the characters; `lineBreaks` adds CR LF after every 72 of them.
  static void Encode(std::span<const uint8_t> in, bool lineBreaks, std::string& out);

  // Per character code: 0-63 an alphabet value, kSkip for white space,
  // kInvalid otherwise.
  uint8_t decodeTable_[256] = {};
  bool tableBuilt_ = false;
};
