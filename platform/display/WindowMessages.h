// The window messages of the display window and the words they carry, with
// the numbers and bit layouts the program's code reads from them.
#pragma once

#include <cstdint>

#include "platform/msg/Message.h"

namespace plat {

constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;

// WM_SIZE wParam.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// Key-state word of the mouse messages (low word of wParam; WM_MOUSEWHEEL
// has the wheel delta in the high word).
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

constexpr int WHEEL_DELTA = 120;

// WM_SETCURSOR lParam low word: the pointer is over the client area.
constexpr uint16_t HTCLIENT = 1;

// Signed client coordinates of a mouse message: negative while the mouse is
// captured and outside the window.
constexpr int32_t GET_X_LPARAM(LPARAM l) {
  return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l)));
}
constexpr int32_t GET_Y_LPARAM(LPARAM l) {
  return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l)));
}
constexpr LPARAM MakePointLParam(int32_t x, int32_t y) {
  return MAKELPARAM(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}
constexpr int32_t GET_WHEEL_DELTA_WPARAM(WPARAM w) {
  return static_cast<int16_t>(HIWORD(w));
}
constexpr uint32_t GET_KEYSTATE_WPARAM(WPARAM w) {
  return LOWORD(w);
}

// Key messages' lParam: repeat count in bits 0-15, scan code in 16-23, the
// extended-key bit 24, Alt held (context) bit 29, key already down bit 30,
// key being released bit 31. The high word is the "flags" the key handlers
// take.
constexpr uint32_t KF_EXTENDED = 0x0100;
constexpr uint32_t KF_ALTDOWN = 0x2000;
constexpr uint32_t KF_REPEAT = 0x4000;
constexpr uint32_t KF_UP = 0x8000;

// WM_COPYDATA: lParam points to this record for the length of the call,
// wParam is the sending window. The receiver copies what it keeps.
struct COPYDATASTRUCT {
  uintptr_t dwData = 0;  // a number the sender chose
  uint32_t cbData = 0;   // bytes at lpData
  const void* lpData = nullptr;
};

}  // namespace plat
