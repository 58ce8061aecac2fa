// The message box's layout: its size for texts of every shape, by a measure
// that wraps lines at 7 pixels a byte into 16-pixel rows, and where its
// buttons and countdown go.
#include "engine/objects/widgets/MessageBoxLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/model/BaseObject.h"

namespace {

// Rounds up to whole rows: 40 bytes are 280 pixels, which at width 200 gives (280 + 199) / 200 = 2
// rows, 32 pixels. An empty line measures 0; width must not be zero, since it divides.
int32_t Rows(std::string_view line, int32_t width) {
  const int32_t pixels = static_cast<int32_t>(line.size()) * 7;
  return (pixels + width - 1) / width * 16;
}

// Each line ends in a break, the last one too, so the text also covers a trailing empty piece.
std::string Lines(int count, size_t bytes) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(bytes, 'x') + "\n";
  return text;
}

TEST(MessageBoxLayoutTest, SizeForTheText) {
  struct Case {
    const char* name;
    std::string text;
    int32_t width, height;
  };
  // The heights are 70 plus the measured rows. Eight lines of 100 bytes are 700 pixels each: at
  // width 350 they take 2 rows, so 8 x 32 + 70 = 326, which fits under 350. Ten lines there would
  // need 390, hence the width of 400.
  const Case cases[] = {
      {"no text", "", 200, 70},
      {"one short line: the narrowest box, one row of text", "OK?", 200, 86},
      {"two lines", "first\nsecond", 200, 102},
      {"empty lines are left out", "a\n\n\nb\n", 200, 102},
      {"a line wider than the box wraps", std::string(40, 'x'), 200, 102},
      {"ten long lines widen the box until it is as wide as high", Lines(10, 100), 400, 390},
      {"forty long lines stop at the widest box", Lines(40, 100), 500, 1350},
      {"a box as wide as high stops widening", Lines(8, 100), 350, 326},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageBoxSize size = FitMessageBox(c.text, &Rows);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

TEST(MessageBoxLayoutTest, LinesAreCutAtLineBreaks) {
  EXPECT_EQ(MessageBoxLines("a\nbc\n\nd"), (std::vector<std::string_view>{"a", "bc", "d"}));
  EXPECT_TRUE(MessageBoxLines("\n\n").empty());
}

TEST(MessageBoxLayoutTest, ButtonsAndCountdownOnTheBody) {
  // A body of 200 x 86 centred at (300, 200): its bottom edge at 243, its
  // right edge at 400; buttons 60 and 80 wide, 24 high; a 20 x 20 countdown.
  struct Case {
    const char* name;
    bool ok, cancel, countdown;
    const char* places;  // ok, cancel, countdown centres
  };
  // With both buttons, OK ends at 290 and Cancel starts at 310, 10 either side of the centre. The
  // countdown then rests on the buttons' top edge: 223 - 12 - 10 = 201.
  const Case cases[] = {
      {"OK alone, on the centre line 20 above the bottom", true, false, false, "300,223 - -"},
      {"OK and Cancel either side", true, true, false, "260,223 350,223 -"},
      {"OK and the countdown at the right", true, false, true, "300,223 - 390,223"},
      {"both buttons and the countdown above them", true, true, true, "260,223 350,223 390,201"},
      {"the countdown alone on the button row", false, false, true, "- - 310,223"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New objects for each case, so no position carries over from the one before.
    BaseObject body, ok, cancel, countdown;
    body.SetRawSize(200, 86);
    body.SetPosition(300, 200);
    ok.SetRawSize(60, 24);
    cancel.SetRawSize(80, 24);
    countdown.SetRawSize(20, 20);
    // A null pointer stands for a part the box does not have.
    PlaceMessageBoxParts(body, c.ok ? &ok : nullptr, c.cancel ? &cancel : nullptr,
                         c.countdown ? &countdown : nullptr);
    // An absent part prints as "-", as it was never placed; coordinates lose any fraction.
    const auto at = [](bool present, const BaseObject& o) {
      return present ? std::to_string(int(o.GetX())) + "," + std::to_string(int(o.GetY())) : std::string("-");
    };
    EXPECT_EQ(at(c.ok, ok) + " " + at(c.cancel, cancel) + " " + at(c.countdown, countdown), c.places);
  }
}

}  // namespace
