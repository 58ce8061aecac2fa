// A headless test window painted as the engine host window paints: its
// WM_PAINT has the kernel's paint module present what it has composed.
#pragma once

#include <memory>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/ModuleBase.h"
#include "platform/display/Display.h"
#include "platform/display/WindowMessages.h"

// The window reads `core` at each paint, so the kernel may be made (or
// remade) after the window; `core` must outlive the window.
inline plat::HWND CreatePaintedWindow(const char* title, int width, int height,
                                      const std::unique_ptr<GameCore>& core) {
  plat::DisplayWindowDesc desc;
  desc.title = title;
  desc.width = width;
  desc.height = height;
  return plat::CreateDisplayWindow(desc,
                                   [&core](plat::HWND w, plat::UINT m, plat::WPARAM wp, plat::LPARAM lp) {
                                     if (m == plat::WM_PAINT && core)
                                       core->SendMessage(MODULE_ID_PAINT, EM_PRESENT, 0);
                                     return plat::DefDisplayProc(w, m, wp, lp);
                                   });
}

// The display for a test's windows: the headless backend, closed with the
// fixture.
inline plat::DisplayConfig HeadlessDisplayConfig() {
  plat::DisplayConfig c;
  c.backend = plat::DisplayBackend::Headless;
  return c;
}
