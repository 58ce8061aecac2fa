/*
 * Keeps the decoded images of the engine and prepares what a back end draws. A name becomes a
 * resource key, the key finds a handle in `images_`, and the handle finds the image in `store_`; a
 * missing key goes through LoadImageByKey, which the back end supplies, and is then looked up
 * again. AddImage and RemoveImage change map and store together, so that a filed handle has its
 * image. Update runs the queued messages, among them frame requests and image releases, and then
 * feeds the frame-rate figures.
 */
#include "engine/core/paint/PaintModule.h"

#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "engine/core/image/PpsImage.h"
#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/ImageDecoding.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/objects/model/ObjectGeometry.h"
#include "platform/display/Display.h"
#include "platform/image/ImageDecoder.h"

namespace {

// "card" becomes "card.imge". Callers that pass a name with its category skip this step, since
// adding it twice would give a different key.
std::string WithImageCategory(std::string_view name) {
  std::string text(name);
  text += ".imge";
  return text;
}

// The copy supplies the terminating zero that a string_view does not promise.
ResourceKey KeyOf(std::string_view text) {
  return MakeResourceKey(std::string(text).c_str());
}

}  // namespace

// Depth 0 is stored as 32 and marked for measuring, so GetDisplayDepth has a usable value before
// Init.
PaintModule::PaintModule(int32_t displayDepth)
    : displayDepth_(displayDepth ? displayDepth : 32), measureDepth_(displayDepth == 0) {
  OfferService<PaintModule>(this);
  // The object layer reaches the module through its own interface.
  OfferService<PaintServices>(this);
}

PaintModule::~PaintModule() = default;

bool PaintModule::Init() {
  if (measureDepth_) displayDepth_ = plat::GetScreenDeviceCaps(plat::BITSPIXEL);
  return FindService<ResourceModule>() != nullptr;
}

// The map goes with the store, as its handles refer to images there. `lastImageId_` carries on, so
// images loaded later do not repeat earlier ids.
void PaintModule::Shutdown() {
  images_.clear();
  store_.Clear();
}

void PaintModule::Update() {
  DispatchMessages();
  const uint32_t now = GetLastUpdateTime();
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10 is
  // 32 ms.
  const uint32_t dt = now - previousUpdate_;
  const double rate = dt == 0 ? PAINT_FPS_SAME_MS : 1000.0 / dt;
  ++updateCount_;
  // The first 99 updates are summed. From the 100th on, each update drops a hundredth of the sum
  // and adds its own rate, so the sum settles near 100 times the rate.
  if (updateCount_ < PAINT_FPS_WINDOW)
    rateAccumulator_ += rate;
  else
    rateAccumulator_ = rateAccumulator_ - rateAccumulator_ * 0.01 + rate;
  previousUpdate_ = now;
}

double PaintModule::GetFps() const {
  if (updateCount_ == 0) return 0;
  // At a steady 50 per second the 99th update gives 4950 / 99 = 50. The 100th makes the sum 4950.5
  // and the answer 49.505, which then climbs back towards 50.
  return updateCount_ < PAINT_FPS_WINDOW ? rateAccumulator_ / updateCount_ : rateAccumulator_ * 0.01;
}

int32_t PaintModule::OnMessage(int32_t code, intptr_t param, intptr_t /*sender*/) {
  switch (code) {
    case EM_PAINT_FRAME:
      if (const PaintRequest* request = PeekPaintRequest(param)) RenderFrame(*request);
      break;
    case EM_FREE_IMAGE: {
      // Posted with its record, or sent with the address of the sender's slot.
      ImageRecordPtr record = AdoptRecord<ImageInfo>(param);
      // No adopted record but a non-zero param means the message was sent: the param is then the
      // address of a slot, and the move empties it.
      if (!record && param) record = std::move(*reinterpret_cast<ImageRecordPtr*>(param));
      // The pointer is lent for the call: `record` still owns the image and destroys it at the end
      // of this case.
      if (record) FreeImage(record.get());
      break;
    }
    default:
      break;
  }
  return MODULE_MESSAGE_NO_RESULT;
}

uint32_t PaintModule::Now() const {
  return GetCore() ? GetCore()->GetTime() : GetLastUpdateTime();
}

ImageHandle PaintModule::FindCachedImage(const ResourceKey& key) const {
  auto found = images_.find(key);
  return found == images_.end() ? ImageHandle{} : found->second;
}

// A failed load leaves no entry here, so the next call for the same key tries to load again.
ImageHandle PaintModule::GetImageHandle(const ResourceKey& key) {
  ImageHandle handle = FindCachedImage(key);
  if (handle.IsEmpty() && LoadImageByKey(key)) handle = FindCachedImage(key);
  return handle;
}

// `out` is returned in either case; a caller tells a missing image by the zero image id.
ImageRef* PaintModule::GetImageRef(ImageRef* out, std::string_view name, int32_t frame) {
  *out = ImageRef{};
  const ResourceKey key = KeyOf(WithImageCategory(name));
  const ImageHandle handle = GetImageHandle(key);
  const ImageInfo* image = store_.Find(handle);
  if (!image) return out;
  out->imageId = image->id;
  out->image = handle;
  out->sourceWidth = image->width;
  out->sourceHeight = image->height;
  out->frame = ReduceFrameIndex(frame, image->frameCount);
  out->tint = NO_TINT;
  out->nameKey = key;
  return out;
}

ImageInfo* PaintModule::GetImage(std::string_view nameWithCategory) {
  return store_.Find(GetImageHandle(KeyOf(nameWithCategory)));
}

int32_t PaintModule::LoadImageByName(std::string_view nameWithCategory) {
  return LoadImageByKey(KeyOf(nameWithCategory));
}

