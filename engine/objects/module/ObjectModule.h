// Engine module 1002: owns every live engine object. It gives each object its
// handle, keeps the objects by handle (handles count up, so handle order is
// registration order), keeps the draw list (the objects that lie in the
// view, ascending by layer, z and handle), collects the dirty rectangles of
// the view, finds the object under a point, delivers object messages, runs
// the timed events and, once per update, turns the dirty rectangles and the
// draw list into a paint request for the paint module.
//
// Everything here runs on the engine thread. Objects, events and groups are
// named by handle in every message, so a message about one that is gone
// finds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/model/ObjectRegistry.h"
#include "engine/objects/module/DirtyRectSet.h"
#include "engine/objects/module/EventScheduler.h"
#include "engine/objects/module/PaintRequest.h"
#include "engine/objects/module/RectIndex.h"
#include "platform/base/Types.h"

class Canvas;
class Sprite;
class TextRenderer;
struct ImageRef;

// EM_DELIVER_AND_FREE: the sender may name a function that releases the
// record once it has been delivered, called with (0, record, 0).
using RecordReleaseCallback = void (*)(int32_t, MessageRecord*, int32_t);

// The most pointer-move events the input module may have waiting, and
// everything else posted to this module, between two updates.
inline constexpr uint32_t OBJECT_MODULE_QUEUE_CAPACITY = 0x100000;
// The z an object of layer 0 must beat to be picked.
inline constexpr double PICK_BASE_Z = -9999999.99999;

class ObjectModule : public ModuleBase, public ObjectRegistry, private EventSchedulerHost {
 public:
  ObjectModule();
  ~ObjectModule() override;

