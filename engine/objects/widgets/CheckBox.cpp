/*
 * Keeps a check state, shows it as a sprite frame and posts a record for it. A press on the body
 * reaches HandleMessage and flips the state through Toggle, while SetCheck sets it directly; both
 * store the state before ShowState draws and posts.
 */
#include "engine/objects/widgets/CheckBox.h"

#include "engine/objects/views/Sprite.h"

int32_t CheckBox::Create(const ImageRef* image, int32_t state) {
  Sprite* body = CreateSprite(image);
  if (!body) return state;
  body->MakeTopmost();
  body->SetActive(true);
  body->Invalidate();
  SetBody(body, LINK_BODY);
  body->AddHandler(EV_LBUTTON_DOWN, GetHandle(), EV_LBUTTON_DOWN);
  checked_ = state;
  // The frame is set here and not through SetCheck, so creating the box posts no record.
  body->SetFrame(state);
  body->Invalidate();
  return state;
}

int32_t CheckBox::HandleMessage(const MessageRecord* record) {
  if (record->message == EV_LBUTTON_DOWN) {
    Toggle();
    return 1;
  }
  return Control::HandleMessage(record);
}

Sprite* CheckBox::GetBodySprite() {
  BaseObject* body = GetBody();
  return body == this ? nullptr : dynamic_cast<Sprite*>(body);
}

void CheckBox::ShowState(int32_t frame, const MessageRecord& record) {
  if (Sprite* body = GetBodySprite()) {
    body->SetFrame(frame);
    body->Invalidate();
  }
  // PostMessage delivers nothing for a record whose target or message is 0.
  PostMessage(&record);
}

void CheckBox::SetCheck(int32_t state) {
  checked_ = state;
  if (!GetBodySprite()) return;
  if (state != 0)
    ShowState(1, checkedRecord_);
  else
    ShowState(0, uncheckedRecord_);
}

void CheckBox::SetCheckedRecord(const MessageRecord* record) {
  checkedRecord_ = record ? *record : MessageRecord{};
}

void CheckBox::SetUncheckedRecord(const MessageRecord* record) {
  uncheckedRecord_ = record ? *record : MessageRecord{};
}

// Unlike SetCheck, this posts the record even when there is no body to show it.
void CheckBox::Toggle() {
  if (checked_ == 1) {
    checked_ = 0;
    ShowState(0, uncheckedRecord_);
  } else if (checked_ == 0) {
    checked_ = 1;
    ShowState(1, checkedRecord_);
  }
}
