// Objects embedded in rich text: a picture, a looping animation or an image
// button, each one item the view places over its text canvas as one node
// of its text; and the cursor a hovered item or link asks for.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"
#include "platform/base/Types.h"

class Sprite;

// Placeholders: the text that stands for an item when text is copied.
inline constexpr char kItemUnknown[] = "[未知物体]";
inline constexpr char kItemPicture[] = "[图片]";
inline constexpr char kItemAnimation[] = "[动画]";
inline constexpr char kItemButton[] = "[按钮]";

class RichItem : public Control {
 public:
  RichItem() = default;

  // The body is a sprite of the image at width x height (0: the image's
  // own size). Each returns the item's handle.
  virtual int32_t CreatePicture(ImageRef image, int32_t width, int32_t height);
  // Runs the image's frames without end.
  virtual int32_t CreateAnimation(const char* imageName, int32_t width, int32_t height);
  // Frames 0 normal, 1 hover, 2 pressed, 3 disabled; a click posts
  // EV_LINK_CLICK with the click text to `notifyTarget`.
  virtual int32_t CreateButton(const char* imageName, int32_t notifyTarget, int32_t width, int32_t height);
  // The view's text area changed size (EV_RICHITEM_VIEW_SIZE); nothing here.
  virtual void OnViewSize(int32_t /*viewWidth*/, int32_t /*viewHeight*/) {}
  virtual void SetClickText(const char* text) { clickText_ = text ? text : ""; }
  virtual void ShowItem(int32_t renderTime);
  virtual void HideItem();
  virtual void SetItemClip(const plat::RECT* clip);
  virtual void SetPlaceholder(const char* text) { placeholder_ = text ? text : ""; }
  virtual const char* GetPlaceholder() const { return placeholder_.c_str(); }
  virtual int32_t GetBodyHandle();
  virtual int32_t GetItemWidth() const { return static_cast<int32_t>(GetWidth()); }
  virtual int32_t GetItemHeight() const { return static_cast<int32_t>(GetHeight()); }

  int32_t HandleMessage(const MessageRecord* record) override;

  const std::string& GetClickText() const { return clickText_; }
  int32_t GetNotifyTarget() const { return notifyTarget_; }

 protected:
  // Shows frame `frame` of the body's image.
  void SetBodyFrame(int32_t frame);

 private:
  // The body sprite of the reference, sized; false without an image.
  Sprite* MakeBody(const ImageRef& image, int32_t width, int32_t height);

  std::string placeholder_ = kItemUnknown;
  std::string clickText_;
  int32_t notifyTarget_ = 0;
};
