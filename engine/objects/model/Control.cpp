/*
 * Makes a composite widget act as a single object by routing calls between it and one body child.
 * State changes and child operations go to the body whenever one is set, whereas geometry,
 * visibility and alpha come from it only if its link word carries the bits that keep the two in
 * step. Otherwise the BaseObject version runs on the control's own state. SetBody establishes the
 * body, and OnChildLeft clears the pointer when that child goes, after which the same calls fall
 * back to the control.
 */
#include "engine/objects/model/Control.h"

void Control::SetBody(BaseObject* body, uint32_t link) {
  if (body_) {
    // The control's own removal: the old body is unlinked, not deleted.
    BaseObject::RemoveChild(body_->GetHandle());
    body_ = nullptr;
  }
  // A control as its own body would make the forwarding methods below call themselves without end.
  // The earlier body is already gone by now, so null and self both leave the control with none.
  // Passing the current body again unlinks it and links it anew with the new link word.
  if (!body || body == this) {
    Invalidate();
    return;
  }
  // With no body set, nothing of this is passed on.
  BaseObject::AddChild(body, link | LINK_HANDLERS);
  BaseObject::AddFlags(OBJF_INPUT_TRANSPARENT);
  body_ = body;
  Invalidate();
}

void Control::SetEnabled(bool enabled) {
  SetActive(enabled);
  Invalidate();
  MessageRecord record;
  // The record goes to the control's handler even when the active flag was set on the body, so a
  // subclass can react in HandleMessage. It runs before SetEnabled returns.
  HandleMessage(MakeMessage(&record, GetHandle(), enabled ? EV_ENABLED : EV_DISABLED));
}

BaseObject* Control::GetBody() {
  return body_ ? body_ : this;
}

void Control::OnChildLeft(const BaseObject* child) {
  // Compares addresses only, since the child may be in the middle of its destruction.
  if (child == body_) body_ = nullptr;
}

// All the requested bits must be present. Asking for LINK_SIZE | LINK_MOVE (0x10080) succeeds with
// LINK_BODY (0x1BC0EB), but a link of LINK_MOVE alone leaves 0x10000 and gives null. The word is
// looked up on each call, so a changed link takes effect at once.
BaseObject* Control::LinkedBody(uint32_t bits) const {
  if (!body_) return nullptr;
  for (const ChildLink& entry : GetChildren())
    if (entry.child == body_) return (entry.link & bits) == bits ? body_ : nullptr;
  return nullptr;
}

// ---- Passed to the body ----------------------------------------------------------

int32_t Control::AddChild(BaseObject* child, uint32_t link) {
  // Children added before SetBody stay with the control; later ones join the body, and the count
  // returned is then the body's.
  return body_ ? body_->AddChild(child, link) : BaseObject::AddChild(child, link);
}

void Control::SetChildLink(int32_t handle, uint32_t link) {
  if (body_)
    body_->SetChildLink(handle, link);
  else
    BaseObject::SetChildLink(handle, link);
}

void Control::RemoveChild(int32_t handle) {
  // Passing the body's own removal on would search the body's children for
  // the body and leave it linked here.
  if (body_ && body_->GetHandle() != handle)
    body_->RemoveChild(handle);
  else
    BaseObject::RemoveChild(handle);
}

void Control::RemoveAllChildren() {
  // Empties the body's list but leaves the body itself linked to the control.
  if (body_)
    body_->RemoveAllChildren();
  else
    BaseObject::RemoveAllChildren();
}

void Control::SetActive(bool active) {
  if (body_)
    body_->SetActive(active);
  else
    BaseObject::SetActive(active);
}

void Control::EnableDrag(bool enable) {
  if (body_)
    body_->EnableDrag(enable);
  else
    BaseObject::EnableDrag(enable);
}

void Control::SetFlags(uint32_t flags) {
  if (body_)
    body_->SetFlags(flags);
  else
    BaseObject::SetFlags(flags);
}

void Control::AddFlags(uint32_t bits) {
  if (body_)
    body_->AddFlags(bits);
  else
    BaseObject::AddFlags(bits);
}

void Control::ClearFlags(uint32_t bits) {
  if (body_)
    body_->ClearFlags(bits);
  else
    BaseObject::ClearFlags(bits);
}

