/*
 * Holds an object's place, size, look and handlers, and passes changes on to its children. Each
 * child link carries bits naming the changes that child follows; a setter changes its own state
 * and walks the children with the matching bit, which do the same for theirs. SetPosition, SetZ
 * and SetAngle go through their relative twins, so children are shifted rather than placed. Parent
 * and child point at each other, and SetParent, DetachChild and ClearParent keep both ends in
 * step. Moving or resizing asks for no redraw; the caller follows it with Invalidate.
 */
#include "engine/objects/model/BaseObject.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input/InputState.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/model/ObjectRegistry.h"
#include "engine/objects/views/ImageView.h"

BaseObject::~BaseObject() {
  subscriptions_.clear();
  // Takes this object out of its parent's list, which would otherwise keep a dangling pointer.
  SetParent(nullptr);
  // The list is taken first: deleting a child must not walk it.
  std::vector<ChildLink> children = std::move(children_);
  children_.clear();
  for (const ChildLink& entry : children) {
    // Cleared before the delete, so that the child's own destructor does not call back into this
    // half-destroyed object.
    entry.child->ClearParent();
    if ((entry.link & LINK_DELETE) && IsRegistered())
      module_->OnMessage(EM_DELETE_OBJECT, entry.child->GetHandle(), 0);
  }
}

template <typename F>
void BaseObject::ForEachLinked(uint32_t bits, F&& apply) {
  // By index: a child's reaction may add children to this object.
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].link & bits) apply(*children_[i].child);
}

void BaseObject::Attach(GameCore* core, int32_t handle) {
  core_ = core;
  module_ = core ? core->FindService<ObjectRegistry>() : nullptr;
  handle_ = handle;
}

void BaseObject::AttachRegistered(GameCore* core, int32_t handle) {
  Attach(core, handle);
  SetZ(handle + REGISTERED_Z_BASE);
}

void BaseObject::InheritOwner(const BaseObject* source) {
  if (source && source->GetOwner()) SetOwner(source->GetOwner());
}

int32_t BaseObject::RegisterObject(BaseObject* object) {
  return module_ && object ? module_->AddObject(object, this) : 0;
}

void BaseObject::SetPosition(double x, double y) {
  // Going from (100, 50) to (130, 40) shifts by (30, -10), which takes a linked child at (110, 60)
  // to (140, 50).
  MoveBy(x - state_.x, y - state_.y);
}

void BaseObject::MoveBy(double dx, double dy) {
  state_.x += dx;
  state_.y += dy;
  if ((state_.flags & OBJF_CLIP_FOLLOWS) && (state_.flags & OBJF_CLIP)) {
    plat::RECT& clip = state_.clip;
    clip = {TruncateToInt(clip.left + dx), TruncateToInt(clip.top + dy), TruncateToInt(clip.right + dx),
            TruncateToInt(clip.bottom + dy)};
  }
  ForEachLinked(LINK_MOVE, [&](BaseObject& child) { child.MoveBy(dx, dy); });
}

void BaseObject::SetRawSize(double w, double h) {
  state_.width = w;
  state_.height = h;
  ForEachLinked(LINK_SIZE, [&](BaseObject& child) { child.SetRawSize(w, h); });
}

void BaseObject::SetZ(double z) {
  AddZ(z - state_.z);
}

void BaseObject::AddZ(double dz) {
  state_.z = std::min(state_.z + dz, OBJECT_MAX_Z);
  ForEachLinked(LINK_Z, [&](BaseObject& child) { child.AddZ(dz); });
}

void BaseObject::BringToFront() {
  if (IsRegistered()) SetZ(module_->GetMaxZ(state_.layer) + 1);
}

void BaseObject::Show() {
  state_.visible = 1;
  for (size_t i = 0; i < children_.size(); ++i) {
    uint32_t& link = children_[i].link;
    if (link & LINK_SHOW) {
      children_[i].child->Show();
    } else if ((link & LINK_HIDE_RESTORE) && (link & LINK_HIDDEN_BY_PARENT)) {
      // The mark is changed before the child is called: link refers into children_, and a reaction
      // that adds children could move the vector's storage.
      link &= ~LINK_HIDDEN_BY_PARENT;
      children_[i].child->Show();
    }
  }
}

void BaseObject::Hide() {
  state_.visible = 0;
  for (size_t i = 0; i < children_.size(); ++i) {
    uint32_t& link = children_[i].link;
    if (link & LINK_HIDE) {
      children_[i].child->Hide();
    } else if ((link & LINK_HIDE_RESTORE) && children_[i].child->IsVisible()) {
      // A child the user hid on its own is not marked, so it stays hidden
      // when this object is shown again.
      link |= LINK_HIDDEN_BY_PARENT;
      children_[i].child->Hide();
    }
  }
}

