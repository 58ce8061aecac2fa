/*
 * Turns calls on a screen object into work for the engine's modules. The module is looked up
 * through the object's kernel on each call and not stored here, so a missing kernel or module ends
 * in a null, a fixed number or no action. Requests that must keep their order, such as event
 * groups and cancels, are posted to the object module and take effect later, while immediate
 * deletion and resource loading are sent and finished on return. Timed effects go through a
 * TimedEffects built for the single call. The only larger piece of work done here is building a
 * cursor from the bytes of a file.
 */
#include "engine/objects/model/ObjectApi.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/image/NameHash.h"
#include "engine/core/image/PpsImage.h"
#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/RunLog.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/core/sound/MusicModule.h"
#include "engine/objects/model/InputServices.h"
#include "engine/objects/model/LogText.h"
#include "engine/objects/model/PaintServices.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Sprite.h"
#include "platform/fs/Files.h"
#include "platform/image/ImageDecoder.h"

// ---- Modules -------------------------------------------------------------------

ObjectModule* ObjectApi::GetObjectModule() const {
  // The answer can be null on any call, so callers test it each time and do not keep it.
  return GetCore() ? GetCore()->FindService<ObjectModule>() : nullptr;
}

PaintServices* ObjectApi::GetPaintModule() const {
  return GetCore() ? GetCore()->FindService<PaintServices>() : nullptr;
}

ResourceModule* ObjectApi::GetResourceModule() const {
  return GetCore() ? GetCore()->FindService<ResourceModule>() : nullptr;
}

MusicModule* ObjectApi::GetMusicModule() const {
  // Found by module number and then checked by type, so a module of another class under that
  // number also gives null.
  return GetCore() ? dynamic_cast<MusicModule*>(GetCore()->GetModule(MODULE_ID_MUSIC)) : nullptr;
}

InputServices* ObjectApi::GetInputModule() const {
  return GetCore() ? GetCore()->FindService<InputServices>() : nullptr;
}

bool ObjectApi::PostToObjects(int32_t code, intptr_t param) {
  // True means only that the message was queued; the object module has not acted on it yet.
  if (!GetCore()) return false;
  GetCore()->PostMessage(MODULE_ID_OBJECT, code, param);
  return true;
}

// ---- System boards -------------------------------------------------------------

void ObjectApi::NotifySystem(intptr_t p1, intptr_t p2) {
  const int32_t target = GetIntSetting(GCS_SYSTEM_NOTIFY_TARGET);
  const int32_t message = GetIntSetting(GCS_SYSTEM_NOTIFY_MESSAGE);
  if (target == 0 || message == 0) return;
  MessageRecord record;
  // The record lives on this stack frame, which is enough because the message is delivered before
  // the call returns.
  SendMessage(MakeMessage(&record, target, message, p1, p2));
}

void ObjectApi::HideSystemBoard() {
  BaseObject* board = FindSystemBoard();
  if (!board) return;
  // The cancel is only posted, while the hiding below happens now. The board is gone from view at
  // once and its effects end at the object module's next update.
  CancelObjectEvents(board->GetHandle());
  board->Hide();
  board->Invalidate();
}

BaseObject* ObjectApi::FindSystemBoard() {
  return FindObject(kSystemBoardName);
}

// ---- View, clock and settings -------------------------------------------------

int32_t ObjectApi::GetScreenWidth() {
  PaintServices* paint = GetPaintModule();
  return paint ? paint->GetWidth() : 0;
}

int32_t ObjectApi::GetScreenHeight() {
  PaintServices* paint = GetPaintModule();
  return paint ? paint->GetHeight() : 0;
}

void ObjectApi::GetViewRect(plat::RECT* out) {
  ObjectModule* module = GetObjectModule();
  *out = module ? module->GetViewRect() : plat::RECT{};
}

uint32_t ObjectApi::GetTime() {
  return GetCore() ? GetCore()->GetTime() : 0;
}

void ObjectApi::SetIntSetting(int32_t key, int32_t value) {
  if (GetCore()) GetCore()->SetIntSetting(key, value);
}

int32_t ObjectApi::GetIntSetting(int32_t key) {
  return GetCore() ? GetCore()->GetIntSetting(key) : -2;
}

void ObjectApi::SetStringSetting(int32_t key, const char* text) {
  // A null text is stored as an empty one, so the kernel is not handed a null from here.
  if (GetCore()) GetCore()->SetStringSetting(key, text ? text : "");
}

const char* ObjectApi::GetStringSetting(int32_t key) {
  return GetCore() ? GetCore()->GetStringSetting(key) : nullptr;
}