  // ---- Module interface ----
  bool Init() override;
  // Lets every object go of its children (so no deletion cascades through
  // child links), deletes the objects in registration order, then drops
  // the timed events and groups without their completions.
  void Shutdown() override;
  // Queued messages, then the timed events, then the paint request.
  void Update() override;
  int32_t GetID() const override { return MODULE_ID_OBJECT; }
  const char* GetName() const override { return "ObjectModule"; }
  // The module messages EM_DELETE_OBJECT .. EM_REDRAW_ALL; other codes
  // answer 0 and do nothing.
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) override;
  uint32_t QueueCapacity() const override { return OBJECT_MODULE_QUEUE_CAPACITY; }

  // ---- Objects ----
  // Registers the object (owned by the module from now on): handle, z =
  // handle - 10000, the creator's owner, into the draw list when it lies in
  // view; returns its OnCreate result. 0 for null or an object registered
  // already.
  int32_t AddObject(BaseObject* object, BaseObject* source) override;
  BaseObject* CreateObject(BaseObject* source);
  // A sprite showing `image` at its size (no image: an empty sprite).
  Sprite* CreateSprite(const ImageRef* image, BaseObject* source);
  // A canvas of width x height pixels cleared to the back colour (0xff00ff:
  // transparent), drawing its text through this module's renderer.
  Canvas* CreateCanvas(int32_t width, int32_t height, uint32_t backColour, BaseObject* source);
  // Cancels the object's timed events, dirties the area where it was last
  // drawn, and deletes it; a handle that finds nothing does nothing.
  void RemoveObject(int32_t handle);
  // An object's state changed: dirties where it was and where it is now,
  // and moves it in, out of or along the draw list.
  void OnObjectChanged(int32_t handle);

  // The topmost pickable object under a point of the client area: the
  // highest layer, then the highest z, as the draw list orders them (the
  // picture shows them so); among equals the one drawn first. Inactive and
  // input-transparent objects are skipped; an object of layer 0 must have a
  // z above the pick base z.
  BaseObject* PickAt(int32_t x, int32_t y);
  // The nearest focusable object from this one up its parent chain; 0 none.
  int32_t FindFocusable(int32_t handle) const;
  // The first object in registration order with exactly that name.
  BaseObject* FindByName(const char* name) const;
  BaseObject* FindByHandle(int32_t handle) const;
  double GetMaxZ(int32_t layer) override;
  size_t GetObjectCount() const { return objects_.size(); }

  // ---- Messages ----
  // The handler's result for the object the record names; 0 when no object
  // has the handle. (Sends refuse a record whose message is 0 before this.)
  int32_t DeliverMessage(const MessageRecord* record);
  // A copy of the record, delivered at the next update; 1, or 0 when its
  // target or message is 0 or the module is not loaded.
  using ModuleBase::PostMessage;
  int32_t PostMessage(const MessageRecord* record);
  // The same for an EV_DATA_MESSAGE: its p1 becomes the block's address and
  // the block goes with the message, freed after the delivery or with the
  // message when it is dropped. 0 (and the block freed) when it cannot be
  // posted.
  int32_t PostDataMessage(const MessageRecord* record, DataBlock block);

  // ---- View and painting ----
  // The view in world coordinates: left = centre x - (width + 1) / 2.
  void SetViewSize(int32_t width, int32_t height);
  void SetViewCentre(int32_t x, int32_t y);
  plat::RECT GetViewRect() const { return view_; }
  // Dirties the whole view and builds a paint request at once.
  void RedrawAll();
  void RebuildDrawList();
  // Clips the rectangle (world coordinates) to the view and keeps it,
  // merged into a stored one where the rules allow.
  void AddDirtyRect(const plat::RECT& rect);
  const std::vector<plat::RECT>& GetDirtyRects() const { return dirty_; }
  // Sends the paint module one request for the dirty rectangles (and empties
  // them), unless there are none or the main window is missing or minimised.
  // The request's rectangles are disjoint and cover every dirty pixel (see
  // DirtyRectSet).
  void BuildPaintRequest();
  // The bounds of the state, cut to its clip rectangle when it clips.
  static plat::RECT GetScreenRect(const ObjectState& state);
  // Zero-based place of the object in the draw list; -1 when not there.
  int32_t GetDrawIndex(int32_t handle) const;
  // 1 when the draw list's shadow states have non-decreasing (layer, z).
  int32_t IsDrawListSorted() const;
  size_t GetDrawListSize() const { return drawList_.size(); }
  void SetPickBaseZ(double z) { pickBaseZ_ = z; }
  // While set, every request covers the whole view with every drawn object.
  void SetFullRedraw(int32_t flag) { fullRedraw_ = flag; }
  // Whether a frame can be shown: by default, whether the kernel's window is
  // a display window that is not minimised.
  void SetWindowShownQuery(std::function<bool()> query) { windowShown_ = std::move(query); }

  // ---- Timed events ----
  // Cleared records with new handles; null before Init and after Shutdown.
  std::unique_ptr<TimedEvent> AllocEvent();
  std::unique_ptr<EventGroup> AllocGroup();
  void AddEvent(std::unique_ptr<TimedEvent> event) { scheduler_.AddEvent(std::move(event)); }
  void BeginGroup(std::unique_ptr<EventGroup> group) { scheduler_.BeginGroup(std::move(group)); }
  void NextGroup(std::unique_ptr<EventGroup> group) { scheduler_.NextGroup(std::move(group)); }
  void EndGroup() { scheduler_.EndGroup(); }
  void CancelEvent(uint32_t sequence) { scheduler_.CancelEvent(sequence); }
  void CancelGroup(uint64_t handle) { scheduler_.CancelGroup(handle); }
  void CancelObjectEvents(int32_t handle) { scheduler_.CancelObjectEvents(handle); }
  // The due events at the module's last update time.
  void RunEvents() { scheduler_.RunEvents(GetLastUpdateTime(), GetCore()); }
  size_t GetEventCount() const { return scheduler_.GetEventCount(); }
  const EventScheduler& GetScheduler() const { return scheduler_; }

  // The engine's one text renderer, made and started with the module; every
  // canvas draws its text through it.
  TextRenderer* GetTextRenderer() const { return textRenderer_.get(); }

 private:
  // A posted copy of a record, with the data block it carries.
  struct PostedRecord {
    MessageRecord record;
    DataBlock block;
  };
  struct DrawKey {
    uint32_t layer;
    double z;
    uint32_t handle;
  };
  struct DrawKeyLess {
    bool operator()(const DrawKey& a, const DrawKey& b) const;
  };
  struct ObjectNode {
    std::unique_ptr<BaseObject> object;
    // The state at registration or at the last change notice: where the
    // object was last drawn.
    ObjectState shadow;
    bool inDrawList = false;
    DrawKey key{};
  };

  bool IsInView(const ObjectState& state, const plat::RECT& screen) const;
  void DrawListInsert(ObjectNode& node);
  void DrawListRemove(ObjectNode& node);
  bool IsWindowShown() const;
  void ReportError(const char* text);

  // EventSchedulerHost
  BaseObject* FindEventTarget(int32_t handle) override { return FindByHandle(handle); }
  void DeliverCompletion(const MessageRecord& record) override { DeliverMessage(&record); }
  void ReportGroupMisuse(const char* text) override { ReportError(text); }

  bool initialised_ = false;
  int32_t lastHandle_ = 0;
  std::map<int32_t, ObjectNode> objects_;
  std::map<DrawKey, ObjectNode*, DrawKeyLess> drawList_;
  // Guards the draw list and the dirty rectangles; taken again by the
  // operations it runs (an object's OnCreate registers its parts).
  mutable std::recursive_mutex drawLock_;
  int32_t viewCentreX_ = 0;
  int32_t viewCentreY_ = 0;
  plat::RECT view_{};
  std::vector<plat::RECT> dirty_;
  int32_t fullRedraw_ = 0;
  double pickBaseZ_ = PICK_BASE_Z;
  std::function<bool()> windowShown_;
  // The request the paint module handed back, kept for the next frame.
  PaintRequestPtr spareRequest_;
  // The dirty rectangles of the request being built, made disjoint, and the
  // index that finds the objects touching them.
  DirtyRectSet frameRects_;
  RectIndex dirtyIndex_;
  EventScheduler scheduler_{*this};
  std::unique_ptr<TextRenderer> textRenderer_;
};
