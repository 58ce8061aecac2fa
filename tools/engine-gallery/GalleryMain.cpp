// engine-gallery: the engine window with one scene holding every widget in
// its looks. With a display it opens the window until it is closed; with
// --snapshot FILE.png it runs headless for --ms virtual milliseconds (1500
// unless given) and writes what the window shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/host/EngineHostWindow.h"
#include "engine/core/paint/PaintModule.h"
#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/InputScript.h"
#include "platform/msg/Message.h"
#include "tools/engine-gallery/GalleryScene.h"

namespace {

constexpr uint32_t kDefaultSnapshotMs = 1500;
// Exit code when no window system can be reached (the caller may then ask
// for a snapshot instead).
constexpr int kNoDisplay = 3;

// The engine window; the program ends when it is closed.
class GalleryWindow : public EngineHostWindow {
 protected:
  void OnDestroy() override {
    EngineHostWindow::OnDestroy();
    plat::PostQuitMessage(0);
  }
};

struct Options {
  std::string snapshot;
  uint32_t ms = 0;  // 0: the default
};

void Usage() {
  std::fprintf(stderr,
               "usage: engine-gallery [--snapshot FILE.png] [--ms N]\n"
               "  without --snapshot: opens the gallery window (--ms N closes it after N ms)\n"
               "  --snapshot FILE.png: runs headless for N virtual ms (default %u) and writes the picture\n",
               kDefaultSnapshotMs);
}

bool ParseMs(const char* text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (!*text || *end || value == 0 || value > 600000) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--snapshot" && i + 1 < argc && *argv[i + 1]) {
      options->snapshot = argv[++i];
    } else if (arg == "--ms" && i + 1 < argc) {
      if (!ParseMs(argv[++i], &options->ms)) {
        std::fprintf(stderr, "engine-gallery: --ms wants a number of milliseconds from 1 to 600000\n");
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// The window with the gallery scene as its root; null (with a message) when
// the engine did not start or the scene could not be built.
std::unique_ptr<GalleryWindow> OpenGallery(gallery::GalleryScene** scene) {
  auto window = std::make_unique<GalleryWindow>();
  plat::DisplayWindowDesc desc;
  desc.title = "kvlm engine gallery";
  desc.width = gallery::kWidth;
  desc.height = gallery::kHeight;
  if (!window->CreateWnd(desc)) {
    std::fprintf(stderr, "engine-gallery: the window could not be made\n");
    return nullptr;
  }
  *scene = new gallery::GalleryScene();  // owned by the object module
  if (window->InitEngine(MakeRootScene(*scene)) == 0 || !(*scene)->Build()) {
    std::fprintf(stderr, "engine-gallery: the engine or its scene did not start\n");
    return nullptr;
  }
  return window;
}

int Snapshot(const Options& options) {
  plat::VirtualClock clock;
  plat::ScopedClock useClock(&clock);
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Headless;
  plat::ScopedDisplay display(config);
  if (!display.ok()) {
    std::fprintf(stderr, "engine-gallery: the headless display did not open\n");
    return 1;
  }
  gallery::GalleryScene* scene = nullptr;
  std::unique_ptr<GalleryWindow> window = OpenGallery(&scene);
  if (!window) return 1;
  plat::RunFor(clock, options.ms ? options.ms : kDefaultSnapshotMs);
  if (!plat::SaveWindowPng(window->GetHwnd(), options.snapshot)) {
    std::fprintf(stderr, "engine-gallery: could not write %s\n", options.snapshot.c_str());
    return 1;
  }
  std::printf("engine-gallery: wrote %s\n", options.snapshot.c_str());
  return 0;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

int Window(const Options& options) {
  // The window systems named by the environment, each asked for by name so
  // that SDL cannot fall back to a driver no one sees; SDL_VIDEODRIVER, when
  // set, chooses instead.
  std::vector<std::string> drivers;
  if (Set("SDL_VIDEODRIVER")) {
    drivers.push_back("");
  } else {
    if (Set("WAYLAND_DISPLAY")) drivers.push_back("wayland");
    if (Set("DISPLAY")) drivers.push_back("x11");
  }
  bool open = false;
  for (const std::string& driver : drivers) {
    plat::DisplayConfig config;
    config.sdlVideoDriver = driver;
    if ((open = plat::OpenDisplay(config))) break;
  }
  if (!open) {
    std::fprintf(stderr, "engine-gallery: no display to open the window on (DISPLAY, WAYLAND_DISPLAY)\n");
    return kNoDisplay;
  }
  // Closed after the window is gone.
  struct DisplayCloser {
    ~DisplayCloser() { plat::CloseDisplay(); }
  } closer;
  gallery::GalleryScene* scene = nullptr;
  std::unique_ptr<GalleryWindow> window = OpenGallery(&scene);
  if (!window) return 1;
  const uint64_t start = plat::GetTickCount64();
  if (options.ms) plat::SetTimer(nullptr, 0, options.ms);
  plat::MSG msg;
  while (plat::GetMessage(&msg)) {
    if (options.ms && msg.message == plat::WM_TIMER && msg.hwnd == nullptr &&
        plat::GetTickCount64() - start >= options.ms)
      break;
    plat::DispatchMessage(&msg);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    Usage();
    return 2;
  }
  // The gallery plays no sounds; the silent driver spares a sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return options.snapshot.empty() ? Window(options) : Snapshot(options);
}
