// The web view's parts that need no browser.
#include "platform/web/WebParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat::web {
namespace {

// One joiner sees all the bytes, so a lead byte kept by one Feed call can pair with the byte of
// the next. A lead byte still waiting at the end adds nothing to the result.
std::vector<char32_t> Join(const std::vector<uint8_t>& bytes) {
  GbkCharJoiner j;
  std::vector<char32_t> out;
  for (uint8_t b : bytes)
    if (auto c = j.Feed(b)) out.push_back(*c);
  return out;
}

TEST(WebParts, JoinsCharBytesIntoCharacters) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<char32_t> chars;
  };
  // The byte after a lead byte decides. D6 D0 makes one character, but '1' is 0x31, below the
  // lowest GBK trail byte 0x40, so the lead is dropped and '1' is kept.
  const Case cases[] = {
      {"ASCII", {'a', 'B', ' '}, {U'a', U'B', U' '}},
      {"a GBK pair", {0xD6, 0xD0, 0xCE, 0xC4}, {U'中', U'文'}},
      {"a lead byte then ASCII that cannot trail it", {0xD6, '1', 'x'}, {U'1', U'x'}},
      {"a lead byte then another lead byte pairs them", {0x81, 0x81}, {U'亖'}},
      {"a lone 0x80 and 0xFF are dropped", {0x80, 0xFF, 'z'}, {U'z'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(c.bytes), c.chars) << c.name;
}

TEST(WebParts, TheFormPageCarriesEachPairAsAHiddenInput) {
  std::string html;
  // Values are percent-escaped GBK, with '+' for a space. The field "flag" has no '=' and must
  // still appear, with an empty value.
  const std::string data = "name=%D6%D0%CE%C4&n=1+2&empty=&flag&q=%3C%22%27%26%3E";
  ASSERT_TRUE(BuildPostFormPage("http://b.c/post?x=1&y=\"2\"",
                                {reinterpret_cast<const uint8_t*>(data.data()), data.size()}, &html));
  EXPECT_NE(html.find("action=\"http://b.c/post?x=1&amp;y=&quot;2&quot;\""), std::string::npos) << html;
  EXPECT_NE(html.find("accept-charset=\"GBK\""), std::string::npos);
  EXPECT_NE(html.find("method=\"post\""), std::string::npos);
  // The page carries the text as UTF-8, and accept-charset makes the browser turn it back into GBK
  // when the form is submitted.
  EXPECT_NE(html.find("name=\"name\" value=\"" + std::string(reinterpret_cast<const char*>(u8"中文")) + "\""),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("name=\"n\" value=\"1 2\""), std::string::npos);
  EXPECT_NE(html.find("name=\"empty\" value=\"\""), std::string::npos);
  EXPECT_NE(html.find("name=\"flag\" value=\"\""), std::string::npos);
  // The value decodes to <"'&> and is then escaped for HTML; a bare double quote would end the
  // attribute early.
  EXPECT_NE(html.find("name=\"q\" value=\"&lt;&quot;&#39;&amp;&gt;\""), std::string::npos) << html;
  EXPECT_NE(html.find("document.forms[0].submit()"), std::string::npos);
}

TEST(WebParts, DataThatIsNotGbkFormTextIsRefused) {
  std::string html = "untouched";
  const std::string bad = "a=%D6";  // a lead byte with no trail
  EXPECT_FALSE(
      BuildPostFormPage("http://b.c/", {reinterpret_cast<const uint8_t*>(bad.data()), bad.size()}, &html));
  // Refusal must happen without touching the output, so no half-built page can be used.
  EXPECT_EQ(html, "untouched");
}

TEST(WebParts, LogLinesLeaveOutTheQuery) {
  EXPECT_EQ(UrlForLog("http://b.c/a.htm?uid=7&sign=abc"), "http://b.c/a.htm?...");
  // A fragment is cut like a query and gets the same "?..." ending, so the log shows only that
  // something was left out.
  EXPECT_EQ(UrlForLog("http://b.c/a.htm#top"), "http://b.c/a.htm?...");
  EXPECT_EQ(UrlForLog("http://b.c/a.htm"), "http://b.c/a.htm");
}

}  // namespace
}  // namespace plat::web
