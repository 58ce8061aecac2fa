// The web view's navigation filter on allow-list files written by the test,
// the navigation call, the kept frame, and the child control's messages and
// forwarded input, all over the recording browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/FixHtmlView.h"
#include "net/HtmlCtrl.h"
#include "platform/display/Display.h"
#include "platform/display/VirtualKeys.h"
#include "platform/display/WindowMessages.h"
#include "platform/msg/Message.h"
#include "platform/web/RecordingWebView.h"
#include "tests/net/AllowListFiles.h"
#include "tests/net/LogTestSupport.h"

namespace {

using plat::RecordingWebView;

// Joins the daily log fixture's temporary folder and clock to a view over the recording browser,
// so a test can write a list, ask for a verdict and read the log.
class HtmlViewTest : public DailyLogTest {
 protected:
  // The base must run first, as it makes home_ and points the program folder there, where the
  // relative list path is looked up. No list exists until a test writes one.
  void SetUp() override {
    DailyLogTest::SetUp();
    ASSERT_TRUE(view_.CreateView(plat::WebBackend::Recording, 200, 100));
    view_.SetFilterEnabled(1);
    view_.SetAllowListFile("Share\\advert\\domain.dat");
    ASSERT_TRUE(view_.SetAllowListKey(allowlist::kKey));
  }
  // The stream is a temporary, so the file is flushed and closed before the next statement reads
  // it. A second call replaces the earlier list, and binary mode keeps the enciphered bytes
  // unchanged.
  void WriteList(const std::string& bytes) {
    std::filesystem::create_directories(home_ + "/Share/advert");
    std::ofstream(home_ + "/Share/advert/domain.dat", std::ios::binary) << bytes;
  }
  RecordingWebView& browser() { return *static_cast<RecordingWebView*>(view_.GetView()); }
  std::string Log() const { return ReadLog("KRXLog20240131.log"); }