// ---- Images ----------------------------------------------------------------------

ImageRef* ObjectApi::GetImage(ImageRef* out, const char* name, int32_t frame) {
  *out = ImageRef{};
  PaintServices* paint = GetPaintModule();
  if (paint && name) paint->GetImageRef(out, name, frame);
  // One test covers a missing paint module, a null name and an unknown image. The reference is
  // cleared again so that nothing partly filled reaches the caller.
  if (!out->image.Get()) {
    // Names come from markup too: the line must stay one line.
    *out = ImageRef{};
    WriteRunLog("res \"%s\" does not exists!", EscapeControlBytes(name ? name : "").c_str());
  }
  return out;
}

void ObjectApi::ReleaseImage(const char* name, bool unloadData) {
  PaintServices* paint = GetPaintModule();
  if (!paint || !name) return;
  if (unloadData) {
    ImageRef ref;
    // The key of the file's bytes is known only through the image's reference, so it is fetched
    // before RemoveImage drops the image. The paint module is asked directly because GetImage
    // would log a line for an unknown name.
    paint->GetImageRef(&ref, name, 0);
    if (ResourceModule* resources = GetResourceModule()) resources->Unload(ref.nameKey);
  }
  paint->RemoveImage(name);
}

int32_t ObjectApi::SaveImage(const char* name, const char* path) {
  ImageRef ref;
  // The raw pointer comes out of `ref`, so `ref` has to stay in scope until the encoding is done.
  const ImageInfo* image = GetImage(&ref, name, 0)->image.Get();
  if (!image || !path) return 0;
  const uint8_t noPalette[32] = {};
  const std::vector<uint8_t> file = EncodePps(*image, noPalette, 1);
  // An empty result from the encoder counts as a failure, and no file is written then.
  if (file.empty() || !SavePpsFile(file.data(), file.size(), path)) return 0;
  return 1;
}

void ObjectApi::DrawBackgroundImage(const ImageRef* ref, int32_t x, int32_t y, int32_t width, int32_t height,
                                    double angle) {
  PaintServices* paint = GetPaintModule();
  if (!paint || !ref) return;
  // Each side is replaced on its own: in a view of 800 x 600, a width of 0 with a height of 50
  // draws 800 x 50.
  if (width < 1) width = paint->GetWidth();
  if (height < 1) height = paint->GetHeight();
  paint->DrawBackgroundImage(*ref, x, y, width, height, angle);
}

void ObjectApi::ClearBackground(plat::COLORREF colour) {
  if (PaintServices* paint = GetPaintModule()) paint->ClearBackground(colour);
}

// ---- Resources -------------------------------------------------------------------

uint32_t ObjectApi::AddResourceFile(const char* path, const char* name) {
  ResourceModule* resources = GetResourceModule();
  return resources && path ? resources->AddFile(path, name).rs : 0;
}

void ObjectApi::AddResourceDirectory(const char* path) {
  // The path travels as a bare address, so the message is sent and not posted: the module has
  // finished with it when the call returns, and the caller may then free the text.
  if (GetCore())
    GetCore()->SendMessage(MODULE_ID_RESOURCE, EM_ADD_DIRECTORY, reinterpret_cast<intptr_t>(path));
}

void ObjectApi::LoadResourcePackage(const char* path) {
  if (GetCore())
    GetCore()->SendMessage(MODULE_ID_RESOURCE, EM_LOAD_PACKAGE, reinterpret_cast<intptr_t>(path));
}

const uint8_t* ObjectApi::GetResourceData(const char* name) {
  ResourceModule* resources = GetResourceModule();
  if (!resources || !name) return nullptr;
  const ResourceKey key = MakeResourceKey(name);
  // A name that is not filed answers null here, without GetBytes being asked for it.
  return resources->Exists(key) ? resources->GetBytes(key) : nullptr;
}

void ObjectApi::RedrawAll() {
  if (ObjectModule* module = GetObjectModule()) module->RedrawAll();
}

// ---- Objects -----------------------------------------------------------------------

BaseObject* ObjectApi::CreateObject() {
  ObjectModule* module = GetObjectModule();
  return module ? module->CreateObject(this) : nullptr;
}

Sprite* ObjectApi::CreateSprite(const ImageRef* image) {
  ObjectModule* module = GetObjectModule();
  return module ? module->CreateSprite(image, this) : nullptr;
}

BaseObject* ObjectApi::FindObject(const char* name) {
  ObjectModule* module = GetObjectModule();
  return module ? module->FindByName(name) : nullptr;
}

