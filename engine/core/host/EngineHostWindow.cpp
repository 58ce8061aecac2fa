/*
 * Ties one display window to one engine core. CreateWnd routes the window's messages into
 * WindowProc; a size that arrives before the engine starts is only stored, and InitEngine applies
 * it once the modules are loaded. From then on the timer message runs a kernel tick, and two
 * flags, one for a running tick and one for an open box, keep ticks and message boxes from
 * nesting. The root scene is reached through a stored handle, so its callbacks run only while the
 * object is still registered. WM_DESTROY undoes the start while the window handle is still known.
 */
#include "engine/core/host/EngineHostWindow.h"

#include <atomic>
#include <utility>

#include "engine/core/input/InputModule.h"
#include "engine/core/kernel/MessageBoxes.h"
#include "engine/core/paint/GdiPaintModule.h"
#include "engine/core/resources/ResourceModule.h"
#include "engine/core/sound/MusicModule.h"
#include "engine/objects/model/BaseObject.h"
#include "engine/objects/module/ObjectModule.h"

namespace {

// One counter for the process: two engine windows never share a timer id.
std::atomic<uint32_t> g_nextTimerId{ENGINE_TIMER_FIRST_ID};

// The window whose handler shows the engine's message boxes: the one that
// started its engine last.
EngineHostWindow* g_boxOwner = nullptr;

// Clears a flag when the scope ends, also when an exception leaves it.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  // Sets false instead of restoring the earlier value, so scopes on one flag must not nest. Both
  // users test the flag before opening a scope.
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

EnginePaintHooks DefaultEnginePaintHooks() {
  EnginePaintHooks hooks;
  hooks.make = [] { return std::make_unique<GdiPaintModule>(); };
  hooks.resize = [](GameCore& core, int32_t width, int32_t height) {
    if (PaintModule* paint = core.FindService<PaintModule>()) paint->Resize(width, height);
  };
  return hooks;
}

EngineHostWindow::EngineHostWindow() = default;

EngineHostWindow::~EngineHostWindow() {
  // The window's procedure captures this object, so the window must go first. Messages sent from
  // here reach this class's handlers, not a derived window's overrides, because the derived part
  // is already destroyed.
  if (hwnd_ && plat::IsWindow(hwnd_)) plat::DestroyWindow(hwnd_);
  // The handler also captures this object. Only the current owner removes it, so a window that
  // started its engine later keeps its own.
  if (g_boxOwner == this) {
    SetMessageBoxHandler(nullptr);
    g_boxOwner = nullptr;
  }
}

bool EngineHostWindow::CreateWnd(const plat::DisplayWindowDesc& desc) {
  // One window at a time; after WM_DESTROY has cleared the handle, another can be created.
  if (hwnd_) return false;
  plat::HWND made = plat::CreateDisplayWindow(
      desc,
      [this](plat::HWND wnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) -> plat::LRESULT {
        // The first messages (WM_CREATE, the first WM_SIZE) come before
        // CreateDisplayWindow returns the handle.
        if (!hwnd_) hwnd_ = wnd;
        const plat::LRESULT result = WindowProc(wnd, msg, wParam, lParam);
        // Cleared only after WindowProc returns, because OnDestroy needs the handle to kill the
        // timer.
        if (msg == plat::WM_DESTROY && wnd == hwnd_) hwnd_ = nullptr;
        return result;
      });
  // A failed creation may already have delivered messages that stored a handle.
  if (!made) hwnd_ = nullptr;
  return made != nullptr;
}

ObjectModule* EngineHostWindow::Objects() const {
  return core_.FindService<ObjectModule>();
}

InputModule* EngineHostWindow::Input() const {
  return core_.FindService<InputModule>();
}

BaseObject* EngineHostWindow::GetRootObject() const {
  // Handle 0 stands for no root. Below, the stored pointer is only compared, never followed, so it
  // may be stale.
  if (rootHandle_ == 0) return nullptr;
  ObjectModule* objects = Objects();
  // By handle: a root that someone deleted is no root any more.
  return objects && objects->FindByHandle(rootHandle_) == rootObject_ ? rootObject_ : nullptr;
}

// Takes ownership of root.object on every path: it is deleted here when there is no window or no
// paint module, and otherwise handed to the object module.
plat::UINT_PTR EngineHostWindow::InitEngine(RootScene root, std::unique_ptr<ResourceModule> resources) {
  if (!hwnd_) {
    delete root.object;
    return 0;
  }
  std::unique_ptr<ModuleBase> resourceModule =
      resources ? std::move(resources) : std::make_unique<ResourceModule>();
  auto objectModule = std::make_unique<ObjectModule>();
  std::unique_ptr<ModuleBase> paintModule = paintHooks_.make ? paintHooks_.make() : nullptr;
  auto musicModule = std::make_unique<MusicModule>();
  auto inputModule = std::make_unique<InputModule>();

  core_.Initialize(hwnd_);
  g_boxOwner = this;
  // Installed before the modules load, so a box requested during loading already comes to this
  // window.
  SetMessageBoxHandler([this](const std::string& text, const std::string& caption, bool error) {
    ShowBox(text, caption, error);
  });

  core_.LoadModule(std::move(resourceModule), true, true);
  core_.LoadModule(std::move(objectModule), true, false);
  if (paintModule) core_.LoadModule(std::move(paintModule), true, true);
  core_.LoadModule(std::move(musicModule), true, false);
  core_.LoadModule(std::move(inputModule), true, true);

  ObjectModule* objects = Objects();
  if (objects && core_.GetModule(MODULE_ID_PAINT)) {
    if (paintHooks_.resize) paintHooks_.resize(core_, viewWidth_, viewHeight_);
    // The view is set before the root is added, so the first layout already works with the right
    // size. Halves round down: a width of 1025 gives centre 512.
    objects->SetViewCentre(viewWidth_ / 2, viewHeight_ / 2);
    objects->SetViewSize(viewWidth_, viewHeight_);
    root_ = std::move(root);
    if (root_.object) {
      rootObject_ = root_.object;
      objects->AddObject(root_.object, nullptr);
      // Stored before the layout runs, so GetRootObject can already find the root from inside it.
      rootHandle_ = rootObject_->GetHandle();
      if (root_.layout) root_.layout();
    }
    objects->RedrawAll();
  } else {
    // The root would have belonged to the object module.
    delete root.object;
  }

  // fetch_add returns the value before the increment: the first window gets 19840323, the next
  // 19840324.
  timerId_ = g_nextTimerId.fetch_add(1);
  return plat::SetTimer(hwnd_, timerId_, ENGINE_TICK_MS);
}

void EngineHostWindow::OnViewResize() {
  if (core_.GetModule(MODULE_ID_PAINT) && paintHooks_.resize)
    paintHooks_.resize(core_, viewWidth_, viewHeight_);
  ObjectModule* objects = Objects();
  if (!objects) return;
  objects->SetViewCentre(viewWidth_ / 2, viewHeight_ / 2);
  objects->SetViewSize(viewWidth_, viewHeight_);
  // The layout callback holds a plain pointer to the scene, so it may run only while the root is
  // still registered.
  if (GetRootObject() && root_.layout) root_.layout();
  objects->RedrawAll();
}

void EngineHostWindow::OnEngineTimer() {
  // A message box pumps messages while it is open, so timer messages can arrive in the middle of
  // one; those ticks are dropped, not made up later.
  if (ticking_ || boxOpen_) return;
  {
    // The inner scope ends before the deferred boxes are shown. With ticking_ still set, the loop
    // there would not run at all.
    FlagScope tick(ticking_);
    core_.Tick();
  }
  ShowDeferredBoxes();
}

void EngineHostWindow::ShowBox(const std::string& text, const std::string& caption, bool error) {
  // A box queued while another is open waits for the loop in ShowDeferredBoxes, or, if the open
  // box was shown directly, for the end of the next tick.
  if (ticking_ || boxOpen_) {
    pendingBoxes_.push_back({text, caption, error});
    return;
  }
  FlagScope open(boxOpen_);
  const std::string title = caption.empty() && hwnd_ ? plat::GetWindowText(hwnd_) : caption;
  plat::MessageBox(error ? nullptr : hwnd_, text, title, error ? plat::MB_ICONERROR : plat::MB_OK);
}

void EngineHostWindow::ShowDeferredBoxes() {
  while (!pendingBoxes_.empty() && !boxOpen_ && !ticking_) {
    // Moved out and popped before showing, because messages handled during the box can add to the
    // queue or, through OnDestroy, clear it.
    PendingBox box = std::move(pendingBoxes_.front());
    pendingBoxes_.pop_front();
    ShowBox(box.text, box.caption, box.error);
  }
}

// ---- Window messages ----------------------------------------------------------

void EngineHostWindow::OnPaint() {
  core_.SendMessage(MODULE_ID_PAINT, EM_PRESENT, 0);
}

void EngineHostWindow::OnSize(plat::WPARAM /*kind*/, int32_t width, int32_t height) {
  // A minimised window reports 0 x 0; the view keeps its size.
  if (width == 0 || height == 0) return;
  // Minimising and restoring an 800 x 600 window ends here: 0 x 0 was ignored, and 800 x 600 still
  // matches the stored size, so nothing is laid out again.
  if (width == viewWidth_ && height == viewHeight_) return;
  viewWidth_ = width;
  viewHeight_ = height;
  OnViewResize();
}

void EngineHostWindow::OnDestroy() {
  core_.UnloadAllModules();
  rootObject_ = nullptr;
  rootHandle_ = 0;
  // Drops the callbacks too, since they point into the scene.
  root_ = RootScene{};
  if (timerId_ != 0 && hwnd_) plat::KillTimer(hwnd_, timerId_);
  pendingBoxes_.clear();
  if (g_boxOwner == this) {
    SetMessageBoxHandler(nullptr);
    g_boxOwner = nullptr;
  }
}

void EngineHostWindow::OnCopyData(plat::HWND /*from*/, const plat::COPYDATASTRUCT& data) {
  if (GetRootObject() && root_.onCopyData) root_.onCopyData(data);
}

// Works in two stages: the first switch handles what needs no input module, and whatever breaks
// out of it goes on to the second, which needs one.
plat::LRESULT EngineHostWindow::WindowProc(plat::HWND wnd, plat::UINT msg, plat::WPARAM wParam,
                                           plat::LPARAM lParam) {
  using namespace plat;
  const int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const auto keys = static_cast<uint32_t>(GET_KEYSTATE_WPARAM(wParam));
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return DefDisplayProc(wnd, msg, wParam, lParam);
    case WM_SIZE:
      OnSize(wParam, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_ERASEBKGND:
      // The engine paints every pixel.
      return 1;
    case WM_SETCURSOR:
      if (InputModule* input = Input()) input->UpdateCursor();
      return 0;
    case WM_TIMER:
      // Other timer ids, such as a derived window's, fall through to the default handling.
      if (timerId_ != 0 && wParam == timerId_) {
        OnEngineTimer();
        return 0;
      }
      break;
    case WM_COPYDATA:
      if (lParam)
        OnCopyData(reinterpret_cast<HWND>(wParam), *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      break;
    default:
      break;
  }

  InputModule* input = Input();
  if (!input) return DefDisplayProc(wnd, msg, wParam, lParam);
  const auto repeat = static_cast<uint32_t>(LOWORD(static_cast<uintptr_t>(lParam)));
  // For key messages the low word is the repeat count and the high word the flags: an lParam of
  // 0x001E0001 gives repeat 1 and flags 0x1E.
  const auto keyFlags = static_cast<uint32_t>(HIWORD(static_cast<uintptr_t>(lParam)));
  switch (msg) {
    case WM_MOUSEMOVE:
      input->OnMouseMove(x, y, keys);
      return 0;
    case WM_LBUTTONDOWN:
      // The window takes the keyboard and the mouse before the press counts,
      // so a drag keeps its messages outside the window.
      SetFocus(wnd);
      SetCapture(wnd);
      input->OnLButtonDown(x, y, keys);
      return 0;
    case WM_LBUTTONUP:
      // Released before the handler runs, so a capture the handler takes itself is not undone.
      ReleaseCapture();
      input->OnLButtonUp(x, y, keys);
      return 0;
    case WM_LBUTTONDBLCLK:
      input->OnLButtonDblClk(x, y, keys);
      return 0;
    case WM_RBUTTONDOWN:
      input->OnRButtonDown(x, y, keys);
      return 0;
    case WM_RBUTTONUP:
      input->OnRButtonUp(x, y, keys);
      return 0;
    case WM_MBUTTONDOWN:
      input->OnMButtonDown(x, y, keys);
      return 0;
    case WM_MBUTTONUP:
      input->OnMButtonUp(x, y, keys);
      return 0;
    case WM_MOUSEWHEEL: {
      // The wheel's point is on the screen.
      POINT point{x, y};
      // Converts the point in place, so the wheel reports client coordinates like the other mouse
      // messages.
      ScreenToClient(wnd, &point);
      input->OnMouseWheel(point.x, point.y, GET_WHEEL_DELTA_WPARAM(wParam), keys);
      return 0;
    }
    case WM_KEYDOWN:
      input->OnKeyDown(static_cast<uint32_t>(wParam), repeat, keyFlags);
      return 0;
    case WM_KEYUP:
      input->OnKeyUp(static_cast<uint32_t>(wParam), repeat, keyFlags);
      return 0;
    case WM_CHAR:
      input->OnChar(static_cast<uint32_t>(wParam), repeat, keyFlags);
      return 0;
    case WM_KILLFOCUS:
      input->OnKillFocus();
      // Leaves the switch instead of returning, so the default handling sees the focus loss as
      // well.
      break;
    default:
      break;
  }
  return DefDisplayProc(wnd, msg, wParam, lParam);
}
