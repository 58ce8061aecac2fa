// A composite screen object: the control stands for a widget, its body (a
// sprite or canvas, one child linked to it) carries the picture and takes
// the input. The control answers geometry questions from its body and passes
// most state changes on to it, so that a button, a text field or a panel can
// be treated as one object. Every widget derives from it.
//
// The body is a child like any other: it is registered, owned by the object
// module, and usually linked with LINK_BODY so that it moves, scales,
// rotates, fades, shows, hides and dies with the control. The control forgets
// it the moment it leaves the control's list of children, whether it is
// removed or deleted on its own, so the control never holds a freed body.
#pragma once

#include <cstdint>

#include "engine/objects/model/ObjectApi.h"

class Control : public ObjectApi {
 public:
  int32_t GetKind() const override { return OBJKIND_CONTROL; }

  // Makes `body` the control's body: an earlier body is let go (unlinked,
  // still registered: the caller deletes it if it is no longer wanted); the
  // new one becomes a child with `link` | LINK_HANDLERS, so it carries copies
  // of the control's input subscriptions from now on, and the control turns
  // input-transparent so that picking finds the body. Null only lets go of
  // the body.
  virtual void SetBody(BaseObject* body, uint32_t link);
  // SetActive, a repaint, then EV_ENABLED or EV_DISABLED handed to the
  // control's own handler at once.
  virtual void SetEnabled(bool enabled);
  // The body, or the control itself when it has none.
  virtual BaseObject* GetBody();

  // ---- Passed to the body whenever there is one ----
  int32_t AddChild(BaseObject* child, uint32_t link) override;
  void SetChildLink(int32_t handle, uint32_t link) override;
  // The body itself leaving is the control's own removal, never passed on.
  void RemoveChild(int32_t handle) override;
  void RemoveAllChildren() override;
  void SetActive(bool active) override;
  void EnableDrag(bool enable) override;
  void SetFlags(uint32_t flags) override;
  void AddFlags(uint32_t bits) override;
  void ClearFlags(uint32_t bits) override;
  void SetLayer(int32_t layer) override;
  void MakeTopmost() override;
  int32_t IsActive() const override;
  int32_t HasFocus() const override;
  uint32_t GetFlags() const override;
  int32_t GetLayer() const override;
  // Passed on when the body has a direct child with that handle.
  uint32_t GetChildLink(int32_t handle) const override;

  // ---- Read from the body when its link carries the bits named ----
  int32_t HitTest(int32_t x, int32_t y) override;           // LINK_SIZE and LINK_MOVE
  int32_t IsVisible() const override;                       // LINK_SHOW and LINK_HIDE
  double GetX() const override;                             // LINK_MOVE
  double GetY() const override;                             // LINK_MOVE
  double GetZ() const override;                             // LINK_Z
  double GetZAbove() const override;                        // LINK_Z
  double GetWidth() const override;                         // LINK_SIZE
  double GetHeight() const override;                        // LINK_SIZE
  double GetAlpha() const override;                         // LINK_ALPHA
  double GetAngle() const override;                         // LINK_ROTATE
  plat::RECT* GetClipRect(plat::RECT* out) const override;  // LINK_CLIP
  double GetLeft() const override;                          // LINK_SCALE and LINK_MOVE
  double GetTop() const override;                           // LINK_SCALE and LINK_MOVE
  double GetRight() const override;                         // LINK_SIZE and LINK_MOVE
  double GetBottom() const override;                        // LINK_SIZE and LINK_MOVE

 protected:
  void OnChildLeft(const BaseObject* child) override;
  // The body when its link word has all of `bits`, else null.
  BaseObject* LinkedBody(uint32_t bits) const;

 private:
  BaseObject* body_ = nullptr;
};
