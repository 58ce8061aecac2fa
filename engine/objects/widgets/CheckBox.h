// The engine's check box: a control whose body is a two-frame sprite (0
// unchecked, 1 checked); a press on the body flips it and posts the record
// of the new state to its owner, delivered at the object module's next
// update.
#pragma once

#include <cstdint>

#include "engine/core/image/ImageInfo.h"
#include "engine/objects/model/Control.h"

class Sprite;

class CheckBox : public Control {
 public:
  int32_t GetKind() const override { return OBJKIND_CHECKBOX; }
  // EV_LBUTTON_DOWN toggles (1); the rest as a control.
  int32_t HandleMessage(const MessageRecord* record) override;

  // A topmost, active sprite of `image` as the body, showing `state`, whose
  // presses come to the check box. Returns the state.
  virtual int32_t Create(const ImageRef* image, int32_t state);
  virtual int32_t GetCheck() const { return checked_; }
  // Stores the state and, with a body, shows frame 1 and posts the checked
  // record for a non-zero state, frame 0 and the unchecked record for 0,
  // also when the state did not change.
  virtual void SetCheck(int32_t state);
  virtual void SetCheckedRecord(const MessageRecord* record);
  virtual void SetUncheckedRecord(const MessageRecord* record);
  // 1 becomes 0 and 0 becomes 1, posting the record of the new state; any
  // other state is left alone.
  virtual void Toggle();

  Sprite* GetBodySprite();

 private:
  void ShowState(int32_t frame, const MessageRecord& record);

  int32_t checked_ = 0;
  MessageRecord checkedRecord_;
  MessageRecord uncheckedRecord_;
};
