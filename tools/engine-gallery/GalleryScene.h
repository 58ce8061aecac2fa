// A sheet of every engine widget in its looks, for looking at and for
// pictures the tests check: image buttons and text buttons normal, hovered,
// pressed and disabled, check boxes off and on, a popup menu open with a
// hovered and a disabled item, a tool tip shown over its target, bitmap text
// and a bitmap number counting up, two scroll bars at either end, a slider
// and a message box from the object services. Every picture is drawn here.
//
// The scene is the host window's root: start the engine with it, then call
// Build. It keeps its widgets by handle; the accessors find them again.
#pragma once

#include <array>
#include <cstdint>

#include "engine/objects/model/Scene.h"
#include "platform/display/WindowMessages.h"

class BitmapNumber;
class BitmapText;
class Button;
class CheckBox;
class PaintModule;
class PopupMenu;
class ScrollBar;
class Slider;
class TextButton;
class ToolTip;

namespace gallery {

inline constexpr int32_t kWidth = 800;
inline constexpr int32_t kHeight = 600;

// Colours of the pictures, 0xFFRRGGBB, and of the sheet (COLORREF).
inline constexpr uint32_t kBackgroundRef = 0x3a2a20;
inline constexpr std::array<uint32_t, 4> kButtonFaces = {0xFF3C78C8, 0xFF64A0F0, 0xFF1E4682, 0xFF6E6E6E};
inline constexpr uint32_t kButtonBorder = 0xFF101828;
inline constexpr uint32_t kCheckFace = 0xFFF4F4F4;
inline constexpr uint32_t kCheckMark = 0xFF20A040;
inline constexpr uint32_t kDigitInk = 0xFFFFBE28;
inline constexpr uint32_t kGlyphInk = 0xFF78DCFF;
inline constexpr uint32_t kGroove = 0xFF3C3C3C;
inline constexpr uint32_t kFill = 0xFFF0A000;
inline constexpr uint32_t kThumb = 0xFFFAFAFA;
inline constexpr uint32_t kArrowFace = 0xFF5A6E8C;
inline constexpr uint32_t kTipTarget = 0xFF3C783C;
// COLORREF of the text buttons' face and text.
inline constexpr uint32_t kTextButtonBack = 0x60c0f0;
inline constexpr uint32_t kTextButtonText = 0x000000;
inline constexpr uint32_t kMenuBack = 0xffffff;

// Where the widgets stand (centres, window pixels).
inline constexpr std::array<int32_t, 4> kStateX = {90, 210, 330, 450};
inline constexpr int32_t kImageButtonY = 80;
inline constexpr int32_t kTextButtonY = 165;
inline constexpr std::array<int32_t, 2> kCheckX = {590, 700};
inline constexpr int32_t kCheckY = 80;
inline constexpr int32_t kMenuButtonX = 645;
inline constexpr int32_t kMenuButtonY = 165;
inline constexpr int32_t kButtonW = 100, kButtonH = 32;
inline constexpr int32_t kTextButtonW = 96, kTextButtonH = 30;
inline constexpr int32_t kCheckSize = 22;
inline constexpr std::array<int32_t, 2> kBarX = {60, 170};
inline constexpr int32_t kBarY = 330;
inline constexpr int32_t kBarLength = 160, kBarThickness = 16, kArrowSize = 16;
inline constexpr int32_t kMenuLeft = 600, kMenuTop = 255;
inline constexpr int32_t kMenuItemW = 120, kMenuItemH = 24;
inline constexpr int32_t kTipTargetX = 90, kTipTargetY = 535;
inline constexpr int32_t kTipTargetW = 100, kTipTargetH = 28;
inline constexpr int32_t kNumberX = 270, kNumberY = 535;
inline constexpr int32_t kGlyphTextX = 270, kGlyphTextY = 490;
inline constexpr int32_t kSliderX = 590, kSliderY = 535;
inline constexpr int32_t kSliderW = 220, kSliderH = 16, kFillW = 208, kFillH = 10;
inline constexpr double kSliderValue = 0.6;
// The bitmap number counts from 0 by this step every this many ms.
inline constexpr int32_t kCountStep = 7;
inline constexpr int32_t kCountIntervalMs = 40;
inline constexpr int32_t kCountTarget = 99999;
// Digit frames of the bitmap number: 16 x 24, the ink a 5 x 7 design at 3x.
inline constexpr int32_t kDigitW = 16, kDigitH = 24;

// The records the scene hears; the buttons' clicks are heard and ignored.
inline constexpr int32_t kButtonClick = 81000000;
inline constexpr int32_t kMenuButtonClick = 81000001;
inline constexpr int32_t kMenuChoice = 81000100;  // + the item's index
inline constexpr int32_t kBoxOk = 81000003;
inline constexpr int32_t kBoxCancel = 81000004;
inline constexpr int32_t kDisabledChoice = kMenuChoice + 2;

// Registers the pictures the sheet shows with the paint module.
void AddGalleryImages(PaintModule& paint);

class GalleryScene : public Scene {
 public:
  // Draws the pictures and the sheet's labels and makes every widget. The
  // scene must be registered (the engine started with it as the root).
  // False when something could not be made.
  bool Build();
  // Reopens the menu when its button is clicked, and shows a new message
  // box once one is answered, so the sheet stays whole.
  int32_t HandleMessage(const MessageRecord* record) override;
  // The host hands a root scene its copy data as the record itself.
  using Scene::OnCopyData;
  void OnCopyData(const plat::COPYDATASTRUCT&) {}

  Button* GetImageButton(int32_t look);
  TextButton* GetTextButton(int32_t look);
  CheckBox* GetCheckBox(int32_t state);
  PopupMenu* GetMenu();
  ToolTip* GetToolTip();
  BitmapText* GetGlyphText();
  BitmapNumber* GetNumber();
  ScrollBar* GetScrollBar(int32_t end);
  Slider* GetSlider();
  int32_t GetAnswers() const { return answers_; }

 private:
  void DrawLabels();
  void MakeButtons();
  void MakeMenu();
  void MakeScrollBars();
  void MakeTipAndTexts();
  void MakeSlider();
  void ShowBox();
  void OpenMenu();

  std::array<int32_t, 4> imageButtons_{};
  std::array<int32_t, 4> textButtons_{};
  std::array<int32_t, 2> checks_{};
  std::array<int32_t, 2> bars_{};
  int32_t menu_ = 0;
  int32_t tip_ = 0;
  int32_t glyphText_ = 0;
  int32_t number_ = 0;
  int32_t slider_ = 0;
  int32_t answers_ = 0;
};

}  // namespace gallery
