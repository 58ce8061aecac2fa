// The class of every thing on an engine screen: its transform state, drawing
// layer and flags, clip rectangle, place in a tree of parent and linked
// children, owner, name, event subscriptions and message handler, and the
// test whether a screen point hits it. The link word stored with each child
// says which of the parent's operations pass on to it, so that a composite
// (a button with its caption) behaves as one piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/model/MessageRecord.h"
#include "engine/objects/model/ObjectState.h"

class GameCore;
class ImageViewBase;
class ObjectRegistry;

// Child link bits.
inline constexpr uint32_t LINK_DELETE = 0x1;  // deleted when the parent is destroyed
inline constexpr uint32_t LINK_ROTATE = 0x2;  // turns about the parent's centre with it
inline constexpr uint32_t LINK_ALPHA = 0x8;
inline constexpr uint32_t LINK_ACTIVE = 0x10;
inline constexpr uint32_t LINK_INVALIDATE = 0x20;
inline constexpr uint32_t LINK_SCALE = 0x40;  // ScaleBy, and the size ratio of SetSize
inline constexpr uint32_t LINK_SIZE = 0x80;   // SetRawSize
inline constexpr uint32_t LINK_HIDE_RESTORE =
    0x1000;  // hidden with the parent when visible, shown again with it
inline constexpr uint32_t LINK_HIDDEN_BY_PARENT =
    0x2000;  // state: hidden by the parent under LINK_HIDE_RESTORE
inline constexpr uint32_t LINK_CLIP = 0x4000;
inline constexpr uint32_t LINK_Z = 0x8000;          // AddZ, so SetZ and BringToFront
inline constexpr uint32_t LINK_MOVE = 0x10000;      // MoveBy, so SetPosition
inline constexpr uint32_t LINK_MESSAGES = 0x20000;  // ForwardToChildren
inline constexpr uint32_t LINK_HANDLERS = 0x40000;  // copies of the parent's input subscriptions
inline constexpr uint32_t LINK_SHOW = 0x80000;
inline constexpr uint32_t LINK_HIDE = 0x100000;
// The usual link of an attached part.
inline constexpr uint32_t LINK_BODY = LINK_DELETE | LINK_ROTATE | LINK_ALPHA | LINK_INVALIDATE | LINK_SCALE |
                                      LINK_SIZE | LINK_CLIP | LINK_Z | LINK_MOVE | LINK_MESSAGES | LINK_SHOW |
                                      LINK_HIDE;
static_assert(LINK_BODY == 0x1BC0EB);

// BaseObject::GetKind.
inline constexpr int32_t OBJKIND_OBJECT = 1;
inline constexpr int32_t OBJKIND_SPRITE = 2;
inline constexpr int32_t OBJKIND_CANVAS = 3;
inline constexpr int32_t OBJKIND_CONTROL = 4;
inline constexpr int32_t OBJKIND_CHECKBOX = 6;
inline constexpr int32_t OBJKIND_BUTTON = 8;

// z a registered object starts at: later objects lie above earlier ones.
inline constexpr double REGISTERED_Z_BASE = -10000.0;
// Added to z by GetZAbove: the depth to stack an object just above another.
inline constexpr double Z_ABOVE_STEP = 1e-7;

class BaseObject {
 public:
  BaseObject() = default;
  // Frees subscriptions and name, leaves its parent, and lets go of every
  // child; children linked with LINK_DELETE are deleted through the module
  // (by handle) when this object is registered.
  virtual ~BaseObject();
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;

  // Stores the kernel, the object module found in it, and the handle.
  virtual void Attach(GameCore* core, int32_t handle);
  // Registers `object` with this object's module, inheriting this object's
  // owner; 0 when this object is not registered.
  virtual int32_t RegisterObject(BaseObject* object);
  // Run after registration; widgets build their parts here.
  virtual int32_t OnCreate() { return 1; }
  virtual int32_t GetKind() const { return OBJKIND_OBJECT; }

