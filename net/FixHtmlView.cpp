/*
 * Runs a browser view behind a domain filter and keeps a copy of the page's picture. A navigation
 * passes from OnBeforeNavigate through OnBeforeNavigate2 to IsUrlAllowed, which compares the host
 * with the entries LoadAllowList decrypts. File name and key must both be set before the filter
 * can let a domain through. Pixels take a separate path: OnFrame copies the changed parts into
 * frame_ and joins their rectangles, which the owner collects with GetFrame and TakeDirtyRect.
 */
#include "net/FixHtmlView.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "net/KrxLog.h"
#include "platform/fs/Files.h"
#include "platform/profile/Profile.h"
#include "platform/text/Gbk.h"

namespace {

// Only text is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

CFixHtmlView::CFixHtmlView() = default;

CFixHtmlView::~CFixHtmlView() {
  // The browser goes first: it may still report to this object.
  view_.reset();
  WipeKey();
}

bool CFixHtmlView::CreateView(plat::WebBackend backend, int32_t width, int32_t height) {
  // The old browser goes before the new one starts, so a failed start leaves no view at all.
  view_.reset();
  view_ = plat::CreateWebView(backend, this, width, height);
  return view_ != nullptr;
}

void CFixHtmlView::DestroyView() {
  view_.reset();
}

bool CFixHtmlView::SetAllowListKey(std::span<const uint8_t> key) {
  WipeKey();
  if (key.size() != kAllowListKeySize) return false;
  std::memcpy(key_, key.data(), kAllowListKeySize);
  hasKey_ = true;
  return true;
}

bool CFixHtmlView::LoadAllowListKey(const char* iniPath) {
  WipeKey();
  // Room for 32 digits, one character more and the ending zero. A longer setting then comes back
  // with length 33 and is refused, instead of being cut to a length that looks right.
  char text[2 * kAllowListKeySize + 2] = {};
  const uint32_t n =
      plat::GetPrivateProfileString(kAllowListKeySection, kAllowListKeyName, "", text, sizeof text, iniPath);
  bool ok = n == 2 * kAllowListKeySize;
  uint8_t key[kAllowListKeySize] = {};
  for (size_t i = 0; ok && i < kAllowListKeySize; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) ok = false;
    // The digits 3f give 3 * 16 + 15 = 63. After a bad digit the value is meaningless, but the
    // loop ends and the temporary key is not copied.
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  if (ok) {
    std::memcpy(key_, key, sizeof key);
    hasKey_ = true;
  } else {
    KrxLogPrintf("allow list: setting [%s] %s missing or not 32 hexadecimal digits", kAllowListKeySection,
                 kAllowListKeyName);
  }
  // The digits and the decoded bytes are both copies of the key, so they are wiped on success and
  // failure alike. OPENSSL_cleanse is not optimised away as a plain memset could be.
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(text, sizeof text);
  return ok;
}

void CFixHtmlView::WipeKey() {
  OPENSSL_cleanse(key_, sizeof key_);
  hasKey_ = false;
}

void CFixHtmlView::Navigate(const char* url, uint32_t flags, const char* targetFrame, const char* headers,
                            const void* postData, uint32_t postLength) {
  (void)flags, (void)targetFrame, (void)headers;
  if (!view_ || !url) return;
  std::span<const uint8_t> post;
  if (postData) {
    // With a length of 0 the data must end in a zero byte, since strlen measures it.
    const size_t n = postLength ? postLength : std::strlen(static_cast<const char*>(postData));
    post = {static_cast<const uint8_t*>(postData), n};
  }
  view_->Navigate(url, post);
}

bool CFixHtmlView::OnBeforeNavigate(const plat::WebNavigation& navigation) {
  int cancel = 0;
  // Only the address is passed on: an override sees flags 0 and an empty frame name, POST data and
  // headers.
  OnBeforeNavigate2(navigation.url, 0, std::string(), {}, std::string(), &cancel);
  return cancel != 0;
}

void CFixHtmlView::OnBeforeNavigate2(const std::string& url, uint32_t, const std::string&,
                                     std::span<const uint8_t>, const std::string&, int* cancel) {
  // Sets the flag but does not clear it, so a refusal already made by a subclass stands.
  if (filter_ && !IsUrlAllowed(url)) *cancel = 1;
}

int CFixHtmlView::IsUrlAllowed(const std::string& url) {
  std::string host = url;
  if (StartsWithNoCase(host, "http://")) host.erase(0, 7);
  if (const size_t slash = host.find('/'); slash != std::string::npos) host.resize(slash);
  if (host.empty()) return 0;
  if (StartsWithNoCase(host, "javascript:")) return 1;
  std::vector<std::string> list;
  if (LoadAllowList(list) == 0) return 0;
  // The entries are lower-cased too, so the plain comparisons below ignore case.
  LowerCaseGbk(host);
  // Up to three forms are looked up: for a.b.c.com the whole host, then b.c.com, then c.com.
  if (Contains(list, host)) return 1;
  // The part after the first '.' (b.c of a.b.c); a host without one is
  // looked up whole again.
  const size_t first = host.find('.');
  if (Contains(list, first == std::string::npos ? host : host.substr(first + 1))) return 1;
  // The last two labels: the part after the second-to-last '.'.
  const size_t last = host.rfind('.');
  // With the only '.' at position 0, last - 1 would wrap round and rfind would find that same dot
  // again; the test for 0 makes the whole host be looked up instead.
  const size_t before =
      last == std::string::npos || last == 0 ? std::string::npos : host.rfind('.', last - 1);
  if (Contains(list, before == std::string::npos ? host : host.substr(before + 1))) return 1;
  return 0;
}

int CFixHtmlView::LoadAllowList(std::vector<std::string>& list) {
  list.clear();
  if (allowListFile_.empty()) return 0;
  if (!hasKey_) {
    KrxLogPrintf("allow list %s: no key is set", allowListFile_.c_str());
    return 0;
  }
  std::string data;
  if (plat::GetPathKind(allowListFile_) != plat::PathKind::File || !plat::ReadWholeFile(allowListFile_, data))
    return 0;
  std::string why;
  if (DecodeAllowList({reinterpret_cast<const uint8_t*>(data.data()), data.size()},
                      std::span<const uint8_t, kAllowListKeySize>(key_), list, &why) != AllowListStatus::Ok) {
    KrxLogPrintf("allow list %s is damaged (%s): every address is refused", allowListFile_.c_str(),
                 why.c_str());
    // IsUrlAllowed goes by this count, so whatever a failed decode left in list is not used.
    return 0;
  }
  return static_cast<int>(list.size());
}

plat::PixelRows CFixHtmlView::GetFrame() const {
  if (frame_.empty()) return {};
  // The rows point into frame_ without a copy: the next OnFrame can change the pixels, and a
  // change of size can make the pointer stale.
  return plat::PixelRows{frame_.data(), frameWidth_, frameHeight_, frameWidth_};
}

bool CFixHtmlView::TakeDirtyRect(plat::RECT* dirty) {
  if (!hasDirty_) return false;
  *dirty = dirty_;
  hasDirty_ = false;
  return true;
}

void CFixHtmlView::OnFrame(const plat::PixelRows& frame, std::span<const plat::RECT> dirty) {
  if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return;
  const bool resized = frame.width != frameWidth_ || frame.height != frameHeight_;
  if (resized) {
    frameWidth_ = frame.width;
    frameHeight_ = frame.height;
    // The old pixels are dropped, so the whole new picture is copied below, whatever dirty says.
    frame_.assign(static_cast<size_t>(frame.width) * frame.height, 0);
  }
  std::vector<plat::RECT> parts(dirty.begin(), dirty.end());
  if (resized) parts.assign(1, plat::RECT{0, 0, frame.width, frame.height});
  for (plat::RECT r : parts) {
    // Clipping keeps the copy inside both pictures; a rectangle with nothing left is skipped.
    if (!plat::IntersectRect(&r, r, plat::RECT{0, 0, frame.width, frame.height})) continue;
    // Copied row by row because the source stride may differ from the width. Strides count pixels
    // of 4 bytes: a rectangle from 10 to 30 copies 80 bytes a row.
    for (int32_t y = r.top; y < r.bottom; ++y)
      std::memcpy(&frame_[static_cast<size_t>(y) * frameWidth_ + r.left],
                  frame.pixels + static_cast<size_t>(y) * frame.stride + r.left,
                  static_cast<size_t>(r.right - r.left) * 4);
    // TakeDirtyRect resets only the flag, so the first rectangle afterwards must replace the old
    // dirty_ rather than join it.
    if (!hasDirty_) {
      dirty_ = r;
      hasDirty_ = true;
    } else {
      plat::UnionRect(&dirty_, dirty_, r);
    }
  }
}
