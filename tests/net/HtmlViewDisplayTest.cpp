// The web view on the real browser: WebKit under an Xvfb started by the test,
// pages from a small HTTP server of the test on 127.0.0.1, the allow list
// written by the test. The server's log proves what reached it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/HtmlCtrl.h"
#include "platform/base/Clock.h"
#include "platform/display/Display.h"
#include "platform/display/WindowMessages.h"
#include "platform/fs/Paths.h"
#include "platform/image/PngWriter.h"
#include "platform/msg/Message.h"
#include "tests/net/AllowListFiles.h"
#include "tests/peers/Loopback.h"
#include "tests/peers/TinyHttpServer.h"
#include "tests/peers/XvfbServer.h"
#include "tests/platform/display/Artefacts.h"

// GTK, GLib, fontconfig and WebKit keep caches and type data for the life of
// the process; they are the libraries', not ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this hook by name and ignores a leak when a pattern matches a module or
  // function in its stack. Patterns are separated by newlines; the piece ending in "-4." and the
  // next one, "1.so\n", join into a single pattern.
  return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\nleak:libfontconfig.so\nleak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4."
         "1.so\n"
         "leak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\nleak:libatk\nleak:libdbus-1.so\n"
         "leak:libsoup-3.0.so\nleak:libepoxy.so\nleak:libgdk_pixbuf\nleak:libEGL\nleak:libGL\nleak:libgbm\n";
}

namespace {

using peers::TinyHttpServer;

constexpr plat::UINT kUrlRun = 0x85B9;

// The view as the advert bar uses it: private addresses are taken before the
// domain filter, cancelled, and come back to the view as a posted message.
class RecordingCtrl : public CHtmlCtrl {
 public:
  // asked holds every address before filtering, completed and errors how navigations ended, and
  // ran the private addresses whose posted message came back.
  std::vector<std::string> asked, completed, errors, ran;

  void OnBeforeNavigate2(const std::string& url, uint32_t flags, const std::string& target,
                         std::span<const uint8_t> post, const std::string& headers, int* cancel) override {
    asked.push_back(url);
    // This must come before the base class call, whose filter would otherwise judge the private
    // address. The message carries an index into asked, which stays good because that list only
    // grows; ran therefore fills only while messages are pumped.
    if (url.rfind("qzoold:", 0) == 0) {
      *cancel = 1;
      plat::PostMessage(GetSafeHwnd(), kUrlRun, static_cast<plat::WPARAM>(asked.size() - 1), 0);
      return;
    }
    CHtmlCtrl::OnBeforeNavigate2(url, flags, target, post, headers, cancel);
  }
  void OnDocumentComplete(const std::string& url) override { completed.push_back(url); }
  void OnNavigateError(const std::string& url, int, const std::string&) override { errors.push_back(url); }

  bool AskedFor(const std::string& url) const {
    return std::find(asked.begin(), asked.end(), url) != asked.end();
  }
  bool Completed(const std::string& url) const {
    return std::find(completed.begin(), completed.end(), url) != completed.end();
  }

 protected:
  plat::LRESULT WindowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
    if (msg == kUrlRun) {
      ran.push_back(asked.at(wParam));
      return 0;
    }
    return CHtmlCtrl::WindowProc(msg, wParam, lParam);
  }
};

// Dispatches the thread's messages (the browser's loop runs inside the
// waits) until `done` or `ms` of real time.
template <class Done>
bool PumpUntil(Done done, uint32_t ms = 20000) {
  // done is tested before each round, so a condition that already holds returns at once; after the
  // deadline the result is false. Each round waits with a limit of 10 ms before looking again.
  const uint64_t end = plat::GetTickCount64() + ms;
  while (!done()) {
    if (plat::GetTickCount64() > end) return false;
    plat::MsgWaitForMultipleObjects({}, 10);
    plat::MSG msg;
    while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  }
  return true;
}
// Waits out the full time. Tests use it, among other things, before checking that something did
// not happen, such as a request reaching the server.
void PumpFor(uint32_t ms) {
  PumpUntil([] { return false; }, ms);
}

// The stride counts pixels, not bytes. The mask drops alpha, so colours compare as 0xRRGGBB; the
// frame must have pixels and contain the point.
uint32_t At(const plat::PixelRows& f, int x, int y) {
  return f.pixels[static_cast<size_t>(y) * f.stride + x] & 0xFFFFFF;
}

