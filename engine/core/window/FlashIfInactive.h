// Attention for the application's main window: it flashes when it is not in
// front (the frame and the game call it when it becomes the user's turn or a
// message arrives).
#pragma once

#include "platform/msg/Message.h"

// The application's main window (null: none), set by the frame once it has
// made it.
void SetMainWindow(plat::HWND wnd);
plat::HWND GetMainWindow();

// When the main window is not the foreground window, FlashWindow(main, true);
// with no main window nothing happens.
void FlashIfInactive();