// The copy is made before AddImage looks at the name, so a name already cached costs a copy that
// is dropped again.
int32_t PaintModule::AddImageCopy(const ImageRef& ref, std::string_view name) {
  const ImageInfo* source = ref.image.Get();
  if (!source) return 0;
  ImageInfo copy;
  CopyImageInfo(copy, *source, true);
  return AddImage(KeyOf(WithImageCategory(name)), std::move(copy));
}

int32_t PaintModule::DecodeImage(const uint8_t* data, size_t size, uint32_t extensionHash, ImageInfo& out) {
  out = ImageInfo{};
  const int type = ImageTypeOfExtension(extensionHash);
  if (type == IMAGE_TYPE_PPS) return DecodePpsImage(data, size, out);
  if (type == IMAGE_TYPE_NONE) {
    WriteDailyLog("image resource of extension hash %08x is not a picture", extensionHash);
    return 0;
  }
  plat::DecodedImage decoded;
  std::string error;
  // Missing data stops the test before the decoder runs and leaves `error` empty, which is why the
  // log has a text of its own for that.
  if (!data || size == 0 ||
      !plat::DecodeImage(std::span<const uint8_t>(data, size), type, &decoded, &error, decodeLimits_)) {
    WriteDailyLog("image of %zu bytes not decodable: %s", size, error.empty() ? "no data" : error.c_str());
    return 0;
  }
  if (!ConvertDecodedImage(decoded, type, out, &error)) {
    WriteDailyLog("image of %zu bytes refused: %s", size, error.c_str());
    return 0;
  }
  return 1;
}

int32_t PaintModule::DecodePpsImage(const uint8_t* data, size_t size, ImageInfo& out) {
  out = ImageInfo{};
  if (!data || DecodePps(data, size, out) == 0) return 0;
  // The decoder has filled `out` by now, so it is emptied again to keep a refused image from the
  // caller.
  if (out.flags & IMGF_PALETTE_BLOCK) {
    WriteDailyLog("pps image with a palette block cannot be drawn, refused");
    out = ImageInfo{};
    return 0;
  }
  return 1;
}

int32_t PaintModule::AddImage(const ResourceKey& key, ImageInfo image) {
  // A key cached already keeps its image; the one offered is freed as it
  // leaves this call.
  if (images_.count(key)) return 0;
  // The counter starts at 1, so the first image gets id 2 and 0 and 1 stay free; RefreshImage
  // depends on that.
  image.id = ++lastImageId_;
  image.timeStamp = GetLastUpdateTime();
  images_[key] = store_.Add(std::move(image));
  return lastImageId_;
}

void PaintModule::RemoveImage(std::string_view name) {
  auto found = images_.find(KeyOf(WithImageCategory(name)));
  if (found == images_.end()) return;
  // The store comes first because erasing the map entry invalidates `found` and the handle in it.
  store_.Remove(found->second);
  images_.erase(found);
}

int32_t PaintModule::RefreshImage(ImageView* view) {
  if (!view) return 0;
  const int32_t id = view->GetImageId();
  // AddImage gives out neither id, so such a view has no registered image to look for.
  if (id == 0 || id == 1) return 0;
  const uint32_t now = Now();
  // A view without a refresh time passes at once; otherwise 999 ms are too few and 1000 are
  // enough.
  if (std::optional<uint32_t> last = view->GetLastRefreshTime();
      last && now - *last < PAINT_REFRESH_INTERVAL_MS)
    return 0;
  // Set before the lookup, so that a failing load is also tried only once per interval and not in
  // every frame.
  view->SetLastRefreshTime(now);
  ResourceKey key;
  view->GetNameKey(&key);
  ImageHandle handle = FindCachedImage(key);
  if (handle.IsEmpty() && LoadImageByKey(key)) handle = FindCachedImage(key);
  const ImageInfo* image = store_.Find(handle);
  if (!image) return 0;
  // The view takes the image with its id, so it stays valid and is drawn
  // from now on, not in this frame alone.
  ImageRef ref;
  // The view's present reference is read first and only handle, id and frame are replaced; the
  // other fields go back as they were.
  view->GetImageRef(&ref);
  ref.image = handle;
  ref.imageId = image->id;
  ref.frame = ReduceFrameIndex(ref.frame, image->frameCount);
  view->SetImageRef(&ref);
  return 1;
}

BlitParams PaintModule::MakeBlitParams(const DrawNode& node) const {
  const ObjectState& state = node.state;
  BlitParams params;
  params.angle = state.angle;
  // From world to view: x 150 with the view centre at 100 and a width of 800 lands at 450. The
  // half width is an integer division, so 801 also gives 400.
  params.centreX = TruncateToInt(state.x - viewCentreX_ + viewWidth_ / 2);
  params.centreY = TruncateToInt(state.y - viewCentreY_ + viewHeight_ / 2);
  params.positionX = TruncateToInt(state.x);
  params.positionY = TruncateToInt(state.y);
  params.targetWidth = TruncateToInt(state.width);
  params.targetHeight = TruncateToInt(state.height);
  // Half the diagonal, the reach of the rectangle from its centre at any angle: 30 x 40 gives 25.
  // Without a positive width and height the radius keeps its default.
  if (state.width > 0 && state.height > 0) {
    const double halfWidth = state.width / 2, halfHeight = state.height / 2;
    params.radius = TruncateToInt(std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight));
  }
  params.drawFlags = state.flags;
  params.clipLeft = state.clip.left;
  params.clipTop = state.clip.top;
  params.clipRight = state.clip.right;
  params.clipBottom = state.clip.bottom;
  return params;
}