void BaseObject::SetAlpha(double alpha) {
  state_.alpha = alpha;
  ForEachLinked(LINK_ALPHA, [&](BaseObject& child) { child.SetAlpha(alpha); });
}

void BaseObject::SetAngle(double deg) {
  RotateBy(deg - state_.angle);
}

void BaseObject::RotateBy(double deg) {
  state_.angle += deg;
  ForEachLinked(LINK_ROTATE, [&](BaseObject& child) { child.RotateAbout(state_.x, state_.y, deg); });
}

// Moves this object round (px, py) and turns it by the same angle. The formula works with py - y
// because y grows downwards, so 90 degrees about (0, 0) takes (10, 0) to (0, -10), upwards on the
// screen. The move comes first, since RotateBy then turns the next level of children about the new
// position.
void BaseObject::RotateAbout(double px, double py, double deg) {
  double x = state_.x, y = state_.y;
  if (deg != 0) {
    const double radians = deg * OBJECT_DEGREES_TO_RADIANS;
    const double c = std::cos(radians), s = std::sin(radians);
    x = px + c * (state_.x - px) - s * (py - state_.y);
    y = py - (c * (py - state_.y) + s * (state_.x - px));
  }
  SetPosition(x, y);
  RotateBy(deg);
}

void BaseObject::ScaleBy(double sx, double sy) {
  state_.width *= sx;
  state_.height *= sy;
  ForEachLinked(LINK_SCALE, [&](BaseObject& child) { child.ScaleBy(sx, sy); });
}

void BaseObject::SetSize(double w, double h) {
  // Written as a negation so that NaN becomes 0 as well as a negative size.
  if (!(w >= 0)) w = 0;
  if (!(h >= 0)) h = 0;
  // Children scale by the ratio to the old size, so that must still be in state_ here: going from
  // 100 to 200 wide takes a 40 wide child to 80. From a zero side there is no ratio, and children
  // take the size itself.
  if (state_.width != 0 && state_.height != 0) {
    const double sx = w / state_.width, sy = h / state_.height;
    ForEachLinked(LINK_SCALE, [&](BaseObject& child) { child.ScaleBy(sx, sy); });
  } else {
    ForEachLinked(LINK_SCALE, [&](BaseObject& child) { child.SetSize(w, h); });
  }
  state_.width = w;
  state_.height = h;
}

void BaseObject::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  state_.clip = {left, top, right, bottom};
  AddFlags(OBJF_CLIP);
  ForEachLinked(LINK_CLIP, [&](BaseObject& child) { child.SetClipRect(left, top, right, bottom); });
}

void BaseObject::SetDrawn(bool drawn) {
  if (drawn)
    ClearFlags(OBJF_NOT_DRAWN);
  else
    AddFlags(OBJF_NOT_DRAWN);
  Invalidate();
}

void BaseObject::SetState(const ObjectState* state) {
  // Replaces everything at once, without the setters: children do not follow, layer and z are not
  // limited and nothing is redrawn.
  state_ = *state;
}

void BaseObject::SetOwner(BaseObject* owner) {
  owner_ = owner;
  if (owner && owner != this) owner->OnAddOwned(this);
}

int32_t BaseObject::AddChild(BaseObject* child, uint32_t link) {
  if (!child || child == this) return 0;
  // Adding a child again only replaces its link; 0 tells the caller that the list did not grow.
  for (ChildLink& entry : children_) {
    if (entry.child == child) {
      entry.link = link;
      return 0;
    }
  }
  // Takes the child from its former parent, so it leaves that list before it joins this one.
  child->SetParent(this);
  if ((state_.flags & OBJF_TOPMOST) && state_.layer == OBJECT_TOPMOST_LAYER) child->MakeTopmost();
  children_.push_back({child, link});
  return static_cast<int32_t>(children_.size());
}

uint32_t BaseObject::GetChildLink(int32_t handle) const {
  for (const ChildLink& entry : children_)
    if (entry.child->GetHandle() == handle) return entry.link;
  return 0;
}

void BaseObject::SetChildLink(int32_t handle, uint32_t link) {
  for (ChildLink& entry : children_) {
    if (entry.child->GetHandle() == handle) {
      entry.link = link;
      return;
    }
  }
}

void BaseObject::RemoveChild(int32_t handle) {
  auto found = std::find_if(children_.begin(), children_.end(),
                            [handle](const ChildLink& entry) { return entry.child->GetHandle() == handle; });
  if (found == children_.end()) return;
  BaseObject* child = found->child;
  // Not SetParent(nullptr): that would call DetachChild, which erases the entry that found still
  // points at.
  child->ClearParent();
  children_.erase(found);
  OnChildLeft(child);
}

