// The engine's message box: a canvas body the owner draws its message on,
// "确定" (OK) and "取消" (Cancel) text buttons, an optional countdown of up to
// 99 seconds that ends in Cancel, dragging by the body, and a fade-out and
// deletion once answered. The owner passes the records posted for OK and
// Cancel.
//
// A box answers once: the first OK, Cancel or end of the countdown posts
// its record and closes the box; from then on, while it fades out, its
// buttons take no input and further answers or countdown ticks do nothing.
#pragma once

#include <cstdint>

#include "engine/objects/model/Control.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/MessageBoxParts.h"
#include "engine/objects/widgets/TextButton.h"

// The most seconds a countdown shows.
inline constexpr int32_t kMaxCountdown = 99;
inline constexpr uint32_t kDefaultMsgBoxButtonColour = 0xff0080;
inline constexpr int32_t kMsgBoxButtonWidth = 80;
inline constexpr int32_t kMsgBoxButtonHeight = 30;
inline constexpr int32_t kMsgBoxButtonFontSize = 18;
inline constexpr char kMsgBoxOkText[] = "确定";
inline constexpr char kMsgBoxCancelText[] = "取消";
// The link of the buttons and the countdown to the box: the body link
// without scaling.
inline constexpr uint32_t kMessageBoxPartLink = LINK_BODY & ~LINK_SCALE;

class MessageBoxObject : public Control, public MessageBoxParts {
 public:
  int32_t HandleMessage(const MessageRecord* record) override;
  BaseObject* GetBox() override { return this; }

  // Builds the box of width x height: the body canvas (transparent, drawn
  // on by the owner), an OK button with an OK record, a Cancel button with a
  // Cancel record, and with `countdown` above 0 the countdown, whose first
  // tick comes a second later. The box is topmost and in front. 1, or 0
  // when the box is not registered (GetCanvas then gives null).
  int32_t Create(int32_t width, int32_t height, const MessageRecord* ok, const MessageRecord* cancel,
                 int32_t countdown) override;
  Canvas* GetCanvas() override;
  TextButton* GetOkButton() override;
  TextButton* GetCancelButton() override;
  // Never made: always null.
  virtual TextButton* GetExtraButton() { return nullptr; }
  Canvas* GetCountdownCanvas() override;
  virtual void DrawCountdown();
  // Stops the countdown and every other effect on the box (a fade-in still
  // running), fades the box out in ten steps and deletes it.
  virtual void Close();

  int32_t GetCountdown() const { return countdown_; }
  bool IsClosed() const { return closed_; }
  const MessageRecord& GetOkRecord() const { return okRecord_; }
  const MessageRecord& GetCancelRecord() const { return cancelRecord_; }

 private:
  TextButton* MakeButton(const char* text, int32_t message, uint32_t colour);
  // Posts the record (nothing for a target or message of 0) and closes.
  void Answer(const MessageRecord& record);
  void ScheduleTick();

  int32_t okButton_ = 0;  // handles of the parts; 0 for none
  int32_t cancelButton_ = 0;
  int32_t countdownCanvas_ = 0;
  int32_t countdown_ = 0;
  bool closed_ = false;
  MessageRecord okRecord_;
  MessageRecord cancelRecord_;
};
