/*
 * Gives a sprite its picture and adds up frame times, leaving the work to its image view.
 */
#include "engine/objects/views/Sprite.h"

void Sprite::SetImage(const ImageRef* ref, bool resize) {
  view_.SetImageRef(ref);
  if (resize) SetSize(ref->sourceWidth, ref->sourceHeight);
  Invalidate();
}

uint32_t Sprite::GetDurationBetween(int32_t a, int32_t b) const {
  a = uint16_t(a);
  b = uint16_t(b);
  // With 4 frames, going from 3 to 1 makes b 5, so frames 3 and 0 are summed.
  if (b < a) b += GetFrameCount();
  uint32_t total = 0;
  for (int32_t i = a; i < b; ++i) total += GetFrameDuration(i);
  return total;
}
