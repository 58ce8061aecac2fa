// GBK text comes from files, the network and the clipboard with any bytes in
// it: cuts and caret walks must stay on character boundaries inside the text,
// and conversions must take any input without reading past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Gbk.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// True when `pos` is where a character of `text` begins (or its end).
bool IsCharStart(std::string_view text, size_t pos) {
  size_t i = 0;
  while (i < pos) i += plat::GbkCharLength(text, i);
  return i == pos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  size_t cut = plat::GbkCutLength(text, limit);
  Check(cut <= limit && cut <= text.size() && IsCharStart(text, cut));
  // Only a character that would cross the limit is left out.
  Check(cut == text.size() || cut == limit || cut + plat::GbkCharLength(text, cut) > limit);
  Check(plat::CutGbk(text, limit) == text.substr(0, cut));

  std::vector<char> buffer(limit + 1, 'X');
  plat::CopyGbk(buffer.data(), buffer.size(), text);
  size_t copied = plat::GbkCutLength(text, limit);
  Check(std::string_view(buffer.data(), copied) == text.substr(0, copied) && buffer[copied] == '\0');

  for (size_t pos : {text.size(), text.size() / 2, size_t{1}}) {
    if (pos == 0 || pos > text.size()) continue;
    size_t start = plat::GbkPrevCharStart(text, pos);
    Check(start < pos && IsCharStart(text, start) && start + plat::GbkCharLength(text, start) >= pos);
  }

  std::string out;
  if (plat::GbkToUtf8(text, out)) Check(plat::GbkToUtf8Lossy(text) == out);
  plat::Utf8ToGbk(text, out);
  plat::Utf8ToGbkLossy(text);
  std::u32string ucs4;
  plat::GbkToUcs4(text, ucs4);
  std::u32string wide(text.size() / 4, U'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char32_t>(data[1 + 4 * i] | data[2 + 4 * i] << 8 | data[3 + 4 * i] << 16 |
                                    static_cast<uint32_t>(data[4 + 4 * i]) << 24);
  }
  plat::Ucs4ToGbk(wide, out);
  return 0;
}
