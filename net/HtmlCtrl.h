// The web view as a child control of another window: the owner places it
// (a rectangle in the parent's client coordinates), shows and hides it, blits
// its frames there and forwards the input that falls on it. The control has a
// window of the message layer of its own, so that messages can be posted to
// the view (a subclass's private messages reach WindowProc); destroying that
// window does not delete the object, whose owner deletes it.
#pragma once

#include <cstdint>

#include "net/FixHtmlView.h"
#include "platform/msg/Message.h"

class CHtmlCtrl : public CFixHtmlView {
 public:
  CHtmlCtrl() = default;
  ~CHtmlCtrl() override;

  // Makes the control's window (a child of `parent`) and the browser at
  // `rect`, hidden unless `visible`. False when either cannot be made.
  bool Create(plat::HWND parent, const plat::RECT& rect, bool visible = false,
              plat::WebBackend backend = plat::WebBackend::WebKit);
  // Destroys the window (WM_DESTROY reaches OnDestroy) and the browser.
  void Destroy();
  plat::HWND GetSafeHwnd() const { return wnd_; }
  plat::HWND GetParent() const { return parent_; }

  // Moves and sizes the control; the browser takes the new size.
  void MoveWindow(const plat::RECT& rect);
  const plat::RECT& GetRect() const { return rect_; }
  // SW_HIDE hides the control, every other command shows it.
  void ShowWindow(int command);
  bool IsVisible() const { return visible_; }

  // Hands a mouse, wheel, key or character message of the parent window to
  // the browser: mouse messages over the control (or any while it holds the
  // pointer after a press on it) in the control's coordinates, keys and
  // characters while it has the focus, which a press on it gives and a press
  // elsewhere takes. True when the message was the control's.
  bool ForwardInput(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
  bool HasFocus() const { return focused_; }

 protected:
  // Messages of the control's window; a subclass handles its own and passes
  // the rest on. WM_DESTROY goes to OnDestroy, WM_MOUSEACTIVATE to the
  // default procedure, as for a plain window.
  virtual plat::LRESULT WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
  virtual void OnDestroy();
  plat::LRESULT OnMouseActivate(plat::WPARAM wParam, plat::LPARAM lParam);

 private:
  void SetFocusTo(bool focused);

  plat::HWND wnd_ = nullptr;
  plat::HWND parent_ = nullptr;
  plat::RECT rect_{};
  bool visible_ = false;
  bool focused_ = false;
  bool pressed_ = false;  // a button went down on the control and is still held
  bool hovered_ = false;  // the pointer was over the control at the last move
};

// The window message a mouse press sends to a window that is not active.
inline constexpr plat::UINT WM_MOUSEACTIVATE = 0x0021;