void Control::SetLayer(int32_t layer) {
  if (body_)
    body_->SetLayer(layer);
  else
    BaseObject::SetLayer(layer);
}

void Control::MakeTopmost() {
  if (body_)
    body_->MakeTopmost();
  else
    BaseObject::MakeTopmost();
}

int32_t Control::IsActive() const {
  return body_ ? body_->IsActive() : BaseObject::IsActive();
}

int32_t Control::HasFocus() const {
  return body_ ? body_->HasFocus() : BaseObject::HasFocus();
}

uint32_t Control::GetFlags() const {
  // The body's flags hide the control's own OBJF_INPUT_TRANSPARENT, set in SetBody;
  // IsInputTransparent is not forwarded here and still reads it.
  return body_ ? body_->GetFlags() : BaseObject::GetFlags();
}

int32_t Control::GetLayer() const {
  return body_ ? body_->GetLayer() : BaseObject::GetLayer();
}

uint32_t Control::GetChildLink(int32_t handle) const {
  // The fallback finds the body's own link word, which is kept in the control's list.
  return body_ && body_->HasChild(handle) ? body_->GetChildLink(handle) : BaseObject::GetChildLink(handle);
}

// ---- Read from the linked body ----------------------------------------------

int32_t Control::HitTest(int32_t x, int32_t y) {
  BaseObject* body = LinkedBody(LINK_SIZE | LINK_MOVE);
  return body ? body->HitTest(x, y) : BaseObject::HitTest(x, y);
}

int32_t Control::IsVisible() const {
  const BaseObject* body = LinkedBody(LINK_SHOW | LINK_HIDE);
  return body ? body->IsVisible() : BaseObject::IsVisible();
}

double Control::GetX() const {
  const BaseObject* body = LinkedBody(LINK_MOVE);
  return body ? body->GetX() : BaseObject::GetX();
}

double Control::GetY() const {
  const BaseObject* body = LinkedBody(LINK_MOVE);
  return body ? body->GetY() : BaseObject::GetY();
}

double Control::GetZ() const {
  const BaseObject* body = LinkedBody(LINK_Z);
  return body ? body->GetZ() : BaseObject::GetZ();
}

double Control::GetZAbove() const {
  const BaseObject* body = LinkedBody(LINK_Z);
  return body ? body->GetZAbove() : BaseObject::GetZAbove();
}

double Control::GetWidth() const {
  const BaseObject* body = LinkedBody(LINK_SIZE);
  return body ? body->GetWidth() : BaseObject::GetWidth();
}

double Control::GetHeight() const {
  const BaseObject* body = LinkedBody(LINK_SIZE);
  return body ? body->GetHeight() : BaseObject::GetHeight();
}

double Control::GetAlpha() const {
  const BaseObject* body = LinkedBody(LINK_ALPHA);
  return body ? body->GetAlpha() : BaseObject::GetAlpha();
}

double Control::GetAngle() const {
  const BaseObject* body = LinkedBody(LINK_ROTATE);
  return body ? body->GetAngle() : BaseObject::GetAngle();
}

plat::RECT* Control::GetClipRect(plat::RECT* out) const {
  const BaseObject* body = LinkedBody(LINK_CLIP);
  return body ? body->GetClipRect(out) : BaseObject::GetClipRect(out);
}

double Control::GetLeft() const {
  // An edge combines position and extent, so two bits are needed: by BaseObject's formula, x 100
  // and width 40 give a left edge of 80.
  const BaseObject* body = LinkedBody(LINK_SCALE | LINK_MOVE);
  return body ? body->GetLeft() : BaseObject::GetLeft();
}

double Control::GetTop() const {
  const BaseObject* body = LinkedBody(LINK_SCALE | LINK_MOVE);
  return body ? body->GetTop() : BaseObject::GetTop();
}

double Control::GetRight() const {
  const BaseObject* body = LinkedBody(LINK_SIZE | LINK_MOVE);
  return body ? body->GetRight() : BaseObject::GetRight();
}

double Control::GetBottom() const {
  const BaseObject* body = LinkedBody(LINK_SIZE | LINK_MOVE);
  return body ? body->GetBottom() : BaseObject::GetBottom();
}
