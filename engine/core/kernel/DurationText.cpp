/*
 * Turns milliseconds into clock text by integer division, dropping fractions of a second.
 */
#include "engine/core/kernel/DurationText.h"

#include <cstdio>

std::string FormatDuration(uint32_t ms) {
  constexpr uint32_t kHourMs = 3600000;
  char text[16];
  unsigned seconds = ms / 1000 % 60;
  // 3600000 gives "60:00", 3601000 gives "01:00:01".
  if (ms <= kHourMs)
    std::snprintf(text, sizeof text, "%02u:%02u", ms / 60000, seconds);
  else
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", ms / kHourMs, ms / 60000 % 60, seconds);
  return text;
}
