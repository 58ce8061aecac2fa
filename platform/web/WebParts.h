// Pieces of the web view that need no browser: joining WM_CHAR bytes into
// characters, the self-posting form that carries POST data, and the log.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat::web {

// Joins GBK bytes as WM_CHAR delivers them (a lead byte, then its trail byte)
// into Unicode characters. A lead byte followed by a byte that cannot trail it
// is dropped, and the second byte starts afresh.
class GbkCharJoiner {
 public:
  // The character completed by `b`, if any.
  std::optional<char32_t> Feed(uint8_t b);
  void Reset() { lead_ = 0; }

 private:
  uint8_t lead_ = 0;
};

// A page that sends `postData` to `actionUtf8` at once, as a form would: the
// data is read as application/x-www-form-urlencoded pairs ("a=1&b=%D6%D0",
// '+' for a blank), each value GBK, and the form posts them with the GBK
// charset, so data in the canonical form a browser writes arrives byte for
// byte. False (nothing written) when the data has bytes that no form can
// carry: a pair that does not decode to GBK text.
bool BuildPostFormPage(std::string_view actionUtf8, std::span<const uint8_t> postData, std::string* html);

// Text for HTML content and attribute values (& < > " ').
std::string EscapeHtml(std::string_view text);

// An address fit for a log line: its query and fragment (which may hold a
// user id and a signature) are left out.
std::string UrlForLog(std::string_view url);

// Writes one diagnostic line (printf format) to the sink of SetWebLogSink.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat::web
