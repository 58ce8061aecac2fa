/*
 * Follows a web link from check to launch: CheckWebUrl judges and normalises the text, and
 * OpenWebUrl passes an accepted address to a separate program or to a test hook. The program, the
 * hook and the log are process-wide settings, so the fixture puts them back after each test. It
 * also pins the clock, which lets log lines be compared byte for byte. A shell script that records
 * its arguments shows what a real child process receives.
 */
#include "platform/shell/UrlOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/log/DailyLog.h"
#include "tests/platform/TempHome.h"

namespace plat {
namespace {

TEST(CheckWebUrl, AcceptsOnlyPlainWebAddresses) {
  struct Case {
    const char* name;
    // A std::string, not a const char*, because one case has a zero byte in the middle. That case
    // passes its length of 21, as the text would otherwise end after 19 characters.
    std::string url;
    UrlCheck expected;
    std::string opened;  // what the opener receives when accepted
  };
  // Neighbouring rows mark the borders. The address with a backtick is refused while similar shell
  // characters without it pass, and port 8080 passes while 65536 does not. Bytes D6 D0 are GBK for
  // U+4E2D, which is E4 B8 AD in UTF-8, hence the escapes %E4%B8%AD; the same bytes in the host
  // are refused.
  const std::vector<Case> cases = {
      {"http", "http://example.com", UrlCheck::Ok, "http://example.com"},
      {"https with path, query and fragment", "https://example.com/a/b.html?x=1&y=2#top", UrlCheck::Ok,
       "https://example.com/a/b.html?x=1&y=2#top"},
      {"scheme in capitals is lower-cased", "HTTP://Example.com/", UrlCheck::Ok, "http://Example.com/"},
      {"port", "http://example.com:8080/x", UrlCheck::Ok, "http://example.com:8080/x"},
      {"user information", "http://user:pw@example.com/", UrlCheck::Ok, "http://user:pw@example.com/"},
      {"bracketed address", "http://[::1]:80/", UrlCheck::Ok, "http://[::1]:80/"},
      {"escapes kept", "http://example.com/a%20b", UrlCheck::Ok, "http://example.com/a%20b"},
      {"shell characters are only characters", "http://example.com/;$(id)&a=`", UrlCheck::BadCharacter, ""},
      {"sub-delimiters", "http://example.com/;$(id)&a=*+,!", UrlCheck::Ok,
       "http://example.com/;$(id)&a=*+,!"},
      {"GBK text becomes UTF-8 escapes", "http://example.com/\xD6\xD0", UrlCheck::Ok,
       "http://example.com/%E4%B8%AD"},
      {"empty", "", UrlCheck::Empty, ""},
      {"file", "file:///etc/passwd", UrlCheck::NotWeb, ""},
      {"javascript", "javascript:alert(1)", UrlCheck::NotWeb, ""},
      {"no scheme", "www.example.com", UrlCheck::NotWeb, ""},
      {"scheme without slashes", "http:example.com", UrlCheck::NotWeb, ""},
      {"option-like", "-http://example.com", UrlCheck::NotWeb, ""},
      {"no host", "http:///path", UrlCheck::NoHost, ""},
      {"empty host before port", "http://:80/", UrlCheck::NoHost, ""},
      {"port not digits", "http://example.com:8o/", UrlCheck::NoHost, ""},
      {"port too large", "http://example.com:65536/", UrlCheck::NoHost, ""},
      {"host with escape", "http://exa%6dple.com/", UrlCheck::NoHost, ""},
      {"host in GBK", "http://\xD6\xD0.com/", UrlCheck::NoHost, ""},
      {"space", "http://example.com/a b", UrlCheck::BadCharacter, ""},
      {"tab", "http://example.com/a\tb", UrlCheck::BadCharacter, ""},
      {"line feed", "http://example.com/\nGET", UrlCheck::BadCharacter, ""},
      {"double quote", "http://example.com/\"x", UrlCheck::BadCharacter, ""},
      {"single quote", "http://example.com/'x", UrlCheck::BadCharacter, ""},
      {"backslash", "http://example.com\\x", UrlCheck::BadCharacter, ""},
      {"angle bracket", "http://example.com/<x>", UrlCheck::BadCharacter, ""},
      {"delete byte", "http://example.com/\x7f", UrlCheck::BadCharacter, ""},
      {"zero byte", std::string("http://example.com/\0x", 21), UrlCheck::BadCharacter, ""},
      {"escape without digits", "http://example.com/%zz", UrlCheck::BadEncoding, ""},
      {"escape cut at the end", "http://example.com/%4", UrlCheck::BadEncoding, ""},
      {"lone lead byte", "http://example.com/\xD6", UrlCheck::BadEncoding, ""},
      {"too long", "http://example.com/" + std::string(kMaxWebUrlLength, 'a'), UrlCheck::TooLong, ""},
  };
  for (const Case& c : cases) {
    // The marker shows that a refusal leaves the output alone; an empty start value would not tell
    // this apart from a cleared string.
    std::string out = "untouched";
    EXPECT_EQ(CheckWebUrl(c.url, &out), c.expected) << c.name;
    if (c.expected == UrlCheck::Ok) {
      EXPECT_EQ(out, c.opened) << c.name;
    } else {
      EXPECT_EQ(out, "untouched") << c.name;
    }
  }
}

class UrlOpenerTest : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // This instant is 47109 seconds after midnight UTC. Both the stamps in the expected lines and
    // the date in the log's file name depend on it.
    clock_.SetUnixTime(1706706309);  // 2024-01-31 13:05:09
    ResetDailyLog();
  }
  void TearDown() override {
    // A hook may hold references to locals of the test that has just ended, so it must not survive
    // into the next one.
    SetUrlLaunchHook({});
    SetUrlOpenerProgram("");
    ResetDailyLog();
    TempHome::TearDown();
  }
  std::string Log() const { return DiskFile("KRXLog20240131.log"); }

