// Opening a web address in the user's browser. Addresses come from text that
// other users and the server write (chat, notices, lists), so only plain
// http and https addresses are opened, and only by starting one fixed opener
// program with the address as its single argument: no shell ever sees it,
// and nothing in the address can become an option, a second command or a
// local file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plat {

// Why an address was accepted or refused.
enum class UrlCheck {
  Ok,
  Empty,
  TooLong,
  NotWeb,        // a scheme other than http or https, or none
  NoHost,        // nothing, or no valid host, between "//" and the path
  BadCharacter,  // whitespace, quotes, control bytes or others no address holds
  BadEncoding,   // a '%' without two hex digits, or bytes that are no GBK text
};
const char* DescribeUrlCheck(UrlCheck check);

// The longest address opened, in bytes as given.
inline constexpr size_t kMaxWebUrlLength = 4096;

// Checks a GBK address: "http://" or "https://" (any case) and a host, then
// only the characters of an address (RFC 3986 less the single quote).
// Non-ASCII characters are taken as GBK text and written as their UTF-8
// bytes in %XX form, as a browser sends them. On success `out` (when given)
// holds the address as the opener receives it.
UrlCheck CheckWebUrl(std::string_view gbkUrl, std::string* out = nullptr);

// Starts the opener with the checked address. False, with a line in the
// daily log saying why, for a refused address or an opener that could not be
// started. The opener runs on its own; openers that have finished are reaped
// by later calls.
bool OpenWebUrl(std::string_view gbkUrl);

// The opener program: "xdg-open" by default, looked up on PATH when it holds
// no '/'. Tests put a recording program in its place.
void SetUrlOpenerProgram(std::string program);
std::string GetUrlOpenerProgram();

// Waits up to `timeoutMs` for every opener started so far to exit; true when
// none is left running.
bool WaitForUrlOpeners(int timeoutMs);

// Replaces starting the opener: the hook receives each checked address
// instead (tests record what would be opened); an empty hook restores the
// opener. Its result is OpenWebUrl's.
void SetUrlLaunchHook(std::function<bool(const std::string& url)> hook);

}  // namespace plat
