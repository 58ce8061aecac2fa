/*
 * Paints the gallery's pictures pixel by pixel in code and lays out one widget of each kind, or
 * one per look, over a sheet of labels. Build runs the whole sequence: it needs a running engine
 * core with a paint module, registers the pictures under their names, then makes the widgets,
 * which look those names up. The scene keeps handles rather than pointers, and the getters at the
 * end turn a handle back into a widget, which is also how Build finds out whether the parts exist.
 * Clicks on the menu button and answers to the message box come back through HandleMessage, which
 * opens the menu or the box again.
 */
#include "tools/engine-gallery/GalleryScene.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/image/ImageInfo.h"
#include "engine/core/image/NameHash.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/paint/PaintModule.h"
#include "engine/objects/module/ObjectModule.h"
#include "engine/objects/views/Canvas.h"
#include "engine/objects/views/Sprite.h"
#include "engine/objects/widgets/BitmapNumber.h"
#include "engine/objects/widgets/BitmapText.h"
#include "engine/objects/widgets/Button.h"
#include "engine/objects/widgets/CheckBox.h"
#include "engine/objects/widgets/MenuItem.h"
#include "engine/objects/widgets/PopupMenu.h"
#include "engine/objects/widgets/ScrollBar.h"
#include "engine/objects/widgets/Slider.h"
#include "engine/objects/widgets/TextButton.h"
#include "engine/objects/widgets/ToolTip.h"
#include "engine/objects/widgets/WidgetServices.h"

namespace gallery {

namespace {

// The SimSun face under its Chinese name, for the text that DrawLabels writes.
constexpr char kLabelFace[] = "宋体";
constexpr uint32_t kTitleRef = 0xf0f0f0;
constexpr uint32_t kLabelRef = 0xc8c8c8;
constexpr uint32_t kRuleRef = 0x6a5a50;

// The characters of the glyph strip, in frame order.
constexpr char kGlyphChars[] = "0123456789:-";
// A 5 x 7 design of each, row by row.
constexpr const char* kGlyphDesign[][7] = {
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},  // 0
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},  // 1
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},  // 2
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},  // 3
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},  // 4
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},  // 5
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},  // 6
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},  // 7
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},  // 8
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},  // 9
    {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "},  // :
    {"     ", "     ", "     ", "#####", "     ", "     ", "     "},  // -
};
// Each design cell becomes a 3 x 3 block, so a 5 x 7 glyph covers 15 x 21 pixels, starting one
// pixel in from the left and top of its frame.
constexpr int32_t kGlyphScale = 3;

// A true-colour image of `frames` frames of w x h, pixel (frame, x, y)
// given by `pixel` as 0xAARRGGBB; with alpha the ink is blended.
template <class Pixel>
void AddImage(PaintModule& paint, const char* name, int32_t w, int32_t h, int32_t frames, bool alpha,
              Pixel&& pixel) {
  ImageInfo image;
  image.width = static_cast<uint16_t>(w);
  image.height = static_cast<uint16_t>(h);
  image.frameCount = static_cast<uint16_t>(frames);
  // One frame per row stacks the frames from top to bottom, the layout the offset in the loop
  // below relies on.
  image.framesPerRow = 1;
  image.flags = alpha ? IMGF_ALPHA : 0;
  image.colourKey = NO_TINT;
  // Four bytes a pixel: the 10 x 22 thumb with its single frame takes 880 bytes.
  image.byteSize = static_cast<uint32_t>(w * h * 4 * frames);
  image.pixels.reset(new uint8_t[image.byteSize]);
  for (int32_t f = 0; f < frames; ++f)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Row f * h + y of the stacked frames, then x. In a 10 pixel wide image, pixel (3, 2) of
        // frame 0 starts at byte (2 * 10 + 3) * 4 = 92.
        const uint32_t p = pixel(f, x, y);
        std::memcpy(image.pixels.get() + ((size_t(f) * h + y) * size_t(w) + x) * 4, &p, 4);
      }
  // The key includes the .imge ending, while Ref passes the bare name to GetImage. The image is
  // moved from here, so nothing may use it after this call.
  paint.AddImage(MakeResourceKey((std::string(name) + ".imge").c_str()), std::move(image));
}

