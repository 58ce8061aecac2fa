// What tests read from and set on the headless display (DisplayBackend::
// Headless): message boxes shown, their answers, attention requests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/msg/Message.h"

namespace plat {

struct RecordedMessageBox {
  HWND owner = nullptr;
  std::string text;     // GBK
  std::string caption;  // GBK
  UINT type = 0;
};
// The boxes shown since the last call, oldest first.
std::vector<RecordedMessageBox> TakeRecordedMessageBoxes();
// Answers for the next boxes, in order; without one a box gives its first
// button (IDOK or IDYES).
void QueueMessageBoxAnswer(int answer);
// Called while a box is on screen, before it is answered, as the user
// would look at it: a test may run the thread's messages there, as a modal
// box's own loop does. Null removes the hook.
using MessageBoxHook = std::function<void(const RecordedMessageBox& box)>;
void SetMessageBoxHook(MessageBoxHook hook);
// FlashWindow calls with `invert` true on the window since it was created.
int GetFlashCount(HWND wnd);
// Whether the cursor is visible now (show counter and cursor together).
bool IsCursorShown();

}  // namespace plat
