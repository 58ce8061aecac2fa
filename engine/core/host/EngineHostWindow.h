// The one window the engine runs in. It embeds the kernel, creates and loads
// the five modules (resources, objects, painting, music, input), installs the
// root scene, drives the kernel with a 5 ms timer on the UI thread and hands
// the window's messages to the modules: paint to the paint module, size to
// the modules' view, mouse, keys, characters and focus to the input module,
// copy data to the root scene. The game frame's main window derives from it
// and adds its own timers and messages, calling the handlers here from its
// own.
//
// Everything runs on the window's thread: the timer's WM_TIMER ticks the
// kernel between window messages, so the modules never see input and a tick
// at the same time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/resources/ResourceModule.h"
#include "platform/display/Display.h"
#include "platform/display/WindowMessages.h"

class BaseObject;
class InputModule;
class ObjectModule;

// The first engine timer id; each engine window that starts its engine takes
// the next.
inline constexpr uint32_t ENGINE_TIMER_FIRST_ID = 19840323;
inline constexpr uint32_t ENGINE_TICK_MS = 5;

// What the host window drives of its root scene: the object registered as
// the view's root, its layout after the engine starts and after every view
// resize, and its copy-data hook. MakeRootScene builds it for any class with
// Layout() and OnCopyData(const plat::COPYDATASTRUCT&).
struct RootScene {
  BaseObject* object = nullptr;
  std::function<void()> layout;
  std::function<void(const plat::COPYDATASTRUCT&)> onCopyData;
};

template <class Scene>
RootScene MakeRootScene(Scene* scene) {
  RootScene root;
  root.object = scene;
  if (scene) {
    root.layout = [scene] { scene->Layout(); };
    root.onCopyData = [scene](const plat::COPYDATASTRUCT& data) { scene->OnCopyData(data); };
  }
  return root;
}

// How the host makes the paint module and tells it the view size: by
// default the GDI paint module; a test may put a stand-in in its place.
struct EnginePaintHooks {
  std::function<std::unique_ptr<ModuleBase>()> make;
  std::function<void(GameCore& core, int32_t width, int32_t height)> resize;
};
EnginePaintHooks DefaultEnginePaintHooks();

class EngineHostWindow {
 public:
  EngineHostWindow();
  // Destroys the window when it still exists.
  virtual ~EngineHostWindow();
  EngineHostWindow(const EngineHostWindow&) = delete;
  EngineHostWindow& operator=(const EngineHostWindow&) = delete;

  // Creates the display window with this object's window procedure; no
  // double clicks and the default cursor unless the description asks.
  virtual bool CreateWnd(const plat::DisplayWindowDesc& desc);
  // Starts the engine: the given resource module or a new one, the object,
  // paint, music and input modules loaded in that order (a failed load does
  // not stop the start), the kernel's window, the view and the root scene,
  // then the 5 ms engine timer. Returns what SetTimer returned (0 when the
  // window does not exist).
  virtual plat::UINT_PTR InitEngine(RootScene root, std::unique_ptr<ResourceModule> resources = nullptr);
  // Tells the loaded modules the stored view size.
  virtual void OnViewResize();
  // One kernel tick; nothing while a tick or a box from one is running.
  virtual void OnEngineTimer();
  virtual int32_t GetViewWidth() const { return viewWidth_; }
  virtual int32_t GetViewHeight() const { return viewHeight_; }

  GameCore& GetCore() { return core_; }
  // The root scene's object while it is registered; null otherwise.
  BaseObject* GetRootObject() const;
  plat::HWND GetHwnd() const { return hwnd_; }
  plat::UINT_PTR GetTimerId() const { return timerId_; }
  // The paint module's maker and resize call for the next InitEngine.
  void SetPaintHooks(EnginePaintHooks hooks) { paintHooks_ = std::move(hooks); }

 protected:
  // The window procedure: the message map below, the rest to the display's
  // default handling. Derived windows handle their own messages first.
  virtual plat::LRESULT WindowProc(plat::HWND wnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);

  virtual void OnPaint();
  // A non-zero client size that differs from the stored one is stored and
  // passed to OnViewResize.
  virtual void OnSize(plat::WPARAM kind, int32_t width, int32_t height);
  // Unloads every module, forgets the root and kills the engine timer.
  virtual void OnDestroy();
  virtual void OnCopyData(plat::HWND from, const plat::COPYDATASTRUCT& data);

 private:
  ObjectModule* Objects() const;
  InputModule* Input() const;
  // Message boxes asked for while a tick runs wait until it is over, and a
  // box on screen lets no tick run, so a box shown from a module's fault can
  // never run the module walk again inside itself.
  void ShowBox(const std::string& text, const std::string& caption, bool error);
  void ShowDeferredBoxes();

  struct PendingBox {
    std::string text;
    std::string caption;
    bool error;
  };

  GameCore core_;
  plat::HWND hwnd_ = nullptr;
  plat::UINT_PTR timerId_ = 0;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  BaseObject* rootObject_ = nullptr;
  int32_t rootHandle_ = 0;
  RootScene root_;
  EnginePaintHooks paintHooks_ = DefaultEnginePaintHooks();
  bool ticking_ = false;
  bool boxOpen_ = false;
  std::deque<PendingBox> pendingBoxes_;
  bool ownsBoxHandler_ = false;
};
