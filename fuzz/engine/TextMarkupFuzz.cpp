// Marked-up text from anywhere (chat, names, server texts) through the text
// renderer: measured, drawn into a surface of its exact size, and fitted as a
// caption. A header of eleven bytes sets the surface, the origin and the
// style; the rest is the text. Face names are written as GBK bytes, since
// the fuzz build's compiler does not make GBK literals.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/text/FitCaption.h"
#include "engine/core/text/TextRenderer.h"
#include "platform/base/Bytes.h"
#include "platform/log/DailyLog.h"

namespace {

const char* const kFaces[] = {"\xCB\xCE\xCC\xE5", "\xBA\xDA\xCC\xE5", "\xD3\xD7\xD4\xB2", "serif"};

TextRenderer& Renderer() {
  static TextRenderer* renderer = [] {
    auto* r = new TextRenderer;
    r->Init();
    return r;
  }();
  return *renderer;
}

}  // namespace

// A renderer without fonts writes to the daily log; fuzzing writes no logs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetLogFilesEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::ByteReader in(data, size);
  const int width = in.U8() % 97;
  const int height = in.U8() % 97;
  const int x = static_cast<int8_t>(in.U8());
  const int y = static_cast<int8_t>(in.U8());
  TextStyle style;
  std::strcpy(style.face, kFaces[in.U8() % 4]);
  const uint8_t size8 = in.U8();
  style.size = size8 < 250 ? size8 % 40 : 290 + size8 % 12;  // mostly small, now and then the largest
  style.pitch = static_cast<int8_t>(in.U8()) / 8;
  style.rowSpace = static_cast<int8_t>(in.U8()) / 8;
  style.leftMargin = in.U8() % 120;
  style.rightMargin = in.U8() % 120;
  const uint8_t flags = in.U8();
  style.wrap = flags & 1;
  style.underline = (flags >> 1) & 1;
  style.italic = (flags >> 2) & 1;
  style.weight = flags & 8 ? 700 : 400;
  style.alpha = flags & 16 ? 128 : 255;
  style.colour = 0x00336699;
  // The text in a buffer of its own exact size.
  const size_t length = in.remaining();
  auto text = std::make_unique<char[]>(length ? length : 1);
  in.Bytes(text.get(), length);
  const std::string_view view(text.get(), length);

  TextRenderer& renderer = Renderer();
  renderer.SetStyle(style);
  renderer.MeasureText(width, view);
  renderer.SetStyle(style);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  renderer.DrawText(pixels.empty() ? nullptr : pixels.data(), width, height, x, y, view);
  renderer.ClearScripts();

  std::string caption(view.substr(0, std::min<size_t>(view.size(), 259)));
  TextStyle fitted = style;
  FitCaption(width, height, caption, fitted, x & 7, y & 7, flags & 32 ? style.size : 0);
  return 0;
}
