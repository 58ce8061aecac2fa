// The service layer's canvases and ready-made boards: canvases and drop
// shadows, the statistics overlay, the system board, the message box and the
// details box.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/MemoryPool.h"
#include "engine/objects/model/ObjectApi.h"
#include "engine/objects/model/PaintServices.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/DropShadow.h"
#include "engine/objects/widgets/MessageBoxLayout.h"
#include "engine/objects/widgets/MessageBoxObject.h"
#include "engine/objects/widgets/MessageBoxParts.h"

// ---- Canvases, shadow and boards --------------------------------------------------

namespace {

// The face and size the boards write in.
constexpr char kBoardFace[] = "宋体";
constexpr int32_t kBoardFontSize = 15;
constexpr int32_t kBoardFontWeight = 400;
constexpr uint32_t kBoardBackColour = 0x8000;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kStatsRefreshMs = 1000;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf cuts longer text to 255 bytes plus the terminator, so a long value is shortened and
  // never written past the buffer.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Every second: the number of objects and events and the frame rate.
int32_t StatsNoteTick(BaseObject* target, EventParams&, GameCore* core, uint32_t) {
  auto* note = dynamic_cast<Canvas*>(target);
  ObjectModule* module = core ? core->FindService<ObjectModule>() : nullptr;
  if (!note || !module) return 1;
  const PaintServices* paint = core->FindService<PaintServices>();
  note->Clear();
  note->BringToFront();
  note->DrawText(0, 0, Format("实体:%ld", static_cast<long>(module->GetObjectCount())));
  note->DrawText(0, 20, Format("事件:%ld", static_cast<long>(module->GetEventCount())));
  note->DrawText(0, 40, Format("FPS :%0.1f", paint ? paint->GetFps() : 0.0));
  note->Invalidate();
  return 0;
}

}  // namespace

Canvas* ObjectApi::CreateCanvas(int32_t width, int32_t height, plat::COLORREF back) {
  ObjectModule* module = GetObjectModule();
  return module ? module->CreateCanvas(width, height, back, this) : nullptr;
}

// Builds the shadow from the alpha of the object's current image and attaches it as a child.
// Returns null, leaving nothing behind, when the object has no image or no shadow can be made.
Canvas* ObjectApi::CreateShadow(BaseObject* object) {
  auto* view = object ? dynamic_cast<ImageView*>(object->GetImageView()) : nullptr;
  if (!view || view->IsEmpty() || !view->GetImage()) return nullptr;
  const int32_t w = view->GetWidth(), h = view->GetHeight();
  if (w <= 0 || h <= 0) return nullptr;
  // The frame's alpha as a plane, whatever its pixel format.
  std::vector<uint8_t> alpha(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) alpha[size_t(y) * w + x] = static_cast<uint8_t>(view->GetAlphaAt(x, y));
  // The plane holds one byte per pixel with no padding, hence the step of 1 and the row length of
  // w.
  const std::vector<uint32_t> grid = MakeDropShadow(ShadowSource{alpha.data(), w, h, 1, w});
  if (grid.empty()) return nullptr;
  // The shadow is one pixel larger on each side. The grid must hold no more than these (w + 2) *
  // (h + 2) pixels, because it is copied whole below: a 10 x 5 image gives 12 x 7, that is 84
  // pixels or 336 bytes.
  Canvas* shadow = CreateCanvas(w + 2, h + 2, NO_TINT);
  if (!shadow || !shadow->GetPixels()) {
    if (shadow) DeleteObject(shadow, false);
    return nullptr;
  }
  const ShadowCentre centre = GetShadowCentre(object->GetLeft(), object->GetTop(), w, h);
  shadow->SetPosition(centre.x, centre.y);
  // A larger z is drawn later, so the lower z puts the shadow beneath its object.
  shadow->SetZ(object->GetZ() - kShadowDepth);
  if (object->IsVisible()) shadow->Show();
  object->AddChild(shadow, LINK_BODY);
  // This writes straight into the pixel buffer, past the canvas's drawing methods, so the view has
  // to be marked as changed before the repaint is asked for.
  std::memcpy(shadow->GetPixels(), grid.data(), grid.size() * sizeof(uint32_t));
  shadow->GetView().MarkChanged();
  shadow->Invalidate();
  return shadow;
}