// Reached from the child's SetParent, which sets parent_ itself afterwards, so it is left alone
// here.
void BaseObject::DetachChild(const BaseObject* child) {
  auto found = std::find_if(children_.begin(), children_.end(),
                            [child](const ChildLink& entry) { return entry.child == child; });
  if (found == children_.end()) return;
  children_.erase(found);
  OnChildLeft(child);
}

int32_t BaseObject::HasChild(int32_t handle) const {
  return std::any_of(children_.begin(), children_.end(),
                     [handle](const ChildLink& entry) { return entry.child->GetHandle() == handle; });
}

// Searches the whole tree below and counts this object too, unlike HasChild, which looks one level
// down.
int32_t BaseObject::Contains(int32_t handle) const {
  if (handle_ == handle) return 1;
  return std::any_of(children_.begin(), children_.end(),
                     [handle](const ChildLink& entry) { return entry.child->Contains(handle) != 0; });
}

void BaseObject::RemoveAllChildren() {
  std::vector<ChildLink> children = std::move(children_);
  children_.clear();
  // Children are only let go here, even those with LINK_DELETE; OnChildLeft already sees the
  // emptied list.
  for (const ChildLink& entry : children) {
    entry.child->ClearParent();
    OnChildLeft(entry.child);
  }
}

void BaseObject::ClearParent() {
  parent_ = nullptr;
}

void BaseObject::SetParent(BaseObject* parent) {
  if (parent_) parent_->DetachChild(this);
  parent_ = parent;
}

void BaseObject::ForwardToChildren(const MessageRecord* record) {
  ForEachLinked(LINK_MESSAGES, [&](BaseObject& child) { child.HandleMessage(record); });
}

void BaseObject::SetName(const char* name) {
  if (name && *name) name_ = name;
}

void BaseObject::SetActive(bool active) {
  if (active)
    AddFlags(OBJF_ACTIVE);
  else
    ClearFlags(OBJF_ACTIVE);
  ForEachLinked(LINK_ACTIVE, [&](BaseObject& child) { child.SetActive(active); });
}

void BaseObject::EnableDrag(bool enable) {
  // A drag comes back to this object as EV_MOVE_TO, which HandleMessage turns into a move.
  if (enable)
    AddHandler(EV_LBUTTON_DRAG, handle_, EV_MOVE_TO);
  else
    RemoveHandler(EV_LBUTTON_DRAG);
}

void BaseObject::SetFocusable(bool focusable) {
  if (focusable)
    AddFlags(OBJF_FOCUSABLE);
  else
    ClearFlags(OBJF_FOCUSABLE);
}

void BaseObject::SetFlags(uint32_t flags) {
  state_.flags = flags;
}
void BaseObject::AddFlags(uint32_t bits) {
  state_.flags |= bits;
}
void BaseObject::ClearFlags(uint32_t bits) {
  state_.flags &= ~bits;
}

void BaseObject::SetLayer(int32_t layer) {
  // The unsigned comparison sends negative layers to OBJECT_MAX_LAYER too: -1 reads as 4294967295.
  state_.layer =
      static_cast<uint32_t>(layer) > static_cast<uint32_t>(OBJECT_MAX_LAYER) ? OBJECT_MAX_LAYER : layer;
}

void BaseObject::MakeTopmost() {
  state_.layer = OBJECT_TOPMOST_LAYER;
  AddFlags(OBJF_TOPMOST);
  // Every child, whatever its link.
  for (size_t i = 0; i < children_.size(); ++i) children_[i].child->MakeTopmost();
}

void BaseObject::Invalidate() {
  if (IsRegistered()) module_->OnMessage(EM_OBJECT_CHANGED, handle_, 0);
  ForEachLinked(LINK_INVALIDATE, [](BaseObject& child) { child.Invalidate(); });
}

int32_t BaseObject::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case EV_LBUTTON_DRAG:
    case EV_MOVE_TO:
      if (record->p2) {
        // p2 is the input module's state snapshot that came with the event.
        const InputState& input = *reinterpret_cast<const InputState*>(record->p2);
        MoveBy(input.dx, input.dy);
        Invalidate();
      }
      break;
    case EV_SHOW:
      Show();
      Invalidate();
      break;
    case EV_HIDE:
      Hide();
      Invalidate();
      break;
    default:
      break;
  }
  return 1;
}

ObjectState* BaseObject::GetState(ObjectState* out) const {
  *out = state_;
  return out;
}