// One Xvfb serves the whole suite, while each test gets its own home directory, HTTP server and
// control. The order in SetUp matters: the display and home are set before the control is created,
// the server runs before its port is read, and both base addresses exist before Routes writes them
// into pages.
class HtmlViewDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = peers::XvfbServer::Launch(); }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!xvfb_) GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", xvfb_->Name().c_str(), 1);
    // No session bus or accessibility bus in the test's world.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);
    char pattern[] = "/tmp/kvlm-web-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("KVLM_HOME", home_.c_str(), 1);
    plat::ResetProgramDirForTests();
    ASSERT_TRUE(server_.Start());
    base_ = "http://localhost:" + std::to_string(server_.Port());
    other_ = "http://127.0.0.1:" + std::to_string(server_.Port());
    Routes();
    // The allowed host is the server by name; the same server by address is
    // not on the list.
    std::filesystem::create_directories(home_ + "/Share/advert");
    std::ofstream(home_ + "/Share/advert/domain.dat", std::ios::binary)
        << allowlist::File({"localhost:" + std::to_string(server_.Port())});
    ctrl_.SetFilterEnabled(1);
    // The backslash path is relative to KVLM_HOME and names the file just written under
    // Share/advert.
    ctrl_.SetAllowListFile("Share\\advert\\domain.dat");
    ASSERT_TRUE(ctrl_.SetAllowListKey(allowlist::kKey));
    ASSERT_TRUE(ctrl_.Create(nullptr, plat::RECT{0, 0, 320, 240}, true, plat::WebBackend::WebKit));
  }
  void TearDown() override {
    // Messages and browser work left by Destroy get time to run while the server is still up.
    ctrl_.Destroy();
    PumpFor(50);
    server_.Stop();
    // GoogleTest runs TearDown even when SetUp skipped or stopped early; home_ may then still be
    // empty, with nothing to remove.
    if (!home_.empty()) std::filesystem::remove_all(home_);
    unsetenv("KVLM_HOME");
    plat::ResetProgramDirForTests();
  }

  void Routes() {
    // The tests click by position, so the layout is fixed: each link block is 150 by 30, and the
    // tops at 60, 100 and 140 put the centres of bad, good and priv at (75, 75), (75, 115) and
    // (75, 155).
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
        "body{margin:0;background:#fff;font-family:sans-serif}"
        "#box{position:absolute;left:0;top:0;width:40px;height:40px;background:#0000ff}"
        "h1{position:absolute;left:50px;top:0;margin:0;font-size:32px;line-height:40px;color:#ff0000}"
        "a{position:absolute;display:block;width:150px;height:30px;background:#00ff00;color:#000}"
        "#bad{left:0;top:60px}#good{left:0;top:100px}#priv{left:0;top:140px}#text{left:160px;top:60px}"
        "</style></head><body><div id=\"box\"></div><h1>" +
        std::string(reinterpret_cast<const char*>(u8"牌桌广告")) + "</h1><a id=\"bad\" href=\"" + other_ +
        "/forbidden\">bad</a><a id=\"good\" href=\"/second\">good</a>"
        "<a id=\"priv\" href=\"qzoold:room?id=5\">" +
        std::string(reinterpret_cast<const char*>(u8"私有")) + "</a><a id=\"text\" href=\"/third\">" +
        std::string(reinterpret_cast<const char*>(u8"点这里")) + "</a></body></html>";
    server_.Route("/page", {200, "text/html; charset=utf-8", page, ""});
    server_.Route("/second", {200, "text/html; charset=utf-8", "<p>second</p>", ""});
    server_.Route("/third", {200, "text/html; charset=utf-8", "<p>third</p>", ""});
    server_.Route("/post", {200, "text/html; charset=utf-8", "<p>posted</p>", ""});
    server_.Route("/redirect", {302, "text/html", "", other_ + "/target"});
    server_.Route("/redirect-ok", {302, "text/html", "", base_ + "/second"});
    // The field navigates once it holds three characters, to a private address made of its text;
    // the handler records it, which brings the text back to the test.
    server_.Route("/type",
                  {200, "text/html; charset=utf-8",
                   "<!DOCTYPE html><meta charset=\"utf-8\"><body style=\"margin:0\">"
                   "<input id=\"i\" style=\"position:absolute;left:0;top:0;width:200px;height:30px\" "
                   "oninput=\"if (this.value.length == 3) location = 'qzoold:' + "
                   "encodeURIComponent(this.value)\">",
                   ""});
  }

  // A completed load does not mean a painted page, so tests that click by position wait for the
  // link's colour first. A failed ASSERT here ends only this helper, not the calling test.
  void LoadPage() {
    ctrl_.Navigate((base_ + "/page").c_str());
    ASSERT_TRUE(PumpUntil([&] { return ctrl_.Completed(base_ + "/page"); })) << "the page did not load";
  }

  void Click(int x, int y) {
    ctrl_.ForwardInput(plat::WM_MOUSEMOVE, 0, plat::MakePointLParam(x, y));
    ctrl_.ForwardInput(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MakePointLParam(x, y));
    ctrl_.ForwardInput(plat::WM_LBUTTONUP, 0, plat::MakePointLParam(x, y));
  }

  static inline std::unique_ptr<peers::XvfbServer> xvfb_;
  std::string home_;
  TinyHttpServer server_;
  std::string base_, other_;
  RecordingCtrl ctrl_;
};