BaseObject* ObjectApi::GetObject(int32_t handle) {
  ObjectModule* module = GetObjectModule();
  return module ? module->FindByHandle(handle) : nullptr;
}

void ObjectApi::DeleteObject(BaseObject* object, bool deferred) {
  if (!object) return;
  if (deferred) {
    // The deletion itself waits for later updates, so the object is taken off the screen first.
    // Without this it would stay visible until then.
    object->Hide();
    object->Invalidate();
    DeleteLater(object, nullptr);
  } else if (GetCore()) {
    // The object is gone when this returns, so the caller must not use its pointer again.
    GetCore()->SendMessage(MODULE_ID_OBJECT, EM_DELETE_OBJECT, object->GetHandle());
  }
}

// ---- Sounds ------------------------------------------------------------------------

uint32_t ObjectApi::PlaySound(const char* name, int32_t loops, const MessageRecord* record) {
  MusicModule* music = GetMusicModule();
  // When there is no music module or no name, `record` is not passed on, so a caller that gets 0
  // for that reason must not wait for its delivery.
  return music && name ? music->PlayByName(name, loops, record) : 0;
}

void ObjectApi::StopSound(uint32_t channel) {
  if (MusicModule* music = GetMusicModule()) music->Stop(channel);
}

void ObjectApi::ResumeSound(uint32_t channel, bool restart) {
  if (MusicModule* music = GetMusicModule()) music->Resume(channel, restart ? 1 : 0);
}

void ObjectApi::PauseSound(uint32_t channel) {
  if (MusicModule* music = GetMusicModule()) music->Pause(channel);
}

void ObjectApi::UnloadSound(const char* name) {
  MusicModule* music = GetMusicModule();
  if (music && name) music->UnloadByName(name);
}

void ObjectApi::StopAllSounds() {
  if (MusicModule* music = GetMusicModule()) music->StopAll();
}

void ObjectApi::SetMute(bool mute) {
  if (MusicModule* music = GetMusicModule()) music->SetMute(mute ? 1 : 0);
}

// ---- Input ------------------------------------------------------------------------

namespace {

// The hot spot a cursor file gives in its first directory entry (an icon
// file gives none: its top left).
plat::POINT CursorHotSpot(const std::string& file) {
  // Reads two bytes, low byte first: 0x10 0x01 gives 0x0110, which is 272. The casts to unsigned
  // char keep bytes of 0x80 and above from turning negative. The caller checks the size
  // beforehand.
  const auto u16 = [&file](size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
  };
  // The last read takes bytes 12 and 13, hence the 14, and the size has to be tested before u16(2)
  // reads anything. Type 2 marks a cursor file; in an icon the same two fields hold colour planes
  // and bit depth, which must not be taken for a position.
  if (file.size() < 14 || u16(2) != 2) return {0, 0};
  return {u16(10), u16(12)};
}

// A cursor made from a cursor or icon file; null when it cannot be read.
plat::HCURSOR MakeCursorFromFile(const char* path) {
  std::string file;
  if (!plat::ReadWholeFile(path, file)) return nullptr;
  plat::DecodedImage image;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  // Cursor and icon files share one layout, so the one decoder format serves both.
  if (!plat::DecodeImage(std::span<const uint8_t>(bytes, file.size()), plat::kImageIco, &image, nullptr)) {
    return nullptr;
  }
  // The cast makes the product a size_t, so it is not computed in the narrower type of the sides.
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  const uint8_t* frame = image.Frame(0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (image.paletted) {
      // With alpha a paletted pixel takes two bytes, the index and then its alpha: pixel 3 has its
      // index at byte 6 and its alpha at byte 7. Without alpha the pixel counts as opaque.
      const plat::PaletteEntry& colour = image.palette[frame[i * image.BytesPerPixel()]];
      const uint32_t alpha = image.hasAlpha ? frame[i * 2 + 1] : 255;
      // Compared as int, so a transparentIndex outside 0 to 255, such as -1, matches no pixel.
      const bool keyed = static_cast<int>(frame[i * image.BytesPerPixel()]) == image.transparentIndex;
      // Packed with alpha in the top byte and blue in the lowest: alpha 255 with red 0x12, green
      // 0x34 and blue 0x56 gives 0xFF123456. A keyed pixel keeps its colour but gets alpha 0.
      pixels[i] =
          (keyed ? 0 : alpha) << 24 | uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    } else {
      // Gives the same layout from four bytes stored blue, green, red, alpha: 0x56 0x34 0x12 0xFF
      // becomes 0xFF123456. The alpha byte is widened first because 255 shifted by 24 does not fit
      // in an int.
      pixels[i] = static_cast<uint32_t>(frame[i * 4]) | frame[i * 4 + 1] << 8 | frame[i * 4 + 2] << 16 |
                  static_cast<uint32_t>(frame[i * 4 + 3]) << 24;
    }
  }
  // The hot spot is read from the raw file, since only pixels are taken from the decoded image.
  const plat::POINT hot = CursorHotSpot(file);
  return plat::CreateCursorFromPixels(plat::PixelRows{pixels.data(), image.width, image.height, image.width},
                                      hot.x, hot.y);
}

}  // namespace

