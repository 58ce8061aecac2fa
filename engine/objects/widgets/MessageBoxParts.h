// What the service layer needs of the engine message box widget to show a
// box: the widget object itself, the call that builds its parts, and the
// parts it lays out (its body canvas, its buttons and its countdown
// display; null for a part the box does not have). The widget implements
// this; ObjectApi::NewMessageBox makes one. The body is sized to the text
// after Create, so parts linked to it must not be linked with LINK_SCALE or
// LINK_SIZE (they would be scaled with it); they are placed after that.
#pragma once

#include <cstdint>

#include "engine/objects/model/MessageRecord.h"

class BaseObject;
class Canvas;

class MessageBoxParts {
 public:
  virtual ~MessageBoxParts() = default;
  // The box as an object, for registering, placing and fading it.
  virtual BaseObject* GetBox() = 0;
  // Builds the body of width x height, the OK button when `ok` is given,
  // the Cancel button when `cancel` is given, and the countdown display of
  // `countdown` seconds (-1: none).
  virtual int32_t Create(int32_t width, int32_t height, const MessageRecord* ok, const MessageRecord* cancel,
                         int32_t countdown) = 0;
  virtual Canvas* GetCanvas() = 0;
  virtual BaseObject* GetOkButton() = 0;
  virtual BaseObject* GetCancelButton() = 0;
  virtual BaseObject* GetCountdownCanvas() = 0;
};