// True on the one-pixel frame of a w x h box: for 10 x 22 that is x 0 or 9, or y 0 or 21.
bool Edge(int32_t x, int32_t y, int32_t w, int32_t h) {
  return x == 0 || y == 0 || x == w - 1 || y == h - 1;
}

// A channel-wise lighter copy of a colour, for the top rows of a face.
uint32_t Lighter(uint32_t argb) {
  // The alpha byte is carried over as it is; the loop handles only the three colour bytes below
  // it.
  uint32_t out = argb & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (argb >> shift) & 0xFF;
    // Moves the channel a third of the way to 255, so it cannot overflow into its neighbour: 64
    // becomes 64 + 191 / 3 = 127, and 255 stays 255.
    out |= (c + (255 - c) / 3) << shift;
  }
  return out;
}

// Whether the design of glyph `g` has ink at cell (cx, cy).
bool Ink(int32_t g, int32_t cx, int32_t cy) {
  // The row comes before the column in the index. Nothing is range checked here, so the caller
  // must have tested cx and cy first.
  return kGlyphDesign[g][cy][cx] == '#';
}

// Finds a picture by the name it was added under, so AddGalleryImages has to run before any widget
// is made.
ImageRef Ref(ObjectApi& api, const char* name) {
  ImageRef ref;
  api.GetImage(&ref, name, 0);
  return ref;
}

}  // namespace

void AddGalleryImages(PaintModule& paint) {
  // Image button: a face in each look with a lighter top and a dark border.
  AddImage(paint, "gallery_button", kButtonW, kButtonH, 4, false, [](int32_t f, int32_t x, int32_t y) {
    if (Edge(x, y, kButtonW, kButtonH)) return kButtonBorder;
    return y < 4 ? Lighter(kButtonFaces[f]) : kButtonFaces[f];
  });
  // Check box: a light square, checked with a tick.
  AddImage(paint, "gallery_check", kCheckSize, kCheckSize, 2, false, [](int32_t f, int32_t x, int32_t y) {
    // The second test is the same edge moved one pixel inwards, which makes the border two pixels
    // thick.
    if (Edge(x, y, kCheckSize, kCheckSize) || Edge(x - 1, y - 1, kCheckSize - 2, kCheckSize - 2))
      return kButtonBorder;
    if (f == 1) {
      // Down from (5, 11) to (9, 15), then up to (17, 6), three pixels thick.
      const bool down = x >= 5 && x <= 9 && y - x >= 5 && y - x <= 7;
      // At x = 9 both strokes cover y 14 to 16, so the tick has no gap at its corner.
      const bool up = x >= 9 && x <= 17 && x + y >= 23 && x + y <= 25;
      if (down || up) return kCheckMark;
    }
    return kCheckFace;
  });
  // Digits 0-9 for the bitmap number, and the glyph strip for bitmap text.
  const auto glyph = [](uint32_t ink) {
    // The ink is captured by value because the returned function outlives the call that made it.
    return [ink](int32_t f, int32_t x, int32_t y) {
      const int32_t cx = (x - 1) / kGlyphScale, cy = (y - 1) / kGlyphScale;
      // Division truncates towards zero, so (0 - 1) / 3 is 0 and the margin at x = 0 would count
      // as cell 0 without the tests for 1. The cell limits stand before Ink so that it is not
      // asked for a cell outside the design: x = 15 is cell 4, x = 16 is cell 5 and stays clear.
      const bool in = x >= 1 && y >= 1 && cx < 5 && cy < 7 && Ink(f, cx, cy);
      return in ? ink : 0u;
    };
  };
  // Uses the first ten designs, where the frame number equals the digit.
  AddImage(paint, "gallery_digits", kDigitW, kDigitH, 10, true, glyph(kDigitInk));
  // The frame count follows kGlyphChars, now 12. A character added there needs a design at the
  // same place in kGlyphDesign, or Ink reads past the table.
  AddImage(paint, "gallery_glyphs", kDigitW, kDigitH, static_cast<int32_t>(std::strlen(kGlyphChars)), true,
           glyph(kGlyphInk));
  // Slider: a bordered groove, the fill, a thumb.
  AddImage(paint, "gallery_groove", kSliderW, kSliderH, 1, false, [](int32_t, int32_t x, int32_t y) {
    return Edge(x, y, kSliderW, kSliderH) ? kButtonBorder : kGroove;
  });
  AddImage(paint, "gallery_fill", kFillW, kFillH, 1, false,
           [](int32_t, int32_t, int32_t y) { return y < 3 ? Lighter(kFill) : kFill; });
  AddImage(paint, "gallery_thumb", 10, 22, 1, false,
           [](int32_t, int32_t x, int32_t y) { return Edge(x, y, 10, 22) ? kButtonBorder : kThumb; });
  // Scroll arrows: four looks of a square with a triangle pointing up or down.
  for (const bool up : {true, false}) {
    AddImage(paint, up ? "gallery_arrow_up" : "gallery_arrow_down", kArrowSize, kArrowSize, 4, false,
             [up](int32_t f, int32_t x, int32_t y) {
               if (Edge(x, y, kArrowSize, kArrowSize)) return kButtonBorder;
               // The up arrow has its tip at y = 5 and its base at y = 10; the down arrow is the
               // same shape mirrored between those rows.
               const int32_t row = up ? y - 5 : 10 - y;  // 0 at the tip
               // The triangle grows by one pixel on each side per row: x 7 to 8 at the tip, x 2 to
               // 13 at row 5.
               if (row >= 0 && row <= 5 && x >= 7 - row && x <= 8 + row) return 0xFFF0F0F0u;
               // Frame 1 is lighter and frame 2 darker; frames 0 and 3 share the plain face.
               return f == 1 ? Lighter(kArrowFace) : f == 2 ? 0xFF2A3446u : kArrowFace;
             });
  }
  AddImage(paint, "gallery_tip_target", kTipTargetW, kTipTargetH, 1, false,
           [](int32_t, int32_t x, int32_t y) {
             return Edge(x, y, kTipTargetW, kTipTargetH) ? kButtonBorder : kTipTarget;
           });
}

