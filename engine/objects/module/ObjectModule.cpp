#include "engine/objects/module/ObjectModule.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/text/TextRenderer.h"
#include "engine/objects/model/InputEventRecord.h"
#include "engine/objects/model/ObjectGeometry.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "platform/display/Display.h"

namespace {

// z as the draw order compares it: NaN after everything, so the order stays
// a strict one whatever a state holds.
double OrderedZ(double z) {
  return std::isnan(z) ? std::numeric_limits<double>::infinity() : z;
}

plat::RECT Offset(const plat::RECT& r, int32_t dx, int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// A box that holds every rectangle StateTouchesRect can find the state
// touching: its bounds when it is upright; when it is turned, the square its
// test turns (grown for the truncated centre and the rounded corners) about
// that centre.
plat::RECT TouchReach(const ObjectState& state) {
  RECT bounds;
  GetStateBounds(&bounds, &state);
  if (state.angle == 0) return bounds;
  const double halfDiagonal = std::sqrt(state.width * state.width / 4 + state.height * state.height / 4);
  const int32_t reach = TruncateToInt((halfDiagonal + 4) * 1.5) + 3;
  const int32_t cx = TruncateToInt(state.x), cy = TruncateToInt(state.y);
  return {cx - reach, cy - reach, cx + reach, cy + reach};
}

bool Overlaps(const plat::RECT& a, const plat::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

bool ObjectModule::DrawKeyLess::operator()(const DrawKey& a, const DrawKey& b) const {
  if (a.layer != b.layer) return a.layer < b.layer;
  const double za = OrderedZ(a.z), zb = OrderedZ(b.z);
  if (za != zb) return za < zb;
  return a.handle < b.handle;
}

ObjectModule::ObjectModule() {
  OfferService<ObjectRegistry>(this);
  OfferService<ObjectModule>(this);
  // The font engine starts on first use, so a module that draws no text
  // costs nothing here; a failure to start it is logged and shown by the
  // renderer, which then lays text out without ink.
  textRenderer_ = std::make_unique<TextRenderer>();
  textRenderer_->Init();
}

ObjectModule::~ObjectModule() {
  if (!objects_.empty()) Shutdown();
}

bool ObjectModule::Init() {
  initialised_ = true;
  return true;
}

void ObjectModule::Shutdown() {
  // Objects first: their destructors may still post, allocate events or
  // delete linked parts through this module.
  for (auto& [handle, node] : objects_) node.object->RemoveAllChildren();
  while (!objects_.empty()) RemoveObject(objects_.begin()->first);
  scheduler_.Clear();
  std::lock_guard lock(drawLock_);
  drawList_.clear();
  dirty_.clear();
  spareRequest_.reset();
  initialised_ = false;
}

void ObjectModule::Update() {
  DispatchMessages();
  RunEvents();
  BuildPaintRequest();
}

int32_t ObjectModule::OnMessage(int32_t code, intptr_t param, intptr_t sender) {
  switch (code) {
    case EM_DELETE_OBJECT:
      RemoveObject(static_cast<int32_t>(param));
      return 0;
    case EM_DELIVER_POSTED:
      if (auto posted = AdoptRecord<PostedRecord>(param)) DeliverMessage(&posted->record);
      return 1;
    case EM_SEND_RECORD: {
      const auto* record = reinterpret_cast<const MessageRecord*>(param);
      return record && record->message != 0 ? DeliverMessage(record) : 0;
    }
    case EM_POST_RECORD:
      PostMessage(reinterpret_cast<const MessageRecord*>(param));
      return 1;
    case EM_DELIVER_AND_FREE: {
      // A record posted as a plain heap record is freed here after its
      // delivery; one posted with a releasing deleter is released by the
      // dispatch; a bare pointer goes back through the sender's callback.
      auto owned = AdoptRecord<MessageRecord>(param);
      auto* record = reinterpret_cast<MessageRecord*>(param);
      DeliverMessage(record);
      if (!owned && sender) reinterpret_cast<RecordReleaseCallback>(sender)(0, record, 0);
      return 0;
    }
    case EM_INPUT_EVENT: {
      auto owned = AdoptRecord<InputEventRecord>(param);
      DeliverMessage(reinterpret_cast<const MessageRecord*>(param));
      if (owned)
        PostMessageWithRecord(MODULE_ID_INPUT, EM_RELEASE_INPUT_EVENT, owned);
      else
        PostMessage(MODULE_ID_INPUT, EM_RELEASE_INPUT_EVENT, param);
      return 0;
    }
    case EM_OBJECT_CHANGED:
      OnObjectChanged(static_cast<int32_t>(param));
      return 0;
    case EM_ADD_TIMED_EVENT:
      AddEvent(AdoptRecord<TimedEvent>(param));
      return 0;
    case EM_BEGIN_GROUP:
      BeginGroup(AdoptRecord<EventGroup>(param));
      return 0;
    case EM_NEXT_GROUP:
      NextGroup(AdoptRecord<EventGroup>(param));
      return 0;
    case EM_END_GROUP:
      EndGroup();
      return 0;
    case EM_CANCEL_EVENT:
      CancelEvent(static_cast<uint32_t>(param));
      return 0;
    case EM_CANCEL_GROUP:
      CancelGroup(static_cast<uint64_t>(param));
      return 0;
    case EM_CANCEL_OBJECT_EVENTS:
      CancelObjectEvents(static_cast<int32_t>(param));
      return 0;
    case EM_REDRAW_ALL:
      RedrawAll();
      return 0;
    default:
      return 0;
  }
}

// ---- Objects ----------------------------------------------------------------

int32_t ObjectModule::AddObject(BaseObject* object, BaseObject* source) {
  if (!object || (object->GetHandle() != 0 && FindByHandle(object->GetHandle()) == object)) return 0;
  const int32_t handle = ++lastHandle_;
  object->AttachRegistered(GetCore(), handle);
  ObjectNode& node = objects_[handle];
  node.object.reset(object);
  object->GetState(&node.shadow);
  {
    std::lock_guard lock(drawLock_);
    const RECT screen = GetScreenRect(node.shadow);
    if (IsInView(node.shadow, screen)) {
      AddDirtyRect(screen);
      DrawListInsert(node);
    }
  }
  object->InheritOwner(source);
  return object->OnCreate();
}

BaseObject* ObjectModule::CreateObject(BaseObject* source) {
  auto* object = new BaseObject();
  AddObject(object, source);
  return object;
}

Sprite* ObjectModule::CreateSprite(const ImageRef* image, BaseObject* source) {
  auto* sprite = new Sprite();
  if (image) sprite->SetImage(image, true);
  AddObject(sprite, source);
  return sprite;
}

Canvas* ObjectModule::CreateCanvas(int32_t width, int32_t height, uint32_t backColour, BaseObject* source) {
  auto* canvas = new Canvas();
  canvas->Create(width, height, backColour, textRenderer_.get());
  AddObject(canvas, source);
  return canvas;
}

void ObjectModule::RemoveObject(int32_t handle) {
  CancelObjectEvents(handle);
  auto found = objects_.find(handle);
  if (found == objects_.end()) return;
  // Out of the map before the destructor runs: it may remove linked parts,
  // and a message about this handle must find nothing from now on.
  auto entry = objects_.extract(found);
  ObjectNode& node = entry.mapped();
  {
    std::lock_guard lock(drawLock_);
    if (node.inDrawList) {
      // Where it was drawn as the module knows it (its live state need not
      // show that place), and where a frame since may have drawn it after a
      // change the module was not told of.
      AddDirtyRect(GetScreenRect(node.shadow));
      ObjectState live;
      node.object->GetState(&live);
      const RECT now = GetScreenRect(live);
      if (IsInView(live, now)) AddDirtyRect(now);
      DrawListRemove(node);
    }
  }
  node.object.reset();
}

void ObjectModule::OnObjectChanged(int32_t handle) {
  auto found = objects_.find(handle);
  if (found == objects_.end()) return;
  ObjectNode& node = found->second;
  std::lock_guard lock(drawLock_);
  ObjectState now;
  node.object->GetState(&now);
  const RECT before = GetScreenRect(node.shadow), after = GetScreenRect(now);
  const bool inView = IsInView(now, after);
  // The area it leaves and the area it takes. Screen rectangles are
  // compared, not only the geometry: a clip rectangle that shrinks leaves
  // pixels to repaint although the object did not move.
  if (node.inDrawList) AddDirtyRect(before);
  if (inView && !(node.inDrawList && before == after)) AddDirtyRect(after);
  node.shadow = now;
  if (inView) {
    const DrawKey key{static_cast<uint32_t>(now.layer), now.z, static_cast<uint32_t>(handle)};
    const bool moved = !node.inDrawList || DrawKeyLess()(key, node.key) || DrawKeyLess()(node.key, key);
    if (moved) {
      if (node.inDrawList) DrawListRemove(node);
      DrawListInsert(node);
    }
  } else if (node.inDrawList) {
    DrawListRemove(node);
  }
}

BaseObject* ObjectModule::PickAt(int32_t x, int32_t y) {
  std::lock_guard lock(drawLock_);
  const int32_t wx = x + view_.left, wy = y + view_.top;
  // From the top of the draw list down: the first object hit has the highest
  // layer and depth; among objects of the same layer and depth the one drawn
  // first (the lowest handle) is taken, so the walk goes on through them.
  BaseObject* best = nullptr;
  DrawKey bestKey{};
  for (auto entry = drawList_.rbegin(); entry != drawList_.rend(); ++entry) {
    const DrawKey& key = entry->first;
    if (best && (key.layer != bestKey.layer || key.z != bestKey.z)) break;
    if (std::isnan(key.z)) continue;
    // Layer 0 is picked only above the base depth, and everything below
    // this entry lies deeper still.
    if (key.layer == 0 && !(key.z > pickBaseZ_)) break;
    BaseObject* object = entry->second->object.get();
    if (!object->IsActive() || object->IsInputTransparent() || !object->HitTest(wx, wy)) continue;
    best = object;
    bestKey = key;
  }
  return best;
}

int32_t ObjectModule::FindFocusable(int32_t handle) const {
  for (const BaseObject* object = FindByHandle(handle); object; object = object->GetParent())
    if (object->IsFocusable()) return object->GetHandle();
  return 0;
}

BaseObject* ObjectModule::FindByName(const char* name) const {
  if (!name) return nullptr;
  for (const auto& [handle, node] : objects_) {
    const char* own = node.object->GetName();
    if (own && std::strcmp(own, name) == 0) return node.object.get();
  }
  return nullptr;
}

BaseObject* ObjectModule::FindByHandle(int32_t handle) const {
  auto found = objects_.find(handle);
  return found == objects_.end() ? nullptr : found->second.object.get();
}

double ObjectModule::GetMaxZ(int32_t layer) {
  double maxZ = 0.0;
  for (const auto& [handle, node] : objects_)
    if (node.object->GetLayer() == layer && node.object->GetZ() > maxZ) maxZ = node.object->GetZ();
  return maxZ;
}

// ---- Messages ---------------------------------------------------------------

int32_t ObjectModule::DeliverMessage(const MessageRecord* record) {
  if (!record || record->target == 0) return 0;
  BaseObject* target = FindByHandle(record->target);
  return target ? target->HandleMessage(record) : 0;
}

int32_t ObjectModule::PostMessage(const MessageRecord* record) {
  return PostDataMessage(record, nullptr);
}

int32_t ObjectModule::PostDataMessage(const MessageRecord* record, DataBlock block) {
  if (!record || record->target == 0 || record->message == 0 || !GetCore()) return 0;
  auto copy = std::make_unique<PostedRecord>(PostedRecord{*record, std::move(block)});
  if (copy->block) copy->record.p1 = DataBlockParam(copy->block);
  PostMessageWithRecord(MODULE_ID_OBJECT, EM_DELIVER_POSTED, copy);
  return 1;
}

void ObjectModule::ReportError(const char* text) {
  // No error module is loaded in this program: the report then goes to the
  // daily log.
  if (!SendMessage(MODULE_ID_ERROR, EM_ERROR, reinterpret_cast<intptr_t>(text))) WriteDailyLog("%s", text);
}

// ---- View and painting -------------------------------------------------------

RECT ObjectModule::GetScreenRect(const ObjectState& state) {
  RECT bounds;
  GetStateBounds(&bounds, &state);
  if (!(state.flags & OBJF_CLIP)) return bounds;
  RECT clipped;
  plat::IntersectRect(&clipped, bounds, state.clip);
  return clipped;
}

bool ObjectModule::IsInView(const ObjectState& state, const RECT& screen) const {
  return state.visible != 0 && !(state.flags & OBJF_NOT_DRAWN) && Overlaps(screen, view_);
}

void ObjectModule::DrawListInsert(ObjectNode& node) {
  node.key = {static_cast<uint32_t>(node.shadow.layer), node.shadow.z,
              static_cast<uint32_t>(node.object->GetHandle())};
  drawList_.emplace(node.key, &node);
  node.inDrawList = true;
}

void ObjectModule::DrawListRemove(ObjectNode& node) {
  if (node.inDrawList) drawList_.erase(node.key);
  node.inDrawList = false;
}

void ObjectModule::AddDirtyRect(const RECT& rect) {
  RECT clipped;
  if (!plat::IntersectRect(&clipped, rect, view_)) return;
  std::lock_guard lock(drawLock_);
  // Neither is empty, so the union equals one of them exactly when that one
  // covers the other.
  const auto covers = [](const RECT& a, const RECT& b) {
    return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
  };
  for (RECT& stored : dirty_) {
    if (covers(clipped, stored)) {
      stored = clipped;
      return;
    }
    if (covers(stored, clipped)) return;
    // Edges in line: one rectangle, with whatever lies between them.
    if ((clipped.left == stored.left && clipped.right == stored.right) ||
        (clipped.top == stored.top && clipped.bottom == stored.bottom)) {
      plat::UnionRect(&stored, stored, clipped);
      return;
    }
  }
  dirty_.push_back(clipped);
}

void ObjectModule::SetViewSize(int32_t width, int32_t height) {
  view_.left = viewCentreX_ - (width + 1) / 2;
  view_.right = view_.left + width;
  view_.top = viewCentreY_ - (height + 1) / 2;
  view_.bottom = view_.top + height;
  RebuildDrawList();
}

void ObjectModule::SetViewCentre(int32_t x, int32_t y) {
  view_ = Offset(view_, x - viewCentreX_, y - viewCentreY_);
  viewCentreX_ = x;
  viewCentreY_ = y;
  RebuildDrawList();
}

void ObjectModule::RebuildDrawList() {
  std::lock_guard lock(drawLock_);
  drawList_.clear();
  for (auto& [handle, node] : objects_) {
    node.inDrawList = false;
    node.object->GetState(&node.shadow);
    const RECT screen = GetScreenRect(node.shadow);
    if (IsInView(node.shadow, screen)) {
      DrawListInsert(node);
      AddDirtyRect(screen);
    }
  }
}

void ObjectModule::RedrawAll() {
  AddDirtyRect(view_);
  BuildPaintRequest();
}

bool ObjectModule::IsWindowShown() const {
  if (windowShown_) return windowShown_();
  GameCore* core = GetCore();
  auto* window = core ? static_cast<plat::HWND>(core->GetWindow()) : nullptr;
  return window && plat::IsDisplayWindow(window) && !plat::IsIconic(window);
}

void ObjectModule::BuildPaintRequest() {
  if (dirty_.empty() || !IsWindowShown()) return;
  PaintRequestPtr request = spareRequest_ ? std::move(spareRequest_) : std::make_unique<PaintRequest>();
  {
    std::lock_guard lock(drawLock_);
    request->viewCentreX = viewCentreX_;
    request->viewCentreY = viewCentreY_;
    request->rects.clear();
    request->nodes.clear();
    if (fullRedraw_) {
      request->rects.push_back({0, 0, view_.Width(), view_.Height()});
    } else {
      // The stored rectangles may overlap (a moved object's old and new
      // places do); the request carries them as disjoint pieces, so no pixel
      // is repainted twice.
      frameRects_.Clear();
      for (const RECT& rect : dirty_) frameRects_.Add(rect);
      for (const RECT& rect : frameRects_.Rects())
        request->rects.push_back(Offset(rect, -view_.left, -view_.top));
      dirtyIndex_.Build(frameRects_.Rects());
    }
    ObjectState state;
    for (const auto& [key, node] : drawList_) {
      BaseObject* object = node->object.get();
      ImageViewBase* view = object->GetImageView();
      if (!view) continue;
      object->GetState(&state);
      // The exact test runs only for the rectangles the object can reach.
      if (!fullRedraw_ && !dirtyIndex_.AnyTouching(TouchReach(state), [&state](const RECT& rect) {
            return StateTouchesRect(&rect, &state) != 0;
          }))
        continue;
      auto* imageView = dynamic_cast<ImageView*>(view);
      if (!imageView) continue;
      DrawNode& draw = request->nodes.emplace_back();
      draw.state = state;
      draw.state.x -= view_.left;
      draw.state.y -= view_.top;
      draw.imageView = imageView;
      draw.handle = object->GetHandle();
    }
    dirty_.clear();
  }
  SendMessage(MODULE_ID_PAINT, EM_PAINT_FRAME, PaintFrameParam(request));
  if (request) {
    // Handed back: the views are the objects', so nothing of them is kept.
    request->nodes.clear();
    spareRequest_ = std::move(request);
  }
}

int32_t ObjectModule::GetDrawIndex(int32_t handle) const {
  std::lock_guard lock(drawLock_);
  int32_t index = 0;
  for (const auto& [key, node] : drawList_) {
    if (node->object->GetHandle() == handle) return index;
    ++index;
  }
  return -1;
}

int32_t ObjectModule::IsDrawListSorted() const {
  std::lock_guard lock(drawLock_);
  uint32_t layer = 0;
  double z = -9999999.0;
  for (const auto& [key, node] : drawList_) {
    const uint32_t nodeLayer = static_cast<uint32_t>(node->shadow.layer);
    if (nodeLayer < layer || (nodeLayer == layer && node->shadow.z < z)) return 0;
    layer = nodeLayer;
    z = node->shadow.z;
  }
  return 1;
}

// ---- Timed events -----------------------------------------------------------

std::unique_ptr<TimedEvent> ObjectModule::AllocEvent() {
  return initialised_ ? scheduler_.AllocEvent() : nullptr;
}

std::unique_ptr<EventGroup> ObjectModule::AllocGroup() {
  return initialised_ ? scheduler_.AllocGroup() : nullptr;
}
