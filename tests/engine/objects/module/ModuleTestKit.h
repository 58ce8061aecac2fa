// A kernel in virtual time with the real object module and recording stand-ins
// for its neighbours: a paint module that keeps a summary of every frame
// request, an input module that keeps the records handed back to it, and an
// error module that keeps the texts reported to it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/model/InputEventRecord.h"
#include "engine/objects/model/InputServices.h"
#include "engine/objects/model/PaintServices.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/StandInModule.h"

// What a frame request held, kept after the call.
struct PaintedNode {
  int32_t handle;
  ObjectState state;
};
struct PaintedFrame {
  int32_t viewCentreX = 0, viewCentreY = 0;
  std::vector<plat::RECT> rects;
  std::vector<PaintedNode> nodes;
  std::vector<int32_t> Handles() const {
    std::vector<int32_t> handles;
    for (const PaintedNode& node : nodes) handles.push_back(node.handle);
    return handles;
  }
};

// Keeps a summary of every frame request; as the object layer's paint
// service it has a view of 400 x 300, a frame rate the test sets, and no
// images.
class RecordingPaintModule : public StandInModule, public PaintServices {
 public:
  RecordingPaintModule() : StandInModule(MODULE_ID_PAINT, "PaintModule") {
    OfferService<PaintServices>(this);
  }
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code != EM_PAINT_FRAME) return MODULE_MESSAGE_NO_RESULT;
    const PaintRequest* request = PeekPaintRequest(param);
    if (!request) return MODULE_MESSAGE_NO_RESULT;
    PaintedFrame frame{request->viewCentreX, request->viewCentreY, request->rects, {}};
    for (const DrawNode& node : request->nodes) {
      EXPECT_NE(node.imageView, nullptr);
      frame.nodes.push_back({node.handle, node.state});
    }
    frames.push_back(std::move(frame));
    if (keepRequests) kept.push_back(TakePaintRequest(param));
    return MODULE_MESSAGE_NO_RESULT;
  }

  ImageRef* GetImageRef(ImageRef* out, std::string_view, int32_t) override {
    *out = ImageRef{};
    return out;
  }
  void RemoveImage(std::string_view) override {}
  void DrawBackgroundImage(const ImageRef&, int32_t, int32_t, int32_t, int32_t, double) override {}
  void ClearBackground(plat::COLORREF) override {}
  int32_t GetWidth() const override { return 400; }
  int32_t GetHeight() const override { return 300; }
  double GetFps() const override { return fps; }

  std::vector<PaintedFrame> frames;
  double fps = 0;
  // With this set the module takes every request over instead of reading it.
  bool keepRequests = false;
  std::vector<PaintRequestPtr> kept;
};

// Keeps the records handed back to it, and what the object layer asks of it.
class RecordingInputModule : public StandInModule, public InputServices {
 public:
  RecordingInputModule() : StandInModule(MODULE_ID_INPUT, "InputModule") {
    OfferService<InputServices>(this);
  }
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code != EM_RELEASE_INPUT_EVENT) return MODULE_MESSAGE_UNKNOWN;
    released.push_back(param);
    if (auto record = AdoptRecord<InputEventRecord>(param)) returned.push_back(std::move(record));
    return 1;
  }

  void AddSinkHandler(int32_t event, const MessageRecord& record) override {
    calls.push_back("add " + std::to_string(event) + " " + std::to_string(record.target));
  }
  void RemoveSinkHandler(int32_t event) override { calls.push_back("remove " + std::to_string(event)); }
  int32_t SetEventSink(int32_t handle) override {
    calls.push_back("sink " + std::to_string(handle));
    return std::exchange(sink, handle);
  }
  void SetModalObject(int32_t handle) override { calls.push_back("modal " + std::to_string(handle)); }
  void ResendMouseMove() override { calls.push_back("resend"); }
  int32_t SetFocusObject(int32_t handle) override {
    calls.push_back("focus " + std::to_string(handle));
    return 0;
  }
  void SetCursorHandle(plat::HCURSOR cursor) override {
    calls.push_back(cursor ? "cursor" : "no cursor");
    this->cursor = cursor;
  }
  void ShowCursor(bool show) override { calls.push_back(show ? "show" : "hide"); }
  void CopyInputState(InputState* out) const override { *out = state; }

  std::vector<intptr_t> released;
  std::vector<std::unique_ptr<InputEventRecord>> returned;
  std::vector<std::string> calls;
  int32_t sink = 0;
  plat::HCURSOR cursor = nullptr;
  InputState state;
};

