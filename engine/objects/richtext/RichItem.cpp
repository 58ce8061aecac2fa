/*
 * Builds the sprite an embedded object shows and makes it answer the mouse. Each create call makes
 * a sprite from an image, sets it as the body and chooses the placeholder; without an image the
 * item gets no sprite but still returns its handle. A button's sprite sends its mouse events to
 * the item, whose HandleMessage picks the frame and, on a click, posts the click text to the
 * target.
 */
#include "engine/objects/richtext/RichItem.h"

#include <cstring>

#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/TextNode.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/WidgetServices.h"

Sprite* RichItem::MakeBody(const ImageRef& image, int32_t width, int32_t height) {
  if (!image.image.Get()) return nullptr;
  Sprite* body = CreateSprite(&image);
  if (!body) return nullptr;
  // Each side falls back by itself: 40 x 0 on a 100 x 50 image gives 40 x 50, without scaling the
  // height to match.
  body->SetSize(width ? width : image.sourceWidth, height ? height : image.sourceHeight);
  body->Invalidate();
  return body;
}

int32_t RichItem::CreatePicture(ImageRef image, int32_t width, int32_t height) {
  if (Sprite* body = MakeBody(image, width, height)) SetBody(body, LINK_BODY);
  placeholder_ = kItemPicture;
  return GetHandle();
}

int32_t RichItem::CreateAnimation(const char* imageName, int32_t width, int32_t height) {
  ImageRef image;
  GetImage(&image, imageName ? imageName : "", 0);
  if (Sprite* body = MakeBody(image, width, height)) {
    AnimateSprite(body, 0, -1, 0, 0, nullptr);
    SetBody(body, LINK_BODY);
  }
  placeholder_ = kItemAnimation;
  return GetHandle();
}

int32_t RichItem::CreateButton(const char* imageName, int32_t notifyTarget, int32_t width, int32_t height) {
  notifyTarget_ = notifyTarget;
  ImageRef image;
  GetImage(&image, imageName ? imageName : "", 0);
  if (Sprite* body = MakeBody(image, width, height)) {
    // The sprite's events reach this item under their own numbers, the ones HandleMessage switches
    // on.
    for (int32_t event : {EV_MOUSE_ENTER, EV_MOUSE_LEAVE, EV_LBUTTON_DOWN, EV_LBUTTON_CLICK})
      body->AddHandler(event, GetHandle(), event);
    SetBody(body, LINK_BODY);
  }
  placeholder_ = kItemButton;
  return GetHandle();
}

void RichItem::ShowItem(int32_t /*renderTime*/) {
  Show();
  Invalidate();
}

void RichItem::HideItem() {
  Hide();
  Invalidate();
}

void RichItem::SetItemClip(const plat::RECT* clip) {
  if (!clip) return;
  SetClipRect(clip->left, clip->top, clip->right, clip->bottom);
  AddFlags(OBJF_CLIP);
  Invalidate();
}

int32_t RichItem::GetBodyHandle() {
  // A body that is the item itself means no sprite was set, so there is no separate handle to
  // give.
  return GetBody() == this ? 0 : GetBody()->GetHandle();
}

void RichItem::SetBodyFrame(int32_t frame) {
  // An item whose body is not a sprite ignores frame changes, so HandleMessage need not check
  // first.
  auto* body = dynamic_cast<Sprite*>(GetBody());
  if (!body) return;
  body->SetFrame(frame);
  body->Invalidate();
}

int32_t RichItem::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case EV_RICHITEM_VIEW_SIZE:
      OnViewSize(static_cast<int32_t>(record->p1), static_cast<int32_t>(record->p2));
      return 0;
    case EV_MOUSE_ENTER:
      ShowHandCursor(*this);
      SetBodyFrame(1);
      return 0;
    case EV_MOUSE_LEAVE:
      ShowArrowCursor(*this);
      SetBodyFrame(0);
      return 0;
    case EV_LBUTTON_DOWN:
      SetBodyFrame(2);
      return 0;
    case EV_LBUTTON_CLICK: {
      // The press showed frame 2; the click ends it and goes back to the hover frame.
      SetBodyFrame(1);
      // The address travels as a copy with the message, so it stays valid
      // for the receiver even when this item is gone by then.
      ObjectModule* module = GetObjectModule();
      MessageRecord click;
      MakeMessage(&click, notifyTarget_, EV_LINK_CLICK);
      if (module) module->PostDataMessage(&click, MakeDataBlock(clickText_.data(), clickText_.size()));
      return 0;
    }
    case EV_ENABLED:
      SetBodyFrame(1);
      return 0;
    case EV_DISABLED:
      SetBodyFrame(3);
      return 0;
    default:
      return Control::HandleMessage(record);
  }
}
