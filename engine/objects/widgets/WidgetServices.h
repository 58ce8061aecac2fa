// Small pieces the widgets share: the face they write in, the hand and
// arrow cursors a hovered widget asks for, a reference showing another frame
// of its image, the pointer state an input event carries, and parts kept by
// handle.
//
// Widgets keep their parts (a caption canvas, a thumb, arrow buttons) by
// handle and find them again through FindPart, so a part deleted by someone
// else is simply gone instead of a dangling pointer.
#pragma once

#include <cstdint>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/input/InputState.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/objects/model/ObjectApi.h"
#include "engine/objects/module/ObjectModule.h"

// The face every widget writes its texts in.
inline constexpr char kWidgetFace[] = "宋体";
// The colour key of transparent canvases and the "no tint" colour.
inline constexpr uint32_t kTransparent = NO_TINT;
// The object that draws a software cursor, when there is one.
inline constexpr char kCursorObjectName[] = "object_cursor";

// The same reference showing frame `frame` of its image (modulo its frame
// count; an empty reference stays empty).
ImageRef WithFrame(const ImageRef& ref, int32_t frame);

// The hand or the arrow for a hovered widget: sent as EV_CURSOR_HAND or
// EV_CURSOR_ARROW to the object named "object_cursor" when it exists, else
// the system cursor is switched.
void ShowHandCursor(ObjectApi& caller);
void ShowArrowCursor(ObjectApi& caller);

// The part registered under `handle` when it is still there and of type T.
template <class T>
T* FindPart(const BaseObject& caller, int32_t handle) {
  if (handle == 0 || !caller.GetCore()) return nullptr;
  ObjectModule* module = caller.GetCore()->FindService<ObjectModule>();
  return module ? dynamic_cast<T*>(module->FindByHandle(handle)) : nullptr;
}

// The pointer state an input event carries in p2 (zero when it has none).
InputState InputOf(const MessageRecord& record);
