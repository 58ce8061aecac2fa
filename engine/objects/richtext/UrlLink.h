// The object behind a link in rich text: never drawn itself, it remembers
// the address, shows an optional hover picture over its view while the
// pointer is on the link's text, and reports clicks to the view.
#pragma once

#include <cstdint>
#include <string>

#include "engine/objects/model/Control.h"

class Sprite;

class UrlLink : public Control {
 public:
  // Stores the address and the view; with a hover image name, the hover
  // picture (kept as a child, so it goes with the link). The picture, or null.
  virtual Sprite* Create(const char* url, const char* hoverImageName, int32_t target);
  // Posts EV_LINK_CLICK with a copy of the address to the view; nothing for
  // an empty address.
  virtual void OnClick(int32_t x, int32_t y);
  // Fades the hover picture in, centred on the view's text area.
  virtual void OnMouseEnter(int32_t x, int32_t y);
  virtual void OnMouseLeave(int32_t x, int32_t y);
  // The hand cursor.
  virtual void OnMouseOver(int32_t x, int32_t y);

  const std::string& GetUrl() const { return url_; }
  int32_t GetTarget() const { return target_; }
  Sprite* GetHoverPicture() const;

 private:
  std::string url_;
  int32_t hoverPicture_ = 0;
  int32_t target_ = 0;
};