// The pictures come first because the widgets fetch them by name. The Make methods report nothing:
// when an object cannot be registered they return or skip it without storing its handle, and the
// lookups at the end turn a missing part into false.
bool GalleryScene::Build() {
  GameCore* core = GetCore();
  PaintModule* paint = core ? core->FindService<PaintModule>() : nullptr;
  // Without a core or its paint module there is nowhere to put the pictures, so this gives up
  // before anything is made.
  if (!paint) return false;
  paint->ClearBackground(kBackgroundRef);
  AddGalleryImages(*paint);
  DrawLabels();
  MakeButtons();
  MakeScrollBars();
  MakeTipAndTexts();
  MakeSlider();
  ShowBox();
  MakeMenu();
  RedrawAll();
  for (int32_t k = 0; k < 4; ++k)
    if (!GetImageButton(k) || !GetTextButton(k)) return false;
  return GetCheckBox(0) && GetCheckBox(1) && GetMenu() && GetToolTip() && GetGlyphText() && GetNumber() &&
         GetScrollBar(0) && GetScrollBar(1) && GetSlider();
}

// The sheet behind the widgets: a title, a rule and a heading per section,
// and each widget's state under it.
void GalleryScene::DrawLabels() {
  Canvas* sheet = CreateCanvas(kWidth, kHeight, kTransparent);
  if (!sheet) return;
  // A sheet of the scene's size placed at the scene's middle has the same coordinates as the
  // scene, so labels can use the widgets' position constants directly.
  sheet->SetPosition(kWidth / 2, kHeight / 2);
  sheet->SetZ(-1000.0);
  sheet->Clear();
  // Headings and labels share the sheet's font and colour settings, so each sets both on every
  // call and they can be mixed in any order.
  const auto heading = [&](int32_t x, int32_t y, const char* text) {
    sheet->SetFont(15, 700, kLabelFace);
    sheet->SetTextColour(kTitleRef, 1.0);
    sheet->DrawText(x, y, text);
  };
  const auto label = [&](int32_t cx, int32_t cy, const char* text) {
    sheet->SetFont(12, 400, kLabelFace);
    sheet->SetTextColour(kLabelRef, 1.0);
    sheet->DrawTextCentred(cx, cy, text);
  };
  const auto rule = [&](int32_t y) {
    sheet->SetBackColour(kRuleRef);
    sheet->FillRect(16, y, kWidth - 16, y + 1);
  };
  sheet->SetFont(20, 700, kLabelFace);
  sheet->SetTextColour(kTitleRef, 1.0);
  sheet->DrawText(16, 8, "kvlm engine widgets");
  rule(36);
  heading(16, 44, "Image buttons");
  heading(540, 44, "Check boxes");
  // The order must match kStateX and the look numbers by which MakeButtons sets up column k.
  const char* states[] = {"normal", "hover", "pressed", "disabled"};
  for (int32_t k = 0; k < 4; ++k) {
    label(kStateX[k], kImageButtonY + 28, states[k]);
    label(kStateX[k], kTextButtonY + 27, states[k]);
  }
  label(kCheckX[0], kCheckY + 28, "unchecked");
  label(kCheckX[1], kCheckY + 28, "checked");
  heading(16, 126, "Text buttons");
  heading(540, 126, "Menu button");
  label(kMenuButtonX, kMenuButtonY + 27, "click: opens the menu");
  rule(206);
  heading(16, 214, "Scroll bars");
  label(kBarX[0], kBarY + kBarLength / 2 + 14, "at the top");
  label(kBarX[1], kBarY + kBarLength / 2 + 14, "at the bottom");
  heading(300, 214, "Message box");
  heading(kMenuLeft, 214, "Popup menu");
  rule(446);
  heading(16, 454, "Tool tip");
  heading(200, 454, "Bitmap text and number");
  heading(470, 454, "Slider");
  label(kNumberX, kNumberY + 22, "counting");
  // The 60% is fixed text, not computed from kSliderValue, so the two have to be changed together.
  label(kSliderX, kSliderY + 22, "60%, thumb at the end of the fill");
  sheet->Show();
  sheet->Invalidate();
}