  CFixHtmlView view_;
};

struct UrlCase {
  const char* name;
  std::vector<std::string> entries;
  const char* url;
  int allowed;
};

// A host passes when an entry equals the whole host, the part after its first dot, or its last two
// labels. For x.a.b.c these are x.a.b.c, a.b.c and b.c, and the entry b.c matches the last. For
// b.c.d they are b.c.d and c.d, so an entry found elsewhere in the host does not count.
TEST_F(HtmlViewTest, DecidesEachAddressAsTheListSays) {
  const std::vector<std::string> bc = {"b.c"};
  const UrlCase cases[] = {
      {"the exact host", bc, "http://b.c/index.htm", 1},
      {"the scheme and host in capitals", bc, "HTTP://B.C/Index.htm", 1},
      {"the part after the first dot", bc, "http://a.b.c/", 1},
      {"the last two labels", bc, "http://x.a.b.c/ad.htm?id=3", 1},
      {"the host without a path", bc, "http://a.b.c", 1},
      {"a host that only ends like an entry's first label", bc, "http://b.c.d/", 0},
      {"a single label", bc, "http://c/", 0},
      {"another scheme keeps its name and is refused", bc, "https://b.c/", 0},
      {"an address with no host", bc, "http:///x", 0},
      {"a host with a port is compared with its port", bc, "http://b.c:8080/", 0},
      {"an entry with the port", {"b.c:8080"}, "http://b.c:8080/", 1},
      {"the part after the first dot with a port", {"b.c:8080"}, "http://a.b.c:8080/x", 1},
      {"entries are lower-cased", {"WWW.Example.COM"}, "http://www.example.com/", 1},
      {"a later entry", {"a.org", "ads.b.net", "b.c"}, "http://q.b.c/", 1},
      {"javascript: passes", bc, "javascript:void(0)", 1},
      {"javascript: in any case", bc, "JavaScript:go('x')", 1},
      {"a private scheme is refused", bc, "qzoold:room", 0},
      // Only "http://" is stripped: other text is judged as a whole.
      {"other text that ends like an entry", bc, "qzoold:a.b.c", 1},
  };
  for (const UrlCase& c : cases) {
    WriteList(allowlist::File(c.entries));
    EXPECT_EQ(view_.IsUrlAllowed(c.url), c.allowed) << c.name << ": " << c.url;
  }
}

// One bad record spoils the whole list: several cases hold a sound b.c record, and b.c is refused
// all the same. The filter thus fails closed, while javascript: passes because that verdict needs
// no list.
TEST_F(HtmlViewTest, ListsThatCannotBeUsedRefuseAllButJavascript) {
  struct Case {
    const char* name;
    std::string file;  // bytes, or "<none>" for no file
    bool keyed = true;
  };
  const std::string good = allowlist::File({"b.c", "d.e"});
  auto noZero = allowlist::Record("");
  noZero.fill('x');
  std::array<uint8_t, 16> otherKey = allowlist::kKey;
  // A different key gives other plain bytes. The case using it has four records, and each would
  // have to look well formed by chance for the list to be accepted.
  otherKey[0] ^= 0x55;
  const Case cases[] = {
      {"no file", "<none>"},
      {"an empty file", ""},
      {"a cut record at the end", good + good.substr(0, 20)},
      {"a file cut inside its only record", good.substr(0, 63)},
      {"a record without its zero", allowlist::File({"b.c"}) + allowlist::EncryptRecords({noZero})},
      {"an empty record", allowlist::File({"b.c", ""})},
      {"a record with a control byte", allowlist::File({"b.c", "a\tb.c"})},
      {"records of another key", allowlist::File({"b.c", "d.e", "f.g", "h.i"}, otherKey)},
      {"a file larger than any list", std::string(kAllowListMaxBytes + 64, 'x')},
      {"no key", good, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(home_ + "/Share/advert/domain.dat");
    if (c.file != "<none>") WriteList(c.file);
    if (c.keyed) {
      view_.SetAllowListKey(allowlist::kKey);
    } else {
      // An empty key takes away the one set before, so a sound file alone yields nothing.
      view_.SetAllowListKey({});
    }
    std::vector<std::string> list;
    EXPECT_EQ(view_.LoadAllowList(list), 0) << c.name;
    EXPECT_TRUE(list.empty()) << c.name;
    EXPECT_EQ(view_.IsUrlAllowed("http://b.c/"), 0) << c.name;
    EXPECT_EQ(view_.IsUrlAllowed("javascript:void(0)"), 1) << c.name;
  }
  // The good file with the key reads again.
  WriteList(good);
  view_.SetAllowListKey(allowlist::kKey);
  std::vector<std::string> list;
  // The result counts the entries, which keep their order in the file.
  EXPECT_EQ(view_.LoadAllowList(list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"b.c", "d.e"}));
}

TEST_F(HtmlViewTest, ADamagedListIsLoggedWithoutItsKey) {
  WriteList(allowlist::File({"b.c"}) + "xyz");
  EXPECT_EQ(view_.IsUrlAllowed("http://b.c/"), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("damaged"), std::string::npos) << log;
  EXPECT_EQ(log.find(allowlist::kKeyHex), std::string::npos);
}

TEST_F(HtmlViewTest, TheListIsReadAfreshForEveryAddress) {
  WriteList(allowlist::File({"b.c"}));
  // After its first dot x.d.e gives d.e, so the verdict turns on that one entry. No reload call
  // stands between the steps: a view that cached its list would fail here.
  EXPECT_EQ(view_.IsUrlAllowed("http://x.d.e/"), 0);
  WriteList(allowlist::File({"b.c", "d.e"}));
  EXPECT_EQ(view_.IsUrlAllowed("http://x.d.e/"), 1);
  std::filesystem::remove(home_ + "/Share/advert/domain.dat");
  EXPECT_EQ(view_.IsUrlAllowed("http://x.d.e/"), 0);
}

TEST_F(HtmlViewTest, DecodesRecordsToTheirEntries) {
  // "\xD6\x41" is one two-byte character whose trail byte is an 'A': it stays.
  const std::string file =
      allowlist::File({"Ads.Example.com", "b.c:81", std::string(63, 'z'), "\xD6\x41X.Cn"});
  std::vector<std::string> list;
  // The decoder is called on bytes in memory, without view or file. Sixty-three characters are the
  // longest entry tested: with the closing zero they fill a record of 64 bytes.
  ASSERT_EQ(DecodeAllowList({reinterpret_cast<const uint8_t*>(file.data()), file.size()},
                            std::span<const uint8_t, 16>(allowlist::kKey), list),
            AllowListStatus::Ok);
  EXPECT_EQ(list,
            (std::vector<std::string>{"ads.example.com", "b.c:81", std::string(63, 'z'), "\xD6\x41x.cn"}));
}

TEST_F(HtmlViewTest, TheKeyIsReadFromItsSetting) {
  WriteList(allowlist::File({"b.c"}));
  const std::string ini = home_ + "/game.ini";
  struct Case {
    const char* text;
    bool ok;
  };
  // Section and key names are matched without regard to case, and blanks around the equals sign
  // are ignored. The value must be exactly 32 hex digits, which make the 16 key bytes.
  const Case cases[] = {
      {"[ADVERT]\r\nDomainKey=3C11A75209DE6B8044F21E97C5380D6A\r\n", true},
      {"[advert]\r\ndomainkey = 3c11a75209de6b8044f21e97c5380d6a\r\n", true},
      {"[ADVERT]\r\nDomainKey=3c11a75209de6b8044f21e97c5380d6\r\n", false},     // 31 digits
      {"[ADVERT]\r\nDomainKey=3c11a75209de6b8044f21e97c5380d6a00\r\n", false},  // 34 digits
      {"[ADVERT]\r\nDomainKey=3c11a75209de6b8044f21e97c5380d6g\r\n", false},    // not hex
      {"[OTHER]\r\nDomainKey=3c11a75209de6b8044f21e97c5380d6a\r\n", false},
  };
  for (const Case& c : cases) {
    std::ofstream(ini, std::ios::binary) << c.text;
    EXPECT_EQ(view_.LoadAllowListKey(ini.c_str()), c.ok) << c.text;
    // The two good cases come first, so the later ones show that a failed load also drops the key
    // held until then, rather than leaving the old one in force.
    EXPECT_EQ(view_.HasAllowListKey(), c.ok) << c.text;
    EXPECT_EQ(view_.IsUrlAllowed("http://a.b.c/"), c.ok ? 1 : 0) << c.text;
  }
  EXPECT_EQ(Log().find("3c11a75209de6b80"), std::string::npos);
}

TEST_F(HtmlViewTest, TheFilterCancelsOnlyWhileItIsOn) {
  WriteList(allowlist::File({"b.c"}));
  view_.Navigate("http://evil.example/");
  view_.Navigate("http://a.b.c/page.htm");
  view_.Navigate("javascript:void(0)");
  EXPECT_EQ(browser().cancelled(), (std::vector<std::string>{"http://evil.example/"}));
  EXPECT_EQ(browser().loaded(), (std::vector<std::string>{"http://a.b.c/page.htm", "javascript:void(0)"}));
  // A link in the page passes the same filter.
  EXPECT_FALSE(browser().PlayNavigation("http://b.c.d/", plat::WebNavigationKind::Link));
  EXPECT_TRUE(browser().PlayNavigation("http://b.c/", plat::WebNavigationKind::Redirect));

  view_.SetFilterEnabled(0);
  // With the list gone, a filter still at work would refuse both addresses, so their passing shows
  // that the switch skips the check altogether.
  std::filesystem::remove(home_ + "/Share/advert/domain.dat");
  EXPECT_TRUE(browser().PlayNavigation("http://evil.example/", plat::WebNavigationKind::Link));
  EXPECT_TRUE(browser().PlayNavigation("qzoold:x", plat::WebNavigationKind::Link));
}

TEST_F(HtmlViewTest, PostDataOfLengthZeroIsSentAsItsTextLength) {
  view_.SetFilterEnabled(0);
  const char data[] = "a=1&b=2&cd";  // 10 bytes
  // A length of zero with data means measure the text up to its closing zero, here 10 bytes. A
  // length of 3 is taken as given, and without data nothing is posted.
  view_.Navigate("http://b.c/post.aspx", 0, nullptr, nullptr, data, 0);
  view_.Navigate("http://b.c/post.aspx", 0, nullptr, nullptr, data, 3);
  view_.Navigate("http://b.c/get.aspx");
  ASSERT_EQ(browser().navigateCalls().size(), 3u);
  EXPECT_EQ(
      std::string(browser().navigateCalls()[0].postData.begin(), browser().navigateCalls()[0].postData.end()),
      "a=1&b=2&cd");
  EXPECT_EQ(browser().navigateCalls()[1].postData.size(), 3u);
  EXPECT_TRUE(browser().navigateCalls()[2].postData.empty());
}

TEST_F(HtmlViewTest, KeepsTheLatestFrameAndWhatChanged) {
  EXPECT_EQ(view_.GetFrame().pixels, nullptr);
  browser().PlayFrame(0xFF336699);
  plat::RECT dirty;
  // Taking the rectangle also clears it, so the second call reports no change until another frame
  // arrives.
  ASSERT_TRUE(view_.TakeDirtyRect(&dirty));
  EXPECT_EQ(dirty, (plat::RECT{0, 0, 200, 100}));
  EXPECT_FALSE(view_.TakeDirtyRect(&dirty));
  const plat::PixelRows f = view_.GetFrame();
  ASSERT_EQ(f.width, 200);
  EXPECT_EQ(f.pixels[150 * 0 + 199], 0xFF336699u);
  // Part of a new picture: only that part is copied.
  std::vector<uint32_t> px(200 * 100, 0xFF000000);
  const plat::RECT part{10, 20, 30, 40};
  // The new picture is black all over, but only the part is named as changed. Pixel (15, 25) at
  // index 5015 lies inside it and turns black, while (5, 5) at 1005 lies outside and keeps the old
  // colour.
  view_.OnFrame(plat::PixelRows{px.data(), 200, 100, 200}, {&part, 1});
  ASSERT_TRUE(view_.TakeDirtyRect(&dirty));
  EXPECT_EQ(dirty, part);
  EXPECT_EQ(view_.GetFrame().pixels[25 * 200 + 15], 0xFF000000u);
  EXPECT_EQ(view_.GetFrame().pixels[5 * 200 + 5], 0xFF336699u);
}

// A control whose subclass takes a private message, as the advert view does.
class PrivateMessageCtrl : public CHtmlCtrl {
 public:
  static constexpr plat::UINT kRun = 0x85B9;
  std::vector<plat::WPARAM> runs;
  int destroyed = 0;

