/*
 * Keeps a link's address and target view, and turns pointer events on the link into effects there.
 * Create must run first, because the handlers read the address, target and picture handle it
 * stores. A click posts the address to the target; entering and leaving show and hide the optional
 * hover picture.
 */
#include "engine/objects/richtext/UrlLink.h"

#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/richtext/RichItem.h"
#include "engine/objects/richtext/RichText.h"
#include "engine/objects/richtext/TextNode.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/WidgetServices.h"

Sprite* UrlLink::Create(const char* url, const char* hoverImageName, int32_t target) {
  url_ = url ? url : "";
  target_ = target;
  // Without a hover image the result is null, yet the link is complete: clicks work and the hover
  // handlers return early.
  if (!hoverImageName || !*hoverImageName) return nullptr;
  ImageRef image;
  GetImage(&image, hoverImageName, 0);
  Sprite* picture = CreateSprite(&image);
  if (!picture) return nullptr;
  // A child that dies with the link: nothing needs deleting later.
  BaseObject::AddChild(picture, LINK_DELETE);
  hoverPicture_ = picture->GetHandle();
  return picture;
}

Sprite* UrlLink::GetHoverPicture() const {
  return FindPart<Sprite>(*this, hoverPicture_);
}

void UrlLink::OnClick(int32_t /*x*/, int32_t /*y*/) {
  if (url_.empty()) return;
  ObjectModule* module = GetObjectModule();
  if (!module) return;
  MessageRecord click;
  MakeMessage(&click, target_, EV_LINK_CLICK);
  // The address goes as a copy with the message, valid however long the
  // link lives.
  module->PostDataMessage(&click, MakeDataBlock(url_.data(), url_.size()));
}

void UrlLink::OnMouseEnter(int32_t /*x*/, int32_t /*y*/) {
  Sprite* picture = GetHoverPicture();
  if (!picture) return;
  auto* view = dynamic_cast<RichText*>(GetObject(target_));
  if (!view) return;
  picture->SetZ(GetZAbove() + 1);
  // Alpha is zero before Show, so the picture does not flash at full strength. Its earlier events
  // are cancelled before FadeTo, so that they cannot disturb the new fade.
  picture->SetAlpha(0);
  picture->Show();
  if (Canvas* text = view->GetTextCanvas()) picture->SetPosition(text->GetX(), text->GetY());
  picture->Invalidate();
  CancelObjectEvents(picture->GetHandle());
  FadeTo(picture, 0.1, 1.0, 0, nullptr);
}

void UrlLink::OnMouseLeave(int32_t /*x*/, int32_t /*y*/) {
  Sprite* picture = GetHoverPicture();
  if (!picture) return;
  picture->Hide();
  picture->Invalidate();
}

void UrlLink::OnMouseOver(int32_t /*x*/, int32_t /*y*/) {
  ShowHandCursor(*this);
}