void ObjectApi::AddInputHandler(int32_t event, const MessageRecord* record) {
  InputServices* input = GetInputModule();
  // The interface takes the record by reference, so a null pointer has to be stopped here.
  if (input && record) input->AddSinkHandler(event, *record);
}

void ObjectApi::RemoveInputHandler(int32_t event) {
  if (InputServices* input = GetInputModule()) input->RemoveSinkHandler(event);
}

int32_t ObjectApi::SetInputSink(int32_t handle) {
  InputServices* input = GetInputModule();
  return input ? input->SetEventSink(handle) : 0;
}

void ObjectApi::SetModalObject(int32_t handle) {
  if (InputServices* input = GetInputModule()) input->SetModalObject(handle);
}

void ObjectApi::RefreshMousePosition() {
  if (InputServices* input = GetInputModule()) input->ResendMouseMove();
}

void ObjectApi::SetCursor(plat::HCURSOR cursor) {
  if (InputServices* input = GetInputModule()) input->SetCursorHandle(cursor);
}

void ObjectApi::LoadCursorFile(const char* path) {
  InputServices* input = GetInputModule();
  if (!input || !path) return;
  // The display keeps the cursor until it closes, as the system keeps
  // cursors loaded from files.
  plat::HCURSOR cursor = MakeCursorFromFile(path);
  // On failure the cursor in use stays as it was.
  if (!cursor) {
    WriteDailyLog("cursor file \"%s\" cannot be read", EscapeControlBytes(path).c_str());
    return;
  }
  input->SetCursorHandle(cursor);
}

void ObjectApi::ShowCursor(bool show) {
  if (InputServices* input = GetInputModule()) input->ShowCursor(show);
}

// Goes through the virtual AddInputHandler, so a class that overrides that one changes this call
// too. The two methods below work the same way.
void ObjectApi::AddSinkHandler(int32_t event, const MessageRecord* record) {
  AddInputHandler(event, record);
}

void ObjectApi::RemoveSinkHandler(int32_t event) {
  RemoveInputHandler(event);
}

int32_t ObjectApi::SetSinkObject(int32_t handle) {
  return SetInputSink(handle);
}

void ObjectApi::SetFocus(int32_t handle) {
  // The previous focus that SetFocusObject returns is dropped; a caller that wants to restore it
  // has to find it out beforehand.
  if (InputServices* input = GetInputModule()) input->SetFocusObject(handle);
}

// `out` is written before the module is looked up, so it must point at a real InputState even when
// there is no input module.
InputState* ObjectApi::GetInputState(InputState* out) {
  *out = InputState{};
  if (InputServices* input = GetInputModule()) input->CopyInputState(out);
  return out;
}

// ---- Event groups and cancels -------------------------------------------------

uint64_t ObjectApi::BeginGroup() {
  ObjectModule* module = GetObjectModule();
  std::unique_ptr<EventGroup> group = module ? module->AllocGroup() : nullptr;
  if (!group) return 0;
  // The handle value is read while the group is still held here, because the post below puts the
  // group into the message. The caller can keep the value at once, although the group opens only
  // when the object module handles the message.
  const uint64_t handle = group->GetHandle().ToValue();
  // The kernel needs no test of its own: a group exists only if the object module was found, and
  // that lookup goes through the kernel.
  GetCore()->PostMessageWithRecord(MODULE_ID_OBJECT, EM_BEGIN_GROUP, group);
  return handle;
}

// Takes the same steps as BeginGroup, including the 0 on failure; only the message code differs,
// and it makes the new group follow the current one where BeginGroup nests it.
uint64_t ObjectApi::NextGroup() {
  ObjectModule* module = GetObjectModule();
  std::unique_ptr<EventGroup> group = module ? module->AllocGroup() : nullptr;
  if (!group) return 0;
  const uint64_t handle = group->GetHandle().ToValue();
  GetCore()->PostMessageWithRecord(MODULE_ID_OBJECT, EM_NEXT_GROUP, group);
  return handle;
}