 protected:
  // Messages other than kRun go on to the base class, whose own handling would stop if the
  // override swallowed them.
  plat::LRESULT WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
    if (msg == kRun) {
      runs.push_back(wParam);
      return 0;
    }
    return CHtmlCtrl::WindowProc(msg, wParam, lParam);
  }
  void OnDestroy() override { ++destroyed; }
};

// Posted messages wait in the queue until this runs. Each must be removed as it is read, or the
// loop would find the same one forever.
void PumpPosted() {
  plat::MSG msg;
  while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
}

TEST(HtmlCtrlTest, MessagesPostedToTheControlReachItsSubclassAndDestroyKeepsTheObject) {
  PrivateMessageCtrl ctrl;
  ASSERT_TRUE(ctrl.Create(nullptr, plat::RECT{10, 20, 210, 120}, false, plat::WebBackend::Recording));
  EXPECT_FALSE(ctrl.IsVisible());
  EXPECT_FALSE(ctrl.GetView()->IsVisible());
  ASSERT_TRUE(plat::PostMessage(ctrl.GetSafeHwnd(), PrivateMessageCtrl::kRun, 77, 0));
  PumpPosted();
  EXPECT_EQ(ctrl.runs, (std::vector<plat::WPARAM>{77}));
  plat::HWND wnd = ctrl.GetSafeHwnd();
  ctrl.Destroy();
  EXPECT_EQ(ctrl.destroyed, 1);
  EXPECT_FALSE(plat::IsWindow(wnd));
  EXPECT_EQ(ctrl.GetView(), nullptr);
  // The object stays usable: it can be made again.
  ASSERT_TRUE(ctrl.Create(nullptr, plat::RECT{0, 0, 10, 10}, true, plat::WebBackend::Recording));
  EXPECT_TRUE(ctrl.GetView()->IsVisible());
}