  // A program that writes each argument it gets on a line of its own to
  // "args" beside it, then "end".
  std::string MakeRecordingOpener() {
    // The script finds its folder through $0, so the result does not depend on the working
    // directory. It appends, so a second launch or a split argument would show up as extra lines.
    const std::string path = home_ + "opener.sh";
    PutDiskFile("opener.sh",
                "#!/bin/sh\n"
                "out=\"$(dirname \"$0\")/args\"\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                "printf 'end\\n' >> \"$out\"\n");
    // Without the execute bit the script could not be started as a program.
    chmod(path.c_str(), 0755);
    return path;
  }

  VirtualClock clock_;
  // Declared after clock_ so that it is destroyed first, since it holds a pointer to that clock.
  ScopedClock scope_{&clock_};
};

TEST_F(UrlOpenerTest, TheOpenerGetsTheAddressAsItsOnlyArgument) {
  SetUrlOpenerProgram(MakeRecordingOpener());
  EXPECT_FALSE(OpenWebUrl("http://example.com/;$(touch${IFS}x)&a=b"));
  // '{' and '}' are refused, so that address never left; this one does.
  ASSERT_FALSE(DiskExists("args"));
  ASSERT_TRUE(OpenWebUrl("http://example.com/;$(touch+pwned)&a=b#frag"));
  // The opener runs as a process of its own, so its record is complete only after this wait.
  ASSERT_TRUE(WaitForUrlOpeners(5000));
  // One line before "end" proves that the address arrived as a single argument: a shell would have
  // cut it at ';' and '&' and replaced the $( ) part.
  EXPECT_EQ(DiskFile("args"), "http://example.com/;$(touch+pwned)&a=b#frag\nend\n");
  EXPECT_FALSE(DiskExists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(UrlOpenerTest, RefusedAddressesStartNothingAndAreLoggedSafely) {
  std::vector<std::string> launched;
  // The hook takes the place of the program, and returning true counts as a successful launch.
  SetUrlLaunchHook([&](const std::string& url) {
    launched.push_back(url);
    return true;
  });
  EXPECT_FALSE(OpenWebUrl("file:///etc/passwd"));
  EXPECT_FALSE(OpenWebUrl("http://example.com/\r\n2024/01/31  00:00:00  forged"));
  EXPECT_TRUE(OpenWebUrl("https://example.com/ok"));
  EXPECT_EQ(launched, std::vector<std::string>{"https://example.com/ok"});
  // The accepted address leaves no line. Carriage return and line feed are written as \x0d and
  // \x0a, so the forged date stays inside the quotes and cannot pass for an entry of its own.
  EXPECT_EQ(Log(),
            "2024/01/31  13:05:09  Link not opened (not an http or https address): \"file:///etc/passwd\"\r\n"
            "2024/01/31  13:05:09  Link not opened (character not allowed in an address): "
            "\"http://example.com/\\x0d\\x0a2024/01/31  00:00:00  forged\"\r\n");
}

TEST_F(UrlOpenerTest, AnOpenerThatCannotStartIsReported) {
  SetUrlOpenerProgram(home_ + "no-such-opener");
  EXPECT_FALSE(OpenWebUrl("http://example.com/"));
  EXPECT_NE(Log().find("Link not opened: cannot start"), std::string::npos) << Log();
  // No child exists after the failed start, so the wait has to succeed instead of running out.
  EXPECT_TRUE(WaitForUrlOpeners(1000));
}

TEST_F(UrlOpenerTest, TheDefaultOpenerIsFixed) {
  EXPECT_EQ(GetUrlOpenerProgram(), "xdg-open");
  SetUrlOpenerProgram("/bin/true");
  EXPECT_EQ(GetUrlOpenerProgram(), "/bin/true");
  // An empty name restores the default, which is what TearDown relies on.
  SetUrlOpenerProgram("");
  EXPECT_EQ(GetUrlOpenerProgram(), "xdg-open");
}

}  // namespace
}  // namespace plat
