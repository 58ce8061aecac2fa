// The paint module (module 1003): the owner of every decoded image of the
// running engine. It finds image resources by name through the resource
// module, decodes them (pps and the common formats), keeps them in an image
// store filed by the name's resource key, and hands out ImageRefs to the
// object layer; it takes the object module's frames and keeps the frame-rate
// figures. Drawing, buffers and output belong to a back end
// (GdiPaintModule).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "engine/core/image/Blitter.h"
#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/ImageStore.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/kernel/ModuleBase.h"
#include "engine/objects/model/PaintServices.h"
#include "engine/objects/module/PaintRequest.h"
#include "engine/objects/views/ImageView.h"
#include "platform/base/Types.h"
#include "platform/image/ImageDecoder.h"

// A view asks to be re-bound by name at most this often.
inline constexpr uint32_t PAINT_REFRESH_INTERVAL_MS = 1000;
// Updates over which the frame rate is first a plain mean, then a running
// average.
inline constexpr uint32_t PAINT_FPS_WINDOW = 100;
// The rate counted for two updates in the same millisecond.
inline constexpr double PAINT_FPS_SAME_MS = 999.99;

// EM_FREE_IMAGE hands over an image record the receiver frees. Sent, its param
// is the address of the sender's slot and the receiver empties the slot;
// posted with PostMessageWithRecord, the record travels with the message.
using ImageRecordPtr = std::unique_ptr<ImageInfo>;
inline intptr_t FreeImageParam(ImageRecordPtr& slot) {
  return reinterpret_cast<intptr_t>(&slot);
}

class PaintModule : public ModuleBase, public PaintServices {
 public:
  // `displayDepth` 0 measures the screen's bits per pixel at Init; another
  // value stands for a display of that depth.
  explicit PaintModule(int32_t displayDepth = 0);
  ~PaintModule() override;

  // Finds the resource module (false without it) and measures the display.
  bool Init() override;
  // Frees every cached image; references to them go stale.
  void Shutdown() override;
  // Dispatches queued messages, then counts the update in the frame rate.
  void Update() override;
  int32_t GetID() const override { return MODULE_ID_PAINT; }
  const char* GetName() const override { return "PaintModule"; }
  // EM_PAINT_FRAME: RenderFrame of the request (read in place, left with its
  // sender); EM_FREE_IMAGE: frees the record handed over. Answers
  // MODULE_MESSAGE_NO_RESULT for every code.
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) override;
  uint32_t QueueCapacity() const override { return 999999; }

  // Frames per second over the last updates: the plain mean of the rates
  // during the first PAINT_FPS_WINDOW updates, then a running average; 0
  // before the first update.
  double GetFps() const override;
  virtual void Resize(int32_t width, int32_t height) = 0;
  virtual void RenderFrame(const PaintRequest& request) = 0;
  virtual void DrawObject(const DrawNode& node, ImageView* view) = 0;
  // A reference to the image `name` (without category), loading it on first
  // use, at frame `frame` modulo its frame count; all zero when there is no
  // such image or it cannot be decoded.
  ImageRef* GetImageRef(ImageRef* out, std::string_view name, int32_t frame) override;
  // The cached image (name with its category, "card.imge"), loading it on
  // first use; null when missing. For the call at hand only.
  virtual ImageInfo* GetImage(std::string_view nameWithCategory);
  // Loads, decodes and registers the resource filed under `key`; 1 on
  // success, 0 when it is not a resource or cannot be decoded.
  virtual int32_t LoadImageByKey(const ResourceKey& key) = 0;
  virtual int32_t LoadImageByName(std::string_view nameWithCategory);
  // Registers a deep copy (pixels included) of the referenced image under
  // `name` + ".imge"; its id, or 0 when the reference finds no image or the
  // name is cached already.
  virtual int32_t AddImageCopy(const ImageRef& ref, std::string_view name);
  void DrawBackgroundImage(const ImageRef& ref, int32_t x, int32_t y, int32_t width, int32_t height,
                           double angle) override = 0;
  void ClearBackground(plat::COLORREF colour) override = 0;
  virtual void GetBackgroundSurface(SurfaceInfo* out) = 0;
  int32_t GetWidth() const override { return viewWidth_; }
  int32_t GetHeight() const override { return viewHeight_; }
  // Decodes a resource's bytes by its extension hash into `out` (emptied
  // first): pps by its own decoder, the common formats through the platform's
  // decoders. 1 on success; 0 for an extension that is not an image, a file
  // that cannot be decoded (logged) or a pps image with a palette block, with
  // `out` left empty.
  virtual int32_t DecodeImage(const uint8_t* data, size_t size, uint32_t extensionHash, ImageInfo& out);
  virtual int32_t DecodePpsImage(const uint8_t* data, size_t size, ImageInfo& out);
  virtual void CopyImage(ImageInfo& out, const ImageInfo& source) = 0;
  // The id the last registered image took (1 before the first).
  virtual int32_t GetLastImageId() const { return lastImageId_; }
  // Registers `image` under `key`: it takes the next id and the module's
  // time and is kept until removed. Returns the id; 0 when the key is cached
  // already, in which case `image` is freed and no id is used up.
  virtual int32_t AddImage(const ResourceKey& key, ImageInfo image);
  // Frees the image `name` + ".imge"; unknown names are ignored.
  void RemoveImage(std::string_view name) override;
  // Re-binds a view whose reference went stale to the image now filed under
  // its name key, loading it again when it is not cached; at most once a
  // second per view. 1 when the view now holds a valid reference (it takes
  // the image's id), else 0.
  virtual int32_t RefreshImage(ImageView* view);
  virtual void FreeImage(ImageInfo* image) = 0;

  // The draw of one draw-list entry: its place relative to the view centre,
  // size, angle, flags and clip rectangle.
  BlitParams MakeBlitParams(const DrawNode& node) const;
  // The handle of the image filed under `key`, loading it on first use;
  // empty when there is none.
  ImageHandle GetImageHandle(const ResourceKey& key);
  // Cached images only, no loading.
  ImageHandle FindCachedImage(const ResourceKey& key) const;
  size_t GetCachedImageCount() const { return images_.size(); }
  int32_t GetDisplayDepth() const { return displayDepth_; }
  // What decoding one picture of the common formats may cost (sizes, frames,
  // memory); larger files are refused before their memory is taken.
  void SetDecodeLimits(const plat::DecodeLimits& limits) { decodeLimits_ = limits; }
  uint32_t GetUpdateCount() const { return updateCount_; }

 protected:
  void SetViewSize(int32_t width, int32_t height) {
    viewWidth_ = width;
    viewHeight_ = height;
  }
  void SetViewCentre(int32_t x, int32_t y) {
    viewCentreX_ = x;
    viewCentreY_ = y;
  }
  // The engine clock, for callers outside the module's own update.
  uint32_t Now() const;

 private:
  // Bits per pixel of the display: 32 until Init measures it.
  int32_t displayDepth_;
  bool measureDepth_;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  int32_t viewCentreX_ = 0;
  int32_t viewCentreY_ = 0;
  uint32_t previousUpdate_ = 0;
  double rateAccumulator_ = 0;
  uint32_t updateCount_ = 0;
  int32_t lastImageId_ = 1;
  plat::DecodeLimits decodeLimits_;
  ImageStore store_;
  std::map<ResourceKey, ImageHandle, ResourceKeyLess> images_;
};
