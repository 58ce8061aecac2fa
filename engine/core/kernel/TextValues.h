// Text values of the engine's configuration: integers, booleans and quoted
// texts read from text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// atoi of the text, clamped to the int32 range.
int32_t ParseInt(const char* text);
// What lies strictly between the first and the last double quote; the text
// itself when it holds fewer than two.
std::string GetQuotedText(std::string_view text);

// The type of the values SplitTextValues makes.
inline constexpr uint8_t kTextValueTypeText = 5;

struct TextValue {
  std::string text;
  uint8_t type = 0;
  uint8_t flag = 0;

  std::string GetText() const { return text; }
  int32_t ToInt() const { return ParseInt(text.c_str()); }
  // "TRUE" gives 1, "FALSE" 0 (exact case), any other text its atoi.
  int32_t ToBool() const;
  void SetType(uint8_t newType, uint8_t newFlag) {
    type = newType;
    flag = newFlag;
  }
};
