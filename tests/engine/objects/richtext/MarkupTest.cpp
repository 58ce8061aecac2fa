// The markup walker and the tag readers, through a sink that applies style
// tags as a view does and records every character with its style, so each
// case reads as the runs of text it gives.
#include "engine/objects/richtext/Markup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/richtext/TextNode.h"

namespace {

// Stands in for a view during a walk. A tag reader that returns nonzero has consumed the tag; when
// both return 0 the tag's own characters come back through AppendChar, as "<abc>" does.
class RecordingSink : public MarkupSink {
 public:
  // Copies the default style before a test can touch it. A maxFontSize set on the sink afterwards
  // is not in the copy, so it lasts only until the first reset.
  RecordingSink() { start_ = style; }

  int32_t ParseTag(const char* tag) override {
    tags.push_back(tag);
    // Returns before the attributes are applied, so in "<notify,c=255>" the colour stays as it
    // was.
    if (std::strstr(tag, "notify")) return 1;
    return ApplyStyleAttributes(tag, style);
  }
  // Takes "z=" with a value, as a view with every picture does.
  int32_t ParseObjectTag(const char* tag) override {
    objectTags.push_back(tag);
    bool found = false;
    // A key without a value sets found but gives no parts, so both are checked before parts[0] is
    // read. "z=pic,0,16,16" is recorded as "[pic]".
    const std::vector<TextValue> parts = SplitTagValue(tag, "z=", &found);
    if (!found || parts.empty()) return 0;
    // The empty style matches no character's style, which starts with '@', so text after an object
    // opens a new run even when its style is unchanged.
    runs_.push_back({"[" + parts[0].text + "]", ""});
    return 1;
  }
  int32_t AppendChar(const char* p) override {
    const int32_t length = MarkupCharLength(p);
    char styleText[64];
    // The colour is padded to at least six hex digits but may take eight, as 7fffffff does. The
    // face and its slash are left out when no face is set.
    std::snprintf(styleText, sizeof styleText, "@%06x/%d/%x%s%s", style.colour, style.fontSize,
                  style.styleBits, style.face[0] ? "/" : "", style.face);
    if (runs_.empty() || runs_.back().style != styleText) runs_.push_back({"", styleText});
    // The length is needed because p points into the markup, which goes on past this character; a
    // GBK pair adds two bytes.
    runs_.back().text.append(p, length);
    return length;
  }
  void RestoreStartStyle() override { style = start_; }

  // Each run of characters in one style as text@colour/size/bits[/face],
  // objects as [name], separated by spaces.
  std::string Text() const {
    std::string out;
    for (const Run& run : runs_) {
      if (!out.empty()) out += ' ';
      out += run.text + run.style;
    }
    return out;
  }

  RichTextStyle style;
  std::vector<std::string> tags;
  std::vector<std::string> objectTags;

