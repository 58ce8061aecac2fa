// A stand-in for the engine message box widget: a control with a canvas
// body, plain canvases with a caption for its buttons and a small canvas for
// its countdown, so the service layer's layout and drawing of a box can be
// checked and looked at before the widget exists. BoxApi is a service layer
// that makes these boxes and keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/model/Control.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/MessageBoxParts.h"

class StandInMessageBox : public Control, public MessageBoxParts {
 public:
  // The parts move, fade, stack, show, hide and die with the body, but keep
  // their size when the body is sized to its text.
  static constexpr uint32_t kPartLink = LINK_BODY & ~(LINK_SCALE | LINK_SIZE);

  BaseObject* GetBox() override { return this; }
  int32_t Create(int32_t width, int32_t height, const MessageRecord* ok, const MessageRecord* cancel,
                 int32_t countdown) override {
    created = std::to_string(width) + "x" + std::to_string(height) + " " + (ok ? "ok" : "-") +
              (cancel ? "+cancel" : "") + " " + std::to_string(countdown);
    body_ = CreateCanvas(width, height, NO_TINT);
    SetBody(body_, LINK_BODY);
    if (ok) ok_ = Button("确定");
    if (cancel) cancel_ = Button("取消");
    if (countdown >= 0) {
      countdown_ = CreateCanvas(24, 24, 0x202020);
      countdown_->SetTextColour(0x00ffff, 1.0);
      countdown_->SetFont(14, 700, "黑体");
      countdown_->DrawTextCentred(12, 12, std::to_string(countdown));
      AddChild(countdown_, kPartLink);
    }
    return 1;
  }
  Canvas* GetCanvas() override { return body_; }
  BaseObject* GetOkButton() override { return ok_; }
  BaseObject* GetCancelButton() override { return cancel_; }
  BaseObject* GetCountdownCanvas() override { return countdown_; }

  std::string created;

 private:
  // A grey plate with a caption, linked to the body (the control passes its
  // children on to it).
  Canvas* Button(const char* caption) {
    Canvas* button = CreateCanvas(64, 24, 0xc0c0c0);
    button->DrawBorder(0x404040, 1);
    button->SetTextColour(0x000000, 1.0);
    button->SetFont(14, 400, "宋体");
    button->DrawTextCentred(32, 12, caption);
    AddChild(button, kPartLink);
    return button;
  }

  Canvas* body_ = nullptr;
  Canvas* ok_ = nullptr;
  Canvas* cancel_ = nullptr;
  Canvas* countdown_ = nullptr;
};

class BoxApi : public ObjectApi {
 public:
  std::vector<StandInMessageBox*> boxes;

 protected:
  MessageBoxParts* NewMessageBox() override {
    boxes.push_back(new StandInMessageBox());
    return boxes.back();
  }
};
