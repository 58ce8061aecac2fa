// The common library's web view: a browser view (platform/web) with a
// navigation filter that lets it go only to allowed domains, and a
// navigation call that can send POST data.
//
// The allow list is a file of 64-byte records, each the AES-128-ECB
// encryption of one entry: a domain as text ended by a zero byte within the
// record. Its key is a setting, never part of the program: the owner gives
// it (SetAllowListKey) or it is read from an ini file, section "ADVERT", key
// "DomainKey", as 32 hexadecimal digits (LoadAllowListKey). The key is kept
// only in this object, wiped when it goes, and never logged.
//
// A list that cannot be used refuses every navigation except "javascript:"
// ones while the filter is on: a missing or unreadable file, no key, and a
// damaged file (see DecodeAllowList). The list is read afresh for every
// address that is tested, so a new file takes effect at once.
//
// Everything runs on the thread that made the view (the UI thread).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/AllowList.h"
#include "platform/base/Types.h"
#include "platform/web/WebView.h"

// The ini setting that holds the allow list's key.
inline constexpr const char* kAllowListKeySection = "ADVERT";
inline constexpr const char* kAllowListKeyName = "DomainKey";

class CFixHtmlView : public plat::WebViewListener {
 public:
  CFixHtmlView();
  ~CFixHtmlView() override;
  CFixHtmlView(const CFixHtmlView&) = delete;
  CFixHtmlView& operator=(const CFixHtmlView&) = delete;

  // Makes the browser at the given size (the recording backend serves tests);
  // false when it cannot start. A view made before is replaced.
  bool CreateView(plat::WebBackend backend, int32_t width, int32_t height);
  void DestroyView();
  // Null before CreateView.
  plat::WebView* GetView() const { return view_.get(); }

  void SetFilterEnabled(int32_t flag) { filter_ = flag; }
  int32_t IsFilterEnabled() const { return filter_; }
  // A program path (GBK, '\' or '/').
  void SetAllowListFile(const std::string& fileName) { allowListFile_ = fileName; }
  const std::string& GetAllowListFile() const { return allowListFile_; }
  // The allow list's key; one of another length is refused (and no key is
  // left). The bytes are copied.
  bool SetAllowListKey(std::span<const uint8_t> key);
  // The key from `iniPath`, [ADVERT] "DomainKey"; false (and no key) when the
  // setting is missing or not 32 hexadecimal digits.
  bool LoadAllowListKey(const char* iniPath);
  bool HasAllowListKey() const { return hasKey_; }

  // Navigates to `url`: a GET, or a POST of `postData` when it is given, of
  // `postLength` bytes or, with a length of 0, of its text length. Flags,
  // target frame and headers are taken for the call's shape but not used: the
  // view has one frame, and the browser writes its own headers.
  void Navigate(const char* url, uint32_t flags = 0, const char* targetFrame = nullptr,
                const char* headers = nullptr, const void* postData = nullptr, uint32_t postLength = 0);

  // Before every navigation: with the filter on and IsUrlAllowed false, sets
  // *cancel to 1. A subclass that handles addresses of its own does so first
  // and then calls this.
  virtual void OnBeforeNavigate2(const std::string& url, uint32_t flags, const std::string& targetFrame,
                                 std::span<const uint8_t> postData, const std::string& headers, int* cancel);
  // 1 allowed, 0 refused.
  virtual int IsUrlAllowed(const std::string& url);
  // The entries of the allow list, lower-cased; the count (0 when the file
  // cannot be opened or read, is damaged, or there is no key).
  virtual int LoadAllowList(std::vector<std::string>& list);

  // The latest picture of the page (empty before the first one) and the
  // union of what changed since TakeDirtyRect was last called.
  plat::PixelRows GetFrame() const;
  bool TakeDirtyRect(plat::RECT* dirty);

  // plat::WebViewListener. OnDocumentComplete, OnNavigateError and OnFrame
  // may be overridden; a subclass's OnFrame must call this one to keep the
  // frame.
  void OnFrame(const plat::PixelRows& frame, std::span<const plat::RECT> dirty) override;

 private:
  bool OnBeforeNavigate(const plat::WebNavigation& navigation) final;
  void WipeKey();

  std::unique_ptr<plat::WebView> view_;
  int32_t filter_ = 0;
  std::string allowListFile_;
  uint8_t key_[kAllowListKeySize] = {};
  bool hasKey_ = false;
  std::vector<uint32_t> frame_;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
  plat::RECT dirty_{};
  bool hasDirty_ = false;
};
