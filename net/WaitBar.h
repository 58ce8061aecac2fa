// An endless busy animation: six equal blocks across the bar, coloured from a
// peak colour fading towards a base colour, whose colours move one block on
// every tick of the bar's timer (id 1). The bar draws itself into a pixel
// buffer of its own size; the window that shows it (the communication dialog)
// blits that buffer wherever it draws its controls, told by the paint
// callback that the bar changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Types.h"
#include "platform/image/PngWriter.h"
#include "platform/msg/Message.h"

class CWaitBar {
 public:
  static constexpr int kBlocks = 6;
  static constexpr int kPeakPosition = 3;  // the fourth block
  static constexpr plat::UINT_PTR kTimerId = 1;

  using Colors = std::array<plat::COLORREF, kBlocks>;

  CWaitBar();
  ~CWaitBar();
  CWaitBar(const CWaitBar&) = delete;
  CWaitBar& operator=(const CWaitBar&) = delete;

  // Makes the bar's window (a child of `parent` in the message layer, which
  // carries its timer) with a client area of width x height.
  bool Create(plat::HWND parent, int32_t width, int32_t height);
  void Destroy();
  plat::HWND GetSafeHwnd() const { return wnd_; }
  // Called with the bar's pixels each time it was drawn anew.
  void SetPaintCallback(std::function<void(const plat::PixelRows&)> paint) { paint_ = std::move(paint); }
  void Resize(int32_t width, int32_t height);

  // Stores both colours and computes the gradient; before the bar is shown.
  void SetColors(plat::COLORREF peak, plat::COLORREF base);
  // Stops timer 1 if it runs, then starts it with the interval.
  void Start(uint32_t intervalMs);
  void Stop();
  bool IsRunning() const { return running_; }
  // Paints the bar at once (into its buffer, then the paint callback).
  void Redraw();
  // 1 (the default): the colours move to the right; 0: to the left.
  void SetDirection(int direction) { direction_ = direction ? 1 : 0; }

  // One tick: the colours move one block and the bar is drawn again.
  void OnTimer(plat::UINT_PTR id);
  // Painting the client area: the same as Redraw.
  void OnPaint() { Redraw(); }

  const Colors& GetBlockColors() const { return blocks_; }
  plat::COLORREF GetBaseColor() const { return base_; }
  plat::PixelRows GetPixels() const;

  // The gradient's pieces, as pure functions of the colours.
  // Per channel: (peak - base) / kPeakPosition, truncated toward zero.
  static void ComputeColorSteps(plat::COLORREF peak, plat::COLORREF base, int steps[3]);
  // Every channel moves one step away from the peak but never past the
  // base's channel.
  static plat::COLORREF StepColor(plat::COLORREF color, plat::COLORREF base, const int steps[3]);
  static Colors ComputeGradient(plat::COLORREF peak, plat::COLORREF base);
  static void RotateRight(Colors& colors);
  static void RotateLeft(Colors& colors);
  // Fills a width x height picture (0xFFRRGGBB words, `stride` apart) with
  // the base colour and the six blocks: w = width / 6, block i covers
  // [i * w, i * w + w) and the last one reaches the right edge.
  static void DrawBlocks(const Colors& colors, plat::COLORREF base, uint32_t* pixels, int32_t width,
                         int32_t height, int32_t stride);

 private:
  plat::LRESULT WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);

  Colors blocks_{};
  plat::COLORREF peak_ = 0;
  plat::COLORREF base_ = 0xFFFFFF;
  int direction_ = 1;
  int steps_[3] = {0, 0, 0};
  plat::HWND wnd_ = nullptr;
  bool running_ = false;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
  std::function<void(const plat::PixelRows&)> paint_;
};