TEST_F(HtmlViewDisplayTest, RendersALocalPageWithChineseTextIntoTheFrame) {
  LoadPage();
  // The page is painted once its blue box shows.
  ASSERT_TRUE(PumpUntil([&] {
    const plat::PixelRows f = ctrl_.GetFrame();
    return f.pixels && At(f, 20, 20) == 0x0000FF && At(f, 75, 75) == 0x00FF00;
  })) << "the page never showed";
  PumpFor(200);
  const plat::PixelRows f = ctrl_.GetFrame();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 240);
  ASSERT_TRUE(plat::SavePng(plat::testing::ArtefactPath("web-page.png"), f, false));
  EXPECT_EQ(At(f, 20, 20), 0x0000FFu);    // the box
  EXPECT_EQ(At(f, 75, 115), 0x00FF00u);   // a link's block
  EXPECT_EQ(At(f, 300, 230), 0xFFFFFFu);  // the page's background
  EXPECT_EQ(f.pixels[0] >> 24, 0xFFu);
  // The heading: four red characters in the strip beside the box.
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 50; x < 320; ++x) {
      // Strong red with weak green and blue counts as heading text; the paler edge pixels of the
      // glyphs and the white background fall out. The strip starts at the heading's left edge, 50,
      // and is one 40-pixel line high.
      const uint32_t p = At(f, x, y);
      if ((p >> 16) > 200 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90) ++red;
    }
  EXPECT_GT(red, 200) << "the Chinese heading is missing";
  EXPECT_TRUE(server_.Saw("/page"));
  EXPECT_TRUE(ctrl_.errors.empty());
}

TEST_F(HtmlViewDisplayTest, ALinkToAHostOffTheListIsCancelledBeforeAnyRequest) {
  LoadPage();
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.GetFrame().pixels && At(ctrl_.GetFrame(), 75, 75) == 0x00FF00; }));
  Click(75, 75);
  // Waiting for the address in asked proves that the click reached the link; without it, the
  // missing request below would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.AskedFor(other_ + "/forbidden"); }))
      << "the click never navigated";
  PumpFor(500);
  EXPECT_FALSE(server_.Saw("/forbidden"));
  EXPECT_TRUE(ctrl_.errors.empty()) << "a cancelled navigation is not an error";
  EXPECT_EQ(ctrl_.GetView()->GetUrl(), base_ + "/page");
}

TEST_F(HtmlViewDisplayTest, AnAllowedLinkCompletes) {
  LoadPage();
  ASSERT_TRUE(
      PumpUntil([&] { return ctrl_.GetFrame().pixels && At(ctrl_.GetFrame(), 75, 115) == 0x00FF00; }));
  Click(75, 115);
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.Completed(base_ + "/second"); }));
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().path, "/second");
  // The Host header shows that the request went by the allowed name.
  EXPECT_EQ(requests.back().host, "localhost:" + std::to_string(server_.Port()));
}

TEST_F(HtmlViewDisplayTest, RedirectsAreFilteredLikeEveryOtherNavigation) {
  // The first hop is on the list and is sent; its target uses the address form and is cancelled
  // when the view asks about it. No page arrives, so completed stays empty.
  ctrl_.Navigate((base_ + "/redirect").c_str());
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.AskedFor(other_ + "/target"); }));
  PumpFor(500);
  EXPECT_TRUE(server_.Saw("/redirect"));
  EXPECT_FALSE(server_.Saw("/target"));
  EXPECT_TRUE(ctrl_.errors.empty());
  EXPECT_TRUE(ctrl_.completed.empty());
  // A redirect to an allowed host goes ahead.
  ctrl_.Navigate((base_ + "/redirect-ok").c_str());
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.Completed(base_ + "/second"); }));
}

