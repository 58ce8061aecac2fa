/*
 * Helpers for choosing an image frame, switching the cursor and reading an event's pointer state.
 */
#include "engine/objects/widgets/WidgetServices.h"

#include "platform/display/Display.h"

ImageRef WithFrame(const ImageRef& ref, int32_t frame) {
  ImageRef framed = ref;
  // Frame 5 of a three-frame image becomes 2; without an image the frame is left alone.
  if (const ImageInfo* image = ref.image.Get()) framed.frame = ReduceFrameIndex(frame, image->frameCount);
  return framed;
}

namespace {

void ShowCursorKind(ObjectApi& caller, int32_t event, uint16_t cursorId) {
  // Looked up on every call, so a cursor object created or deleted meanwhile is noticed.
  if (BaseObject* cursor = caller.FindObject(kCursorObjectName)) {
    MessageRecord record;
    caller.SendMessage(MakeMessage(&record, cursor->GetHandle(), event));
  } else {
    caller.SetCursor(plat::LoadCursor(nullptr, cursorId));
  }
}

}  // namespace

void ShowHandCursor(ObjectApi& caller) {
  ShowCursorKind(caller, EV_CURSOR_HAND, plat::IDC_HAND);
}

void ShowArrowCursor(ObjectApi& caller) {
  ShowCursorKind(caller, EV_CURSOR_ARROW, plat::IDC_ARROW);
}

InputState InputOf(const MessageRecord& record) {
  return record.p2 ? *reinterpret_cast<const InputState*>(record.p2) : InputState{};
}
