/*
 * Keeps a browser view and a message window together as one control and routes the parent's input
 * to the view. Create builds both; Destroy tears both down and resets the flags. The rectangle and
 * a held press decide which mouse messages belong to the control, and the focus flag decides for
 * keys. Messages of the control's own window take a separate path, through WindowProc.
 */
#include "net/HtmlCtrl.h"

#include "platform/display/Display.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"

CHtmlCtrl::~CHtmlCtrl() {
  // By now a subclass part is gone, so WM_DESTROY reaches this class's OnDestroy, not an override;
  // a subclass that needs its own calls Destroy earlier.
  Destroy();
}

bool CHtmlCtrl::Create(plat::HWND parent, const plat::RECT& rect, bool visible, plat::WebBackend backend) {
  Destroy();
  // The callback holds `this`, so the object must stay at its address while the window exists.
  wnd_ = plat::CreateWindowWithProc([this](plat::HWND, plat::UINT msg, plat::WPARAM wp,
                                           plat::LPARAM lp) { return WindowProc(msg, wp, lp); },
                                    parent);
  if (!wnd_) return false;
  parent_ = parent;
  rect_ = rect;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  // An empty rectangle still gets a 1 by 1 view; MoveWindow can give it a real size later.
  if (!CreateView(backend, w > 0 ? w : 1, h > 0 ? h : 1)) {
    Destroy();
    return false;
  }
  visible_ = visible;
  GetView()->SetVisible(visible);
  return true;
}

void CHtmlCtrl::Destroy() {
  if (wnd_) {
    plat::HWND wnd = wnd_;
    // wnd_ stays set during the call, because WindowProc passes it to DefWindowProc for messages
    // that arrive meanwhile.
    plat::DestroyWindow(wnd);
    wnd_ = nullptr;
  }
  DestroyView();
  parent_ = nullptr;
  visible_ = focused_ = pressed_ = hovered_ = false;
}

void CHtmlCtrl::MoveWindow(const plat::RECT& rect) {
  rect_ = rect;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (GetView() && w > 0 && h > 0) GetView()->Resize(w, h);
}

void CHtmlCtrl::ShowWindow(int command) {
  visible_ = command != plat::SW_HIDE;
  if (!visible_) SetFocusTo(false);
  if (GetView()) GetView()->SetVisible(visible_);
}

plat::LRESULT CHtmlCtrl::WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_MOUSEACTIVATE:
      return OnMouseActivate(wParam, lParam);
    default:
      return plat::DefWindowProc(wnd_, msg, wParam, lParam);
  }
}

void CHtmlCtrl::OnDestroy() {}

plat::LRESULT CHtmlCtrl::OnMouseActivate(plat::WPARAM wParam, plat::LPARAM lParam) {
  return plat::DefWindowProc(wnd_, WM_MOUSEACTIVATE, wParam, lParam);
}

void CHtmlCtrl::SetFocusTo(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (GetView()) GetView()->SetFocus(focused);
}

bool CHtmlCtrl::ForwardInput(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  plat::WebView* view = GetView();
  if (!view || !visible_) return false;
  using namespace plat;
  const uint32_t mk = GET_KEYSTATE_WPARAM(wParam);
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: {
      const int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      const bool inside = x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.bottom;
      // A double-click message stands in for the second button-down, so it counts as a press.
      const bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                         msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
      if (press) SetFocusTo(inside);
      // A held press keeps the mouse: with rect_.left at 100, a drag to x = 90 goes on as vx =
      // -10, and a release outside still reaches the view.
      if (!inside && !pressed_) {
        if (msg == WM_MOUSEMOVE && hovered_) {
          hovered_ = false;
          view->MouseLeave();
        }
        return false;
      }
      const int32_t vx = x - rect_.left, vy = y - rect_.top;
      if (msg == WM_MOUSEMOVE) {
        hovered_ = true;
        view->MouseMove(vx, vy, mk);
        return true;
      }
      // Relies on the message values rising from left to right to middle button; WM_MOUSEMOVE has
      // already returned.
      const WebMouseButton button = msg <= WM_LBUTTONDBLCLK   ? WebMouseButton::Left
                                    : msg <= WM_RBUTTONDBLCLK ? WebMouseButton::Right
                                                              : WebMouseButton::Middle;
      const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
      view->MouseButton(button, press, vx, vy, mk, dbl);
      // Releasing one button keeps the hold while wParam shows another still down.
      pressed_ = press || (mk & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
      return true;
    }
    case WM_MOUSEWHEEL: {
      // The wheel's point is on the screen.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (parent_ && IsDisplayWindow(parent_)) ScreenToClient(parent_, &p);
      if (p.x < rect_.left || p.x >= rect_.right || p.y < rect_.top || p.y >= rect_.bottom) return false;
      view->MouseWheel(p.x - rect_.left, p.y - rect_.top, GET_WHEEL_DELTA_WPARAM(wParam), mk);
      return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (!focused_) return false;
      view->Key(static_cast<uint32_t>(wParam), msg == WM_KEYDOWN);
      return true;
    case WM_CHAR:
      if (!focused_) return false;
      view->Char(static_cast<uint8_t>(wParam));
      return true;
    default:
      return false;
  }
}
