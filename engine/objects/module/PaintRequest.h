// The frame the object module hands to the paint module once per update that
// has something to repaint: the view centre, the dirty rectangles in view
// pixels and, bottom first, one draw node per object to draw into them.
//
// EM_PAINT_FRAME is sent, not posted: the frame is composed inside the
// object module's update. Its param is the address of the sender's
// PaintRequestPtr, so the request has one owner at every moment: a receiver
// that keeps it takes it out of the slot (TakePaintRequest); whatever is left
// in the slot when the send returns stays the sender's, which frees or reuses
// it. A receiver that only draws reads it in place (PeekPaintRequest).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/model/ObjectState.h"
#include "platform/base/Types.h"

class ImageView;

// One object to draw.
struct DrawNode {
  // The object's state as the request was built, with x and y moved into
  // view coordinates (world minus the view's left and top).
  ObjectState state;
  // The object's image view, which the object owns: valid while
  // EM_PAINT_FRAME is being handled, and only then.
  ImageView* imageView = nullptr;
  // The object's handle: a receiver that keeps the request beyond the call
  // finds the object again by it (or finds that it is gone).
  int32_t handle = 0;
};

struct PaintRequest {
  // The object module's view centre (world coordinates).
  int32_t viewCentreX = 0;
  int32_t viewCentreY = 0;
  // The areas to repaint in view coordinates, right and bottom exclusive,
  // disjoint (no pixel lies in two); they may reach outside the view.
  std::vector<plat::RECT> rects;
  // The objects to draw, in drawing order (bottom first); empty when the
  // areas show only the background.
  std::vector<DrawNode> nodes;
};

using PaintRequestPtr = std::unique_ptr<PaintRequest>;

// The param of EM_PAINT_FRAME for the request held in `slot`.
inline intptr_t PaintFrameParam(PaintRequestPtr& slot) {
  return reinterpret_cast<intptr_t>(&slot);
}
// The request an EM_PAINT_FRAME param carries, left with its sender; null
// for a null param or an empty slot.
inline const PaintRequest* PeekPaintRequest(intptr_t param) {
  const auto* slot = reinterpret_cast<const PaintRequestPtr*>(param);
  return slot ? slot->get() : nullptr;
}
// Takes the request over from its sender (empty when there is none).
inline PaintRequestPtr TakePaintRequest(intptr_t param) {
  auto* slot = reinterpret_cast<PaintRequestPtr*>(param);
  return slot ? std::move(*slot) : nullptr;
}