// Points arrive in the coordinates in which the control's rectangle was given, and the browser
// gets them less its corner (100, 50): (103, 54) becomes (3, 4) and (400, 60) becomes (300, 10).
TEST(HtmlCtrlTest, ForwardsInputOnTheControlInItsOwnCoordinates) {
  using namespace plat;
  CHtmlCtrl ctrl;
  ASSERT_TRUE(ctrl.Create(nullptr, RECT{100, 50, 300, 150}, true, WebBackend::Recording));
  auto& rec = *static_cast<RecordingWebView*>(ctrl.GetView());
  struct Step {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool taken;
  };
  // The steps form one sequence, since verdicts depend on the focus and held button left by
  // earlier ones. A press inside gives focus and holds the mouse, so moves and the release outside
  // still belong to the control. After the release the next outside move ends the hover, but keys
  // keep coming until a press elsewhere takes the focus away.
  const Step steps[] = {
      {WM_MOUSEMOVE, 0, MakePointLParam(10, 10), false},             // outside
      {WM_KEYDOWN, 'A', 0, false},                                   // no focus yet
      {WM_MOUSEMOVE, MK_SHIFT, MakePointLParam(103, 54), true},      // inside
      {WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(120, 60), true},  // press: focus
      {WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(400, 60), true},    // dragged out, still held
      {WM_LBUTTONUP, 0, MakePointLParam(400, 60), true},             // released outside
      {WM_MOUSEMOVE, 0, MakePointLParam(400, 60), false},            // outside again: leave
      {WM_KEYDOWN, VK_RETURN, 0, true},
      {WM_CHAR, 0xD6, 0, true},
      {WM_CHAR, 0xD0, 0, true},
      {WM_KEYUP, VK_RETURN, 0, true},
      {WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELPARAM(0, static_cast<uint16_t>(-120))),
       MakePointLParam(150, 100), true},
      {WM_RBUTTONDOWN, MK_RBUTTON, MakePointLParam(5, 5), false},  // press elsewhere: focus goes
      {WM_RBUTTONUP, 0, MakePointLParam(5, 5), false},
      {WM_KEYDOWN, VK_RETURN, 0, false},
  };
  for (const Step& s : steps) EXPECT_EQ(ctrl.ForwardInput(s.msg, s.wParam, s.lParam), s.taken) << s.msg;
  // Nine taken steps and three derived events, focus, leave and blur, make the twelve lines. Leave
  // and blur come from steps that are not taken: the browser is told, yet the caller sees the
  // message as not consumed.
  EXPECT_EQ(rec.input(), (std::vector<std::string>{
                             "move 3,4 mk=4",
                             "focus",
                             "down left 20,10 mk=1",
                             "move 300,10 mk=1",
                             "up left 300,10 mk=0",
                             "leave",
                             "key 13 down",
                             "char 0xd6",
                             "char 0xd0",
                             "key 13 up",
                             "wheel -120 at 50,50 mk=0",
                             "blur",
                         }));
  // Hidden, it takes nothing.
  ctrl.ShowWindow(SW_HIDE);
  // The point lies inside the control, so being hidden is the sole reason for the refusal.
  EXPECT_FALSE(ctrl.ForwardInput(WM_MOUSEMOVE, 0, MakePointLParam(150, 100)));
  EXPECT_FALSE(rec.IsVisible());
  ctrl.MoveWindow(RECT{0, 0, 320, 240});
  EXPECT_EQ(rec.GetSize().cx, 320);
  EXPECT_EQ(rec.GetSize().cy, 240);
}

}  // namespace
