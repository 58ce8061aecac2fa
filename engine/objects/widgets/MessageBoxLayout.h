// How the service layer lays out the engine message box: the box's size for
// its text, and where its buttons and countdown go on its body.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class BaseObject;

inline constexpr int32_t kMessageBoxMinWidth = 200;
inline constexpr int32_t kMessageBoxMaxWidth = 500;
inline constexpr int32_t kMessageBoxWidthStep = 50;
// The height of a box without text: margins and the button row.
inline constexpr int32_t kMessageBoxBaseHeight = 70;
// Text margins inside the body, and where the first line starts.
inline constexpr int32_t kMessageBoxMargin = 10;
// How far above the body's bottom edge the buttons' centres lie, and how far
// the two buttons stand from the centre line and the countdown from the right.
inline constexpr int32_t kMessageBoxButtonLift = 20;
inline constexpr int32_t kMessageBoxButtonGap = 10;
// The depth a message box is shown at, above the screens.
inline constexpr double kMessageBoxZ = 100000.0;

// The text's lines, cut at '\n'; empty lines are left out.
std::vector<std::string_view> MessageBoxLines(std::string_view text);

struct MessageBoxSize {
  int32_t width = 0;
  int32_t height = 0;
};
// The box starts 200 wide and 70 high plus the height of each line laid out
// at its width; while it is narrower than high and below 500 wide it widens
// by 50 and is measured again. `measure` gives a line's height at a width.
MessageBoxSize FitMessageBox(std::string_view text,
                             const std::function<int32_t(std::string_view line, int32_t width)>& measure);

// Places the parts relative to the body's centre and half height: one button
// on the centre line, two either side of it, each 20 pixels above the
// bottom edge; the countdown 10 pixels in from the right edge beside one
// button, above the buttons when there are two, on the button row when there
// are none. Null parts are left out.
void PlaceMessageBoxParts(const BaseObject& body, BaseObject* ok, BaseObject* cancel, BaseObject* countdown);
