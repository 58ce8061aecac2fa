/*
 * Animates by rotating a small array of block colours and repainting a pixel buffer from it.
 * SetColors builds the gradient and Start arms a timer on the bar's own window. Each tick then
 * passes through WindowProc and OnTimer to a one-place rotation and Redraw, which fills the buffer
 * and hands it to the paint callback. Create must come before Start, since the timer needs the
 * window.
 */
#include "net/WaitBar.h"

#include <algorithm>

namespace {

int Channel(plat::COLORREF c, int i) {
  return static_cast<int>((c >> (8 * i)) & 0xFF);
}

// A COLORREF (0x00BBGGRR) as a pixel word (0xFFRRGGBB).
uint32_t PixelOf(plat::COLORREF c) {
  return 0xFF000000u | (static_cast<uint32_t>(plat::GetRValue(c)) << 16) |
         (static_cast<uint32_t>(plat::GetGValue(c)) << 8) | plat::GetBValue(c);
}

}  // namespace

CWaitBar::CWaitBar() {
  // Until SetColors runs, the blocks match the background, so an early Redraw shows a plain bar.
  blocks_.fill(base_);
}

CWaitBar::~CWaitBar() {
  Destroy();
}

bool CWaitBar::Create(plat::HWND parent, int32_t width, int32_t height) {
  Destroy();
  wnd_ = plat::CreateWindowWithProc([this](plat::HWND, plat::UINT msg, plat::WPARAM wp,
                                           plat::LPARAM lp) { return WindowProc(msg, wp, lp); },
                                    parent);
  if (!wnd_) return false;
  Resize(width, height);
  return true;
}

void CWaitBar::Destroy() {
  if (!wnd_) return;
  // Stop comes first because it kills the timer only while wnd_ is set. Clearing wnd_ before the
  // window goes makes a nested Destroy return at once.
  Stop();
  plat::HWND wnd = wnd_;
  wnd_ = nullptr;
  plat::DestroyWindow(wnd);
}

void CWaitBar::Resize(int32_t width, int32_t height) {
  width_ = std::max<int32_t>(width, 0);
  height_ = std::max<int32_t>(height, 0);
  // A negative size has become 0 by now, which leaves the buffer empty, and Redraw and GetPixels
  // then have nothing to give. Otherwise the blocks are gone until the next Redraw.
  pixels_.assign(static_cast<size_t>(width_) * height_, PixelOf(base_));
}

plat::LRESULT CWaitBar::WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == plat::WM_TIMER) {
    OnTimer(wParam);
    return 0;
  }
  return plat::DefWindowProc(wnd_, msg, wParam, lParam);
}

void CWaitBar::SetColors(plat::COLORREF peak, plat::COLORREF base) {
  peak_ = peak & 0xFFFFFF;
  base_ = base & 0xFFFFFF;
  ComputeColorSteps(peak_, base_, steps_);
  // A fresh gradient also undoes any rotation so far. Nothing is repainted until the next tick or
  // Redraw.
  blocks_ = ComputeGradient(peak_, base_);
}

void CWaitBar::Start(uint32_t intervalMs) {
  if (!wnd_) return;
  Stop();
  running_ = plat::SetTimer(wnd_, kTimerId, intervalMs) != 0;
}

void CWaitBar::Stop() {
  if (wnd_ && running_) plat::KillTimer(wnd_, kTimerId);
  running_ = false;
}

void CWaitBar::OnTimer(plat::UINT_PTR id) {
  if (id != kTimerId) return;
  if (direction_) {
    RotateRight(blocks_);
  } else {
    RotateLeft(blocks_);
  }
  Redraw();
}

void CWaitBar::Redraw() {
  if (width_ <= 0 || height_ <= 0) return;
  DrawBlocks(blocks_, base_, pixels_.data(), width_, height_, width_);
  if (paint_) paint_(GetPixels());
}

plat::PixelRows CWaitBar::GetPixels() const {
  if (pixels_.empty()) return {};
  return plat::PixelRows{pixels_.data(), width_, height_, width_};
}

// With a peak channel of 200 and a base of 100 the step is 33, so blocks 0 to 5 get 101, 134, 167,
// 200, 167, 134.
void CWaitBar::ComputeColorSteps(plat::COLORREF peak, plat::COLORREF base, int steps[3]) {
  // C++ division truncates toward zero, as the steps must.
  for (int i = 0; i < 3; ++i) steps[i] = (Channel(peak, i) - Channel(base, i)) / kPeakPosition;
}

plat::COLORREF CWaitBar::StepColor(plat::COLORREF color, plat::COLORREF base, const int steps[3]) {
  plat::COLORREF out = 0;
  for (int i = 0; i < 3; ++i) {
    const int b = Channel(base, i);
    int v = Channel(color, i) - steps[i];
    // The comparison depends on the direction of the fade. A channel at 110 with step 33 and base
    // 100 would reach 77, and is held at 100.
    if (steps[i] >= 0 && v < b) v = b;
    if (steps[i] < 0 && v > b) v = b;
    out |= static_cast<plat::COLORREF>(std::clamp(v, 0, 255)) << (8 * i);
  }
  return out;
}

CWaitBar::Colors CWaitBar::ComputeGradient(plat::COLORREF peak, plat::COLORREF base) {
  int steps[3];
  ComputeColorSteps(peak, base, steps);
  Colors c{};
  c[kPeakPosition] = peak;
  for (int i = kPeakPosition - 1; i >= 0; --i) c[i] = StepColor(c[i + 1], base, steps);
  for (int i = kPeakPosition + 1; i < kBlocks; ++i) c[i] = StepColor(c[i - 1], base, steps);
  return c;
}

void CWaitBar::RotateRight(Colors& colors) {
  // Reverse iterators turn the left rotation into a right one: a b c d e f becomes f a b c d e.
  std::rotate(colors.rbegin(), colors.rbegin() + 1, colors.rend());
}

void CWaitBar::RotateLeft(Colors& colors) {
  std::rotate(colors.begin(), colors.begin() + 1, colors.end());
}

void CWaitBar::DrawBlocks(const Colors& colors, plat::COLORREF base, uint32_t* pixels, int32_t width,
                          int32_t height, int32_t stride) {
  if (!pixels || width <= 0 || height <= 0) return;
  const uint32_t back = PixelOf(base);
  for (int32_t y = 0; y < height; ++y) std::fill_n(pixels + static_cast<size_t>(y) * stride, width, back);
  const int32_t w = width / kBlocks;
  for (int i = 0; i < kBlocks; ++i) {
    const int32_t left = i * w;
    // The last block takes the remainder of the division: at width 100, w is 16 and it spans 80 to
    // 100. Below width 6, w is 0 and it fills the whole bar.
    const int32_t right = i == kBlocks - 1 ? width : left + w;
    const uint32_t px = PixelOf(colors[i]);
    for (int32_t y = 0; y < height; ++y)
      std::fill(pixels + static_cast<size_t>(y) * stride + left,
                pixels + static_cast<size_t>(y) * stride + right, px);
  }
}
