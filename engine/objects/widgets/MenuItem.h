// One entry of a popup menu: a text button with a menu's look. Its text is
// centred; hovered it turns bold on a blue tint with a rosy border, pressed
// it inverts whatever its canvas shows, disabled it is drawn at 30% alpha.
#pragma once

#include <cstdint>

#include "engine/objects/widgets/TextButton.h"

// The hover look's border (COLORREF).
inline constexpr uint32_t kMenuItemHoverBorder = 0xbb5b6c;
// The hover look's tint: blue (COLORREF), by a fifth.
inline constexpr uint32_t kMenuItemHoverTint = 0xff0000;

class MenuItem : public TextButton {
 public:
  void DrawState(int32_t look) override;
};
