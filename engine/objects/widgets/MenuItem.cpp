/*
 * Draws the four looks of a menu entry on its canvas, then stores the look drawn. Normal, hover
 * and disabled start from a cleared canvas, while pressed builds on the picture already there.
 */
#include "engine/objects/widgets/MenuItem.h"

#include "engine/objects/views/Canvas.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/WidgetServices.h"

void MenuItem::DrawState(int32_t look) {
  Canvas* canvas = GetCanvas();
  if (!canvas || look < LOOK_NORMAL || look > LOOK_DISABLED) return;
  const int32_t cx = canvas->GetPixelWidth() / 2, cy = canvas->GetPixelHeight() / 2;
  const std::string text = GetText();
  switch (look) {
    case LOOK_NORMAL:
      canvas->Clear();
      canvas->SetAlpha(1.0);
      canvas->SetFont(GetFontSize(), 400, kWidgetFace);
      canvas->DrawTextCentred(cx, cy, text);
      break;
    case LOOK_HOVER:
      canvas->SetFont(GetFontSize(), 700, kWidgetFace);
      canvas->Clear();
      canvas->SetAlpha(1.0);
      canvas->DrawTextCentred(cx, cy, text);
      // The tint follows the text and so colours it too; the border comes last and keeps its own
      // colour.
      canvas->Tint(kMenuItemHoverTint, 0.2);
      canvas->DrawBorder(kMenuItemHoverBorder, 1);
      break;
    case LOOK_PRESSED:
      // The look on the canvas is inverted, not redrawn.
      canvas->SetAlpha(1.0);
      // The last pixel's index is one below the size: a canvas 80 wide is inverted from 0 to 79.
      canvas->InvertRect(0, 0, canvas->GetPixelWidth() - 1, canvas->GetPixelHeight() - 1);
      break;
    case LOOK_DISABLED:
      canvas->Clear();
      canvas->SetFont(GetFontSize(), 400, kWidgetFace);
      canvas->SetAlpha(0.3);
      canvas->DrawTextCentred(cx, cy, text);
      break;
  }
  SetLook(look);
  canvas->Invalidate();
}