  virtual void SetPosition(double x, double y);
  virtual void MoveBy(double dx, double dy);
  virtual void SetRawSize(double w, double h);
  virtual void SetZ(double z);
  // z is capped at 999989.
  virtual void AddZ(double dz);
  virtual void BringToFront();
  virtual void Show();
  virtual void Hide();
  virtual void SetAlpha(double alpha);
  virtual void SetAngle(double deg);
  virtual void RotateBy(double deg);
  virtual void RotateAbout(double px, double py, double deg);
  virtual void ScaleBy(double sx, double sy);
  // Sizes below 0 become 0; LINK_SCALE children scale by the ratio, or take
  // the size when this object had none.
  virtual void SetSize(double w, double h);
  virtual void SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual void SetDrawn(bool drawn);
  virtual void SetState(const ObjectState* state);
  virtual void SetOwner(BaseObject* owner);
  // The new number of children; 0 for null, this object, or a child already
  // linked (whose link word is replaced).
  virtual int32_t AddChild(BaseObject* child, uint32_t link);
  virtual uint32_t GetChildLink(int32_t handle) const;
  virtual void SetChildLink(int32_t handle, uint32_t link);
  // Lets go of the first direct child with that handle (it is not deleted).
  virtual void RemoveChild(int32_t handle);
  virtual int32_t HasChild(int32_t handle) const;
  // 1 for this object's handle or one of its subtree.
  virtual int32_t Contains(int32_t handle) const;
  virtual void RemoveAllChildren();
  virtual void ClearParent();
  virtual void SetParent(BaseObject* parent);
  virtual void ForwardToChildren(const MessageRecord* record);
  // Null or empty texts are ignored.
  virtual void SetName(const char* name);
  virtual void SetActive(bool active);
  virtual void EnableDrag(bool enable);
  virtual void SetFocusable(bool focusable);
  virtual void SetFlags(uint32_t flags);
  virtual void AddFlags(uint32_t bits);
  virtual void ClearFlags(uint32_t bits);
  // Layers above 1,000,000 (compared unsigned) become 1,000,000.
  virtual void SetLayer(int32_t layer);
  virtual void MakeTopmost();
  virtual void Invalidate();
  // Moves on EV_LBUTTON_DRAG and EV_MOVE_TO, shows and hides on EV_SHOW and
  // EV_HIDE; returns 1 for everything. The block of EV_DATA_MESSAGE(_2) is
  // its deliverer's to free (DataBlock), never a handler's.
  virtual int32_t HandleMessage(const MessageRecord* record);
  virtual BaseObject* GetOwner() const { return owner_; }
  virtual ObjectState* GetState(ObjectState* out) const;
  virtual int32_t GetHandle() const { return handle_; }
  virtual BaseObject* GetParent() const { return parent_; }
  virtual int32_t ReservedQuery(int32_t) { return 0; }
  // Integer view coordinates; 1 hit, 0 miss.
  virtual int32_t HitTest(int32_t x, int32_t y);
  virtual int32_t IsVisible() const { return state_.visible; }
  virtual int32_t IsDrawn() const { return (state_.flags & OBJF_NOT_DRAWN) == 0; }
  virtual int32_t IsActive() const { return (state_.flags & OBJF_ACTIVE) != 0; }
  virtual int32_t IsInputTransparent() const { return (state_.flags & OBJF_INPUT_TRANSPARENT) != 0; }
  virtual int32_t HasFocus() const;
  virtual int32_t IsFocusable() const { return (state_.flags & OBJF_FOCUSABLE) != 0; }
  virtual double GetX() const { return state_.x; }
  virtual double GetY() const { return state_.y; }
  virtual double GetZ() const { return state_.z; }
  virtual double GetZAbove() const { return state_.z + Z_ABOVE_STEP; }
  virtual double GetWidth() const { return state_.width; }
  virtual double GetHeight() const { return state_.height; }
  virtual double GetAlpha() const { return state_.alpha; }
  virtual double GetAngle() const { return state_.angle; }
  virtual plat::RECT* GetClipRect(plat::RECT* out) const;
  virtual uint32_t GetFlags() const { return state_.flags; }
  virtual int32_t GetLayer() const { return state_.layer; }
  virtual double GetLeft() const { return state_.x - state_.width / 2; }
  virtual double GetRight() const { return state_.x + state_.width / 2; }
  virtual double GetTop() const { return state_.y - state_.height / 2; }
  virtual double GetBottom() const { return state_.y + state_.height / 2; }
  virtual ImageViewBase* GetImageView() { return nullptr; }
  virtual void OnAddOwned(BaseObject* /*object*/) {}

  int32_t IsRegistered() const { return module_ && handle_ != 0; }
  GameCore* GetCore() const { return core_; }
  const char* GetName() const { return name_.empty() ? nullptr : name_.c_str(); }
  // Through the module: at once with the handler's result, or copied and
  // delivered at its next update (1). 0 when this object is not registered
  // or the record's target or message is 0.
  int32_t SendMessage(const MessageRecord* record);
  int32_t PostMessage(const MessageRecord* record);

  // Subscriptions, kept in the order made and never doubled for the same
  // event, target and message. An input event activates the object and is
  // copied to the children linked with LINK_HANDLERS.
  void AddHandlerRecord(int32_t event, const MessageRecord& record);
  void AddHandler(int32_t event, int32_t target, int32_t message, intptr_t p1 = 0, intptr_t p2 = 0);
  void AddSelfHandler(int32_t event);
  void RemoveHandler(int32_t event);
  const MessageRecord* FindHandler(int32_t event) const;
  // The first subscription of the event at index *position or later; moves
  // *position past it. Null when there is none.
  const MessageRecord* FindNextHandler(int32_t event, int* position) const;

  // The object module's side of registration: Attach, then z = handle -
  // 10000 (passed on to LINK_Z children); and later the creator's owner.
  void AttachRegistered(GameCore* core, int32_t handle);
  void InheritOwner(const BaseObject* source);

 protected:
  struct ChildLink {
    BaseObject* child;
    uint32_t link;
  };
  struct Subscription {
    int32_t event;
    MessageRecord record;
  };

  const std::vector<ChildLink>& GetChildren() const { return children_; }
  // Told when `child` has left this object's list of children: it was
  // removed, or it is being destroyed (then only its address may be
  // compared). A composite that keeps a pointer to a part forgets it here.
  virtual void OnChildLeft(const BaseObject* /*child*/) {}
  ObjectRegistry* GetRegistry() const { return module_; }
  ObjectState& MutableState() { return state_; }

 private:
  template <typename F>
  void ForEachLinked(uint32_t bits, F&& apply);
  // Lets go of one child by identity: the removal a child leaving its
  // parent uses, which no override can redirect and which never mistakes
  // another unregistered child (handle 0) for this one.
  void DetachChild(const BaseObject* child);

  GameCore* core_ = nullptr;
  ObjectRegistry* module_ = nullptr;
  ObjectState state_;
  int32_t handle_ = 0;
  BaseObject* parent_ = nullptr;
  BaseObject* owner_ = nullptr;
  std::vector<ChildLink> children_;
  std::vector<Subscription> subscriptions_;
  std::string name_;
};