int32_t BaseObject::HitTest(int32_t x, int32_t y) {
  if ((state_.flags & OBJF_CLIP) && !plat::PtInRect(state_.clip, {x, y})) return 0;
  double px = x, py = y;
  // A turned object is tested by turning the point back about its centre instead, which leaves an
  // upright rectangle.
  if (state_.angle != 0) {
    const int32_t cx = TruncateToInt(state_.x), cy = TruncateToInt(state_.y);
    const POINT back = RotatePoint(x, y, cx, cy, state_.angle, 0);
    px = back.x;
    py = back.y;
  }
  // (x, y) is the centre, and lx and ly count from the top left corner. With width 10 at x 100, a
  // point at 95 gives 0.5 and one at 104 gives 9.5, so pixels 95 to 104 are inside.
  const double lx = (state_.width + 1) / 2 + (px - state_.x);
  const double ly = (state_.height + 1) / 2 + (py - state_.y);
  const auto insideBounds = [&] {
    plat::RECT bounds;
    return plat::PtInRect(*GetStateBounds(&bounds, &state_), {x, y});
  };
  if (state_.flags & OBJF_PIXEL_HIT) {
    ImageViewBase* view = GetImageView();
    if (!view) return 0;
    // insideBounds uses the point as given, so it only serves upright objects.
    if (state_.angle == 0 && !insideBounds()) return 0;
    return view->IsOpaqueAt(TruncateToInt(lx), TruncateToInt(ly)) ? 1 : 0;
  }
  if (state_.angle == 0) return insideBounds() ? 1 : 0;
  // The bottom edge counts, the right edge does not.
  return lx >= 0 && lx < state_.width && ly >= 0 && ly <= state_.height ? 1 : 0;
}

int32_t BaseObject::HasFocus() const {
  if (state_.flags & OBJF_FOCUSED) return 1;
  return std::any_of(children_.begin(), children_.end(),
                     [](const ChildLink& entry) { return entry.child->HasFocus() != 0; });
}

plat::RECT* BaseObject::GetClipRect(plat::RECT* out) const {
  *out = state_.clip;
  return out;
}

int32_t BaseObject::SendMessage(const MessageRecord* record) {
  if (!IsRegistered() || !record || record->target == 0 || record->message == 0) return 0;
  return module_->OnMessage(EM_SEND_RECORD, reinterpret_cast<intptr_t>(record), handle_);
}

int32_t BaseObject::PostMessage(const MessageRecord* record) {
  if (!IsRegistered() || !record || record->target == 0 || record->message == 0) return 0;
  return module_->OnMessage(EM_POST_RECORD, reinterpret_cast<intptr_t>(record), handle_);
}

void BaseObject::AddHandlerRecord(int32_t event, const MessageRecord& record) {
  // p1 and p2 are not compared: a second handler with the same event, target and message is
  // dropped and the first one's values stay.
  for (const Subscription& existing : subscriptions_)
    if (existing.event == event && existing.record.target == record.target &&
        existing.record.message == record.message)
      return;
  subscriptions_.push_back({event, record});
  // Input events also make the object active and go to linked children with the same target, so a
  // child's event reaches the object its parent named.
  if (!IsInputEvent(event)) return;
  SetActive(true);
  Invalidate();
  ForEachLinked(LINK_HANDLERS, [&](BaseObject& child) { child.AddHandlerRecord(event, record); });
}

void BaseObject::AddHandler(int32_t event, int32_t target, int32_t message, intptr_t p1, intptr_t p2) {
  MessageRecord record;
  AddHandlerRecord(event, *MakeMessage(&record, target, message, p1, p2));
}

void BaseObject::AddSelfHandler(int32_t event) {
  AddHandler(event, handle_, event);
}

void BaseObject::RemoveHandler(int32_t event) {
  std::erase_if(subscriptions_, [event](const Subscription& s) { return s.event == event; });
}

const MessageRecord* BaseObject::FindHandler(int32_t event) const {
  int position = 0;
  return FindNextHandler(event, &position);
}

// position is where the search goes on. With handlers of the event at 0 and 2, starting from 0
// leaves 1, then 3, and the third call returns null with position unchanged. The result points
// into subscriptions_ and is good only until a handler is added or removed.
const MessageRecord* BaseObject::FindNextHandler(int32_t event, int* position) const {
  for (size_t i = std::max(*position, 0); i < subscriptions_.size(); ++i) {
    if (subscriptions_[i].event == event) {
      *position = static_cast<int>(i) + 1;
      return &subscriptions_[i].record;
    }
  }
  return nullptr;
}