void ObjectApi::EndGroup() {
  // The message names no group, so its place among the posted messages decides which one is
  // closed. Calls must therefore be made in the order the groups are meant to nest.
  PostToObjects(EM_END_GROUP, 0);
}

void ObjectApi::CancelGroup(uint64_t group) {
  PostToObjects(EM_CANCEL_GROUP, static_cast<intptr_t>(group));
}

void ObjectApi::CancelObjectEvents(int32_t handle) {
  // Takes an object's handle, unlike CancelGroup and CancelEvent, which take the 64-bit values
  // returned for groups and effects.
  PostToObjects(EM_CANCEL_OBJECT_EVENTS, handle);
}

void ObjectApi::CancelEvent(uint64_t event) {
  // Events are found by their sequence number.
  PostToObjects(EM_CANCEL_EVENT, EventHandle::FromValue(event).sequence);
}

// ---- Timed effects ---------------------------------------------------------------

uint64_t ObjectApi::AlphaPulse(BaseObject* object, double step, int32_t count, int32_t interval, double max,
                               double min, const MessageRecord* record) {
  // This and the effects below keep nothing in this object: the temporary TimedEffects gets the
  // kernel and is gone after the call. The returned value is what CancelEvent accepts.
  return Effects().AlphaPulse(object, step, count, interval, max, min, record);
}

uint64_t ObjectApi::RotateTo(BaseObject* object, double step, double angle, int32_t interval,
                             const MessageRecord* record) {
  return Effects().RotateTo(object, step, angle, interval, record);
}

uint64_t ObjectApi::FadeTo(BaseObject* object, double step, double alpha, int32_t interval,
                           const MessageRecord* record) {
  return Effects().FadeTo(object, step, alpha, interval, record);
}

uint64_t ObjectApi::ShowLater(BaseObject* object, bool show, const MessageRecord* record) {
  return Effects().ShowLater(object, show, record);
}

uint64_t ObjectApi::MoveTo(BaseObject* object, int32_t x, int32_t y, double speed, double accel,
                           double maxSpeed, const MessageRecord* record) {
  return Effects().MoveTo(object, x, y, speed, accel, maxSpeed, record);
}

uint64_t ObjectApi::Delay(int32_t ms, const MessageRecord* record) {
  return Effects().Delay(ms, record);
}

uint64_t ObjectApi::DelayPolled(int32_t ms, const MessageRecord* record) {
  return Effects().DelayPolled(ms, record);
}

uint64_t ObjectApi::RepeatMessage(int32_t period, int32_t count, const MessageRecord* message) {
  return Effects().RepeatMessage(period, count, message);
}

uint64_t ObjectApi::AnimateSprite(Sprite* sprite, int32_t mode, int32_t arg, int32_t startFrame,
                                  int32_t interval, const MessageRecord* record) {
  return Effects().AnimateSprite(sprite, mode, arg, startFrame, interval, record);
}

uint64_t ObjectApi::PlaySoundEvent(const char* name, int32_t loops, const MessageRecord* record) {
  // The result is an event value for CancelEvent, not the channel that PlaySound returns, so it
  // must not be given to StopSound.
  return Effects().PlaySoundEvent(name, loops, record);
}

uint64_t ObjectApi::DeleteLater(BaseObject* object, const MessageRecord* record) {
  // Nothing is hidden at this point; DeleteObject does that itself before it comes here for a
  // deferred deletion.
  return Effects().DeleteLater(object, record);
}

uint64_t ObjectApi::ResizeTo(BaseObject* object, int32_t w, int32_t h, int32_t toW, int32_t toH,
                             int32_t stepW, int32_t stepH, const MessageRecord* record) {
  return Effects().ResizeTo(object, w, h, toW, toH, stepW, stepH, record);
}

uint64_t ObjectApi::FlipImage(Sprite* sprite, int32_t stepDeg, int32_t totalDeg, const ImageRef* otherFace,
                              int32_t interval, const MessageRecord* record) {
  return Effects().FlipImage(sprite, stepDeg, totalDeg, otherFace, interval, record);
}

uint64_t ObjectApi::CallLater(LaterFunction function, const void* args, int32_t length) {
  return Effects().CallLater(function, args, length);
}

// ---- Kernel lock -----------------------------------------------------------------

void ObjectApi::LockCore() {
  // Each call needs a matching UnlockCore, and pairs may nest. The object has to keep its kernel
  // until then, because UnlockCore asks GetCore() again and does nothing when it gets null.
  if (GetCore()) GetCore()->Lock();
}

void ObjectApi::UnlockCore() {
  if (GetCore()) GetCore()->Unlock();
}
