/*
 * Keeps the main window's handle in one atomic, so it can be set and checked for the flash from
 * different threads.
 */
#include "engine/core/window/FlashIfInactive.h"

#include <atomic>

#include "platform/display/Display.h"

namespace {

std::atomic<plat::HWND> g_main{nullptr};

}  // namespace

void SetMainWindow(plat::HWND wnd) {
  g_main = wnd;
}

plat::HWND GetMainWindow() {
  return g_main;
}

void FlashIfInactive() {
  const plat::HWND main = g_main;
  if (!main) return;
  if (plat::GetForegroundWindow() != main) plat::FlashWindow(main, true);
}