// The note is looked up by name, so repeated calls reuse a single canvas; hiding keeps it for the
// next call. No figures are drawn here: they come from StatsNoteTick, which the timed event runs.
void ObjectApi::ShowStats(bool show) {
  ObjectModule* module = GetObjectModule();
  if (!module) return;
  BaseObject* found = FindObject(kStatsNoteName);
  auto* note = dynamic_cast<Canvas*>(found);
  if (found && !note) return;  // the name is taken by something else
  if (!note) {
    note = CreateCanvas(100, 100, NO_TINT);
    if (!note) return;
    note->MakeTopmost();
    note->SetPosition(50.0, 50.0);
    note->SetName(kStatsNoteName);
    note->SetTextColour(0x0000ff, 1.0);
    note->SetFont(kBoardFontSize, kBoardFontWeight, kBoardFace);
    note->Invalidate();
  }
  // Carried out before the new refresh arrives, so one refresh runs.
  CancelObjectEvents(note->GetHandle());
  if (!show) {
    note->Hide();
    note->Invalidate();
    return;
  }
  note->BringToFront();
  note->Show();
  note->Invalidate();
  std::unique_ptr<TimedEvent> event = module->AllocEvent();
  if (!event) return;
  // The event names the note by handle, not by pointer, so it holds no address that could outlive
  // the canvas.
  event->target = note->GetHandle();
  event->interval = kStatsRefreshMs;
  event->tick = &StatsNoteTick;
  GetCore()->PostMessageWithRecord(MODULE_ID_OBJECT, EM_ADD_TIMED_EVENT, event);
}

// Reuses one named board and returns the handle of the last thing it scheduled: the fade when
// seconds is below 1, in which case the board stays up, otherwise the delayed hide. Returns 0 when
// there is no board to show.
uint64_t ObjectApi::ShowSystemBoard(const char* text, int32_t seconds) {
  BaseObject* found = FindObject(kSystemBoardName);
  auto* board = dynamic_cast<Canvas*>(found);
  if (found && !board) return 0;  // the name is taken by something else
  if (!board) {
    board = CreateCanvas(10, 10, NO_TINT);
    if (!board) return 0;
    board->MakeTopmost();
    board->SetName(kSystemBoardName);
    board->SetTextColour(kBlack, 1.0);
    board->SetFont(kBoardFontSize, kBoardFontWeight, kBoardFace);
    board->EnableDrag(true);
  }
  // Null or empty text skips the redraw, so the board comes up again with its earlier contents and
  // size.
  if (text && *text) {
    TextStyle style;
    board->GetTextStyle(&style);
    // The width is estimated as half the font size per byte, up to half the screen: 20 bytes at
    // size 15 give 150. The product is 64-bit and is capped before it is narrowed, so a very long
    // text cannot overflow it.
    const int64_t wanted = static_cast<int64_t>(std::strlen(text)) * style.size / 2;
    const int32_t w = static_cast<int32_t>(std::min<int64_t>(wanted, GetScreenWidth() / 2));
    // Measured between the margins it is drawn with, so a board shown again
    // is as high as the first time.
    board->SetMargins(10, 10);
    const int32_t h = board->MeasureText(text, w + 20);
    // Buffer and object size change together. For w = 150 and a measured height of 20 both become
    // 170 x 40.
    board->ResizeBuffer(w + 20, h + 20);
    board->SetSize(w + 20, h + 20);
    board->SetBackColour(kBoardBackColour);
    board->Clear();
    board->DrawText(0, 10, text);
    board->DrawBorder(kBlack, 2);
    board->DrawBorder(kWhite, 1);
  }
  board->BringToFront();
  board->Show();
  // A position is the object's centre, so half the screen's size centres a board of any width.
  board->SetPosition(GetScreenWidth() / 2, GetScreenHeight() / 2);
  board->SetAlpha(0);
  board->Invalidate();
  const uint64_t fade = FadeTo(board, 0.1, 1.0, 0, nullptr);
  if (seconds < 1) return fade;
  MessageRecord hide;
  // Multiplied in 64 bits and capped: 3000000 seconds would be 3000000000 ms, beyond int32_t, and
  // becomes 2147483647.
  const int64_t ms = std::min<int64_t>(int64_t{seconds} * 1000, INT32_MAX);
  return Delay(static_cast<int32_t>(ms), MakeMessage(&hide, board->GetHandle(), EV_HIDE));
}

// ---- Message box -------------------------------------------------------------------

// The boards are built on the engine's own widget, which lives in this
// library; a derived service layer may put another box in its place.
MessageBoxParts* ObjectApi::NewMessageBox() {
  return new MessageBoxObject();
}