// Each pass fills one column: an image button and a text button in the same look.
void GalleryScene::MakeButtons() {
  const ImageRef face = Ref(*this, "gallery_button");
  for (int32_t k = 0; k < 4; ++k) {
    auto* button = new Button();
    if (!RegisterObject(button)) {
      // An object that was not registered still belongs to this method, so it is deleted here;
      // after a successful registration it no longer is.
      delete button;
      return;
    }
    MessageRecord click;
    // HandleMessage has no case of its own for kButtonClick, so these clicks go on to Scene.
    button->Create(&face, MakeMessage(&click, GetHandle(), kButtonClick), 0, 0);
    button->SetPosition(kStateX[k], kImageButtonY);
    button->SetCaption("开始", 0xffffff, 16);
    button->Show();
    // Hover and pressed are only drawn, by choosing the frame with the look's number, so no mouse
    // is needed to show them. Disabled is set as a real state instead.
    if (k == LOOK_HOVER || k == LOOK_PRESSED) button->SetFrame(k);
    if (k == LOOK_DISABLED) button->SetEnabled(false);
    button->Invalidate();
    imageButtons_[k] = button->GetHandle();

    auto* text = new TextButton();
    if (!RegisterObject(text)) {
      delete text;
      return;
    }
    text->Create("确定", kTextButtonW, kTextButtonH, 16, kTextButtonBack, kTextButtonText,
                 MakeMessage(&click, GetHandle(), kButtonClick));
    text->SetPosition(kStateX[k], kTextButtonY);
    text->Show();
    // A text button is made from a size and colours rather than from frames, so its look is drawn
    // with DrawState.
    if (k == LOOK_HOVER || k == LOOK_PRESSED) text->DrawState(k);
    if (k == LOOK_DISABLED) text->SetEnabled(false);
    text->Invalidate();
    textButtons_[k] = text->GetHandle();
  }
  const ImageRef box = Ref(*this, "gallery_check");
  for (int32_t k = 0; k < 2; ++k) {
    auto* check = new CheckBox();
    if (!RegisterObject(check)) {
      delete check;
      return;
    }
    // The index doubles as the state: 0 is unchecked and 1 is checked, as GetCheckBox expects.
    check->Create(&box, k);
    check->SetPosition(kCheckX[k], kCheckY);
    check->Show();
    check->Invalidate();
    checks_[k] = check->GetHandle();
  }
  // This button's handle is not kept, since the scene only needs its kMenuButtonClick message.
  auto* opener = new TextButton();
  if (!RegisterObject(opener)) {
    delete opener;
    return;
  }
  MessageRecord click;
  opener->Create("菜单", kTextButtonW, kTextButtonH, 16, 0xd0d0d0, 0x202020,
                 MakeMessage(&click, GetHandle(), kMenuButtonClick));
  opener->SetPosition(kMenuButtonX, kMenuButtonY);
  opener->Show();
  opener->Invalidate();
}