TEST_F(HtmlViewDisplayTest, APrivateAddressReachesTheViewsHandler) {
  LoadPage();
  ASSERT_TRUE(
      PumpUntil([&] { return ctrl_.GetFrame().pixels && At(ctrl_.GetFrame(), 75, 155) == 0x00FF00; }));
  Click(75, 155);
  ASSERT_TRUE(PumpUntil([&] { return !ctrl_.ran.empty(); }));
  EXPECT_EQ(ctrl_.ran, (std::vector<std::string>{"qzoold:room?id=5"}));
  PumpFor(200);
  EXPECT_TRUE(ctrl_.errors.empty());
  EXPECT_EQ(ctrl_.GetView()->GetUrl(), base_ + "/page");
}

TEST_F(HtmlViewDisplayTest, ClickElementByTextClicksTheElementWithThatText) {
  LoadPage();
  ctrl_.GetView()->ClickElementByText("点这里");  // GBK
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.Completed(base_ + "/third"); }));
  // Text that matches nothing clicks nothing, so /third remains the last completed page.
  ctrl_.GetView()->ClickElementByText("no such text");
  PumpFor(300);
  EXPECT_EQ(ctrl_.completed.back(), base_ + "/third");
}

TEST_F(HtmlViewDisplayTest, PostDataArrivesByteForByte) {
  // Form text as a browser writes it: GBK bytes escaped, '+' for a blank.
  const std::string data = "name=%D6%D0%CE%C4&n=1+2&sign=a%2Bb%3D&empty=";
  ctrl_.Navigate((base_ + "/post").c_str(), 0, nullptr, nullptr, data.c_str(), 0);
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.Completed(base_ + "/post"); }));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // The body must arrive as given: decoding or escaping it again would change %2B, or the + in
  // 1+2, and with it the form's values.
  EXPECT_EQ(requests[0].body, data);
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
  // The listener was asked once, for the address itself.
  EXPECT_EQ(ctrl_.asked, (std::vector<std::string>{base_ + "/post"}));
}

TEST_F(HtmlViewDisplayTest, APostOffTheListSendsNothing) {
  ctrl_.Navigate((other_ + "/post").c_str(), 0, nullptr, nullptr, "a=1", 0);
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.AskedFor(other_ + "/post"); }));
  PumpFor(400);
  // The whole request log is empty, so not even a GET went out in place of the POST.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HtmlViewDisplayTest, TypedTextReachesThePage) {
  ctrl_.Navigate((base_ + "/type").c_str());
  ASSERT_TRUE(PumpUntil([&] { return ctrl_.Completed(base_ + "/type"); }));
  PumpFor(200);
  Click(50, 15);  // into the field, which also gives the control the focus
  ASSERT_TRUE(ctrl_.HasFocus());
  PumpFor(100);
  // The bytes come one WM_CHAR at a time, and 0xD6 0xD0 together are one GBK character. Taken
  // singly, 0xD6 would already be the third character and trigger the page too early; joined, they
  // become U+4E2D, which encodeURIComponent writes as %E4%B8%AD.
  for (uint8_t b : {uint8_t{'a'}, uint8_t{'b'}, uint8_t{0xD6}, uint8_t{0xD0}})  // "ab中"
    ctrl_.ForwardInput(plat::WM_CHAR, b, 0);
  ASSERT_TRUE(PumpUntil([&] { return !ctrl_.ran.empty(); }, 10000)) << "the page saw no text";
  EXPECT_EQ(ctrl_.ran[0], "qzoold:ab%E4%B8%AD");
}

TEST_F(HtmlViewDisplayTest, AFailedNavigationIsReportedAndThePageStays) {
  LoadPage();
  // With the filter on, this address would be cancelled, and a cancelled navigation reports no
  // error.
  ctrl_.SetFilterEnabled(0);
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(peers::FreeLoopbackPort()) + "/";
  ctrl_.Navigate(nowhere.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !ctrl_.errors.empty(); }));
  EXPECT_EQ(ctrl_.errors[0], nowhere);
  PumpFor(200);
  // No error page may count as a completed load.
  EXPECT_EQ(ctrl_.completed, (std::vector<std::string>{base_ + "/page"}));
}

}  // namespace