class RecordingErrorModule : public StandInModule {
 public:
  RecordingErrorModule() : StandInModule(MODULE_ID_ERROR, "ErrorModule") {}
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
    if (code == EM_ERROR && param) texts.emplace_back(reinterpret_cast<const char*>(param));
    return VANTREL_RETURN_OK;
  }

  std::vector<std::string> texts;
};

// A test object that records the messages it handles.
class RecordingObject : public Sprite {
 public:
  int32_t HandleMessage(const MessageRecord* record) override {
    received.push_back(*record);
    if (onMessage) onMessage(*record);
    return Sprite::HandleMessage(record) + answer;
  }
  std::vector<MessageRecord> received;
  std::function<void(const MessageRecord&)> onMessage;
  int32_t answer = 0;
};

class ModuleTest : public EngineTestHome {
 protected:
  void SetUp() override {
    EngineTestHome::SetUp();
    core = std::make_unique<GameCore>();
    ASSERT_EQ(core->LoadModule(std::make_unique<ObjectModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core->LoadModule(std::make_unique<RecordingPaintModule>(), true, false), VANTREL_RETURN_OK);
    ASSERT_EQ(core->LoadModule(std::make_unique<RecordingInputModule>(), true, false), VANTREL_RETURN_OK);
    module = core->FindService<ObjectModule>();
    paint = static_cast<RecordingPaintModule*>(core->GetModule(MODULE_ID_PAINT));
    input = static_cast<RecordingInputModule*>(core->GetModule(MODULE_ID_INPUT));
    module->SetWindowShownQuery([this] { return windowShown; });
    module->SetViewCentre(kViewWidth / 2, kViewHeight / 2);
    module->SetViewSize(kViewWidth, kViewHeight);
  }
  void TearDown() override {
    core.reset();
    EngineTestHome::TearDown();
  }

  void LoadErrorModule() {
    ASSERT_EQ(core->LoadModule(std::make_unique<RecordingErrorModule>(), true, false), VANTREL_RETURN_OK);
    errors = static_cast<RecordingErrorModule*>(core->GetModule(MODULE_ID_ERROR));
  }

  // One kernel tick after `ms` virtual milliseconds (more than the object
  // module's 10 ms interval, so it updates).
  void Step(uint32_t ms = 11) {
    clock_.Advance(ms);
    core->Tick();
  }
  uint32_t Now() const { return module->GetLastUpdateTime(); }

  // A shown sprite of w x h centred at (x, y), with an image view (no image).
  template <typename T = RecordingObject>
  T* Place(double x, double y, double w, double h) {
    auto* object = new T();
    object->SetRawSize(w, h);
    object->SetPosition(x, y);
    object->Show();
    module->AddObject(object, nullptr);
    return object;
  }
  // A plain object (no image view) that is registered but not shown.
  BaseObject* Plain() { return module->CreateObject(nullptr); }

  // Takes the frames painted so far.
  std::vector<PaintedFrame> TakeFrames() {
    std::vector<PaintedFrame> frames = std::move(paint->frames);
    paint->frames.clear();
    return frames;
  }

  static constexpr int32_t kViewWidth = 400;
  static constexpr int32_t kViewHeight = 300;

  std::unique_ptr<GameCore> core;
  ObjectModule* module = nullptr;
  RecordingPaintModule* paint = nullptr;
  RecordingInputModule* input = nullptr;
  RecordingErrorModule* errors = nullptr;
  bool windowShown = true;
};

namespace plat {
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
}  // namespace plat