void GalleryScene::MakeMenu() {
  auto* menu = new PopupMenu();
  if (!RegisterObject(menu)) {
    delete menu;
    return;
  }
  menu->Create(kMenuItemW, kMenuItemH, 14, kMenuBack);
  const char* items[] = {"查看资料", "加为好友", "禁止发言", "踢出"};
  for (int32_t k = 0; k < 4; ++k) {
    MessageRecord click;
    // Items get consecutive messages from kMenuChoice on, so the third sends kMenuChoice + 2.
    // OpenMenu picks the item to disable by such a number.
    menu->AddItem(items[k], MakeMessage(&click, GetHandle(), kMenuChoice + k), 0x000000);
  }
  // Must be stored before OpenMenu, which finds the menu through this handle.
  menu_ = menu->GetHandle();
  OpenMenu();
}

// Opened with its second item hovered and its third disabled.
void GalleryScene::OpenMenu() {
  PopupMenu* menu = GetMenu();
  if (!menu) return;
  // Items are disabled by target and message but hovered by position, so reordering them moves the
  // hover to another item while the disabled one stays the same. Both are applied on every
  // opening.
  menu->EnableItem(GetHandle(), kDisabledChoice, false);
  menu->ShowAt(kMenuLeft, kMenuTop);
  if (MenuItem* item = menu->GetItemAt(1)) item->DrawState(LOOK_HOVER);
  menu->Invalidate();
}

// Makes two vertical bars that differ only in place and scroll position. The second stands at 75
// with 25 of 100 showing, and 75 + 25 = 100 is the end of the content.
void GalleryScene::MakeScrollBars() {
  const ImageRef up = Ref(*this, "gallery_arrow_up");
  const ImageRef down = Ref(*this, "gallery_arrow_down");
  for (int32_t k = 0; k < 2; ++k) {
    auto* bar = new ScrollBar();
    if (!RegisterObject(bar)) {
      delete bar;
      return;
    }
    // The two arrow buttons are taken off the length, so bar and arrows together fill kBarLength.
    bar->Create(GetHandle(), kBarThickness, kBarLength - 2 * kArrowSize, true, 0);
    bar->SetPosition(kBarX[k], kBarY);
    bar->Show();
    bar->CreateUpButton(up);
    bar->CreateDownButton(down);
    // A quarter of the content shows; at the top, or at the bottom.
    bar->SetScrollInfo(k == 0 ? 0 : 75, 25, 100, 5);
    bar->Invalidate();
    bars_[k] = bar->GetHandle();
  }
}

