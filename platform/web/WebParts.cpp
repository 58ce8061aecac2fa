/*
 * Turns text and bytes from one form into another for the web view, and writes its log. Form data
 * is split into pairs, decoded from its percent form, converted from GBK to UTF-8 and escaped into
 * hidden inputs of a page that submits itself. Typed GBK bytes are joined into characters, with a
 * pending lead byte as the only state between calls. Log lines go to one sink shared by the whole
 * process, or to stderr without one.
 */
#include "platform/web/WebParts.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/text/Gbk.h"
#include "platform/web/WebView.h"

namespace plat {

namespace {

WebLogSink g_sink = nullptr;

// -1 marks a byte that is no hex digit, so DecodeFormPart keeps a stray '%' as it is: "100%" stays
// "100%".
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One name or value of form data: "%XX" is a byte, '+' a blank.
std::string DecodeFormPart(std::span<const uint8_t> part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    const uint8_t c = part[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < part.size() && HexValue(part[i + 1]) >= 0 && HexValue(part[i + 2]) >= 0) {
      // For "%D6" this is 13 * 16 + 6 = 214, the byte 0xD6.
      out += static_cast<char>(HexValue(part[i + 1]) * 16 + HexValue(part[i + 2]));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void SetWebLogSink(WebLogSink sink) {
  g_sink = sink;
}

namespace web {

// lead_ is cleared before the trail byte is examined, so a pair that fails to convert leaves
// nothing pending. A byte that cannot trail falls through and is treated as a first byte.
std::optional<char32_t> GbkCharJoiner::Feed(uint8_t b) {
  if (lead_) {
    const uint8_t lead = lead_;
    lead_ = 0;
    if (IsGbkTrailByte(b)) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(b)};
      std::u32string u;
      if (GbkToUcs4(std::string_view(pair, 2), u) && u.size() == 1) return u[0];
      return std::nullopt;
    }
  }
  if (IsGbkLeadByte(b)) {
    lead_ = b;
    return std::nullopt;
  }
  if (b >= 0x80) return std::nullopt;
  return static_cast<char32_t>(b);
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool BuildPostFormPage(std::string_view actionUtf8, std::span<const uint8_t> postData, std::string* html) {
  std::string inputs;
  size_t start = 0;
  // For "a=1&b=2" start goes 0, 4, 8 and the loop ends past size 7. Empty pairs, as in "a=1&&b=2",
  // add no input.
  while (start <= postData.size()) {
    size_t end = start;
    while (end < postData.size() && postData[end] != '&') ++end;
    std::span<const uint8_t> pair = postData.subspan(start, end - start);
    if (!pair.empty()) {
      size_t eq = 0;
      while (eq < pair.size() && pair[eq] != '=') ++eq;
      std::string name, value;
      if (!GbkToUtf8(DecodeFormPart(pair.subspan(0, eq)), name)) return false;
      // A pair without '=' keeps an empty value.
      if (eq < pair.size() && !GbkToUtf8(DecodeFormPart(pair.subspan(eq + 1)), value)) return false;
      inputs +=
          "<input type=\"hidden\" name=\"" + EscapeHtml(name) + "\" value=\"" + EscapeHtml(value) + "\">";
    }
    start = end + 1;
  }
  *html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
      "<form method=\"post\" accept-charset=\"GBK\" enctype=\"application/x-www-form-urlencoded\" action=\"" +
      EscapeHtml(actionUtf8) + "\">" + inputs +
      "</form><script>document.forms[0].submit();</script></body></html>";
  return true;
}

// "page?a=1#x" becomes "page?...", and a lone fragment is replaced by the same mark.
std::string UrlForLog(std::string_view url) {
  const size_t cut = url.find_first_of("?#");
  std::string out(url.substr(0, cut));
  if (cut != std::string_view::npos) out += "?...";
  return out;
}

// Text beyond 1023 bytes is cut off. The line lives on this stack, so a sink that keeps it must
// copy it.
void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (g_sink) {
    g_sink(line);
  } else {
    std::fprintf(stderr, "web: %s\n", line);
  }
}

}  // namespace web

}  // namespace plat
