// Stand-ins for the object module and the paint module: a registry that
// gives handles from 1, delivers records by handle (posted ones on Update)
// and records the changes and deletions it is told of; and a store of
// synthetic images handed out as references.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/ImageStore.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/model/ObjectRegistry.h"

class FakeObjectModule : public ModuleBase, public ObjectRegistry {
 public:
  FakeObjectModule() {
    OfferService<ObjectRegistry>(this);
    OfferService<FakeObjectModule>(this);
  }
  ~FakeObjectModule() override { Shutdown(); }
  bool Init() override { return true; }
  // Deletes the objects one by one, so that a deleting parent finds its
  // children still registered.
  void Shutdown() override {
    while (!objects_.empty()) objects_.extract(objects_.begin()).mapped().reset();
  }
  void Update() override {
    std::vector<MessageRecord> posted = std::move(posted_);
    posted_.clear();
    for (const MessageRecord& record : posted) Deliver(record);
  }
  int32_t GetID() const override { return MODULE_ID_OBJECT; }
  const char* GetName() const override { return "ObjectModule"; }

  int32_t OnMessage(int32_t code, intptr_t param, intptr_t /*sender*/) override {
    switch (code) {
      case EM_SEND_RECORD:
        return Deliver(*reinterpret_cast<const MessageRecord*>(param));
      case EM_POST_RECORD:
        posted_.push_back(*reinterpret_cast<const MessageRecord*>(param));
        return 1;
      case EM_OBJECT_CHANGED:
        changed.push_back(static_cast<int32_t>(param));
        return VANTREL_RETURN_OK;
      case EM_DELETE_OBJECT:
        return Delete(static_cast<int32_t>(param));
      default:
        return VANTREL_RETURN_OK;
    }
  }
  int32_t AddObject(BaseObject* object, BaseObject* source) override {
    const int32_t handle = ++lastHandle_;
    object->AttachRegistered(GetCore(), handle);
    objects_[handle].reset(object);
    object->InheritOwner(source);
    return object->OnCreate();
  }
  double GetMaxZ(int32_t layer) override {
    double z = 0;
    for (const auto& [handle, object] : objects_)
      if (object->GetLayer() == layer && object->GetZ() > z) z = object->GetZ();
    return z;
  }

  BaseObject* Find(int32_t handle) const {
    auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : found->second.get();
  }
  size_t GetObjectCount() const { return objects_.size(); }
  int32_t Delete(int32_t handle) {
    auto found = objects_.find(handle);
    if (found == objects_.end()) return 0;
    deleted.push_back(handle);
    objects_.extract(found).mapped().reset();
    return VANTREL_RETURN_OK;
  }

  std::vector<int32_t> changed;
  std::vector<int32_t> deleted;

 private:
  int32_t Deliver(const MessageRecord& record) {
    if (record.target == 0 || record.message == 0) return 0;
    BaseObject* target = Find(record.target);
    return target ? target->HandleMessage(&record) : 0;
  }

  int32_t lastHandle_ = 0;
  std::map<int32_t, std::unique_ptr<BaseObject>> objects_;
  std::vector<MessageRecord> posted_;
};

// Images by name, as the paint module serves them from its store: true-colour
// descriptors whose durations and pixels the test gives, ids from 2.
class FakePaintModule {
 public:
  // A width x height true-colour image of `durations.size()` stacked frames
  // (at least one), every pixel (blue, green, red, alpha) = `pixel`.
  ImageInfo& AddImage(const std::string& name, uint16_t width, uint16_t height,
                      std::vector<uint32_t> durations, uint32_t pixel) {
    ImageInfo image;
    image.id = nextId_++;
    image.width = width;
    image.height = height;
    image.frameCount = static_cast<uint16_t>(durations.empty() ? 1 : durations.size());
    image.byteSize = uint32_t{width} * height * image.frameCount * 4;
    image.pixels.reset(new uint8_t[image.byteSize]);
    for (uint32_t i = 0; i < image.byteSize; i += 4) std::memcpy(image.pixels.get() + i, &pixel, 4);
    if (!durations.empty()) {
      image.durations = CopyImageBuffer(durations.data(), durations.size());
      image.flags |= IMGF_DURATIONS;
    }
    image.colourKey = NO_TINT;
    image.framesPerRow = 1;
    RemoveImage(name);
    const ImageHandle handle = store_.Add(std::move(image));
    handles_[name] = handle;
    return *store_.Find(handle);
  }
  void RemoveImage(const std::string& name) {
    auto found = handles_.find(name);
    if (found == handles_.end()) return;
    store_.Remove(found->second);
    handles_.erase(found);
  }
  ImageRef GetImageRef(const std::string& name) const {
    ImageRef ref;
    auto found = handles_.find(name);
    if (found == handles_.end()) return ref;
    const ImageInfo* image = store_.Find(found->second);
    ref.imageId = image->id;
    ref.image = found->second;
    ref.sourceWidth = image->width;
    ref.sourceHeight = image->height;
    ref.tint = NO_TINT;
    ref.nameKey = MakeResourceKey((name + ".imge").c_str());
    return ref;
  }

 private:
  int32_t nextId_ = 2;
  ImageStore store_;
  std::map<std::string, ImageHandle> handles_;
};

// A kernel with the fake object module loaded.
class ObjectTestKernel {
 public:
  ObjectTestKernel() {
    core.LoadModule(std::make_unique<FakeObjectModule>(), true, false);
    module = core.FindService<FakeObjectModule>();
  }
  // Registers a new object of type T and returns it (owned by the module).
  template <typename T = BaseObject>
  T* Make(BaseObject* source = nullptr) {
    T* object = new T();
    module->AddObject(object, source);
    return object;
  }

  GameCore core;
  FakeObjectModule* module = nullptr;
};