 private:
  // The style holds its leading '@', so Text() only has to join the two strings.
  struct Run {
    std::string text;
    std::string style;
  };
  RichTextStyle start_;
  std::vector<Run> runs_;
};

std::string Walk(const std::string& markup, int32_t maxFontSize = 30) {
  RecordingSink sink;
  sink.style.maxFontSize = maxFontSize;
  // A position of -1 fits no markup, so the check below also proves that the walker wrote it. A
  // finished walk leaves the byte length there, tags included.
  int32_t position = -1;
  WalkMarkup(markup.c_str(), sink, position);
  EXPECT_EQ(position, static_cast<int32_t>(markup.size())) << markup;
  return sink.Text();
}

// Expected colours read blue, green, red from the high byte down, so "<c=255>" is red, 0000ff, and
// FF8000 becomes 0080ff. The style bits are hex: bold gives 80, underline adds 20 and italic 10,
// hence 80, a0, b0 as the three build up. An untouched style prints as 010101/14/0.
TEST(MarkupWalker, TagsEscapesAndCharacters) {
  struct Case {
    const char* name;
    std::string markup;
    std::string runs;
  };
  const std::vector<Case> cases = {
      {"plain text", "ab", "ab@010101/14/0"},
      {"colour up to the reset", "a<c=255>b<>c", "a@010101/14/0 b@0000ff/14/0 c@010101/14/0"},
      {"two attributes in one tag", "<c=255,size=16>x", "x@0000ff/16/0"},
      {"size capped by the maximum", "<size=99>x", "x@010101/30/0"},
      {"size kept positive", "<size=-5>x<size=0>y", "xy@010101/1/0"},
      {"hex colour", "<color=FF8000>x", "x@0080ff/14/0"},
      {"hex colour with bad digits", "<color=zz0000>x", "x@000000/14/0"},
      {"hex colour cut short", "<color=FF>x", "x@0000ff/14/0"},
      {"letter colour in a tag", "<#g>x", "x@00ff00/14/0"},
      {"bold, underline, italic", "<e=b>a<e=u>b<e=i>c", "a@010101/14/80 b@010101/14/a0 c@010101/14/b0"},
      {"styles only add up", "<e=b,e=i>a", "a@010101/14/90"},
      {"face", "<face=\xBA\xDA\xCC\xE5>x", "x@010101/14/0/\xBA\xDA\xCC\xE5"},
      {"face up to a semicolon", "<face=abc;c=255>x", "x@0000ff/14/0/abc"},
      {"a key inside a value counts", "<face=bold>x", "x@010101/14/80/bold"},
      {"nesting is sequence: later tags add", "<c=255><e=b>a<size=20>b<>c",
       "a@0000ff/14/80 b@0000ff/20/80 c@010101/14/0"},
      {"#r outside a tag", "a#rb", "a@010101/14/0 b@0000ff/14/0"},
      {"every colour letter", "#Wa#bb#kc#Rd#Ge#yf",
       "a@ffffff/14/0 b@ff0000/14/0 c@000000/14/0 d@0000ff/14/0 e@00ff00/14/0 f@00ffff/14/0"},
      {"## is one #", "a##b", "a#b@010101/14/0"},
      {"#< is a plain <", "#<c=255>", "<c=255>@010101/14/0"},
      {"#> and #/", "#>#/", ">/@010101/14/0"},
      {"# before two digits", "#12", "#12@010101/14/0"},
      {"# before one digit and text", "#1ab", "#1ab@010101/14/0"},
      {"unknown letter", "#x", "#x@010101/14/0"},
      {"# at the end", "a#", "a#@010101/14/0"},
      {"five-byte object tag", "#:z=ab", "[a] b@010101/14/0"},
      {"# and a letter is never an object tag", "#z=ab!", "#z=ab!@010101/14/0"},
      {"# before a GBK character",
       "#\xD6\xD0"
       "ab",
       "#\xD6\xD0"
       "ab@010101/14/0"},
      {"unterminated tag", "<abc", "<abc@010101/14/0"},
      {"unknown tag", "<abc>", "<abc>@010101/14/0"},
      {"unknown tag, then a tag", "<abc><c=255>d", "<abc>@010101/14/0 d@0000ff/14/0"},
      {"a tag's content is searched whole", "<x<c=255>y", "y@0000ff/14/0"},
      {"a tag inside an unknown one", "<x<y>z", "<x<y>z@010101/14/0"},
      {"notify consumes everything", "<notify,c=255>x", "x@010101/14/0"},
      {"empty object value is text", "<z=>", "<z=>@010101/14/0"},
      {"object tag", "a<z=pic,0,16,16>b", "a@010101/14/0 [pic] b@010101/14/0"},
      {"carriage returns dropped", "a\r\nb", "a\nb@010101/14/0"},
      {"GBK pairs stay whole", "\xD6\xD0<c=255>\xCE\xC4", "\xD6\xD0@010101/14/0 \xCE\xC4@0000ff/14/0"},
      {"a lone lead byte at the end", "a\xD6", "a\xD6@010101/14/0"},
      {"a lead byte before a tag", "\xD6<c=255>x", "\xD6@010101/14/0 x@0000ff/14/0"},
      {"0x80 is one byte", "\x80<c=255>x", "\x80@010101/14/0 x@0000ff/14/0"},
      {"lone <>", "<>", ""},
      {"c= reads atoi", "<c=12abc>x", "x@00000c/14/0"},
      {"huge colour number clamps", "<c=99999999999>x", "x@7fffffff/14/0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.markup), c.runs) << c.name;
}

TEST(MarkupWalker, LongAndBrokenMarkupStaysBounded) {
  // A face far longer than its field is cut to 31 bytes, never inside a
  // two-byte character.
  const std::string longFace(40, 'f');
  EXPECT_EQ(Walk("<face=" + longFace + ">x"), "x@010101/14/0/" + std::string(31, 'f'));
  std::string gbkFace = "a";
  for (int i = 0; i < 20; ++i) gbkFace += "\xD6\xD0";
  // One byte for 'a' and 15 pairs of two make exactly 31, so 15 of the 20 pairs remain.
  EXPECT_EQ(
      Walk("<face=" + gbkFace + ">x"), "x@010101/14/0/a" + [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += "\xD6\xD0";
        return s;
      }());

  // A tag as long as a tag may be is read; one byte more and it is text.
  const std::string value(kMaxMarkupTag - 2, '1');
  RecordingSink sink;
  int32_t position = 0;
  // Dropping one digit leaves kMaxMarkupTag - 3 of them; with "c=" the content between the
  // brackets is kMaxMarkupTag - 1 bytes.
  WalkMarkup(("<c=" + value.substr(1) + ">x").c_str(), sink, position);
  EXPECT_EQ(sink.tags.size(), 1u);
  RecordingSink over;
  // The digits alone number kMaxMarkupTag, so "c=" takes the content past it.
  const std::string tooLong = "<c=" + std::string(kMaxMarkupTag, '1') + ">x";
  WalkMarkup(tooLong.c_str(), over, position);
  // An overlong tag is never offered to ParseTag; its bytes arrive as characters instead.
  EXPECT_TRUE(over.tags.empty());
  EXPECT_EQ(over.Text().substr(0, 4), "<c=1");

  // Many '<' before one far '>' are each read as text, quickly.
  const std::string opens(100000, '<');
  RecordingSink runs;
  WalkMarkup((opens + "x>").c_str(), runs, position);
  EXPECT_EQ(runs.Text(), opens + "x>@010101/14/0");
}

TEST(MarkupTags, ValuesRunToTheSemicolon) {
  // The result is the offset just past the key, where its value begins: 4 for "url=".
  EXPECT_EQ(FindTagKey("url=http://a;c=1", "url="), 4u);
  EXPECT_EQ(FindTagKey("abc", "url="), std::string_view::npos);
  EXPECT_EQ(ValueToSemicolon("url=http://a;c=1", 4), "http://a");
  EXPECT_EQ(ValueToSemicolon("url=http://a", 4), "http://a");
  EXPECT_EQ(ValueToSemicolon("url=", 4), "");
  bool found = false;
  // The semicolon ends the value before the commas split it, so "c=1" is not a fourth part.
  std::vector<TextValue> parts = SplitTagValue("url_text=http://a,Click here,hover;c=1", "url_text=", &found);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(found);
  EXPECT_EQ(parts[1].text, "Click here");
  EXPECT_TRUE(SplitTagValue("z=", "z=", &found).empty());
  EXPECT_TRUE(found);
  // found is still true from the call before, so the false below shows that a missing key resets
  // it.
  EXPECT_TRUE(SplitTagValue("m=a", "z=", &found).empty());
  EXPECT_FALSE(found);
}

TEST(MarkupTags, NumbersAndColours) {
  struct Case {
    std::string_view text;
    int32_t number;
  };
  // Reading skips a leading space, takes a sign and stops at the first non-digit; no digits give
  // 0. Values out of range clamp: 4294967296 would wrap to 0 in 32 bits. The lowest value is
  // written as a difference because 2147483648 does not fit an int.
  for (const Case& c : std::vector<Case>{{"12", 12},
                                         {" -7x", -7},
                                         {"+3", 3},
                                         {"", 0},
                                         {"x", 0},
                                         {"4294967296", 2147483647},
                                         {"-99999999999", -2147483647 - 1}}) {
    EXPECT_EQ(ReadTagNumber(c.text, 0), c.number) << c.text;
  }
  EXPECT_EQ(ReadHexColour("FF8000"), 0x0080FFu);
  // Three different pairs show the whole order: ab lands in the low byte, cd stays in the middle
  // and ef goes to the high byte.
  EXPECT_EQ(ReadHexColour("abcdef"), 0xEFCDABu);
  EXPECT_EQ(ReadHexColour(""), 0u);
  // An arbitrary nonzero start shows that an unknown letter leaves the output untouched.
  uint32_t colour = 7;
  EXPECT_FALSE(LetterColour('x', &colour));
  EXPECT_EQ(colour, 7u);
}

TEST(MarkupWalker, NullTextAndEmptyText) {
  RecordingSink sink;
  // Starts off zero, so the check shows that null text still sets the position.
  int32_t position = 5;
  WalkMarkup(nullptr, sink, position);
  EXPECT_EQ(position, 0);
  WalkMarkup("", sink, position);
  // Both walks share the sink, so this covers the null text as well as the empty one.
  EXPECT_EQ(sink.Text(), "");
}

}  // namespace
