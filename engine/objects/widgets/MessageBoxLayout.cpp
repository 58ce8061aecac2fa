/*
 * Splits a message into lines, finds a box size that suits them and places the buttons and
 * countdown on the body.
 */
#include "engine/objects/widgets/MessageBoxLayout.h"

#include "engine/objects/model/BaseObject.h"
#include "engine/objects/model/ObjectGeometry.h"

// The lines are views into `text`, whose characters must outlive them. "ab\n\ncd" gives "ab" and
// "cd".
std::vector<std::string_view> MessageBoxLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

MessageBoxSize FitMessageBox(std::string_view text,
                             const std::function<int32_t(std::string_view line, int32_t width)>& measure) {
  const std::vector<std::string_view> lines = MessageBoxLines(text);
  const auto heightAt = [&](int32_t width) {
    int32_t height = kMessageBoxBaseHeight;
    for (std::string_view line : lines) height += measure(line, width);
    return height;
  };
  MessageBoxSize size{kMessageBoxMinWidth, heightAt(kMessageBoxMinWidth)};
  // If the height is 290 at width 200 and 240 at width 250, the result is 250 x 240. Long text
  // stops at width 500 after at most six steps, however high it is.
  while (size.width < size.height && size.width < kMessageBoxMaxWidth) {
    size.width += kMessageBoxWidthStep;
    size.height = heightAt(size.width);
  }
  return size;
}

void PlaceMessageBoxParts(const BaseObject& body, BaseObject* ok, BaseObject* cancel, BaseObject* countdown) {
  const double bx = body.GetX(), by = body.GetY();
  const int32_t halfHeight = TruncateToInt(body.GetHeight()) / 2;
  const double row = by + halfHeight - kMessageBoxButtonLift;
  if (ok && cancel) {
    // With bx 400 and buttons 80 wide, the centres are 350 and 450, leaving 20 pixels between the
    // buttons.
    ok->SetPosition(bx - TruncateToInt(ok->GetWidth()) / 2 - kMessageBoxButtonGap, row);
    cancel->SetPosition(bx + TruncateToInt(cancel->GetWidth()) / 2 + kMessageBoxButtonGap, row);
  } else if (ok) {
    ok->SetPosition(bx, row);
  }
  if (!countdown) return;
  const int32_t halfCountdown = TruncateToInt(countdown->GetHeight()) / 2;
  if (ok && cancel)
    countdown->SetPosition(body.GetRight() - kMessageBoxButtonGap, ok->GetTop() - halfCountdown);
  else if (ok)
    countdown->SetPosition(body.GetRight() - kMessageBoxButtonGap, row);
  else
    countdown->SetPosition(bx + halfCountdown, row);
}