MessageBoxParts* ObjectApi::MakeMessageBox(int32_t width, int32_t height, const MessageRecord* ok,
                                           const MessageRecord* cancel, int32_t countdown) {
  // Checked before anything is allocated, so an unregistered caller leaves no box to free.
  if (!IsRegistered()) return nullptr;
  MessageBoxParts* box = NewMessageBox();
  if (!box) {
    WriteDailyLog("no engine message box to show");
    return nullptr;
  }
  // Registration comes before Create, so a box whose Create yields no canvas can be removed
  // through DeleteObject like any other object.
  RegisterObject(box->GetBox());
  box->Create(width, height, ok, cancel, countdown);
  if (!box->GetCanvas()) {
    DeleteObject(box->GetBox(), false);
    return nullptr;
  }
  return box;
}

// Alpha goes to 0 before Show, so the box does not appear at full strength before the fade begins.
uint64_t ObjectApi::FadeInCentred(BaseObject* box) {
  box->SetPosition(GetScreenWidth() / 2, GetScreenHeight() / 2);
  box->SetAlpha(0);
  box->Show();
  box->Invalidate();
  return FadeTo(box, 0.1, 1.0, 0, nullptr);
}

uint64_t ObjectApi::ShowMessageBox(const char* text, const MessageRecord* ok, const MessageRecord* cancel,
                                   int32_t countdown) {
  // The 10 x 10 size is only a start: the final one is known once the text has been measured,
  // which needs the body's font and margins set first.
  MessageBoxParts* box = MakeMessageBox(10, 10, ok, cancel, countdown);
  if (!box) return 0;
  Canvas* body = box->GetCanvas();
  body->SetTextColour(static_cast<uint32_t>(GetIntSetting(GCS_MSGBOX_TEXT_COLOR)), 1.0);
  body->SetFont(kBoardFontSize, kBoardFontWeight, kBoardFace);
  body->SetMargins(kMessageBoxMargin, kMessageBoxMargin);
  // A string_view must not be built from a null pointer, so null text becomes an empty one.
  const std::string_view lines = text ? text : "";
  const MessageBoxSize size = FitMessageBox(
      lines, [body](std::string_view line, int32_t width) { return body->MeasureText(line, width); });
  body->ResizeBuffer(size.width, size.height);
  body->SetSize(size.width, size.height);
  body->SetBackColour(static_cast<uint32_t>(GetIntSetting(GCS_MSGBOX_BACK_COLOR)));
  body->Clear();
  body->DrawBorder(kBlack, 2);
  body->DrawBorder(static_cast<uint32_t>(GetIntSetting(GCS_MSGBOX_BORDER_COLOR)), 1);
  int32_t y = kMessageBoxMargin;
  for (std::string_view line : MessageBoxLines(lines)) {
    body->DrawTextWrapped(line, y);
    y += body->MeasureText(line, size.width);
  }
  // Done after the resize, so the buttons and countdown are placed against the body's final size.
  PlaceMessageBoxParts(*body, box->GetOkButton(), box->GetCancelButton(), box->GetCountdownCanvas());
  box->GetBox()->SetZ(kMessageBoxZ);
  return FadeInCentred(box->GetBox());
}

// Makes a new box on each call and draws the figures once; unlike the statistics note they are not
// refreshed while it is open. A missing module shows as 0.
void ObjectApi::ShowSystemDetails() {
  MessageBoxParts* box = MakeMessageBox(300, 200, nullptr, nullptr, -1);
  if (!box) return;
  Canvas* body = box->GetCanvas();
  body->SetBackColour(kBoardBackColour);
  body->Clear();
  body->DrawBorder(kBlack, 1);
  body->SetTextColour(kWhite, 1.0);
  body->SetFont(kBoardFontSize, kBoardFontWeight, kBoardFace);
  ObjectModule* module = GetObjectModule();
  const PaintServices* paint = GetPaintModule();
  body->DrawText(100, 0, "<size=20>系统详情");
  body->DrawText(10, 20, Format("实体:%d", static_cast<int>(module ? module->GetObjectCount() : 0)));
  body->DrawText(10, 40, Format("事件:%d", static_cast<int>(module ? module->GetEventCount() : 0)));
  body->DrawText(10, 60, Format("内存申请:%ld Byte", static_cast<long>(MemoryPool::GetTotalReserved())));
  body->DrawText(10, 80, Format("内存使用:%ld Byte", static_cast<long>(MemoryPool::GetTotalUsed())));
  body->DrawText(10, 100, Format("FPS:%.1f 帧", paint ? paint->GetFps() : 0.0));
  FadeInCentred(box->GetBox());
}