void GalleryScene::MakeTipAndTexts() {
  const ImageRef target = Ref(*this, "gallery_tip_target");
  // Without the sprite there is nothing to attach a tip to, so the tip is skipped, but the two
  // texts below are still made.
  if (Sprite* sprite = CreateSprite(&target)) {
    sprite->SetPosition(kTipTargetX, kTipTargetY);
    sprite->Show();
    sprite->Invalidate();
    auto* tip = new ToolTip();
    if (RegisterObject(tip)) {
      tip->AttachTo(sprite, "把鼠标放在这里", 200);
      tip->PlaceNear(sprite);
      // Starting the fade here shows the tip without a mouse over its target, which a headless
      // snapshot needs.
      tip->FadeIn(kToolTipFadeStep, false);
      tip_ = tip->GetHandle();
    } else {
      delete tip;
    }
  }
  auto* text = new BitmapText();
  if (RegisterObject(text)) {
    text->Create(kDigitW, kDigitH, BITMAP_TEXT_LEFT | BITMAP_TEXT_PROPORTIONAL);
    // Characters and frames pair up by position: the colon is frame 10 and the minus sign frame
    // 11. The text set below uses only characters of this strip.
    text->LoadGlyphStrip(kGlyphChars, "gallery_glyphs");
    text->SetPosition(kGlyphTextX - 70, kGlyphTextY);
    text->SetText("20:15-510");
    text->Show();
    text->Invalidate();
    glyphText_ = text->GetHandle();
  } else {
    delete text;
  }
  auto* number = new BitmapNumber();
  if (RegisterObject(number)) {
    number->LoadDigits("gallery_digits", BITMAP_TEXT_LEFT);
    number->SetPosition(kNumberX - 70, kNumberY);
    number->SetValue(0);
    number->Show();
    number->Invalidate();
    // Counting starts from the 0 set above and goes on after Build returns, so the number a
    // snapshot shows depends on how long it ran.
    number->CountTo(kCountTarget, kCountStep, kCountIntervalMs, nullptr);
    number_ = number->GetHandle();
  } else {
    delete number;
  }
}

void GalleryScene::MakeSlider() {
  auto* slider = new Slider();
  if (!RegisterObject(slider)) {
    delete slider;
    return;
  }
  slider->Create(Ref(*this, "gallery_groove"), Ref(*this, "gallery_fill"), kSliderValue);
  slider->SetPosition(kSliderX, kSliderY);
  slider->Show();
  slider->SetThumb(Ref(*this, "gallery_thumb"), GetHandle());
  slider->SetInteractive(true);
  slider_ = slider->GetHandle();
  slider->Invalidate();
}

// Both answers are sent to this scene, and HandleMessage reacts to either by calling this again,
// so the gallery has a box to show after each answer.
void GalleryScene::ShowBox() {
  MessageRecord ok, cancel;
  MakeMessage(&ok, GetHandle(), kBoxOk);
  MakeMessage(&cancel, GetHandle(), kBoxCancel);
  ShowMessageBox("确定要离开牌桌吗？\n离开后本局由电脑代打。", &ok, &cancel, 30);
}

// Returns 1 for the messages handled here. The rest, the menu's choices among them, get whatever
// Scene answers.
int32_t GalleryScene::HandleMessage(const MessageRecord* record) {
  switch (record->message) {
    case kMenuButtonClick:
      OpenMenu();
      return 1;
    case kBoxOk:
    case kBoxCancel:
      ++answers_;
      ShowBox();
      return 1;
    default:
      return Scene::HandleMessage(record);
  }
}

// The look is checked before it indexes the handles, so -1 or 4 gives null instead of reading
// outside the array.
Button* GalleryScene::GetImageButton(int32_t look) {
  return look >= 0 && look < 4 ? FindPart<Button>(*this, imageButtons_[look]) : nullptr;
}
TextButton* GalleryScene::GetTextButton(int32_t look) {
  return look >= 0 && look < 4 ? FindPart<TextButton>(*this, textButtons_[look]) : nullptr;
}
CheckBox* GalleryScene::GetCheckBox(int32_t state) {
  return state == 0 || state == 1 ? FindPart<CheckBox>(*this, checks_[state]) : nullptr;
}
PopupMenu* GalleryScene::GetMenu() {
  return FindPart<PopupMenu>(*this, menu_);
}
ToolTip* GalleryScene::GetToolTip() {
  return FindPart<ToolTip>(*this, tip_);
}
BitmapText* GalleryScene::GetGlyphText() {
  return FindPart<BitmapText>(*this, glyphText_);
}
BitmapNumber* GalleryScene::GetNumber() {
  return FindPart<BitmapNumber>(*this, number_);
}
// 0 is the bar at the top of its content and 1 the bar at the bottom, the order in which
// MakeScrollBars stores them.
ScrollBar* GalleryScene::GetScrollBar(int32_t end) {
  return end == 0 || end == 1 ? FindPart<ScrollBar>(*this, bars_[end]) : nullptr;
}
Slider* GalleryScene::GetSlider() {
  return FindPart<Slider>(*this, slider_);
}

}  // namespace gallery
