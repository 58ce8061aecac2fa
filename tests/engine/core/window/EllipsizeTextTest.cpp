// The cut of a text into a fixed buffer with dots, and the attention flash.
#include "engine/core/window/EllipsizeText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/window/FlashIfInactive.h"
#include "platform/display/Display.h"
#include "platform/display/Headless.h"
#include "platform/display/InputScript.h"

namespace {

struct Case {
  const char* name;
  std::string text;
  size_t size;
  std::string expected;  // "<untouched>" for a destination left as it was
};

TEST(EllipsizeTextTest, CutsBetweenWholeCharactersAndEndsInDots) {
  const std::string zhong = "中";  // two GBK bytes
  const Case cases[] = {
      {"shorter than the buffer", "abc", 10, "abc"},
      {"exactly size - 1 bytes is copied whole", "abcdefghi", 10, "abcdefghi"},
      {"size bytes is cut", "abcdefghij", 10, "abcdefg.."},
      {"a long ASCII text", "abcdefghijklmnopqrstuvwxyz", 10, "abcdefg.."},
      // size 10: the mark is 6. "ab" + "中中" ends at 6 exactly; the next
      // character is single: it is added and followed by "..".
      {"a single byte at the mark", "ab" + zhong + zhong + "xyzuvw", 10, "ab" + zhong + zhong + "x.."},
      // The next character is two bytes: added whole, one dot.
      {"a two-byte character at the mark", "ab" + zhong + zhong + zhong + "xyz", 10,
       "ab" + zhong + zhong + zhong + "."},
      // "abc" + "中" reaches 5, the next "中" straddles the mark (5..7): kept
      // whole, then "..".
      {"a two-byte character across the mark", "abc" + zhong + zhong + "xyzuvw", 10,
       "abc" + zhong + zhong + ".."},
      {"all two-byte characters", zhong + zhong + zhong + zhong + zhong + zhong, 10,
       zhong + zhong + zhong + zhong + "."},
      {"an empty text", "", 10, ""},
      {"a text under 5 bytes that does not fit stays out", "abcd", 3, "<untouched>"},
      {"a small buffer gets the dots it can hold", "abcdefgh", 3, ".."},
      {"a buffer of one byte gets an empty text", "abcdefgh", 1, ""},
      {"a lead byte that cannot pair counts as one byte",
       "ab\xB0"
       "1234567",
       8,
       "ab\xB0"
       "12.."},
  };
  for (const Case& c : cases) {
    char dst[64];
    std::memset(dst, '#', sizeof dst);
    EllipsizeText(c.text.c_str(), dst, c.size);
    if (c.expected == "<untouched>") {
      EXPECT_EQ(dst[0], '#') << c.name;
      continue;
    }
    ASSERT_EQ(std::strlen(dst) + 1 <= c.size, true) << c.name;
    EXPECT_EQ(std::string(dst), c.expected) << c.name;
    // A cut result always fills the buffer; nothing is written past it.
    if (c.text.size() > c.size - 1 && c.size >= 5) {
      EXPECT_EQ(std::strlen(dst), c.size - 1) << c.name;
    }
    EXPECT_EQ(dst[c.size], '#') << c.name << ": wrote past the buffer";
  }
}

TEST(EllipsizeTextTest, NeverLeavesHalfACharacter) {
  const std::string text = "玩家昵称很长很长很长的名字abc";
  for (size_t size = 5; size < text.size() + 2; ++size) {
    char dst[64] = {};
    EllipsizeText(text.c_str(), dst, size);
    const std::string out(dst);
    const std::string body = out.substr(0, out.find_last_not_of('.') + 1);
    ASSERT_EQ(text.compare(0, body.size(), body), 0) << size;
    // Every two-byte character of the kept part is whole.
    for (size_t i = 0; i < body.size(); i += (static_cast<uint8_t>(body[i]) >= 0x81 ? 2 : 1))
      ASSERT_LE(i + (static_cast<uint8_t>(body[i]) >= 0x81 ? 2 : 1), body.size()) << size;
  }
}

TEST(FlashIfInactiveTest, FlashesTheMainWindowOnlyWhenItIsNotInFront) {
  plat::DisplayConfig config;
  config.backend = plat::DisplayBackend::Headless;
  plat::ScopedDisplay display(config);
  ASSERT_TRUE(display.ok());
  SetMainWindow(nullptr);
  FlashIfInactive();  // no main window: nothing

  plat::DisplayWindowDesc desc;
  desc.width = 100;
  desc.height = 80;
  plat::HWND main = plat::CreateDisplayWindow(desc, &plat::DefDisplayProc);
  ASSERT_NE(main, nullptr);
  SetMainWindow(main);
  ASSERT_TRUE(plat::InjectInput(main, plat::InputEvent(plat::InputKind::FocusLost)));
  plat::DispatchPending();
  ASSERT_NE(plat::GetForegroundWindow(), main);
  FlashIfInactive();
  EXPECT_EQ(plat::GetFlashCount(main), 1);

  ASSERT_TRUE(plat::InjectInput(main, plat::InputEvent(plat::InputKind::FocusGained)));
  plat::DispatchPending();
  ASSERT_EQ(plat::GetForegroundWindow(), main);
  FlashIfInactive();
  EXPECT_EQ(plat::GetFlashCount(main), 1);
  SetMainWindow(nullptr);
}

}  // namespace
